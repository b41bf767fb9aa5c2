#!/usr/bin/env bash
# Runs detach-probe.exe under wine64 in both ways it ends (FreeLibrary, then
# ExitProcess) with hidbridge.dll beside it; each must end within a bound.
# Usage: tests/windows/detach-under-wine.sh BIN_DIR WINEPREFIX [BOUND_SECONDS]
#   BIN_DIR holds detach-probe.exe and hidbridge.dll.
set -uo pipefail
bin=$1
export WINEPREFIX=$2
bound=${3:-30}
export WINEDEBUG=-all
wine=${WINELOADER:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || timeout 300 "$wine" wineboot -i >/dev/null 2>&1

failed=0
for mode in free exit; do
  started=$(date +%s)
  output=$(cd "$bin" && timeout -s KILL "$bound" "$wine" ./detach-probe.exe "$mode" 2>/dev/null | tr -d '\r')
  status=$?
  took=$(( $(date +%s) - started ))
  if [ "$status" -eq 137 ]; then
    echo "FAIL  $mode: still running after $bound s (killed); output: $output"
    failed=1
  elif [ "$status" -ne 0 ] || [ "${output%% *}" != "ended-by=$mode" ]; then
    echo "FAIL  $mode: exit $status, output: $output"
    failed=1
  else
    echo "PASS  $mode: ended in $took s ($output)"
  fi
done
"$WINESERVER" -k 2>/dev/null
exit "$failed"
