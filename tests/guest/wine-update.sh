#!/usr/bin/env bash
# In the guest of the real-kernel lane: the Windows program under wine64
# updates the controller through Wine's own HID bus on the kernel's hidraw
# node (tests/windows/update-under-wine.sh on the gadget bed: complete, a
# refused section, an unplugging during the transfer). The prefix was made
# on the machine before the guest booted; here Wine only runs the program.
#
# Usage: wine-update.sh WINDOWS_BUILD PREFIX LINUX_BIN WORK_FOLDER [KEEP_FOLDER]
#   KEEP_FOLDER  gets the runs' logs and screenshots at the end
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
windows_build=$1 prefix=$2 linux_bin=$3 work=$4 keep=${5:-}
source "$here/../../scripts/lib/display.sh"
source "$here/../../scripts/lib/wine.sh"

[ -f "$windows_build/package/VXM-Q4Update/VXM-Q4Update.exe" ] \
  || { echo "no Windows build in $windows_build (scripts/windows-lane.sh makes it)"; exit 1; }
[ -d "$prefix" ] || { echo "no Wine prefix $prefix"; exit 1; }
wine_environment "$prefix"
cleanup_add_command wine_stop
keep_records() {
  [ -n "$keep" ] && [ -d "$work" ] || return 0
  mkdir -p "$keep"
  (cd "$work" && find . -type f \( -name '*.png' -o -name '*.log' \) -exec cp --parents {} "$keep" \;)
  [ ! -d "$screens" ] || cp -r "$screens" "$keep/screens"
}
cleanup_add_command keep_records
display_start || { echo "no X display came up"; exit 1; }
# The screenshots go beside the work folder: the script empties that first.
screens=$work-screens
CONTROLLER_BED=gadget bash "$here/../windows/update-under-wine.sh" "$work" "$screens" \
  "$windows_build/bin/repaint-window.exe" "$windows_build/package/VXM-Q4Update" "$linux_bin"
