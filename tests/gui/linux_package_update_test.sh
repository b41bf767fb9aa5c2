#!/usr/bin/env bash
# The Linux package as a user gets it: packed from this build, unpacked into
# a folder of its own, it holds exactly the program, its two libraries, the
# udev rule for the controller's IDs and the README, which opens with the
# program's permission hint and names every system library of the published
# list, and its binaries need no other
# (scripts/check-linux-libraries.sh); the unpacked program
# takes its libraries from its own folder and, with the update file put
# beside it, updates the emulated controller from 1.02 to 1.03 with no
# simulated PC, as on a user's machine with the rule installed.
source "$(dirname "$0")/gui-lib.sh"

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$GUI_BIN_DIR/.." && pwd)
archive=$(bash "$root/scripts/linux-package.sh" "$build") || gui_fail "the package could not be made"
unpacked=$GUI_WORK/unpacked
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked" || gui_fail "the package does not unpack"
program=$unpacked/VXM-Q4Update

setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The rule lets the seat's user open the controller's node and nothing else:
# udev compares the node's sysfs texts, four lower-case hexadecimal digits.
expected_rule=$(printf 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="%04x", ATTRS{idProduct}=="%04x", TAG+="uaccess"' \
                "$(setting VXM_VENDOR_A)" "$(setting VXM_CONTROLLER_PRODUCT)")
rule=$(grep -v '^#' "$program/70-vxm-q4.rules")
[ "$rule" = "$expected_rule" ] || gui_fail "unexpected udev rule: $rule"

# The binaries need only the published list (sanitizer builds keep the
# dynamic runtimes their instrumentation needs), and the README names it.
if [ -z "$(setting VXM_SANITIZE)" ]; then
  bash "$root/scripts/check-linux-libraries.sh" "$archive" >/dev/null \
    || gui_fail "the package's binaries break the published list: $(bash "$root/scripts/check-linux-libraries.sh" "$archive")"
fi
for library in $(awk '$1 == "needed" || $1 == "opened" { print $2 }' "$root/packaging/linux/run-time-libraries.txt"); do
  grep -qE "^ +$library " "$program/README.txt" || gui_fail "the README does not name $library"
done
# Its first lines, after the title, are the hint the program prints when it
# may not open the controller.
hint=$root/packaging/linux/permission-hint.txt
[ "$(sed -n "4,$(( 3 + $(wc -l < "$hint") ))p" "$program/README.txt")" = "$(cat "$hint")" ] \
  || gui_fail "the README does not open with the permission hint: $(head -12 "$program/README.txt")"
! grep -q '@[A-Z_]*@' "$program/README.txt" || gui_fail "the README keeps a placeholder: $(grep '@[A-Z_]*@' "$program/README.txt")"

# Its libraries come from its own folder, not from the build.
libraries=$(ldd "$program/$GUI_PROGRAM_FILE")
for library in hidbridge.so libstandin.so; do
  printf '%s\n' "$libraries" | grep -q "$library => $program/$library" \
    || gui_fail "$library is not taken from the unpacked folder: $libraries"
done

gui_whole_update_file "$program"

folder=$(gui_emulated_folder)
gui_start_emulated_program "$program" "$folder" --port 1 --revision 102 --busy-polls "$GUI_WHOLE_UPDATE_BUSY_POLLS"
gui_to_ready_screen 102 103
gui_run_whole_update "$folder"
echo "the unpacked Linux package updates the emulated controller: ok"
