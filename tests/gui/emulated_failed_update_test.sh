#!/usr/bin/env bash
# Faults of the emulated controller in the middle of the firmware: a section
# start it takes and never answers (the program waits out its 10-second
# answer time, then ends the update with its finish polls) and a chunk it
# answers with its refusal code. Either way the program ends on the failed
# screen and never shows the complete one, although the controller trusts it
# and answers "done" to an incomplete update; OK ends it with code 0, and
# the controller installed nothing.
source "$(dirname "$0")/gui-lib.sh"

# name | test bed fault | the report it hits, as the controller's log names it
cases=(
  'no answer|no-answer@section-start:2|section start 2, fault: no answer'
  'refusal code|wrong-code=0xFD@chunk:1.3|chunk 1.3, fault: wrong code'
)

program=$(gui_install_program --version 103 --section1-size 500 --section2-size 100 --section3-size 100)
for entry in "${cases[@]}"; do
  gui_case "$entry" fault hit
  folder=$(gui_emulated_folder)
  gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater --fault "$fault"
  gui_to_ready_screen 102 103
  gui_reference finished --screen finished --file-version 103
  gui_reference failed --screen failed
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for 20 gui_log_has "$GUI_LOG" "> +[0-9]+ .*$hit" || gui_fail "the fault did not hit: $(tail -n 3 "$GUI_LOG")"

  # Until the failed screen shows, the complete screen never does.
  complete_seen=$GUI_WORK/complete-seen-$GUI_RUN
  failed_or_note_complete() {
    gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" && touch "$complete_seen"
    gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png"
  }
  gui_wait_for 40 failed_or_note_complete || gui_fail "no failed screen"
  [ ! -e "$complete_seen" ] || gui_fail "the complete screen showed"
  ! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed something"
  gui_log_has "$GUI_LOG" 'done without installing' || gui_fail "the controller did not answer done: $(tail -n 3 "$GUI_LOG")"

  gui_click_right_button "$GUI_WINDOW" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: failed screen"
done
echo "failed updates on the emulated controller: ok"
