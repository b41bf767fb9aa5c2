#!/usr/bin/env bash
# A whole update through the program's window: language screen, OK, the
# ready screen with both versions, Start, the updating screen, the complete
# screen, OK. The controller then holds exactly the file's flagged sections
# and runs the file's version, and the program ends with code 0.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program_for_whole_update)
bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"busyPolls\": $GUI_WHOLE_UPDATE_BUSY_POLLS}")
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
gui_run_whole_update "$bench"
echo "update complete: ok"
