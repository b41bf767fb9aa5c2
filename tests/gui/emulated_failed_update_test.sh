#!/usr/bin/env bash
# Faults of the emulated controller in the middle of the firmware: a section
# start it takes and never answers (the program waits out its 10-second
# answer time, then ends the update with its finish polls) and a chunk it
# answers with its refusal code. Either way the program ends on the failed
# screen and never shows the complete one, although the controller trusts it
# and answers "done" to an incomplete update; OK ends it with code 0, and
# the controller installed nothing.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
gui_update_file "$program" --version 103 --section1-size 500 --section2-size 100 --section3-size 100

# name | test bed fault | the report it hits, as the controller's log names it
cases=(
  'no answer|no-answer@section-start:2|section start 2, fault: no answer'
  'refusal code|wrong-code=0xFD@chunk:1.3|chunk 1.3, fault: wrong code'
)

run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name fault hit <<<"$entry"
  run=$(( run + 1 ))
  folder=$GUI_WORK/emulated-$run
  mkdir -p "$folder"
  log=$(gui_exchange_log "$folder" 1)

  gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater --fault "$fault"
  window=$GUI_WINDOW
  shots=$GUI_WORK/expected
  mkdir -p "$shots"
  gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
  gui_render "$shots/finished.png" "$window" --screen finished --file-version 103
  gui_render "$shots/failed.png" "$window" --screen failed

  gui_click_right_button "$window" # OK
  gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "$name: no ready screen with 1.02"
  gui_click_right_button "$window" # Start
  gui_wait_for 20 gui_log_has "$log" "> +[0-9]+ .*$hit" || gui_fail "$name: the fault did not hit: $(tail -n 3 "$log")"

  # Until the failed screen shows, the complete screen never does.
  complete_seen=$GUI_WORK/complete-seen-$run
  failed_or_note_complete() {
    gui_shows "$window" "$shots/finished.png" && touch "$complete_seen"
    gui_shows "$window" "$shots/failed.png"
  }
  gui_wait_for 40 failed_or_note_complete || gui_fail "$name: no failed screen"
  [ ! -e "$complete_seen" ] || gui_fail "$name: the complete screen showed"
  ! gui_log_has "$log" 'installed revision' || gui_fail "$name: the controller installed something"
  gui_log_has "$log" 'done without installing' || gui_fail "$name: the controller did not answer done: $(tail -n 3 "$log")"

  gui_click_right_button "$window" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$name: failed screen"
done
echo "failed updates on the emulated controller: ok"
