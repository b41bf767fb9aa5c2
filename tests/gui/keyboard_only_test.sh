#!/usr/bin/env bash
# The program worked with the keyboard alone, through the X server's own
# key events: each case waits for a screen, presses its keys there, and
# checks what follows. A whole update ends with the controller holding the
# file's sections, checked against a controller that trusts the updater;
# a cancel ends the program with nothing sent; keys during the transfer
# change nothing. Last, a key and then the mouse: the focus mark goes with
# the first click, and the mouse alone draws the screens as ever.
source "$(dirname "$0")/gui-lib.sh"

# A controller that finishes any update it is told is done: what it holds
# is the test's to check, not its own verdict.
trusting_controller() {
  echo "{\"kind\": \"controller\", \"revision\": 102, \"busyPolls\": $GUI_WHOLE_UPDATE_BUSY_POLLS, \"refusesIncompleteUpdate\": false, \"latencyMs\": $1}"
}

# The button row at (W - 230 .. W - 20, H - 40, 20): its right-hand and
# left-hand buttons as crops; the screen above it as another.
button_crop() {
  local w h
  read -r w h < <(gui_window_size "$GUI_WINDOW")
  case $1 in
    right) echo "100x20+$(( w - 120 ))+$(( h - 40 ))" ;;
    left) echo "100x20+$(( w - 230 ))+$(( h - 40 ))" ;;
  esac
}

above_buttons() {
  local w h
  read -r w h < <(gui_window_size "$GUI_WINDOW")
  echo "${w}x$(( h - 41 ))+0+0"
}

# mark_on <reference> <right|left> [one]: the window shows the reference but for
# the focus mark on that button, the other button as drawn without it
# (unless "one": a screen with one button).
mark_on() {
  local reference=$1 marked=$2 other=left
  [ "$marked" = right ] || other=right
  gui_shows "$GUI_WINDOW" "$reference" "$(above_buttons)" \
    && ! gui_shows "$GUI_WINDOW" "$reference" "$(button_crop "$marked")" \
    && { [ "${3:-}" = one ] || gui_shows "$GUI_WINDOW" "$reference" "$(button_crop "$other")"; }
}

# press <keys...>: each key as the X server gives it to the focused window.
press() {
  local key
  for key in "$@"; do
    xdotool key "$key"
  done
}

program=$(gui_install_program_for_whole_update)

# name | answer latency (ms) | keys on the language screen | keys on the ready
# screen | keys during the transfer | what follows the ready screen's keys
cases=(
  "Return all the way|0|Return|Return||update"
  "the keypad's Enter|0|KP_Enter|KP_Enter||update"
  "no key during the transfer does anything|10|Return|Return|Return Escape Tab space shift+Tab Return KP_Enter|update"
  "Escape on the ready screen|0|Return|Escape||cancel"
  "Tab then Return on the ready screen|0|Return|Tab Return||cancel"
  "Shift+Tab then space on the ready screen|0|Return|shift+Tab space||cancel"
)
for entry in "${cases[@]}"; do
  gui_case "$entry" latency language_keys ready_keys transfer_keys outcome
  bench=$(gui_make_bench "$(trusting_controller "$latency")")
  gui_start_program "$program" "$bench"
  gui_reference language --screen language
  gui_reference ready --screen ready --device-version 102 --file-version 103
  gui_reference updating --screen updating --file-version 103
  gui_reference finished --screen finished --file-version 103

  # Before any key the first screen is exactly as drawn, focus and all.
  gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" \
    || gui_fail "not on the language screen"
  # shellcheck disable=SC2086
  press $language_keys
  gui_wait_for "$GUI_SCREEN_SECONDS" mark_on "$GUI_EXPECTED/ready.png" right \
    || gui_fail "no ready screen with the focus mark on Start after '$language_keys'"

  # shellcheck disable=SC2086
  press $ready_keys
  if [ "$outcome" = cancel ]; then
    gui_expect_clean_exit "$GUI_PROGRAM"
    [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "$(gui_sent_count "$bench" 1) reports sent"
    continue
  fi

  gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" \
    "$(gui_updating_region "$GUI_WINDOW")" || gui_fail "no updating screen after '$ready_keys'"
  if [ -n "$transfer_keys" ]; then
    # shellcheck disable=SC2086
    press $transfer_keys
    gui_log_has "$GUI_LOG" 'installed revision' && gui_fail "the transfer ended before the keys were pressed"
    gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" "$(gui_updating_region "$GUI_WINDOW")" \
      || gui_fail "the keys took the program off the updating screen"
    kill -0 "$GUI_PROGRAM" || gui_fail "the keys ended the program"
  fi
  gui_wait_for 120 gui_log_has "$GUI_LOG" 'installed revision 103' || gui_fail "the controller installed nothing"
  gui_wait_for "$GUI_SCREEN_SECONDS" mark_on "$GUI_EXPECTED/finished.png" right one \
    || gui_fail "no complete screen with the focus mark on OK"
  gui_expect_whole_update_received "$bench"
  press Return
  gui_expect_clean_exit "$GUI_PROGRAM"
done

# A key, then the mouse: the first click ends the mark, and from then on
# each screen is exactly the one drawn without it.
GUI_CASE="a key, then the mouse"
bench=$(gui_make_bench "$(trusting_controller 0)")
gui_start_program "$program" "$bench"
gui_reference language --screen language
gui_reference ready --screen ready --device-version 102 --file-version 103
gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" \
  || gui_fail "not on the language screen"
press Tab
gui_wait_for "$GUI_SCREEN_SECONDS" mark_on "$GUI_EXPECTED/language.png" left \
  || gui_fail "Tab put no focus mark on Cancel"
gui_click "$GUI_WINDOW" 10 10 # the screen's background
gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" \
  || gui_fail "the focus mark stayed after a click"
gui_click_right_button "$GUI_WINDOW" # OK
gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/ready.png" \
  || gui_fail "the ready screen after a click is not the one drawn"
gui_click_left_button "$GUI_WINDOW" # Close
gui_expect_clean_exit "$GUI_PROGRAM"
[ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "$(gui_sent_count "$bench" 1) reports sent"
echo "keyboard only: $GUI_RUN cases and the mouse after a key: ok"
