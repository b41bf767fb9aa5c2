#!/usr/bin/env bash
# Sets up, builds, and runs the updater against the simulated PC.
# With a display the program opens there for you to use. Without one it runs
# under a private Xvfb, clicks through the screens with xdotool and saves a
# screenshot of every screen in demo-screens/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target VXM-Q4Update

# The program, its libraries and its update file in a folder of their own.
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/program" "$demo/bench"
cp build/default/bin/VXM-Q4Update build/default/bin/hidbridge.so build/default/bin/libstandin.so "$demo/program/"
export STANDIN_OBJECTS=$demo/objects

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: starting the updater on $DISPLAY"
  exec "$demo/program/VXM-Q4Update"
fi

export GUI_BIN_DIR=$root/build/default/bin
source "$root/tests/gui/gui-lib.sh"
shots=$root/demo-screens
mkdir -p "$shots"
gui_start_display
"$demo/program/VXM-Q4Update" &
program=$!
GUI_PIDS+=("$program")
gui_wait_for 30 gui_window_with_title "Updater Program" || gui_fail "the updater's window did not appear"
window=$(gui_window_with_title "Updater Program")
sleep 0.5 # let the new screen paint before the screenshot
gui_screenshot "$shots/1-language.png"
echo "demo: language screen, saved $shots/1-language.png"

# Clicks at a point of the window's content.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}
read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^(WIDTH|HEIGHT)=/{printf "%s ", $2} END {print ""}')
click $(( width - 70 )) $(( height - 30 ))   # OK
sleep 0.5 # let the new screen paint before the screenshot
gui_screenshot "$shots/2-after-ok.png"
echo "demo: after OK, saved $shots/2-after-ok.png"
click $(( width - 70 )) $(( height - 30 ))   # the right-hand button ends the program here
if gui_wait_for 30 bash -c "! kill -0 $program"; then
  wait "$program" && status=0 || status=$?
  echo "demo: the updater ended with exit code $status"
else
  gui_fail "the updater did not end"
fi
