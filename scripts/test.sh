#!/usr/bin/env bash
# Sets up a fresh machine, builds every configuration and runs every test:
# the default build and its .deb, AddressSanitizer+UndefinedBehaviorSanitizer, ThreadSanitizer,
# the fuzzers for a bounded time, the Windows lane and the lane on the real
# kernel (a guest under QEMU, scripts/guest-lane.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

VXM_WINDOWS_LANE=1 VXM_GUEST_LANE=1 bash scripts/setup.sh

# Build folders this run makes take line tables only (cmake/DebugInfo.cmake):
# with full debug information the builds of every configuration need several
# times the disk. A folder configured before keeps its own setting.
export VXM_DEBUG_INFO=${VXM_DEBUG_INFO:-lines}

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

disk() { echo "=== disk: $(df -h --output=avail build/ 2>/dev/null | tail -1 | tr -d ' ') free for the builds ($1)"; }

# A sanitizer or fuzzer build folder that this run made is removed once its
# tests have passed, so the lanes do not pile up on the disk; one that was
# there before is left as it was. The default build stays: the Windows lane
# and the demo use it.
made_here=()
note_new_folder() { [ -d "build/$1" ] || made_here+=("$1"); }
drop_if_made_here() {
  local folder
  for folder in "${made_here[@]}"; do
    if [ "$folder" = "$1" ]; then rm -rf "build/$1"; echo "=== removed build/$1, which this run made"; fi
  done
}

run_preset() {
  local preset=$1; shift
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee -a "$log"
}

mkdir -p build
for folder in asan tsan fuzz; do note_new_folder "$folder"; done
disk "start"
run_preset default
disk "after default"
# The Linux packages of the default build, as the distribution's tools see them.
echo "=== scripts/check-linux-deb.sh"
started=$(date +%s)
bash scripts/check-linux-deb.sh build/default
echo "=== scripts/check-linux-deb.sh: $(( $(date +%s) - started )) s"
run_preset asan
disk "after asan"
drop_if_made_here asan
# The framework's X11 threads are not ours to check; the GUI runs in the other builds.
run_preset tsan -LE gui
disk "after tsan"
drop_if_made_here tsan

# The guest lane comes last: its Wine test takes the Windows lane's build.
for step in scripts/run-fuzzers.sh scripts/check-windows-library.sh scripts/windows-lane.sh scripts/guest-lane.sh; do
  if [ -f "$step" ]; then
    echo "=== $step"
    bash "$step"
    disk "after $step"
    [ "$step" != scripts/run-fuzzers.sh ] || drop_if_made_here fuzz
  fi
done

passed=0 failed=0
while read -r failedHere total; do
  passed=$(( passed + total - failedHere )); failed=$(( failed + failedHere ))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
echo "all test suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
