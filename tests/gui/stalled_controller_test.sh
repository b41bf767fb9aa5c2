#!/usr/bin/env bash
# A controller that stops taking reports during the transfer, as one whose
# firmware crashed: the write of the report it does not take gives up after
# the library's 5-second bound, and the program ends on the failed screen
# within a second of that, with nothing sent after the stalled report and
# no wait for an answer that cannot come. The controller trusts the updater.
# OK then ends the program with code 0.
source "$(dirname "$0")/gui-lib.sh"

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
  gui_expect_failed_after_stall "> +[0-9]+ .*$stalled, fault: stops taking reports, not taken" "$commands"
  [ "$(grep -c 'not taken' "$GUI_LOG")" -eq 1 ] || gui_fail "more than the one report written to the stalled controller"
  echo "$GUI_CASE: failed $GUI_STALLED_FOR_MS ms after the stalled report"
done
echo "controllers that stop taking reports: ok"
