#!/usr/bin/env bash
# Builds the fuzz preset (clang, ASan+UBSan, libFuzzer) in build/fuzz and runs
# every fuzzer for a bounded time. Fails when a fuzzer finds a crash.
#   scripts/run-fuzzers.sh [SECONDS_PER_FUZZER]     (default 30, or FUZZ_SECONDS)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-30}}
build="$root/build/fuzz"
artifacts="$build/fuzz-artifacts"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build "$build" --target fuzzers updfile

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

# Seed corpora: a fuzzer <name> gets the files in tests/fuzz/corpus/<name>/
# if there are any, and those written by seed_<name> if that is defined here.
seed_update_file_fuzz() {
    local out=$1 updfile="$build/bin/updfile" base="--version 102 --section1-size 100 --section3-size 20"
    "$updfile" build $base --out "$out/example.upd"
    "$updfile" build --version 1 --section2-size 63 --flag2 y --out "$out/one-section.upd"
    "$updfile" build $base --trailing 10 --out "$out/trailing.upd"
    "$updfile" build $base --wrong-crc 2 --out "$out/wrong-crc.upd"
    "$updfile" build $base --wrong-tag 3 --out "$out/wrong-tag.upd"
    "$updfile" build $base --length-past-end 1 --out "$out/past-end.upd"
    "$updfile" build $base --truncate 200 --out "$out/truncated.upd"
    "$updfile" build --version 0 --out "$out/empty.upd"
}

failed=()
for fuzzer in "$build"/bin/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="$work/$name"
    mkdir -p "$corpus"
    if [ -d "$root/tests/fuzz/corpus/$name" ]; then
        cp -r "$root/tests/fuzz/corpus/$name/." "$corpus/"
    fi
    if declare -F "seed_$name" >/dev/null; then
        "seed_$name" "$corpus"
    fi

    echo "== $name: ${seconds}s"
    if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$artifacts/$name-" "$corpus"; then
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzers that failed: ${failed[*]} (inputs in $artifacts)" >&2
    exit 1
fi
echo "all fuzzers ran ${seconds}s without a crash"
