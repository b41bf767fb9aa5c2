#!/usr/bin/env bash
# A whole update with the emulated controller at 1.02 and no simulated PC:
# the program finds it among the host's devices (an emulated hidraw node),
# shows "Ver. 1.02" on the ready screen, sends the firmware through the node
# on Start and ends on the complete screen; OK ends it with code 0. The
# controller then holds exactly the file's flagged sections, as its own
# record of what it received shows.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program_for_whole_update)
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --port 1 --revision 102 --busy-polls "$GUI_WHOLE_UPDATE_BUSY_POLLS"
gui_to_ready_screen 102 103
gui_run_whole_update "$folder"
echo "update complete on the emulated controller: ok"
