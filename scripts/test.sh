#!/usr/bin/env bash
# Sets up a fresh machine, builds every configuration and runs every test:
# the default build, AddressSanitizer+UndefinedBehaviorSanitizer, ThreadSanitizer,
# the fuzzers for a bounded time and the Windows lane.
set -euo pipefail
cd "$(dirname "$0")/.."

VXM_WINDOWS_LANE=1 bash scripts/setup.sh

jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_preset() {
  local preset=$1; shift
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee -a "$log"
}

run_preset default
run_preset asan
# The framework's X11 threads are not ours to check; the GUI runs in the other builds.
run_preset tsan -LE gui

for step in scripts/run-fuzzers.sh scripts/check-windows-library.sh scripts/windows-lane.sh; do
  if [ -f "$step" ]; then
    echo "=== $step"
    bash "$step"
  fi
done

passed=0 failed=0
while read -r failedHere total; do
  passed=$(( passed + total - failedHere )); failed=$(( failed + failedHere ))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
echo "all test suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
