#!/usr/bin/env bash
# The emulated controller stops taking reports in the middle of section 1:
# its node holds the program's write of exchange 5 (the test bed stops the
# node as the answer to exchange 4 goes out), the write gives up after the
# 5-second bound the kernel puts on it, and the program ends on the failed
# screen within a second of that, with nothing sent after. The controller
# trusts the updater. OK then ends the program with code 0.
source "$(dirname "$0")/gui-lib.sh"

write_bound_ms=5000
stalled_exchange=5
commands='F0 F1 F3 F3 F3' # exchanges 0 to 4: the announce, section start 1, chunks 1.0 to 1.2

program=$(gui_install_program --version 103 --section1-size 500 --section2-size 100 --section3-size 100)
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater \
  --fault "stops-taking-reports@exchange:$stalled_exchange"
gui_to_ready_screen 102 103
gui_reference failed --screen failed
gui_click_right_button "$GUI_WINDOW" # Start
gui_wait_for 20 gui_log_has "$GUI_LOG" "\* +$stalled_exchange .*fault: stops taking reports, not taken" \
  || gui_fail "the node was not stopped: $(tail -n 3 "$GUI_LOG")"
stalled_since=$(date +%s%N)
gui_wait_for 20 gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_fail "no failed screen"
waited_ms=$(( ($(date +%s%N) - stalled_since) / 1000000 ))
[ "$waited_ms" -ge $(( write_bound_ms - 500 )) ] || gui_fail "failed after $waited_ms ms, before the write gave up"
[ "$waited_ms" -le $(( write_bound_ms + 1000 )) ] || gui_fail "failed after $waited_ms ms, over a second after the write's bound"

got=$(grep ' > ' "$GUI_LOG" | awk '{print $5}' | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$commands" ] || gui_fail "the controller took '$got', expected '$commands'"
! gui_log_has "$GUI_LOG" 'installed revision|done without installing' || gui_fail "the controller finished an update"

gui_click_right_button "$GUI_WINDOW" # OK
gui_expect_clean_exit "$GUI_PROGRAM"
echo "emulated controller that stops taking reports: failed $waited_ms ms after the stall: ok"
