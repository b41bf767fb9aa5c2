#!/usr/bin/env bash
# A missing or broken update file: the language screen still comes first,
# OK leads to the bad-file screen whether a controller is plugged in or not,
# its one button ends the program with code 0, and nothing is sent. A FIFO
# in the file's place, which blocks whoever opens it for reading, must not
# keep the program from coming up.
source "$(dirname "$0")/gui-lib.sh"

# name | the file: updfile build options, none for no file, 'fifo' for a FIFO | controller plugged
cases=(
  'no update file||yes'
  'version 8658, beyond the announce|--version-bytes ~~~ --section1-size 300 --section2-size 100 --section3-size 50|yes'
  'a FIFO|fifo|yes'
  'wrong CRC in section 2|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --wrong-crc 2|yes'
  'wrong model tag|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --wrong-tag 1|no'
  'cut short|--version 103 --section1-size 300 --section2-size 100 --section3-size 50 --truncate 200|yes'
)

for entry in "${cases[@]}"; do
  gui_case "$entry" options plugged
  if [ "$options" = fifo ]; then
    program=$(gui_install_program)
    mkfifo "$program/$GUI_UPDATE_FILE"
  else
    # shellcheck disable=SC2086 # the options are words
    program=$(gui_install_program $options)
  fi
  bench=$(gui_make_bench)
  [ "$plugged" = no ] || gui_plug "$bench" 1 '{"kind": "controller", "revision": 102}'
  gui_start_program "$program" "$bench"
  gui_past_language_screen bad-file --screen bad-file
  [ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/bad-file-$GUI_RUN.png"
  [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "reports were sent"
  gui_click_right_button "$GUI_WINDOW" # OK, the only button
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$GUI_CASE: bad-file screen"
done
echo "bad update file: ok"
