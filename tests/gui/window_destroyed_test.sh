#!/usr/bin/env bash
# Another client destroys the program's window (xdotool windowclose, which is
# XDestroyWindow) on each screen: the program takes it as the system's request
# to end. It ends with code 0 and lets go of its single-instance lock, so the
# next start shows its window; during the transfer it still ends the update
# on the controller first, as for a quit signal.
source "$(dirname "$0")/gui-lib.sh"

small_update=(--version 103 --section1-size 300 --section2-size 10 --section3-size 10)

# name | device json (empty: none) | update file options | how to reach the screen
cases=(
  "language||small|"
  "not recognized||small|gui_past_language_screen not-recognized --screen not-recognized"
  "ready|{\"kind\": \"controller\", \"revision\": 102}|small|gui_to_ready_screen 102 103"
  "updating|{\"kind\": \"controller\", \"revision\": 102, \"latencyMs\": $GUI_LONG_UPDATE_LATENCY_MS, \"refusesIncompleteUpdate\": false}|long|to_updating"
  "complete|{\"kind\": \"controller\", \"revision\": 102, \"busyPolls\": 0}|small|to_final finished"
  "failed|{\"kind\": \"controller\", \"revision\": 102, \"faults\": [{\"at\": \"announce\", \"fault\": \"wrongCode\"}]}|small|to_final failed"
)

to_updating() {
  gui_to_ready_screen 102 103
  gui_start_update_until_chunk 10
}

# to_final <finished|failed>: from the language screen through Start to that screen.
to_final() {
  gui_to_ready_screen 102 103
  gui_reference "$1" --screen "$1" --file-version 103
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for_screen 30 "$GUI_WINDOW" "$GUI_EXPECTED/$1.png" || gui_fail "no $1 screen"
}

small=$(gui_install_program "${small_update[@]}")
long=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
for entry in "${cases[@]}"; do
  gui_case "$entry" device file reach
  if [ "$file" = long ]; then program=$long; else program=$small; fi
  if [ -n "$device" ]; then bench=$(gui_make_bench "$device"); else bench=$(gui_make_bench); fi
  gui_start_program "$program" "$bench"
  if [ -n "$reach" ]; then $reach; else
    gui_reference language --screen language
    gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" || gui_fail "not on the language screen"
  fi

  xdotool windowclose "$GUI_WINDOW"
  gui_wait_for_exit 20 "$GUI_PROGRAM" || { gui_describe_running_program "$GUI_PROGRAM"; gui_fail "the program still runs without its window"; }
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "exited with code $GUI_EXIT_CODE"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "a copy of the program is left running"
  # Another test's copy of the program elsewhere on the machine may hold it for a moment.
  gui_wait_for 60 gui_instance_lock_is_free || gui_fail "the single-instance lock is still held"
  if [ "$GUI_CASE" = updating ]; then
    gui_log_has "$GUI_LOG" '> +[0-9]+ .*finish poll' || gui_fail "the controller received no end of the update"
    ! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed an interrupted update"
  fi

  # The next start is a first start again.
  gui_start_program "$program" "$(gui_make_bench)"
  # A click before the first screen is drawn may find no button yet.
  gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" \
    || gui_fail "the next start showed no language screen"
  gui_click_left_button "$GUI_WINDOW" # Cancel
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: the window destroyed, the program ended with code 0, the next start showed its window"
done
echo "window destroyed by another client: ok"
