#!/usr/bin/env bash
# A trusting controller leaves at the start of section 1 and is plugged back
# in a second later: the program must take that for a failure, not for the
# controller passing the section over. It ends on the failed screen, never on
# the complete one, and sends no section after the first.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
bench=$(gui_make_bench)
log=$(gui_exchange_log "$bench" 1)
gui_update_file "$program" --version 103 --section1-size 3000 --section2-size 1000 --section3-size 500
device='{"kind": "controller", "revision": 102, "refusesIncompleteUpdate": false,
  "faults": [{"at": {"kind": "sectionStart", "section": 1}, "fault": "unplug"}]}'
gui_plug "$bench" 1 "$device"

gui_start_program "$program" "$bench"
window=$GUI_WINDOW
shots=$GUI_WORK/expected
mkdir -p "$shots"
gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$shots/failed.png" "$window" --screen failed
gui_render "$shots/finished.png" "$window" --screen finished --file-version 103

gui_click_right_button "$window" # OK
gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "no ready screen"
gui_click_right_button "$window" # Start
gui_wait_for 20 gui_log_has "$log" '> +[0-9]+ .*section start 1, fault: unplug' || gui_fail "the controller did not leave at section start 1"
# The unplugged controller's file stays; taking it away and writing it back
# plugs the same controller in again.
gui_unplug "$bench" 1
sleep 1
gui_plug "$bench" 1 "$device"
gui_wait_for 20 gui_log_has "$log" 'plugged into port 1' || gui_fail "the controller was not plugged back in"

final_screen() {
  gui_shows "$1" "$shots/failed.png" || gui_shows "$1" "$shots/finished.png"
}
gui_wait_for 60 final_screen "$window" || gui_fail "no final screen"
! gui_shows "$window" "$shots/finished.png" || gui_fail "the complete screen after the controller left at a section start"
[ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/replug-at-section-start.png"

! gui_log_has "$log" '> +[0-9]+ .*(section start [23]|chunk)' \
  || gui_fail "data went out after the controller left: $(grep -E ' > .*(section start [23]|chunk)' "$log" | head -n 3)"
! gui_log_has "$log" 'installed revision' || gui_fail "the controller installed an update it did not receive"

gui_click_right_button "$window" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unplug and re-plug at a section start: ok"
