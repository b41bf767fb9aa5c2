#!/usr/bin/env bash
# Runs detach-probe.exe under wine64 in each way it ends (FreeLibrary,
# ExitProcess, and FreeLibrary on another thread than the one that
# initialised it, followed by a device notice to the library's window) with
# hidbridge.dll beside it; each must end within a bound.
# Given a Linux build's bin/, each run is the child of the test bed
# (emulated-controller under umockdev-wrapper), with the emulated controller
# behind Wine's HID stack: the library then counts the controller and its
# reader runs while the library is freed or the process ends.
# Usage: tests/windows/detach-under-wine.sh BIN_DIR WINEPREFIX [BOUND_SECONDS [LINUX_BIN]]
#   BIN_DIR holds detach-probe.exe and hidbridge.dll.
#   With LINUX_BIN the prefix must be booted with its udev bus on (see
#   scripts/windows-lane.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
export WINEPREFIX=$2
bound=${3:-30}
linux_bin=${4:+$(cd "$4" && pwd)}
export WINEDEBUG=-all
wine=${WINELOADER:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || timeout 300 "$wine" wineboot -i >/dev/null 2>&1

expected_devices=0
launch=()
beds=$(mktemp -d)
log=$beds/output
trap 'rm -rf "$beds"' EXIT
if [ -n "$linux_bin" ]; then
  wrapper=$(command -v umockdev-wrapper) || { echo "FAIL  umockdev-wrapper is not installed"; exit 1; }
  expected_devices=1
fi

failed=0
for mode in free exit free-elsewhere; do
  if [ -n "$linux_bin" ]; then
    # No wineserver of this prefix may run outside the preload: Wine's
    # device host would then look at the real machine.
    "$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1
    mkdir -p "$beds/$mode"
    launch=(sh "$here/../emulated/under-umockdev.sh" "$wrapper" "$linux_bin/emulated-controller"
            --folder "$beds/$mode" --control "$beds/$mode/control" --)
  fi
  started=$(date +%s)
  (cd "$bin" && timeout -s KILL "$bound" "${launch[@]}" "$wine" ./detach-probe.exe "$mode") >"$log" 2>&1
  status=$?
  output=$(tr -d '\r' <"$log" | grep '^ended-by=')
  took=$(( $(date +%s) - started ))
  if [ "$status" -eq 137 ]; then
    echo "FAIL  $mode: still running after $bound s (killed); output: $output"
    failed=1
  elif [ "$status" -ne 0 ] || [ "${output%% *}" != "ended-by=$mode" ]; then
    echo "FAIL  $mode: exit $status, output: $output"
    failed=1
  elif [ "$mode" = free-elsewhere ] && [ "${output##* }" != notice=answered ]; then
    echo "FAIL  $mode: the library's window did not answer a device notice after FreeLibrary; output: $output"
    failed=1
  elif [ "$(sed -n 's/.*devices=\([0-9]*\).*/\1/p' <<<"$output")" != "$expected_devices" ]; then
    echo "FAIL  $mode: the library counted a number of devices other than $expected_devices; output: $output"
    failed=1
  else
    echo "PASS  $mode: ended in $took s ($output)"
  fi
done
"$WINESERVER" -k 2>/dev/null
exit "$failed"
