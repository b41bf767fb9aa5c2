#!/usr/bin/env bash
# The controller's file is removed while the firmware is being sent: the
# program stops sending data and, with no controller to take a finish poll,
# ends on the failed screen at once instead of waiting for an answer; OK
# ends it with code 0. The controller installed nothing.
source "$(dirname "$0")/gui-lib.sh"

program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"latencyMs\": $GUI_LONG_UPDATE_LATENCY_MS}")
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
gui_start_update_until_chunk 10
unplugged=$(date +%s%N)
gui_unplug "$bench" 1
gui_expect_failed_after_unplug "$bench" "$unplugged"
gui_log_has "$GUI_LOG" ' unplugged$' || gui_fail "the controller was not unplugged"
echo "unplug during the transfer: failed screen after $GUI_FAILED_AFTER_MS ms: ok"
