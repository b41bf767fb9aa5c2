#!/usr/bin/env bash
# A second start of the program while the first is sending the firmware:
# the second exits at once with code 0 and opens no window, and the first
# goes on undisturbed to the complete screen, its exchanges with the
# controller unbroken.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
bench=$(gui_make_bench)
log=$(gui_exchange_log "$bench" 1)
# 1000 chunks at 5 ms each: some seconds of transfer to start the second copy in.
gui_update_file "$program" --version 103 --section1-size 62000 --section2-size 100 --section3-size 100 --flag3 N
gui_plug "$bench" 1 '{"kind": "controller", "revision": 102, "latencyMs": 5}'

gui_start_program "$program" "$bench"
first=$GUI_PROGRAM
window=$GUI_WINDOW
shots=$GUI_WORK/expected
mkdir -p "$shots"
gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$shots/finished.png" "$window" --screen finished --file-version 103

gui_click_right_button "$window" # OK
gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "no ready screen"
gui_click_right_button "$window" # Start
gui_wait_for 20 gui_log_has "$log" '> +[0-9]+ .*chunk 1\.20$' || gui_fail "the transfer did not start"

# The second copy, on the same bench, while the lock is held.
STANDIN_BENCH=$bench STANDIN_OBJECTS= LD_PRELOAD=$(gui_program_preload "$program/VXM-Q4Update") "$program/VXM-Q4Update" &
second=$!
GUI_PIDS+=("$second")
gui_wait_for_exit 20 "$second" || gui_fail "the second start did not end"
[ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "the second start exited with $GUI_EXIT_CODE"
! gui_log_has "$log" 'installed revision' || gui_fail "the transfer ended before the second start did: nothing was tested"
count=$(xdotool search --onlyvisible --name '^Updater Program$' | wc -l)
[ "$count" -eq 1 ] || gui_fail "$count windows after the second start"
kill -0 "$first" || gui_fail "the first copy ended"

gui_wait_for 60 gui_log_has "$log" 'installed revision 103' || gui_fail "the first copy's update did not complete"
gui_wait_for_screen 20 "$window" "$shots/finished.png" || gui_fail "no complete screen"
# Exchanges numbered 0, 1, 2, ... with nothing missing or doubled: 1 announce,
# 2 section starts, 1000 + 2 chunks for sections 1 and 2, and 3 finish polls.
numbers=$(grep ' > ' "$log" | awk '{print $3}' | tr '\n' ' ')
expected=$(seq -s ' ' 0 $(( 1 + 2 + 1002 + 3 - 1 )))
[ "$numbers" = "$expected " ] || gui_fail "exchange numbers: $numbers"

gui_click_right_button "$window" # OK
gui_expect_clean_exit "$first"
echo "second start during the update: ok"
