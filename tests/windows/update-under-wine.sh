#!/usr/bin/env bash
# Runs the Windows program under wine64 on the X display in $DISPLAY with the
# emulated controller behind Wine's HID stack: the test bed
# (emulated-controller, under umockdev-wrapper) plugs the controller and
# starts wine64 as its child; Wine's udev bus finds the emulated hidraw node.
#   complete  language screen, OK, ready screen, Start, complete screen, OK,
#             exit code 0; the controller holds exactly the flagged sections.
#   failed    the controller refuses a section (a fault of the model): the
#             failed screen, never the complete one; OK, exit code 0.
#   unplug    the controller is unplugged during the transfer: the failed
#             screen, nothing installed; OK, exit code 0.
#   keys      the complete run with the keyboard alone: Tab twice on the
#             language screen draws the focus mark on OK, then Return on the
#             language, ready and complete screens; the controller holds the
#             file's sections, exit code 0.
# Screenshots of each screen are saved as <screen>-with-controller.png.
#
# On the emulated node the ready screen shows "Ver. 0.00" for the
# controller: Wine lists no USB\VID_...&REV_ node for it, so the library
# reads revision 0 (on the real kernel's node, in the guest lane, it shows
# the controller's own). The program starts the update all the same: it
# compares no versions.
#
# Usage: update-under-wine.sh WORK_FOLDER SCREENSHOT_FOLDER REPAINT_TOOL PROGRAM_FILES LINUX_BIN
#   PROGRAM_FILES  a folder with VXM-Q4Update.exe and hidbridge.dll
#   LINUX_BIN      a Linux build's bin/ (emulated-controller, updfile)
# Environment: WINEPREFIX (booted, its udev bus on), WINELOADER, WINESERVER, DISPLAY.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1" "$2"
work=$(cd "$1" && pwd)
shots=$(cd "$2" && pwd)
repaint_tool=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
program_files=$(cd "$4" && pwd)
linux_bin=$(cd "$5" && pwd)
title="Updater Program"
revision=102

fail() {
  echo "update under wine: FAIL: $*" >&2
  exit 1
}

source "$here/wine-screens.sh"

# The emulated controller's bed, or the real kernel's (CONTROLLER_BED=gadget, in the guest).
source "$here/../support/controller-bed.sh"
controller_bed_command "$linux_bin" || fail "no controller bed '$CONTROLLER_BED' here"
rm -rf "${work:?}"/*

stop_wine() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
}

bed=
trap '[ -n "$bed" ] && kill "$bed" 2>/dev/null; stop_wine' EXIT

# start NAME UPDFILE_OPTIONS -- TEST_BED_OPTIONS: a program folder with its
# own update file, the test bed with wine64 and the program as its child,
# the window found; sets folder, log, bed and window.
start() {
  local name=$1; shift
  local build=()
  while [ "$1" != -- ]; do build+=("$1"); shift; done
  shift
  folder=$work/$name
  mkdir -p "$folder/program"
  cp "$program_files/VXM-Q4Update.exe" "$program_files/hidbridge.dll" "$folder/program/"
  "$linux_bin/updfile" build --out "$folder/program/VXM-Q4_UP.upd" "${build[@]}" >/dev/null
  log=$folder/received/1/exchange.log
  # No wineserver of this prefix may run outside the preload: Wine's device
  # host would then look at the real machine.
  stop_wine
  ok_label=
  (cd "$folder/program" && exec "${CONTROLLER_BED_COMMAND[@]}" \
     --folder "$folder" --control "$folder/control" --revision "$revision" "$@" -- "$WINELOADER" ./VXM-Q4Update.exe) \
     >"$folder/program.log" 2>&1 &
  bed=$!
  wait_for 240 window_id || fail "$name: no window titled '$title' within 240 s"
  window=$(window_id)
}

log_has() { [ -f "$log" ] && grep -Eq "$1" "$log"; }
sent_count() { if [ -f "$log" ]; then grep -c ' > ' "$log" || true; else echo 0; fi; }

# finish NAME: OK ends the program, and the test bed with its exit code.
finish() {
  click_right_button # OK
  local deadline=$(( $(date +%s) + 120 ))
  while kill -0 "$bed" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "$1: OK did not end the program"
    sleep 0.25
  done
  local status=0
  wait "$bed" || status=$?
  bed=
  stop_wine
  [ "$status" -eq 0 ] || fail "$1: the program ended with exit code $status"
  echo "$1: OK ended the program with exit code 0"
}

# --- a whole update ---------------------------------------------------------
payloads=$work/payloads
mkdir -p "$payloads"
head -c 31000 /dev/urandom >"$payloads/1.bin"
head -c 3000 /dev/urandom >"$payloads/2.bin"
head -c 1001 /dev/urandom >"$payloads/3.bin"
# Section 2 is not flagged: the controller must not receive it. About 500
# chunks at 5 ms and the busy polls keep the updating screen up long enough
# to be seen.
start complete --version 103 --section1 "$payloads/1.bin" --section2 "$payloads/2.bin" --section3 "$payloads/3.bin" \
  --flag2 N -- --busy-polls 40 --latency-ms 5
wait_for 120 screen_is language "$shots/language-with-controller.png" || fail "complete: no language screen"
echo "complete: language screen"
click_right_button # OK
wait_for 60 screen_is ready "$shots/ready-with-controller.png" || fail "complete: OK did not lead to the ready screen"
echo "complete: ready screen (the controller's version as far as Wine lets the library read it)"
[ "$(sent_count)" -eq 0 ] || fail "complete: reports went out before Start"
click_right_button # Start
# The transfer may be over before a capture settles: the updating screen is
# saved when seen, not required.
if wait_for 10 screen_is updating "$shots/updating-with-controller.png"; then
  echo "complete: updating screen"
else
  echo "complete: the updating screen was not captured"
fi
wait_for 120 log_has 'installed revision 103' || fail "complete: the controller installed nothing"
wait_for 60 screen_is complete "$shots/complete-with-controller.png" || fail "complete: no complete screen"
echo "complete: complete screen"
cmp "$payloads/1.bin" "$folder/received/1/section1.bin" || fail "complete: section 1 differs"
[ ! -s "$folder/received/1/section2.bin" ] || fail "complete: the unflagged section 2 was sent"
cmp "$payloads/3.bin" "$folder/received/1/section3.bin" || fail "complete: section 3 differs"
python3 - "$folder/received/1/controller.json" <<'PY' || fail "complete: controller state $(cat "$folder/received/1/controller.json")"
import json, sys
state = json.load(open(sys.argv[1]))
assert state["revision"] == 103 and state["installed"] and state["installCount"] == 1, state
assert [s["complete"] for s in state["sections"]] == [True, False, True], state
PY
! grep -q violation "$log" || fail "complete: the controller saw a broken report: $(grep violation "$log")"
echo "complete: the controller holds sections 1 and 3, byte for byte, and installed revision 103"
finish complete

# --- a refused section --------------------------------------------------------
start failed --version 103 --section1-size 1240 --section2-size 620 --section3-size 620 \
  -- --fault wrong-code@section-start:2
wait_for 120 screen_is language "$work/.language.png" || fail "failed: no language screen"
click_right_button # OK
wait_for 60 screen_is ready "$work/.ready.png" || fail "failed: no ready screen"
click_right_button # Start
wait_for 60 screen_is failed "$shots/failed-with-controller.png" || fail "failed: no failed screen"
echo "failed: failed screen"
! log_has 'installed revision' || fail "failed: the controller installed a refused update"
sleep 1
! screen_is complete "$work/.complete.png" || fail "failed: the complete screen followed"
finish failed

# --- unplugged during the transfer --------------------------------------------
# 800 chunks at 5 ms each: the transfer still runs when the controller leaves
# after its tenth chunk.
start unplug --version 103 --section1-size 49600 --section2-size 100 --section3-size 100 -- --latency-ms 5
wait_for 120 screen_is language "$work/.language.png" || fail "unplug: no language screen"
click_right_button # OK
wait_for 60 screen_is ready "$work/.ready.png" || fail "unplug: no ready screen"
click_right_button # Start
wait_for 60 log_has '> +[0-9]+ .*chunk 1\.10$' || fail "unplug: the transfer did not get to chunk 10"
timeout 10 bash -c 'printf "unplug\n" > "$1"' _ "$folder/control" || fail "unplug: the test bed took no command"
wait_for 10 log_has ' unplugged$' || fail "unplug: the controller was not unplugged"
wait_for 60 screen_is failed "$shots/failed-after-unplug-with-controller.png" || fail "unplug: no failed screen"
echo "unplug: failed screen"
! log_has 'installed revision' || fail "unplug: the controller installed an interrupted update"
sent=$(sent_count)
[ "$sent" -lt 200 ] || fail "unplug: $sent reports: the transfer went on after the controller left"
echo "unplug: $sent reports reached the controller"
finish unplug

# --- the keyboard alone ---------------------------------------------------------
# Return on each screen, as the X server gives it to the focused window; a
# controller that finishes any update it is told is done, so that what it
# holds is this run's to check.
start keys --version 103 --section1 "$payloads/1.bin" --section2 "$payloads/2.bin" --section3 "$payloads/3.bin" \
  --flag2 N -- --trusts-updater
wait_for 120 screen_is language "$work/.language.png" || fail "keys: no language screen"
# Tab twice, to Cancel and back: OK now shows the focus mark, and the
# complete screen's OK is to look like that.
cp "$ok_label" "$work/.ok-plain.png"
ok_marked() {
  "$WINELOADER" "$repaint_tool" "$title" || return 1
  capture "$work/.marked.png" && right_label "$work/.marked.png" "$work/.ok-marked.png" || return 1
  ! same_image "$work/.ok-plain.png" "$work/.ok-marked.png"
}
xdotool key Tab Tab
wait_for 30 ok_marked || fail "keys: Tab twice left no focus mark on OK"
ok_label=$work/.ok-marked.png
xdotool key Return
wait_for 60 screen_is ready "$work/.ready.png" || fail "keys: Return did not lead to the ready screen"
[ "$(sent_count)" -eq 0 ] || fail "keys: reports went out before Start"
xdotool key Return
wait_for 120 log_has 'installed revision 103' || fail "keys: the controller installed nothing"
wait_for 60 screen_is complete "$work/.complete.png" || fail "keys: no complete screen"
cmp "$payloads/1.bin" "$folder/received/1/section1.bin" || fail "keys: section 1 differs"
[ ! -s "$folder/received/1/section2.bin" ] || fail "keys: the unflagged section 2 was sent"
cmp "$payloads/3.bin" "$folder/received/1/section3.bin" || fail "keys: section 3 differs"
echo "keys: the controller holds sections 1 and 3, byte for byte, and installed revision 103"
xdotool key Return
deadline=$(( $(date +%s) + 120 ))
while kill -0 "$bed" 2>/dev/null; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "keys: Return did not end the program"
  sleep 0.25
done
status=0
wait "$bed" || status=$?
bed=
stop_wine
[ "$status" -eq 0 ] || fail "keys: the program ended with exit code $status"
echo "keys: Return ended the program with exit code 0"
