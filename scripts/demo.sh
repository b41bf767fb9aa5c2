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

export GUI_BIN_DIR=$bin
source "$root/tests/gui/gui-lib.sh"

# The program, its libraries and its update file in a folder of their own;
# the simulated PC in a bench directory (docs/bench.md) beside it.
demo=$root/build/demo
rm -rf "$demo"
# 128 KiB of firmware in sections 1 and 3; section 2 is not flagged.
program=$(gui_install_program --in "$demo/program" --version 103 \
  --section1-size 98304 --section2-size 16384 --section3-size 32768 --flag2 N --seed 7)
# The controller answers after one USB frame and takes two seconds to
# finish, as a real one would.
bench=$(gui_make_bench --in "$demo/bench" '{"kind": "controller", "revision": 102, "latencyMs": 1, "busyPolls": 20}')
log=$(gui_exchange_log "$bench" 1)

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: starting the updater on $DISPLAY"
  echo "demo: the simulated PC is $bench; remove $bench/devices/1.json to unplug the controller"
  echo "demo: and write it back to plug it in again; the controller's log is $log"
  # Not exec'd: the harness's own folder goes when the program ends.
  env -u STANDIN_OBJECTS STANDIN_BENCH="$bench" "$program/$GUI_PROGRAM_FILE"
  exit
fi

shots=$root/demo-screens
rm -rf "$shots"
mkdir -p "$shots"

# shoot <screen>: the window as it is now, saved under the screen's name.
shoot() {
  local file what
  case $1 in
    language) file=1-language.png what="language screen" ;;
    ready) file=2-ready.png what="ready screen: controller at 1.02, update file at 1.03" ;;
    updating) file=3-updating.png what="updating screen" ;;
    finished) file=4-complete.png what="complete screen" ;;
    failed) file=4-failed.png what="failed screen" ;;
    *) return 0 ;;
  esac
  import -window "$GUI_WINDOW" "$shots/$file"
  echo "demo: $what, saved demo-screens/$file"
}
GUI_ON_SCREEN=shoot
GUI_SCREEN_SECONDS=30

gui_start_display
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
gui_reference updating --screen updating --file-version 103
gui_reference finished --screen finished --file-version 103
gui_reference failed --screen failed

gui_click_right_button "$GUI_WINDOW" # Start
gui_wait_for_screen 30 "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" "$(gui_updating_region "$GUI_WINDOW")" \
  || gui_fail "the updating screen did not show"
# Some way into the data, so that the progress bar shows it.
gui_wait_for 60 gui_log_has "$log" '> +[0-9]+ .*chunk 1\.800$' || gui_fail "the firmware did not flow"
shoot updating

# The end: the controller's last answer in its log, then the final screen.
final_screen() {
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" || gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png"
}
gui_wait_for 120 gui_log_has "$log" '^ *[0-9.]+ < +[0-9]+ 00 (FC|FD)' || gui_fail "the controller never gave its final answer"
gui_wait_for 60 final_screen || gui_fail "no final screen"
if gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png"; then
  outcome=complete
  shoot finished
else
  outcome=failed
  shoot failed
fi
gui_click_right_button "$GUI_WINDOW" # OK ends the program
gui_wait_for_exit 30 "$GUI_PROGRAM" || gui_fail "the updater did not end"

revision=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))["revision"]; print("%d.%02d" % (r // 100, r % 100))' \
  "$bench/received/1/controller.json")
echo "update $outcome: controller now at $revision, exit code $GUI_EXIT_CODE"
[ "$outcome" = complete ] && [ "$GUI_EXIT_CODE" -eq 0 ]
