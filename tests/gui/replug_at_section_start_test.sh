#!/usr/bin/env bash
# A trusting controller leaves at the start of section 1 and is plugged back
# in a second later: the program must take that for a failure, not for the
# controller passing the section over. It ends on the failed screen, never on
# the complete one, and sends no section after the first.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program --version 103 --section1-size 3000 --section2-size 1000 --section3-size 500)
device='{"kind": "controller", "revision": 102, "refusesIncompleteUpdate": false,
  "faults": [{"at": {"kind": "sectionStart", "section": 1}, "fault": "unplug"}]}'
bench=$(gui_make_bench "$device")
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
gui_reference failed --screen failed
gui_reference finished --screen finished --file-version 103
gui_click_right_button "$GUI_WINDOW" # Start
gui_wait_for 20 gui_log_has "$GUI_LOG" '> +[0-9]+ .*section start 1, fault: unplug' || gui_fail "the controller did not leave at section start 1"
# The unplugged controller's file stays; taking it away and writing it back
# plugs the same controller in again.
gui_unplug "$bench" 1
sleep 1
gui_plug "$bench" 1 "$device"
gui_wait_for 20 gui_log_has "$GUI_LOG" 'plugged into port 1' || gui_fail "the controller was not plugged back in"

final_screen() {
  gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png"
}
gui_wait_for 60 final_screen || gui_fail "no final screen"
! gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" || gui_fail "the complete screen after the controller left at a section start"
[ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/replug-at-section-start.png"

! gui_log_has "$GUI_LOG" '> +[0-9]+ .*(section start [23]|chunk)' \
  || gui_fail "data went out after the controller left: $(grep -E ' > .*(section start [23]|chunk)' "$GUI_LOG" | head -n 3)"
! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the controller installed an update it did not receive"

gui_click_right_button "$GUI_WINDOW" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unplug and re-plug at a section start: ok"
