#!/usr/bin/env bash
# scripts/check-linux-libraries.sh passes the package of this build, and
# fails, naming the fault, each small binary that breaks the published list:
# one that links a library off the list, one that needs a newer glibc, one
# that opens a library off the list by name, and one that takes the C++
# runtime from the system; a binary may name a library shipped beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VXM_BUILD_DIR:?VXM_BUILD_DIR must name a build folder}
check=$root/scripts/check-linux-libraries.sh
work=$(mktemp -d /tmp/vxm-library-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The binaries of this build need only the list; sanitizer builds keep the
# dynamic runtimes their instrumentation needs, and are not shipped.
if [ -z "$(sed -n 's/^VXM_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")" ]; then
  mkdir "$work/package"
  cp "$build/bin/VXM-Q4Update" "$build/bin/hidbridge.so" "$build/bin/libstandin.so" "$work/package/"
  bash "$check" "$work/package" > "$work/package.txt" || { cat "$work/package.txt"; fail "the build's binaries break the list"; }
  [ "$(grep -c '^ok ' "$work/package.txt")" -eq 3 ] || fail "not every binary was checked: $(cat "$work/package.txt")"
fi

# Fixtures: name | compiler | source | link options | the fault the check must name
cases=(
  "libc only|gcc|#include <stdio.h>
int main(void) { puts(\"x\"); return 0; }||"
  "a library off the list|gcc|#include <stdio.h>
#include <jpeglib.h>
int main(void) { struct jpeg_error_mgr e; return jpeg_std_error(&e) == 0; }|-ljpeg|needs libjpeg.so.62"
  "a newer glibc|gcc|#include <stdlib.h>
int main(void) { return (int) (arc4random() & 1); }||asks for GLIBC_2.36, above 2.35 (arc4random)"
  "a library opened by name|gcc|#include <dlfcn.h>
int main(void) { return dlopen(\"libjpeg.so.62\", RTLD_NOW) != 0; }||opens libjpeg.so.62"
  "the system's C++ runtime|g++|#include <string>
int main(int argc, char**) { return (int) std::to_string(argc).size(); }||needs libstdc++.so.6"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name compiler source options fault <<<"$entry" || true
  fault=${fault%$'\n'}
  dir=$work/$(echo "$name" | tr ' ' '-')
  mkdir -p "$dir"
  extension=c; [ "$compiler" = gcc ] || extension=cpp
  printf '%s\n' "$source" > "$dir/main.$extension"
  # shellcheck disable=SC2086
  "$compiler" -O1 -o "$dir/program" "$dir/main.$extension" $options || fail "$name: the fixture does not build"
  status=0
  bash "$check" "$dir/program" > "$dir/report.txt" 2>&1 || status=$?
  if [ -z "$fault" ]; then
    [ "$status" -eq 0 ] || fail "$name: rejected: $(cat "$dir/report.txt")"
  else
    [ "$status" -eq 1 ] || fail "$name: exit $status, not 1: $(cat "$dir/report.txt")"
    grep -qF "BROKEN  program: $fault" "$dir/report.txt" || fail "$name: the report does not say '$fault': $(cat "$dir/report.txt")"
  fi
done

# A library shipped beside the program may be named; the same library alone
# beside nothing is no excuse for another binary.
mkdir -p "$work/shipped"
printf 'int shipped(void) { return 1; }\n' > "$work/shipped/lib.c"
gcc -shared -fPIC -o "$work/shipped/libshipped.so" "$work/shipped/lib.c"
printf 'int shipped(void);\nint main(void) { return shipped(); }\n' > "$work/shipped/main.c"
gcc -o "$work/shipped/program" "$work/shipped/main.c" -L"$work/shipped" -lshipped -Wl,-rpath,'$ORIGIN'
bash "$check" "$work/shipped" >/dev/null || fail "a library shipped beside the program is rejected"
status=0
bash "$check" "$work/shipped/program" >"$work/alone.txt" || status=$?
[ "$status" -eq 1 ] && grep -qF "needs libshipped.so" "$work/alone.txt" || fail "a library not shipped beside it passes: $(cat "$work/alone.txt")"
echo "library check: ok"
