#!/usr/bin/env bash
# A controller that stops taking reports during the transfer, as one whose
# firmware crashed: the write of the report it does not take gives up after
# the library's 5-second bound, and the program ends on the failed screen
# within a second of that, with nothing sent after the stalled report and
# no wait for an answer that cannot come. The controller trusts the updater.
# OK then ends the program with code 0.
source "$(dirname "$0")/gui-lib.sh"

write_bound_ms=5000

# name | fault in the device file | the stalled report | commands the controller saw, in order, the stalled one last
cases=(
  'a chunk|{"at": {"kind": "chunk", "section": 1, "index": 3}, "fault": "stopsTakingReports"}|chunk 1.3|F0 F1 F3 F3 F3 F3'
  'a finish poll|{"at": {"kind": "finishPoll", "index": 0}, "fault": "stopsTakingReports"}|finish poll.0|F0 F1 F3 F3 F3 F3 F3 F3 F3 F3 F3 F1 F3 F3 F1 F3 F3 F2'
)

program=$(gui_install_program --version 103 --section1-size 500 --section2-size 100 --section3-size 100)
for entry in "${cases[@]}"; do
  gui_case "$entry" fault stalled commands
  bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"refusesIncompleteUpdate\": false, \"faults\": [$fault]}")
  gui_start_program "$program" "$bench"
  gui_to_ready_screen 102 103
  gui_reference failed --screen failed
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for 20 gui_log_has "$GUI_LOG" "> +[0-9]+ .*$stalled, fault: stops taking reports, not taken" \
    || gui_fail "the stalled report was not written: $(tail -n 3 "$GUI_LOG")"
  stalled_since=$(date +%s%N)
  gui_wait_for 20 gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_fail "no failed screen"
  waited_ms=$(( ($(date +%s%N) - stalled_since) / 1000000 ))
  [ "$waited_ms" -ge $(( write_bound_ms - 500 )) ] || gui_fail "failed after $waited_ms ms, before the write gave up"
  [ "$waited_ms" -le $(( write_bound_ms + 1000 )) ] || gui_fail "failed after $waited_ms ms, over a second after the write's bound"

  got=$(grep ' > ' "$GUI_LOG" | awk '{print $5}' | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$commands" ] || gui_fail "the controller saw '$got', expected '$commands'"
  [ "$(grep -c 'not taken' "$GUI_LOG")" -eq 1 ] || gui_fail "more than the one report written to the stalled controller"
  ! gui_log_has "$GUI_LOG" 'installed revision|done without installing' || gui_fail "the controller finished an update"

  gui_click_right_button "$GUI_WINDOW" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: failed $waited_ms ms after the stalled report"
done
echo "controllers that stop taking reports: ok"
