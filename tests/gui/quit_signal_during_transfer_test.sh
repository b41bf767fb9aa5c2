#!/usr/bin/env bash
# SIGTERM, SIGINT or SIGHUP while the firmware is being sent is the system's
# request to quit: the program stops sending data, still ends the update
# with a finish poll (a trusting controller would otherwise be left in the
# middle of it), and exits with code 0, not killed by the signal. The message
# loop runs on while the update ends: the answer to the finish poll arrives
# through it, so the program is gone moments after the signal, and a window
# uncovered meanwhile is painted again. A controller that never answers the
# finish poll keeps the program for that poll's own 10 s and no longer; a
# second signal while it ends does not cut that short.
source "$(dirname "$0")/gui-lib.sh"

# cover_and_uncover <window>: puts another client's window over the program's for a
# moment and takes it away again: the program's window must paint what it
# uncovers itself.
cover_and_uncover() {
  local cover title=vxm-cover-$$
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xmessage -title "$title" -geometry "${WIDTH}x${HEIGHT}+${X}+${Y}" -bg black -fg white "covering" 2>/dev/null &
  cover=$!
  if ! gui_wait_for 10 gui_window_with_title "$title"; then
    kill "$cover"
    return 1
  fi
  kill "$cover"
  wait "$cover" 2>/dev/null || true
  gui_wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$title\$'" || return 1
}

# name | signals, the second sent while the program ends | the finish poll's fault
cases=(
  'SIGTERM|TERM|'
  'SIGINT|INT|'
  'SIGHUP|HUP|'
  'SIGTERM, finish poll unanswered, SIGTERM again|TERM TERM|{"at": {"kind": "finishPoll", "index": 0}, "fault": "noAnswer"}'
)

program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
for entry in "${cases[@]}"; do
  gui_case "$entry" signals fault
  read -r -a signals <<<"$signals"
  bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"latencyMs\": $GUI_LONG_UPDATE_LATENCY_MS, \"refusesIncompleteUpdate\": false, \"faults\": [${fault}]}")
  gui_start_program "$program" "$bench"
  gui_to_ready_screen 102 103
  gui_reference updating --screen updating --file-version 103
  gui_start_update_until_chunk 10

  ! gui_log_has "$GUI_LOG" 'finish poll' || gui_fail "the transfer had ended before the signal: nothing was tested"
  signalled=$(date +%s%N)
  kill -s "${signals[0]}" "$GUI_PROGRAM"
  if [ -n "$fault" ]; then
    # The unanswered poll holds the program for its answer time: the window
    # goes on painting all the while.
    gui_wait_for 20 gui_log_has "$GUI_LOG" '> +[0-9]+ .*finish poll' || gui_fail "no finish poll after the signal"
    kill -s "${signals[1]}" "$GUI_PROGRAM" || gui_fail "the program had ended before the second signal"
    for cover in 1 2 3; do
      cover_and_uncover "$GUI_WINDOW" || gui_fail "no window could be put over the program's"
      gui_wait_for 1 gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" "$(gui_updating_region "$GUI_WINDOW")" \
        || gui_fail "the window was not painted again within 1 s of being uncovered (time $cover)"
    done
    kill -0 "$GUI_PROGRAM" || gui_fail "the program ended before the finish poll's answer time ran out"
  fi
  gui_wait_for_exit 30 "$GUI_PROGRAM" || gui_fail "the program did not end"
  took_ms=$(( ($(date +%s%N) - signalled) / 1000000 ))
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "exited with code $GUI_EXIT_CODE"
  if [ -z "$fault" ]; then
    [ "$took_ms" -le 1500 ] || gui_fail "the program took $took_ms ms to end after the signal"
  else
    [ "$took_ms" -ge 9500 ] && [ "$took_ms" -le 12000 ] \
      || gui_fail "the program ended $took_ms ms after the signal, not after the finish poll's 10 s"
  fi

  gui_log_has "$GUI_LOG" '> +[0-9]+ .*finish poll' || gui_fail "the controller received no end of the update"
  # One finish poll, and nothing after it; its answer, if it gives one, was read.
  after=$(awk '/ > .*finish poll/ {seen = 1; next} seen && / > /' "$GUI_LOG")
  [ -z "$after" ] || gui_fail "reports after the finish poll: $after"
  sent=$(gui_sent_count "$bench" 1)
  [ "$sent" -lt 400 ] || gui_fail "$sent reports: the transfer went on after the signal"
  ! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed an interrupted update"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "a copy of the program is left running"
  echo "$GUI_CASE: $sent reports, the last a finish poll; exit code 0 after $took_ms ms"
done
echo "quit signal during the transfer: ok"
