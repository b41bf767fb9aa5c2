#!/usr/bin/env bash
# The conformance checks with a controller on each machine, and whether the
# machines agree: the bench behind the stand-in (the Linux conformance
# program's own run, its group "with a controller"), the host's devices with
# the emulated controller of the test bed (umockdev), and, given the Windows
# build, the Windows conformance program under wine64 with the same emulated
# controller behind Wine's HID stack. Every check must pass on every machine;
# a check a machine cannot answer is marked SKIP there, with its reason, and
# must pass on the others.
#
# Usage: conformance-with-controller.sh LINUX_BIN WORK_FOLDER [WINDOWS_BIN]
#   LINUX_BIN    a Linux build's bin/ (conformance, emulated-controller)
#   WINDOWS_BIN  the Windows build's bin/ (conformance.exe)
# Environment for Wine: WINEPREFIX (booted, its udev bus on: see
# scripts/windows-lane.sh), WINELOADER, WINESERVER.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux_bin=$(cd "$1" && pwd)
work=$2
windows_bin=${3:+$(cd "$3" && pwd)}
revision=102 # the revision the test bed plugs the controller with, told to the checks
group="with a controller"

fail() {
  echo "conformance with a controller: FAIL: $*" >&2
  exit 1
}

# The emulated controller's bed, or the real kernel's (CONTROLLER_BED=gadget, in the guest).
source "$here/../support/controller-bed.sh"
controller_bed_command "$linux_bin" || fail "no controller bed '$CONTROLLER_BED' here"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# results FILE: the group's lines, "RESULT  name" without details.
results() {
  grep -E "^(PASS|FAIL|SKIP)  $group: " "$1" | sed -E 's/ -- .*$//'
}

# under_test_bed NAME FIFO_AS_SEEN COMMAND...: the command with the
# arguments of the checks with a controller, as the test bed's child.
under_test_bed() {
  local name=$1 seen_fifo=$2; shift 2
  local folder=$work/$name
  mkdir -p "$folder"
  "${CONTROLLER_BED_COMMAND[@]}" --folder "$folder" \
    --control "$folder/control" --revision "$revision" -- "$@" with-controller "$seen_fifo" "$revision" \
    2>&1 | tr -d '\r' >"$work/$name.txt"
  local status=${PIPESTATUS[0]}
  results "$work/$name.txt"
  tail -n 1 "$work/$name.txt"
  [ "$status" -eq 0 ] || { echo "$name: exit code $status"; tail -n 20 "$work/$name.txt"; return 1; }
}

status=0
# The bench: the group's part of the whole run.
(cd "$work" && env STANDIN_OBJECTS="$work/objects" STANDIN_BENCH= STANDIN_DEVICES=bench "$linux_bin/conformance") \
  >"$work/bench.txt" 2>&1 || { echo "bench: the conformance run failed"; status=1; }
results "$work/bench.txt"
[ -n "$(results "$work/bench.txt")" ] || fail "the bench's run has no group '$group'"

mkdir -p "$work/host-objects"
under_test_bed host "$work/host/control" \
  env STANDIN_DEVICES=host STANDIN_OBJECTS="$work/host-objects" "$linux_bin/conformance" || status=1

machines=(bench host)
if [ -n "$windows_bin" ]; then
  "$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1
  # Wine's drive Z: is the root of the Linux file system.
  windows_fifo="Z:$(printf '%s' "$work/wine/control" | tr / '\\')"
  (cd "$windows_bin" && under_test_bed wine "$windows_fifo" "$WINELOADER" ./conformance.exe) || status=1
  "$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1
  machines+=(wine)
fi

# Agreement: the same checks on every machine; each passes, or is marked.
for machine in "${machines[@]}"; do
  sed -E 's/^[A-Z]+  //' <(results "$work/$machine.txt") | LC_ALL=C sort >"$work/$machine.names"
done
for machine in "${machines[@]}"; do
  cmp -s "$work/bench.names" "$work/$machine.names" \
    || { echo "the checks of $machine differ from the bench's:"; diff "$work/bench.names" "$work/$machine.names"; status=1; }
  if grep -q '^FAIL' <(results "$work/$machine.txt"); then
    echo "$machine: failed checks"; status=1
  fi
  while read -r line; do
    echo "$machine marks: $line"
  done < <(grep -E "^SKIP  $group: " "$work/$machine.txt")
done
for machine in bench host; do
  ! grep -q '^SKIP' <(results "$work/$machine.txt") || { echo "$machine leaves a check unanswered"; status=1; }
done
[ "$status" -eq 0 ] && echo "conformance with a controller: ${machines[*]} agree"
exit "$status"
