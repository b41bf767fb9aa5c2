#!/usr/bin/env bash
# The program installed from the .deb, started by the desktop entry's
# command, opens a window whose WM_CLASS class is the entry's
# StartupWMClass, so that the desktop files the window under the entry (its
# name and icon) and not under an unknown program; and the installed command
# takes the program and its libraries from the package's own folder. It
# starts where the system's C++ runtime and JPEG library cannot be loaded,
# as on a distribution whose versions of them differ (not in sanitizer
# builds, which keep the dynamic runtimes).
source "$(dirname "$0")/gui-lib.sh"

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$GUI_BIN_DIR/.." && pwd)
deb=$(bash "$root/scripts/linux-deb.sh" "$build" "$GUI_WORK/deb") || gui_fail "the .deb could not be made"
installed=$GUI_WORK/root
dpkg-deb -x "$deb" "$installed" || gui_fail "the .deb does not unpack"

entry=$installed/usr/share/applications/vxm-q4update.desktop
entry_value() { sed -n "s/^$1=//p" "$entry" | head -1; }
startup_class=$(entry_value StartupWMClass)
[ -n "$startup_class" ] || gui_fail "the desktop entry has no StartupWMClass"
command=$installed/usr/bin/$(entry_value Exec | awk '{ print $1 }')
[ -x "$command" ] || gui_fail "the desktop entry's command is not installed: $command"

program_dir=$installed/usr/lib/vxm-q4update
bench=$(gui_make_bench)
# The libraries hidden from the program: each file the loader's cache names
# for them reads as empty in the program's own mount namespace.
hidden=()
if [ -z "$(sed -n 's/^VXM_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")" ]; then
  for library in libstdc++.so.6 libjpeg.so.62; do
    while read -r path; do hidden+=("$(readlink -f "$path")"); done \
      < <(ldconfig -p | awk -v name="$library" '$1 == name { print $NF }')
  done
  [ ${#hidden[@]} -gt 0 ] || gui_fail "no libstdc++ or libjpeg on this machine to hide"
fi
namespace=(unshare -m)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -rm)
launch_installed() {
  STANDIN_BENCH=$bench STANDIN_OBJECTS= LD_PRELOAD=$(display_program_preload "$program_dir/$GUI_PROGRAM_FILE") \
    "${namespace[@]}" sh -c 'for file in "$@"; do [ "$file" = -- ] && break; mount --bind /dev/null "$file" || exit 1; done
                             while [ "$1" != -- ]; do shift; done; shift; exec "$@"' hide "${hidden[@]}" -- "$command" &
}
_gui_start_with_window "the installed program" "$program_dir" launch_installed

# The command hands over to the package's program, which runs with the
# package's libraries.
[ "$(readlink -f "/proc/$GUI_PROGRAM/exe")" = "$(readlink -f "$program_dir/$GUI_PROGRAM_FILE")" ] \
  || gui_fail "the command runs $(readlink -f "/proc/$GUI_PROGRAM/exe"), not the package's program"
for library in hidbridge.so libstandin.so; do
  grep -q " $(readlink -f "$program_dir/$library")\$" "/proc/$GUI_PROGRAM/maps" \
    || gui_fail "the running program did not load the package's $library"
done

for file in "${hidden[@]}"; do
  ! grep -q " $file\$" "/proc/$GUI_PROGRAM/maps" || gui_fail "the program loaded $file, which was hidden"
done

# WM_CLASS(STRING) = "<instance>", "<class>"
wm_class=$(xprop -id "$GUI_WINDOW" WM_CLASS)
class=$(printf '%s\n' "$wm_class" | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ -n "$class" ] || gui_fail "the window has no WM_CLASS: $wm_class"
[ "$class" = "$startup_class" ] || gui_fail "WM_CLASS class '$class' is not the entry's StartupWMClass '$startup_class'"
echo "the installed program's window matches its desktop entry (WM_CLASS $class): ok"
