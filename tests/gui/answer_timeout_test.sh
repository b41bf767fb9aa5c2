#!/usr/bin/env bash
# A controller that takes a report and never answers it: the program waits
# its own 10-second answer time, then ends on the failed screen. After a
# silent announce nothing more is sent; after a silent section start the
# program still ends the update with a finish poll. Each run really waits
# the 10 s: the shipped program has no setting to shorten its time limits.
source "$(dirname "$0")/gui-lib.sh"

# name | fault in the device file | the silent report | commands the controller receives, in order
cases=(
  'announce|{"at": "announce", "fault": "noAnswer"}|announce|F0'
  'section start|{"at": {"kind": "sectionStart", "section": 2}, "fault": "noAnswer"}|section start 2|F0 F1 F3 F3 F3 F3 F3 F3 F3 F3 F3 F1 F2 F2 F2'
)

program=$(gui_install_program --version 103 --section1-size 500 --section2-size 100 --section3-size 100)
for entry in "${cases[@]}"; do
  gui_case "$entry" fault silent commands
  bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"faults\": [$fault]}")
  gui_start_program "$program" "$bench"
  gui_to_ready_screen 102 103
  gui_reference updating --screen updating --file-version 103
  gui_reference failed --screen failed
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for 20 gui_log_has "$GUI_LOG" "> +[0-9]+ .*$silent, fault: no answer" || gui_fail "the silent report was not sent"
  silent_since=$(date +%s%N)
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" "$(gui_updating_region "$GUI_WINDOW")" \
    || gui_fail "not on the updating screen while the answer is awaited"
  gui_wait_for 40 gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_fail "no failed screen"
  waited_ms=$(( ($(date +%s%N) - silent_since) / 1000000 ))
  # The failed screen may come no earlier than the answer time allows.
  [ "$waited_ms" -ge 9500 ] || gui_fail "failed after $waited_ms ms, before the 10 s answer time ran out"

  got=$(gui_commands_received "$GUI_LOG")
  [ "$got" = "$commands" ] || gui_fail "the controller received '$got', expected '$commands'"
  ! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed something"

  gui_click_right_button "$GUI_WINDOW" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: failed after $waited_ms ms"
done
echo "answer time-outs: ok"
