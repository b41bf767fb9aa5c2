#!/usr/bin/env bash
# Runs the Windows program under wine64 on the X display in $DISPLAY, with a
# valid update file beside it and no controller: the language screen appears
# titled "Updater Program" with a client area of 406 x 156, OK leads to the
# not-recognized screen, Close ends the program with exit code 0. Screenshots
# of both screens are saved.
#
# Usage: smoke-under-wine.sh PROGRAM_FOLDER SCREENSHOT_FOLDER REPAINT_TOOL
# Environment: WINEPREFIX (booted), WINELOADER (wine64), DISPLAY.
#
# REPAINT_TOOL is repaint-window.exe: under Wine the framework's repaints
# wait for a vertical blank that never comes, so every capture first has the
# window paint itself (see repaint-window.cpp).
#
# Every wait polls for its condition with a generous upper bound; without a
# window manager Wine can take many seconds to show the window.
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

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s) + limit ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}

window_id() {
  xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 | grep .
}

# The window's content as it is on the screen (Wine's X window holds the
# client area when no window manager frames it).
capture() {
  local out=$1 geometry
  geometry=$(xdotool getwindowgeometry --shell "$window") || return 1
  eval "$(printf '%s\n' "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out" 2>/dev/null
}

# pixel FILE X Y: "R G B", 0 to 255.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

is_background() { [ "$1 $2 $3" = "234 234 234" ]; }
is_white() { [ "$1" -ge 245 ] && [ "$2" -ge 245 ] && [ "$3" -ge 245 ]; }
is_yellow() { [ "$1" -ge 200 ] && [ "$2" -ge 150 ] && [ "$3" -le 100 ]; }

# A screen is shown when its marks are there and two captures in a row agree
# (the window has finished painting it).
screen_is() {
  local which=$1 out=$2 a=$shots/.a.png b=$shots/.b.png w h
  "$WINELOADER" "$repaint_tool" "$title" || return 1
  capture "$a" && sleep 0.25 && capture "$b" || return 1
  cmp -s "$a" "$b" || return 1
  read -r w h < <(identify -format '%w %h' "$b")
  # The language box sits at (20, H - 80, W - 40, 20); the warning picture at
  # (20, 15, 64, 64), only on the not-recognized screen. The box is probed
  # just inside its left edge, ahead of its text: below the picture, where no
  # screen has text, so that another screen shows background there.
  local box picture
  box=$(pixel "$b" 23 $(( h - 70 )))
  picture=$(pixel "$b" 40 68)
  case $which in
    language) is_white $box && is_background $picture || return 1 ;;
    not-recognized) is_background $box && is_yellow $picture || return 1 ;;
  esac
  mv "$b" "$out"
  rm -f "$a"
}

# The window's client area as "WxH".
client_area() {
  xwininfo -id "$window" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END {print w "x" h}'
}
client_area_is() { [ "$(client_area)" = "$1" ]; }

click_right_button() {
  local w h
  read -r w h < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^(WIDTH|HEIGHT)=/{printf "%s ", $2} END {print ""}')
  # The right-hand button: (W - 120, H - 40, 100, 20).
  xdotool mousemove --window "$window" $(( w - 70 )) $(( h - 30 )) click 1
}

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
