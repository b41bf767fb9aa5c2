#!/usr/bin/env bash
# The emulated controller's hidraw node is not readable by the user, as on
# a machine without a udev rule for it, and the program runs without the
# power to pass over file permissions. Finding the controller and reading
# its version need no access to the node (a query handle opens nothing, as
# on Windows), so the ready screen shows 1.02; Start cannot reach the
# controller: nothing is sent, the program waits out its answer time and
# ends on the failed screen, never the complete one. Nothing crashes or
# hangs: OK ends it with code 0.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
folder=$(gui_emulated_folder)
gui_update_file "$program" --version 103 --section1-size 300 --section2-size 100 --section3-size 50

# Root passes over file modes; an ordinary user does not.
GUI_EMULATED_RUNNER=(setpriv --inh-caps=-dac_override,-dac_read_search
                     --bounding-set=-dac_override,-dac_read_search --)
gui_start_emulated_program "$program" "$folder" --revision 102 --node-mode 0000
window=$GUI_WINDOW
shots=$GUI_WORK/expected
mkdir -p "$shots"
gui_render "$shots/language.png" "$window" --screen language
gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$shots/finished.png" "$window" --screen finished --file-version 103
gui_render "$shots/failed.png" "$window" --screen failed

gui_wait_for_screen 20 "$window" "$shots/language.png" || gui_fail "not on the language screen"
gui_click_right_button "$window" # OK
gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "no ready screen with 1.02"
gui_click_right_button "$window" # Start

complete_seen=$GUI_WORK/complete-seen
failed_or_note_complete() {
  gui_shows "$window" "$shots/finished.png" && touch "$complete_seen"
  gui_shows "$window" "$shots/failed.png"
}
gui_wait_for 40 failed_or_note_complete || gui_fail "no failed screen"
[ ! -e "$complete_seen" ] || gui_fail "the complete screen showed"
[ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports reached a node the user cannot open"

gui_click_right_button "$window" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unreadable node of the emulated controller: ok"
