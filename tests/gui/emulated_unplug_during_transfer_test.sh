#!/usr/bin/env bash
# The emulated controller is unplugged while the firmware is being sent:
# its hidraw node hangs up and the kernel's remove uevents go out. The
# program stops sending data, ends on the failed screen, and OK ends it with
# code 0. The controller installed nothing.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
folder=$(gui_emulated_folder)
log=$(gui_exchange_log "$folder" 1)
# 800 chunks at 5 ms each: the transfer is still running when the
# controller leaves after its tenth chunk.
gui_update_file "$program" --version 103 --section1-size 49600 --section2-size 100 --section3-size 100

gui_start_emulated_program "$program" "$folder" --revision 102 --latency-ms 5
window=$GUI_WINDOW
shots=$GUI_WORK/expected
mkdir -p "$shots"
gui_render "$shots/language.png" "$window" --screen language
gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$shots/failed.png" "$window" --screen failed

gui_wait_for_screen 20 "$window" "$shots/language.png" || gui_fail "not on the language screen"
gui_click_right_button "$window" # OK
gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "no ready screen"
gui_click_right_button "$window" # Start
gui_wait_for 30 gui_log_has "$log" '> +[0-9]+ .*chunk 1\.10$' || gui_fail "the transfer did not get to chunk 10"
gui_emulated_command "$folder" unplug
gui_wait_for 10 gui_log_has "$log" ' unplugged$' || gui_fail "the controller was not unplugged"
gui_wait_for_screen 20 "$window" "$shots/failed.png" || gui_fail "no failed screen after unplugging"

! gui_log_has "$log" 'installed revision' || gui_fail "the controller installed an interrupted update"
sent=$(gui_sent_count "$folder" 1)
[ "$sent" -lt 200 ] || gui_fail "$sent reports: the transfer went on after the controller left"

gui_click_right_button "$window" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "unplug of the emulated controller during the transfer: ok"
