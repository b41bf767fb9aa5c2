#!/usr/bin/env bash
# The emulated controller's hidraw node is not readable by the user, as on
# a machine without the udev rule for it, and the program runs without the
# power to pass over file permissions. A device the user cannot open is not
# offered at all, so the program says it found no controller (the
# not-recognized screen, where the user's README points to the rule) instead
# of showing a version that Start could never update: nothing is sent,
# nothing crashes or hangs, and Close ends it with code 0.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
folder=$(gui_emulated_folder)

# Root passes over file modes; an ordinary user does not.
GUI_EMULATED_RUNNER=(setpriv --inh-caps=-dac_override,-dac_read_search
                     --bounding-set=-dac_override,-dac_read_search --)
gui_start_emulated_program "$program" "$folder" --revision 102 --node-mode 0000
gui_past_language_screen not-recognized --screen not-recognized
[ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports reached a node the user cannot open"

gui_click_right_button "$GUI_WINDOW" # Close
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unreadable node of the emulated controller: ok"
