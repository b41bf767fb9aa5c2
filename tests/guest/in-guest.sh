#!/usr/bin/env bash
# The job the real-kernel lane runs in its guest (scripts/guest-lane.sh):
# the USB modules of a machine with a controller plugged in (dummy_hcd with
# two ports, the HID gadget function, usbhid), then every test of the lane in
# turn. Each test's output goes to /guestout/logs/<name>.log and its result,
# "<name>: PASS (N s)" or FAIL, to /guestout/results.txt as it ends.
#
# The lane's settings come in /guestout/lane.env: LANE_ROOT (the source
# tree), LANE_BIN (the Linux build's bin/), LANE_TESTS (the tests to run,
# by name; all when empty), LANE_WINDOWS_BUILD (the Windows build) and
# LANE_WINE_PREFIX (a Wine prefix made for the guest).
set -uo pipefail
out=/guestout
# shellcheck source=/dev/null
source "$out/lane.env"
here=$LANE_ROOT/tests/guest
mkdir -p "$out/logs"
: > "$out/results.txt"

modprobe dummy_hcd num=2 && modprobe libcomposite && modprobe usb_f_hid && modprobe usbhid && modprobe hid-generic \
  || { echo "in-guest: the USB modules do not load"; exit 1; }
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
# A task stuck in the kernel is reported on the console and in the log.
echo 60 > /proc/sys/kernel/hung_task_timeout_secs 2>/dev/null

# A gadget a crashed bed left behind would hold its UDC: unbound and taken
# apart, in configfs' order.
clear_gadgets() {
  local gadget
  for gadget in /sys/kernel/config/usb_gadget/*/; do
    [ -d "$gadget" ] || continue
    echo "in-guest: taking apart the gadget $gadget left behind"
    echo "" > "$gadget/UDC" 2>/dev/null
    rm -f "$gadget"/configs/*/hid.* 2>/dev/null
    rmdir "$gadget"/configs/*/strings/* "$gadget"/configs/* "$gadget"/functions/* "$gadget"/strings/* "$gadget" 2>/dev/null
  done
}

wanted() {
  [ -z "${LANE_TESTS:-}" ] || [[ " $LANE_TESTS " == *" $1 "* ]]
}

# What every process waits in, for a test that ran out of time.
describe_processes() {
  local task
  echo "--- processes at the time-out"
  ps -eo pid,ppid,stat,wchan:32,args | grep -v ' \[' 
  for task in /proc/[0-9]*; do
    case $(cat "$task/stat" 2>/dev/null | awk '{print $3}') in
      D) echo "--- $(cat "$task/comm") (${task#/proc/}) in D state:"; cat "$task/stack" 2>/dev/null;;
    esac
  done
}

# guest_test NAME COMMAND...: runs the test from the source tree, ended
# (TERM, then KILL) when it takes longer than GUEST_TEST_SECONDS.
GUEST_TEST_SECONDS=${GUEST_TEST_SECONDS:-420}
guest_test() {
  local name=$1 started status; shift
  wanted "$name" || return 0
  started=$(date +%s)
  echo "=== $name" >&2
  ( cd "$LANE_ROOT" && exec timeout -k 30 "$GUEST_TEST_SECONDS" "$@" ) >"$out/logs/$name.log" 2>&1
  status=$?
  [ "$status" -ne 124 ] || describe_processes >>"$out/logs/$name.log" 2>&1
  clear_gadgets >>"$out/logs/$name.log" 2>&1
  if [ "$status" -eq 0 ]; then
    echo "$name: PASS ($(( $(date +%s) - started )) s)" >>"$out/results.txt"
  else
    echo "$name: FAIL ($(( $(date +%s) - started )) s, exit code $status)" >>"$out/results.txt"
  fi
  sync
}

gui=(env GUI_BIN_DIR="$LANE_BIN" CONTROLLER_BED=gadget bash)

guest_test library-over-the-kernel env STANDIN_DEVICES=host "$LANE_BIN/hidbridge_over_gadget_tests"
guest_test update-complete "${gui[@]}" tests/gui/emulated_update_complete_test.sh
guest_test failed-update "${gui[@]}" tests/gui/emulated_failed_update_test.sh
guest_test unplug-during-transfer "${gui[@]}" tests/gui/emulated_unplug_during_transfer_test.sh
guest_test replug-during-transfer "${gui[@]}" "$here/gui/replug_during_transfer_test.sh"
guest_test replug-on-ready "${gui[@]}" tests/gui/emulated_replug_on_ready_test.sh
guest_test started-twice "${gui[@]}" "$here/gui/started_twice_test.sh"
guest_test stops-taking-reports "${gui[@]}" "$here/gui/stops_taking_reports_test.sh"
guest_test conformance-with-controller env CONTROLLER_BED=gadget \
  bash tests/windows/conformance-with-controller.sh "$LANE_BIN" /tmp/conformance-with-controller
guest_test wine-update bash "$here/wine-update.sh" "$LANE_WINDOWS_BUILD" "$LANE_WINE_PREFIX" "$LANE_BIN" /tmp/wine-update \
  "$out/wine-update"
guest_test package-udev-rule "${gui[@]}" "$here/gui/package_udev_rule_test.sh"

# What the kernel does on the node, for the record (docs/real-kernel-lane.md).
record_kernel() {
  local folder=/tmp/record-kernel monitor
  mkdir -p "$folder"
  # What the kernel and udev's own daemon send, in their order.
  udevadm monitor --udev --kernel --property --subsystem-match=usb --subsystem-match=hid \
    --subsystem-match=hidraw >"$out/kernel-record-udev.log" 2>&1 &
  monitor=$!
  sleep 1
  "$LANE_BIN/gadget-controller" --folder "$folder/unplug" --control "$folder/control" --revision 102 \
    -- python3 "$here/record-kernel.py" "$folder/control" unplug
  "$LANE_BIN/gadget-controller" --folder "$folder/stall" --revision 102 --stops-reading-after 1 \
    -- python3 "$here/record-kernel.py" - stall
  sleep 1
  kill "$monitor"
  wait "$monitor" 2>/dev/null
}
if wanted record-kernel; then
  record_kernel >"$out/kernel-record.txt" 2>&1
  cp /tmp/record-kernel/unplug/received/1/exchange.log "$out/kernel-record-exchanges.log" 2>/dev/null
  clear_gadgets >>"$out/kernel-record.txt" 2>&1
fi

! grep -q ': FAIL' "$out/results.txt"
