#!/usr/bin/env bash
# Runs the Windows program under wine64 on the X display in $DISPLAY, with a
# valid update file beside it and no controller: the language screen appears
# titled "Updater Program" with a client area of 406 x 156, OK leads to the
# not-recognized screen, Close ends the program with exit code 0. Screenshots
# of both screens are saved.
#
# Usage: smoke-under-wine.sh PROGRAM_FOLDER SCREENSHOT_FOLDER REPAINT_TOOL
# Environment: WINEPREFIX (booted), WINELOADER (wine64), DISPLAY.
# REPAINT_TOOL is repaint-window.exe (see wine-screens.sh).
set -euo pipefail

program_dir=$1
shots=$2
repaint_tool=$3
mkdir -p "$shots"
title="Updater Program"

fail() {
  echo "smoke: FAIL: $*" >&2
  exit 1
}

# Finding the window, capturing it and telling its screens apart.
source "$(dirname "$0")/wine-screens.sh"

[ -f "$program_dir/VXM-Q4Update.exe" ] || fail "no VXM-Q4Update.exe in $program_dir"
[ -f "$program_dir/VXM-Q4_UP.upd" ] || fail "no update file beside the program"

cd "$program_dir"
log=$shots/program.log
"$WINELOADER" ./VXM-Q4Update.exe >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

started=$(date +%s)
wait_for 240 window_id || fail "no window titled '$title' within 240 s"
window=$(window_id)
echo "smoke: window '$title' after $(( $(date +%s) - started )) s"

wait_for 120 screen_is language "$shots/language-screen.png" || fail "the language screen did not settle"
echo "smoke: language screen, saved $shots/language-screen.png"

# The content has the client area: the component plus the window's own frame
# of 3 pixels a side, handed over with the switch to the native title bar.
# Waited for, as Wine may take its time over that switch.
wait_for 120 client_area_is 406x156 || fail "client area $(client_area), not 406x156"
echo "smoke: client area $(client_area)"

click_right_button # OK
wait_for 120 screen_is not-recognized "$shots/not-recognized-screen.png" || fail "OK did not lead to the not-recognized screen"
echo "smoke: not-recognized screen, saved $shots/not-recognized-screen.png"
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "the title changed"

click_right_button # Close
wait_for 120 bash -c "! kill -0 $pid" || fail "Close did not end the program"
trap - EXIT
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
echo "smoke: Close ended the program with exit code 0"
