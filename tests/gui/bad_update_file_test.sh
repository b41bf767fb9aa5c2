#!/usr/bin/env bash
# A missing or broken update file: the language screen still comes first,
# OK leads to the bad-file screen whether a controller is plugged in or not,
# its one button ends the program with code 0, and nothing is sent. A FIFO
# in the file's place, which blocks whoever opens it for reading, must not
# keep the program from coming up.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display

# name | the file: updfile build options, none for no file, 'fifo' for a FIFO | controller plugged
cases=(
  'no update file||yes'
  'version 8658, beyond the announce|--version-bytes ~~~ --section1-size 300 --section2-size 100 --section3-size 50|yes'
  'a FIFO|fifo|yes'
  'wrong CRC in section 2|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --wrong-crc 2|yes'
  'wrong model tag|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --wrong-tag 1|no'
  'cut short|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --truncate 200|yes'
)

run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name options plugged <<<"$entry"
  run=$(( run + 1 ))
  program=$GUI_WORK/program-$run
  mkdir -p "$program"
  cp "$GUI_BIN_DIR/VXM-Q4Update" "$GUI_BIN_DIR/hidbridge.so" "$GUI_BIN_DIR/libstandin.so" "$program/"
  if [ "$options" = fifo ]; then
    mkfifo "$program/VXM-Q4_UP.upd"
  elif [ -n "$options" ]; then
    # shellcheck disable=SC2086 # the options are words
    gui_update_file "$program" $options
  fi
  bench=$GUI_WORK/bench-$run
  mkdir -p "$bench/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$bench/machine.json"
  [ "$plugged" = no ] || gui_plug "$bench" 1 '{"kind": "controller", "revision": 102}'

  gui_start_program "$program" "$bench"
  window=$GUI_WINDOW
  shots=$GUI_WORK/expected
  mkdir -p "$shots"
  gui_render "$shots/language.png" "$window" --screen language
  gui_render "$shots/bad-file.png" "$window" --screen bad-file

  gui_wait_for_screen 20 "$window" "$shots/language.png" || gui_fail "$name: not on the language screen"
  gui_click_right_button "$window" # OK
  gui_wait_for_screen 20 "$window" "$shots/bad-file.png" || gui_fail "$name: no bad-file screen"
  [ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/bad-file-$run.png"
  [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "$name: reports were sent"
  gui_click_right_button "$window" # OK, the only button
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$name: bad-file screen"
done
echo "bad update file: ok"
