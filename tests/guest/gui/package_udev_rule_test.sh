#!/usr/bin/env bash
# In the guest of the real-kernel lane: the Linux package as a user installs
# it, its udev rule copied into /etc/udev/rules.d and udev's daemon told to
# reload its rules, and the program run as an unprivileged user.
#   with the rule     udev tags the controller's node for the seat's user
#                     ("uaccess"); given what logind gives that user for a
#                     tagged node (tests/guest/seat-user.sh: there is no
#                     logind here), the user's program updates the
#                     controller from 1.02 to 1.03.
#   without the rule  the node stays root's alone (mode 600, no tag, no
#                     ACL): the user's program cannot open it and says it
#                     found no controller (the not-recognized screen, whose
#                     README points to the rule); nothing is sent.
source "$(dirname "$0")/../../gui/gui-lib.sh"

root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$GUI_BIN_DIR/.." && pwd)
rules=/etc/udev/rules.d
rule=70-vxm-q4.rules
user=nobody
[ "$(id -u)" -eq 0 ] || gui_fail "run as root: it installs a udev rule"
[ -S /run/udev/control ] || gui_fail "udev's daemon is not running"

archive=$(bash "$root/scripts/linux-package.sh" "$build") || gui_fail "the package could not be made"
# The user's program, update file and named objects: readable, the objects writable, by the user.
chmod 755 "$GUI_WORK"
unpacked=$GUI_WORK/unpacked
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked" || gui_fail "the package does not unpack"
program=$unpacked/VXM-Q4Update
gui_whole_update_file "$program"
chmod -R a+rX "$unpacked"
mkdir -p "$GUI_WORK/objects"
chmod 1777 "$GUI_WORK/objects"

install_rule() {
  mkdir -p "$rules"
  cp "$program/$rule" "$rules/$rule" || gui_fail "the rule could not be installed"
  udevadm control --reload || gui_fail "udev did not reload its rules"
}
remove_rule() {
  rm -f "$rules/$rule"
  udevadm control --reload || gui_fail "udev did not reload its rules"
}
cleanup_add_command remove_rule

# The single-instance lock file that root's earlier runs left in /var/tmp is
# root's; the user's program could not take it (it would take that for
# another copy running). A user's machine has none of root's there.
clear_root_lock() { rm -f "$(gui_instance_lock_file)"; }

# name | install or remove | the ready screen or the not-recognized one
cases=(
  'with the rule|install_rule|ready'
  'without the rule|remove_rule|not-recognized'
)
for entry in "${cases[@]}"; do
  gui_case "$entry" setup screen
  "$setup"
  clear_root_lock
  grants=$GUI_WORK/grants-$GUI_RUN
  GUI_EMULATED_RUNNER=(bash "$root/tests/guest/seat-user.sh" "$user" "$grants")
  folder=$(gui_emulated_folder)
  gui_start_emulated_program "$program" "$folder" --port 1 --revision 102 --busy-polls "$GUI_WHOLE_UPDATE_BUSY_POLLS"
  [ "$(stat -c %U "/proc/$(pgrep -f "^$program/$GUI_PROGRAM_FILE" | head -n 1)")" = "$user" ] \
    || gui_fail "the program does not run as $user"
  echo "$GUI_CASE: $(cat "$grants")"
  node_line=$(grep '^/dev/hidraw' "$grants" | head -n 1)
  [ -n "$node_line" ] || gui_fail "no hidraw node for the controller"
  read -r node mode owner tags granted <<<"$node_line"
  # udev gives the node no mode or owner of its own: the ACL alone lets the user in.
  [ "$mode $owner" = "600 root" ] || gui_fail "$node has mode $mode, owner $owner"
  if [ "$screen" = ready ]; then
    [[ $tags == *:uaccess:* ]] && [ "${granted:-}" = granted ] || gui_fail "the rule did not tag $node for the seat: $tags"
    gui_to_ready_screen 102 103
    gui_run_whole_update "$folder"
  else
    [[ $tags != *:uaccess:* ]] && [ -z "${granted:-}" ] || gui_fail "$node is tagged without the rule: $tags"
    gui_past_language_screen not-recognized --screen not-recognized
    [ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports reached a node the user cannot open"
    gui_click_right_button "$GUI_WINDOW" # Close
    gui_expect_clean_exit "$GUI_PROGRAM"
  fi
  echo "$GUI_CASE: $screen screen: ok"
done
echo "the Linux package's udev rule, as an unprivileged user: ok"
