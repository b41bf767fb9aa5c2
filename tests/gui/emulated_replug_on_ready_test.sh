#!/usr/bin/env bash
# On the ready screen the emulated controller is unplugged (the not-
# recognised screen follows, as its node hangs up and the remove uevents go
# out) and plugged again on the same port (the ready screen again), then on
# another port, where it is a new node and a new interface path (the ready
# screen once more); Close ends the program with code 0. No report is sent.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --port 1 --revision 102
gui_to_ready_screen 102 103
gui_reference not-recognized --screen not-recognized
for port in 1 2; do
  gui_emulated_command "$folder" unplug
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/not-recognized.png" \
    || gui_fail "no not-recognised screen after unplugging (before port $port)"
  gui_emulated_command "$folder" "plug $port"
  gui_wait_for 10 gui_log_has "$GUI_LOG" "plugged into port $port with revision 102\$" || gui_fail "not plugged into port $port"
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/ready.png" || gui_fail "no ready screen for the controller on port $port"
done

[ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports were sent without Start"
gui_click_left_button "$GUI_WINDOW" # Close
gui_expect_clean_exit "$GUI_PROGRAM"
echo "re-plug of the emulated controller on the ready screen: ok"
