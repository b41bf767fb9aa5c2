#!/usr/bin/env bash
# A second start of the program while the first is sending the firmware:
# the second exits at once with code 0 and opens no window, and the first
# goes on undisturbed to the complete screen, its exchanges with the
# controller unbroken.
source "$(dirname "$0")/gui-lib.sh"

# 1000 chunks at 5 ms each: some seconds of transfer to start the second copy in.
program=$(gui_install_program --version 103 --section1-size 62000 --section2-size 100 --section3-size 100 --flag3 N)
bench=$(gui_make_bench '{"kind": "controller", "revision": 102, "latencyMs": 5}')
gui_start_program "$program" "$bench"
first=$GUI_PROGRAM
gui_to_ready_screen 102 103
gui_reference finished --screen finished --file-version 103
gui_click_right_button "$GUI_WINDOW" # Start
gui_wait_for 20 gui_log_has "$GUI_LOG" '> +[0-9]+ .*chunk 1\.20$' || gui_fail "the transfer did not start"

# The second copy, on the same bench, while the lock is held.
gui_launch_program "$program" "$bench"
second=$!
cleanup_add_process "$second"
gui_wait_for_exit 20 "$second" || gui_fail "the second start did not end"
[ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "the second start exited with $GUI_EXIT_CODE"
! gui_log_has "$GUI_LOG" 'installed revision' || gui_fail "the transfer ended before the second start did: nothing was tested"
count=$(xdotool search --onlyvisible --name "^$GUI_WINDOW_TITLE\$" | wc -l)
[ "$count" -eq 1 ] || gui_fail "$count windows after the second start"
kill -0 "$first" || gui_fail "the first copy ended"

gui_wait_for 60 gui_log_has "$GUI_LOG" 'installed revision 103' || gui_fail "the first copy's update did not complete"
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" || gui_fail "no complete screen"
# Exchanges numbered 0, 1, 2, ... with nothing missing or doubled: 1 announce,
# 2 section starts, 1000 + 2 chunks for sections 1 and 2, and 3 finish polls.
numbers=$(grep ' > ' "$GUI_LOG" | awk '{print $3}' | tr '\n' ' ')
expected=$(seq -s ' ' 0 $(( 1 + 2 + 1002 + 3 - 1 )))
[ "$numbers" = "$expected " ] || gui_fail "exchange numbers: $numbers"

gui_click_right_button "$GUI_WINDOW" # OK
gui_expect_clean_exit "$first"
echo "second start during the update: ok"
