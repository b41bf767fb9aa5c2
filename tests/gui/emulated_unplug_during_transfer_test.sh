#!/usr/bin/env bash
# The emulated controller is unplugged while the firmware is being sent:
# its hidraw node hangs up and the kernel's remove uevents go out. The
# program stops sending data, ends on the failed screen at once, and OK ends
# it with code 0. The controller installed nothing.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --revision 102 --latency-ms "$GUI_LONG_UPDATE_LATENCY_MS"
gui_to_ready_screen 102 103
gui_start_update_until_chunk 10
unplugged=$(date +%s%N)
gui_emulated_command "$folder" unplug
gui_wait_for 10 gui_log_has "$GUI_LOG" ' unplugged$' || gui_fail "the controller was not unplugged"
gui_expect_failed_after_unplug "$folder" "$unplugged"
echo "unplug of the emulated controller during the transfer: failed screen after $GUI_FAILED_AFTER_MS ms: ok"
