#!/usr/bin/env bash
# In the guest of the real-kernel lane: the controller's cable is pulled in
# the middle of the firmware and plugged back within 0.3 s, faster than the
# program can have ended the update. The kernel's removal and arrival cross
# the old node's failing read in whatever order they come; the program must
# take it for a failure: the failed screen, never the complete one, no data
# sent to the controller once it is back, nothing installed, and OK ends it
# with code 0.
source "$(dirname "$0")/../../gui/gui-lib.sh"

program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater \
  --latency-ms "$GUI_LONG_UPDATE_LATENCY_MS"
gui_to_ready_screen 102 103
gui_reference finished --screen finished --file-version 103
gui_reference failed --screen failed
gui_start_update_until_chunk 10
gui_emulated_command "$folder" unplug
sleep 0.2
gui_emulated_command "$folder" plug
plugged_twice() { [ "$(grep -c 'plugged into port 1 with revision 102$' "$GUI_LOG")" -eq 2 ]; }
gui_wait_for 20 plugged_twice || gui_fail "the controller was not plugged back in"

complete_seen=$GUI_WORK/complete-seen
failed_or_note_complete() {
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" && touch "$complete_seen"
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png"
}
gui_wait_for 60 failed_or_note_complete || gui_fail "no failed screen after the re-plug"
[ ! -e "$complete_seen" ] || gui_fail "the complete screen showed"
after_replug=$(sed -n '/plugged into port 1/h; /plugged into port 1/,$p' "$GUI_LOG" | sed '1,/plugged into port 1/d' | grep -cE ' > .*(section start|chunk)' || true)
[ "$after_replug" -eq 0 ] || gui_fail "$after_replug sections or chunks went to the controller once it was back"
! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed an interrupted update"

gui_click_right_button "$GUI_WINDOW" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unplug and re-plug within 0.3 s during the transfer: ok"
