#!/usr/bin/env bash
# On the ready screen the controller is replaced by another one with another
# firmware, its file removed and the new one written right after (or the file
# overwritten in place): the ready screen shows the new controller's
# version, read anew, and nothing is sent.
source "$(dirname "$0")/gui-lib.sh"

# name | how the file is replaced
cases=(
  'removed, then the new one written|remove'
  'overwritten in place|overwrite'
)

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
for entry in "${cases[@]}"; do
  gui_case "$entry" how
  bench=$(gui_make_bench '{"kind": "controller", "revision": 102}')
  gui_start_program "$program" "$bench"
  gui_to_ready_screen 102 103
  gui_reference ready-98 --screen ready --device-version 98 --file-version 103
  [ "$how" = overwrite ] || gui_unplug "$bench" 1
  gui_plug "$bench" 1 '{"kind": "controller", "revision": 98}'
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/ready-98.png" || gui_fail "no ready screen with 0.98"
  [ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/controller-replaced-$GUI_RUN.png"

  [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "reports were sent without Start"
  gui_click_left_button "$GUI_WINDOW" # Close
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: ready screen with 0.98"
done
echo "controller replaced on the ready screen: ok"
