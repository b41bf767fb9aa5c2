#!/usr/bin/env bash
# Sets up, builds, and runs the updater against the simulated PC: a
# controller at firmware 1.02 on the bench, an update file at 1.03 beside
# the program.
# With a display the program opens there for you to use. Without one it runs
# under a private Xvfb, clicks OK and Start, waits for the end of the update,
# saves a screenshot of every screen it passed in demo-screens/ and prints
# the outcome.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# VXM_DEMO_BUILD names another build folder to use as it is (no set-up, no
# configuring), for trying the demo on a development build.
if [ -n "${VXM_DEMO_BUILD:-}" ]; then
  cmake --build "$VXM_DEMO_BUILD" -j "$(nproc)" --target VXM-Q4Update updfile render-screen
  bin=$(cd "$VXM_DEMO_BUILD" && pwd)/bin
else
  bash scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target VXM-Q4Update updfile render-screen
  bin=$root/build/default/bin
fi

# The program, its libraries and its update file in a folder of their own;
# the simulated PC in a bench directory (docs/bench.md) beside it.
demo=$root/build/demo
program=$demo/program
bench=$demo/bench
rm -rf "$demo"
mkdir -p "$program" "$bench/devices"
cp "$bin/VXM-Q4Update" "$bin/hidbridge.so" "$bin/libstandin.so" "$program/"
# 128 KiB of firmware in sections 1 and 3; section 2 is not flagged.
"$bin/updfile" build --out "$program/VXM-Q4_UP.upd" --version 103 \
  --section1-size 98304 --section2-size 16384 --section3-size 32768 --flag2 N --seed 7 >/dev/null
printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$bench/machine.json"
# The controller answers after one USB frame and takes two seconds to
# finish, as a real one would.
printf '%s\n' '{"kind": "controller", "revision": 102, "latencyMs": 1, "busyPolls": 20}' > "$bench/devices/1.json"
log=$bench/received/1/exchange.log
export STANDIN_BENCH=$bench
unset STANDIN_OBJECTS

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: starting the updater on $DISPLAY"
  echo "demo: the simulated PC is $bench; remove $bench/devices/1.json to unplug the controller"
  echo "demo: and write it back to plug it in again; the controller's log is $log"
  exec "$program/VXM-Q4Update"
fi

export GUI_BIN_DIR=$bin
source "$root/tests/gui/gui-lib.sh"
shots=$root/demo-screens
rm -rf "$shots"
mkdir -p "$shots"
gui_start_display
gui_start_program "$program" "$bench"
window=$GUI_WINDOW

expected=$GUI_WORK/expected
mkdir -p "$expected"
gui_render "$expected/language.png" "$window" --screen language
gui_render "$expected/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$expected/updating.png" "$window" --screen updating --file-version 103
gui_render "$expected/finished.png" "$window" --screen finished --file-version 103
gui_render "$expected/failed.png" "$window" --screen failed

# shoot <file> <what>: the window as it is now.
shoot() {
  import -window "$window" "$shots/$1"
  echo "demo: $2, saved demo-screens/$1"
}

gui_wait_for_screen 30 "$window" "$expected/language.png" || gui_fail "the language screen did not show"
shoot 1-language.png "language screen"
gui_click_right_button "$window" # OK
gui_wait_for_screen 30 "$window" "$expected/ready.png" || gui_fail "the ready screen (1.02 and 1.03) did not show"
shoot 2-ready.png "ready screen: controller at 1.02, update file at 1.03"
gui_click_right_button "$window" # Start
gui_wait_for_screen 30 "$window" "$expected/updating.png" "$(gui_updating_region "$window")" \
  || gui_fail "the updating screen did not show"
# Some way into the data, so that the progress bar shows it.
gui_wait_for 60 gui_log_has "$log" '> +[0-9]+ .*chunk 1\.800$' || gui_fail "the firmware did not flow"
shoot 3-updating.png "updating screen"

# The end: the controller's last answer in its log, then the final screen.
final_screen() {
  gui_shows "$window" "$expected/finished.png" || gui_shows "$window" "$expected/failed.png"
}
gui_wait_for 120 gui_log_has "$log" '^ *[0-9.]+ < +[0-9]+ 00 (FC|FD)' || gui_fail "the controller never gave its final answer"
gui_wait_for 60 final_screen || gui_fail "no final screen"
if gui_shows "$window" "$expected/finished.png"; then
  outcome=complete
  shoot 4-complete.png "complete screen"
else
  outcome=failed
  shoot 4-failed.png "failed screen"
fi
gui_click_right_button "$window" # OK ends the program
gui_wait_for_exit 30 "$GUI_PROGRAM" || gui_fail "the updater did not end"

revision=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["revision"]; print("%d.%02d" % (r // 100, r % 100))' \
  "$bench/received/1/controller.json")
echo "update $outcome: controller now at $revision, exit code $GUI_EXIT_CODE"
[ "$outcome" = complete ] && [ "$GUI_EXIT_CODE" -eq 0 ]
