#!/usr/bin/env bash
# On the ready screen the controller is replaced by another one with another
# firmware, its file removed and the new one written right after (or the file
# overwritten in place): the ready screen shows the new controller's
# version, read anew, and nothing is sent.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
gui_update_file "$program" --version 103 --section1-size 300 --section2-size 100 --section3-size 50

# name | how the file is replaced
cases=(
  'removed, then the new one written|remove'
  'overwritten in place|overwrite'
)

run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name how <<<"$entry"
  run=$(( run + 1 ))
  bench=$GUI_WORK/bench-$run
  mkdir -p "$bench/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$bench/machine.json"
  gui_plug "$bench" 1 '{"kind": "controller", "revision": 102}'

  gui_start_program "$program" "$bench"
  window=$GUI_WINDOW
  shots=$GUI_WORK/expected
  mkdir -p "$shots"
  gui_render "$shots/ready-102.png" "$window" --screen ready --device-version 102 --file-version 103
  gui_render "$shots/ready-98.png" "$window" --screen ready --device-version 98 --file-version 103

  gui_click_right_button "$window" # OK
  gui_wait_for_screen 20 "$window" "$shots/ready-102.png" || gui_fail "$name: no ready screen with 1.02"
  [ "$how" = overwrite ] || gui_unplug "$bench" 1
  gui_plug "$bench" 1 '{"kind": "controller", "revision": 98}'
  gui_wait_for_screen 20 "$window" "$shots/ready-98.png" || gui_fail "$name: no ready screen with 0.98"
  [ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/controller-replaced-$run.png"

  [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "$name: reports were sent without Start"
  gui_click_left_button "$window" # Close
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$name: ready screen with 0.98"
done
echo "controller replaced on the ready screen: ok"
