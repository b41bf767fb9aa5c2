#!/usr/bin/env bash
# A whole update with the emulated controller at 1.02 and no simulated PC:
# the program finds it among the host's devices (an emulated hidraw node),
# shows "Ver. 1.02" on the ready screen, sends the firmware through the node
# on Start and ends on the complete screen; OK ends it with code 0. The
# controller then holds exactly the file's flagged sections, as its own
# record of what it received shows.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
folder=$(gui_emulated_folder)
log=$(gui_exchange_log "$folder" 1)

# Section 2 is not flagged: the controller must not receive it. Busy polls
# keep the updating screen up long enough to be seen.
payloads=$GUI_WORK/payloads
mkdir -p "$payloads"
head -c 20000 /dev/urandom > "$payloads/1.bin"
head -c 3000 /dev/urandom > "$payloads/2.bin"
head -c 4001 /dev/urandom > "$payloads/3.bin"
gui_update_file "$program" --version 103 --section1 "$payloads/1.bin" --section2 "$payloads/2.bin" \
  --section3 "$payloads/3.bin" --flag2 N

gui_start_emulated_program "$program" "$folder" --port 1 --revision 102 --busy-polls 15
window=$GUI_WINDOW
shots=$GUI_WORK/expected
mkdir -p "$shots"
gui_render "$shots/language.png" "$window" --screen language
gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
gui_render "$shots/updating.png" "$window" --screen updating --file-version 103
gui_render "$shots/finished.png" "$window" --screen finished --file-version 103

gui_wait_for_screen 20 "$window" "$shots/language.png" || gui_fail "not on the language screen"
gui_click_right_button "$window" # OK
gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "no ready screen with 1.02 and 1.03"
[ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports went out before Start"

gui_click_right_button "$window" # Start
gui_wait_for_screen 20 "$window" "$shots/updating.png" "$(gui_updating_region "$window")" \
  || gui_fail "no updating screen"
gui_wait_for 60 gui_log_has "$log" 'installed revision 103' || gui_fail "the controller installed nothing"
gui_wait_for_screen 20 "$window" "$shots/finished.png" || gui_fail "no complete screen"

# What the controller holds: the flagged sections, byte for byte.
cmp "$payloads/1.bin" "$folder/received/1/section1.bin" || gui_fail "section 1 differs"
[ ! -s "$folder/received/1/section2.bin" ] || gui_fail "the unflagged section 2 was sent"
cmp "$payloads/3.bin" "$folder/received/1/section3.bin" || gui_fail "section 3 differs"
python3 - "$folder/received/1/controller.json" <<'PY' || gui_fail "controller state: $(cat "$folder/received/1/controller.json")"
import json, sys
state = json.load(open(sys.argv[1]))
assert state["revision"] == 103 and state["installed"] and state["installCount"] == 1, state
assert [s["complete"] for s in state["sections"]] == [True, False, True], state
PY
# One announce, two section starts, ceil(20000/62) + ceil(4001/62) chunks,
# then the finish polls: 15 busy, 1 done.
expected=$(( 1 + 2 + 323 + 65 + 16 ))
[ "$(gui_sent_count "$folder" 1)" -eq "$expected" ] \
  || gui_fail "$(gui_sent_count "$folder" 1) reports sent, $expected expected"
! grep -q 'violation' "$log" || gui_fail "the controller saw a broken report: $(grep violation "$log")"

gui_click_right_button "$window" # OK ends the program
gui_expect_clean_exit "$GUI_PROGRAM"
echo "update complete on the emulated controller: ok"
