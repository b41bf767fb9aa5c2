#!/usr/bin/env bash
# The emulated controller stops taking reports in the middle of section 1:
# its node holds the program's write of exchange 5 (the test bed stops the
# node as the answer to exchange 4 goes out), the write gives up after the
# 5-second bound the kernel puts on it, and the program ends on the failed
# screen within a second of that, with nothing sent after. The controller
# trusts the updater. OK then ends the program with code 0.
source "$(dirname "$0")/gui-lib.sh"

stalled_exchange=5
commands='F0 F1 F3 F3 F3' # exchanges 0 to 4: the announce, section start 1, chunks 1.0 to 1.2

program=$(gui_install_program --version 103 --section1-size 500 --section2-size 100 --section3-size 100)
folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --revision 102 --trusts-updater \
  --fault "stops-taking-reports@exchange:$stalled_exchange"
gui_to_ready_screen 102 103
gui_expect_failed_after_stall "\* +$stalled_exchange .*fault: stops taking reports, not taken" "$commands"
echo "emulated controller that stops taking reports: failed $GUI_STALLED_FOR_MS ms after the stall: ok"
