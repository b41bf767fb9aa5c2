#!/usr/bin/env bash
# In the guest of the real-kernel lane: in the middle of the firmware the
# controller stops taking reports (its gadget no longer reads them: the
# kernel keeps the few it has room for, then the host's writes to the
# interrupt endpoint go unanswered until usbhid gives them up). The program
# must not hang on a write: it ends on the failed screen within the bound of
# its answer time and its writes, never on the complete one; the controller
# installed nothing, and OK ends the program with code 0.
source "$(dirname "$0")/../../gui/gui-lib.sh"

# The gadget reads the announce alone: the section start that follows waits
# 10 s for its answer (a chunk would wait the protocol's 180 s).
readonly STOPS_AFTER=1
program=$(gui_install_program --version 103 --section1-size 6200 --section2-size 100 --section3-size 100)
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater --stops-reading-after "$STOPS_AFTER"
gui_to_ready_screen 102 103
gui_reference finished --screen finished --file-version 103
gui_reference failed --screen failed
gui_click_right_button "$GUI_WINDOW" # Start
gui_wait_for 30 gui_log_has "$GUI_LOG" 'stopped reading its node' || gui_fail "the controller did not stop reading"

complete_seen=$GUI_WORK/complete-seen
failed_or_note_complete() {
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" && touch "$complete_seen"
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png"
}
# The section start's answer time (10 s), then the finish polls, each
# write taken by the gadget's buffers or given up by the kernel after 5 s:
# well within two minutes.
gui_wait_for 120 failed_or_note_complete || gui_fail "no failed screen: the program hangs on the stalled controller"
[ ! -e "$complete_seen" ] || gui_fail "the complete screen showed"
! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed something"
[ "$(gui_sent_count "$folder" 1)" -eq "$STOPS_AFTER" ] || gui_fail "$(gui_sent_count "$folder" 1) reports read, $STOPS_AFTER expected"

gui_click_right_button "$GUI_WINDOW" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "a controller that stops taking reports: ok"
