#!/usr/bin/env bash
# The emulated controller's hidraw node is not readable by the user, as on
# a machine without the udev rule for it, and the program runs without the
# power to pass over file permissions. A device the user cannot open is not
# offered at all, so the program says it found no controller (the
# not-recognized screen, where the user's README points to the rule) instead
# of showing a version that Start could never update: nothing is sent,
# nothing crashes or hangs, and Close ends it with code 0. On standard error
# it says once which node it could not open, why, and the command that
# installs the rule. A node the user may open gets no such words.
source "$(dirname "$0")/gui-lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
install_command=$(grep -m1 'sudo install' "$root/packaging/linux/permission-hint.txt" | sed 's/^ *//')
[ -n "$install_command" ] || gui_fail "no install command in packaging/linux/permission-hint.txt"

# name | node mode | the screen past the language screen | whether the hint is printed
cases=(
  "no access|0000|not-recognized|yes"
  "read only|0444|not-recognized|yes"
  "read and write|0666|ready|no"
)
for entry in "${cases[@]}"; do
  gui_case "$entry" mode screen hinted
  folder=$(gui_emulated_folder)
  errors=$GUI_WORK/stderr-$GUI_RUN
  # Root passes over file modes; an ordinary user does not. The program's
  # standard error goes to a file of the case's own.
  GUI_EMULATED_RUNNER=(setpriv --inh-caps=-dac_override,-dac_read_search
                       --bounding-set=-dac_override,-dac_read_search --
                       sh -c 'exec "$@" 2>"$0"' "$errors")
  gui_start_emulated_program "$program" "$folder" --revision 102 --node-mode "$mode"
  if [ "$screen" = ready ]; then
    gui_past_language_screen ready --screen ready --device-version 102 --file-version 103
  else
    gui_past_language_screen not-recognized --screen not-recognized
    [ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports reached a node the user cannot open"
  fi

  if [ "$hinted" = yes ]; then
    gui_wait_for 10 grep -q "connected at /dev/hidraw" "$errors" || gui_fail "no hint on standard error: $(cat "$errors")"
  fi
  if [ "$screen" = ready ]; then gui_click_left_button "$GUI_WINDOW"; else gui_click_right_button "$GUI_WINDOW"; fi # Close
  gui_expect_clean_exit "$GUI_PROGRAM"

  if [ "$hinted" = yes ]; then
    told=$(grep -c "^VXM-Q4Update: the VXM-Q4 is connected at /dev/hidraw[0-9]*, but this user may not open it for reading and writing (EACCES: Permission denied)\.$" "$errors" || true)
    [ "$told" = 1 ] || gui_fail "the node was told $told times, not once: $(cat "$errors")"
    grep -qF -- "$install_command" "$errors" || gui_fail "no install command in: $(cat "$errors")"
  else
    ! grep -q "may not open" "$errors" || gui_fail "a hint for a node the user may open: $(cat "$errors")"
  fi
done
GUI_CASE=
echo "unreadable node of the emulated controller: ok"
