#!/usr/bin/env bash
# On the ready screen the controller is unplugged (the not-recognized screen
# follows) and another one plugged in on the same port (the ready screen
# again, with the version read anew); Close ends the program. No report is
# sent in all of this.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
bench=$(gui_make_bench '{"kind": "controller", "revision": 102}')
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
gui_reference not-recognized --screen not-recognized
gui_reference ready-98 --screen ready --device-version 98 --file-version 103

gui_unplug "$bench" 1
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/not-recognized.png" || gui_fail "no not-recognized screen after unplugging"
gui_plug "$bench" 1 '{"kind": "controller", "revision": 98}'
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/ready-98.png" || gui_fail "no ready screen with 0.98 after plugging in again"

# And once more on another port, the screens follow as before.
gui_unplug "$bench" 1
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/not-recognized.png" || gui_fail "no not-recognized screen the second time"
gui_plug "$bench" 2 '{"kind": "controller", "revision": 102}'
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/ready.png" || gui_fail "no ready screen for the controller on port 2"

[ "$(gui_sent_count "$bench" 1)" -eq 0 ] && [ "$(gui_sent_count "$bench" 2)" -eq 0 ] \
  || gui_fail "reports were sent without Start"
gui_click_left_button "$GUI_WINDOW" # Close
gui_expect_clean_exit "$GUI_PROGRAM"
echo "re-plug on the ready screen: ok"
