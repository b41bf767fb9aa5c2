#!/usr/bin/env bash
# SIGTERM, SIGINT or SIGHUP while the firmware is being sent is the system's
# request to quit: the program stops sending data, still ends the update
# with a finish poll (a trusting controller would otherwise be left in the
# middle of it), and exits with code 0, not killed by the signal. A second
# signal while it ends does not cut that short.
source "$(dirname "$0")/gui-lib.sh"

# name | signals, the second sent once the finish poll is out
cases=(
  'SIGTERM|TERM'
  'SIGINT|INT'
  'SIGHUP|HUP'
  'SIGTERM twice|TERM TERM'
)

program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
for entry in "${cases[@]}"; do
  gui_case "$entry" signals
  read -r -a signals <<<"$signals"
  bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"latencyMs\": $GUI_LONG_UPDATE_LATENCY_MS, \"refusesIncompleteUpdate\": false}")
  gui_start_program "$program" "$bench"
  gui_to_ready_screen 102 103
  gui_start_update_until_chunk 10

  ! gui_log_has "$GUI_LOG" 'finish poll' || gui_fail "the transfer had ended before the signal: nothing was tested"
  kill -s "${signals[0]}" "$GUI_PROGRAM"
  if [ "${#signals[@]}" -gt 1 ]; then
    gui_wait_for 30 gui_log_has "$GUI_LOG" '> +[0-9]+ .*finish poll' || gui_fail "no finish poll after the first signal"
    kill -s "${signals[1]}" "$GUI_PROGRAM" || gui_fail "the program had ended before the second signal"
  fi
  # The last finish poll waits out its 10-second answer time: the message
  # loop that would hand the answer over has ended.
  gui_wait_for_exit 60 "$GUI_PROGRAM" || gui_fail "the program did not end"
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "exited with code $GUI_EXIT_CODE"

  gui_log_has "$GUI_LOG" '> +[0-9]+ .*finish poll' || gui_fail "the controller received no end of the update"
  # Nothing but finish polls after the first one.
  after=$(awk '/ > .*finish poll/ {seen = 1} seen && / > / && !/finish poll/' "$GUI_LOG")
  [ -z "$after" ] || gui_fail "reports after the finish poll: $after"
  sent=$(gui_sent_count "$bench" 1)
  [ "$sent" -lt 400 ] || gui_fail "$sent reports: the transfer went on after the signal"
  ! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed an interrupted update"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "a copy of the program is left running"
  echo "$GUI_CASE: $sent reports, the last a finish poll; exit code 0"
done
echo "quit signal during the transfer: ok"
