#!/usr/bin/env bash
# SIGTERM, SIGINT or SIGHUP while the firmware is being sent is the system's
# request to quit: the program stops sending data, still ends the update
# with a finish poll (a trusting controller would otherwise be left in the
# middle of it), and exits with code 0, not killed by the signal. A second
# signal while it ends does not cut that short.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
# 800 chunks at 5 ms each: the transfer still runs when the signal comes.
gui_update_file "$program" --version 103 --section1-size 49600 --section2-size 100 --section3-size 100

# name | signals, the second sent once the finish poll is out
cases=(
  'SIGTERM|TERM'
  'SIGINT|INT'
  'SIGHUP|HUP'
  'SIGTERM twice|TERM TERM'
)

run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name signals <<<"$entry"
  read -r -a signals <<<"$signals"
  run=$(( run + 1 ))
  bench=$GUI_WORK/bench-$run
  mkdir -p "$bench/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$bench/machine.json"
  log=$(gui_exchange_log "$bench" 1)
  gui_plug "$bench" 1 '{"kind": "controller", "revision": 102, "latencyMs": 5, "refusesIncompleteUpdate": false}'

  gui_start_program "$program" "$bench"
  window=$GUI_WINDOW
  shots=$GUI_WORK/expected
  mkdir -p "$shots"
  gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
  gui_click_right_button "$window" # OK
  gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "$name: no ready screen"
  gui_click_right_button "$window" # Start
  gui_wait_for 30 gui_log_has "$log" '> +[0-9]+ .*chunk 1\.10$' || gui_fail "$name: the transfer did not get to chunk 10"

  ! gui_log_has "$log" 'finish poll' || gui_fail "$name: the transfer had ended before the signal: nothing was tested"
  kill -s "${signals[0]}" "$GUI_PROGRAM"
  if [ "${#signals[@]}" -gt 1 ]; then
    gui_wait_for 30 gui_log_has "$log" '> +[0-9]+ .*finish poll' || gui_fail "$name: no finish poll after the first signal"
    kill -s "${signals[1]}" "$GUI_PROGRAM" || gui_fail "$name: the program had ended before the second signal"
  fi
  # The last finish poll waits out its 10-second answer time: the message
  # loop that would hand the answer over has ended.
  gui_wait_for_exit 60 "$GUI_PROGRAM" || gui_fail "$name: the program did not end"
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "$name: exited with code $GUI_EXIT_CODE"

  gui_log_has "$log" '> +[0-9]+ .*finish poll' || gui_fail "$name: the controller received no end of the update"
  # Nothing but finish polls after the first one.
  after=$(awk '/ > .*finish poll/ {seen = 1} seen && / > / && !/finish poll/' "$log")
  [ -z "$after" ] || gui_fail "$name: reports after the finish poll: $after"
  sent=$(gui_sent_count "$bench" 1)
  [ "$sent" -lt 400 ] || gui_fail "$name: $sent reports: the transfer went on after the signal"
  ! gui_log_has "$log" 'installed revision' || gui_fail "$name: the controller installed an interrupted update"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "$name: a copy of the program is left running"
  echo "$name: $sent reports, the last a finish poll; exit code 0"
done
echo "quit signal during the transfer: ok"
