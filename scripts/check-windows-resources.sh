#!/usr/bin/env bash
# Reads the resources back from the built Windows deliverables, with the
# toolchain's windres, and checks what Windows and its tools take from them:
#
# - VXM-Q4Update.exe and hidbridge.dll: a version resource with the
#   project's version (CMakeLists.txt) in its fixed part (FILEVERSION,
#   PRODUCTVERSION) and in its US English Unicode strings (FileVersion,
#   ProductVersion), the product name of cmake/WindowsResources.cmake, a
#   FileDescription, an InternalName, the file's own name as
#   OriginalFilename, and the translation 0x409, 1200;
# - VXM-Q4Update.exe: an application manifest (RT_MANIFEST 1) that runs it
#   as the invoker, names Windows Vista, 7, 8, 8.1 and 10/11, and declares
#   the DPI awareness the framework sets as it starts;
# - VXM-Q4Update.exe: an icon, its first two icon groups (Explorer's and
#   the window's large icon, the window's small icon), each holding the
#   pictures of packaging/icon/VXM-Q4Update.ico byte for byte, 32 bits each,
#   in the sizes Windows shows: 16, 24, 32, 48 and 256 pixels.
#
# The packaged (stripped) copies in BUILD_FOLDER/package/VXM-Q4Update, and
# the copies in the zip itself, are checked the same way when they are there
# (scripts/windows-package.sh).
#
# Usage: scripts/check-windows-resources.sh [BUILD_FOLDER]   (default build/windows-program)
# Prints what it found; ends non-zero, naming each missing or wrong item, if
# there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows-program}
windres=x86_64-w64-mingw32-windres
for tool in "$windres" python3; do
  command -v "$tool" >/dev/null || { echo "windows resources: $tool is missing (run VXM_WINDOWS_LANE=1 scripts/setup.sh)" >&2; exit 1; }
done

# What the files must carry, from where each is defined.
version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
product=$(sed -n 's/^set(VXM_PRODUCT_NAME "\(.*\)")$/\1/p' "$root/cmake/WindowsResources.cmake")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "windows resources: no four-part version in project() of CMakeLists.txt (found '$version')" >&2; exit 1; }
[ -n "$product" ] || { echo "windows resources: no VXM_PRODUCT_NAME in cmake/WindowsResources.cmake" >&2; exit 1; }
fixed_version=${version//./,}

# Windows reads these GUIDs as the versions the program was made for.
supported_os=(
  "{e2011457-1546-43c5-a5fe-008deee3d3f0} Windows Vista"
  "{35138b9a-5d96-4fbd-8e2d-a2440225f93a} Windows 7"
  "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38} Windows 8"
  "{1f676c76-80e1-4239-95bb-83d0f6d0da78} Windows 8.1"
  "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a} Windows 10 and 11"
)
# The framework asks for per-monitor v2, then per-monitor where it can scale
# the native title bar (Windows 10 1607), then system awareness
# (juce_win32_Windowing.cpp, setDPIAwareness): the manifest says the same.
dpi_aware="true"
dpi_awareness="PerMonitorV2, PerMonitor"
# The program's icon as drawn (tools/imagegen), and the sizes Windows shows
# a program's icon at: small icons and lists, the taskbar, Alt+Tab and large
# icons, the extra-large icons.
icon_file=$root/packaging/icon/VXM-Q4Update.ico
icon_sizes=(16 24 32 48 256)
icon_roles=("Explorer's, the windows' large icon" "the windows' small icon")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

problems=()
found() { echo "  ok       $1"; }
lacks() { echo "  MISSING  $2"; problems+=("$1: missing $2"); }
wrong() { echo "  WRONG    $2"; problems+=("$1: $2"); }

# expect FILE WHAT ACTUAL EXPECTED
expect() {
  if [ "$3" = "$4" ]; then found "$2 $3"
  elif [ -z "$3" ]; then lacks "$1" "$2 (expected '$4')"
  else wrong "$1" "$2 is '$3', not '$4'"; fi
}

# check_version_resource FILE LABEL FILETYPE
check_version_resource() {
  local file=$1 label=$2 filetype=$3 rc info strings value
  if ! rc=$("$windres" -i "$file" -O rc 2>&1); then
    lacks "$label" "a resource section ($rc)"; return
  fi
  # The version resource, from its header to its closing END.
  info=$(printf '%s\n' "$rc" | sed -n '/^1 VERSIONINFO$/,/^END$/p')
  if [ -z "$info" ]; then lacks "$label" "a version resource (1 VERSIONINFO)"; return; fi
  found "version resource"
  expect "$label" "FILEVERSION" "$(printf '%s\n' "$info" | sed -n 's/^ *FILEVERSION \(.*\)$/\1/p' | tr -d ' ')" "$fixed_version"
  expect "$label" "PRODUCTVERSION" "$(printf '%s\n' "$info" | sed -n 's/^ *PRODUCTVERSION \(.*\)$/\1/p' | tr -d ' ')" "$fixed_version"
  expect "$label" "FILETYPE" "$(printf '%s\n' "$info" | sed -n 's/^ *FILETYPE \(.*\)$/\1/p')" "$filetype"
  # The strings of US English, Unicode, the block the translation names.
  strings=$(printf '%s\n' "$info" | sed -n '/^ *BLOCK "040904[Bb]0"$/,/^ *END$/p')
  if [ -z "$strings" ]; then
    lacks "$label" "a string table for US English, Unicode (BLOCK \"040904B0\")"
  else
    found "string table 040904B0"
    string() { printf '%s\n' "$strings" | sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p"; }
    expect "$label" "FileVersion" "$(string FileVersion)" "$version"
    expect "$label" "ProductVersion" "$(string ProductVersion)" "$version"
    expect "$label" "ProductName" "$(string ProductName)" "$product"
    expect "$label" "OriginalFilename" "$(string OriginalFilename)" "$(basename "$file")"
    for name in FileDescription InternalName; do
      value=$(string $name)
      if [ -n "$value" ]; then found "$name $value"; else lacks "$label" "$name"; fi
    done
  fi
  expect "$label" "Translation" \
    "$(printf '%s\n' "$info" | sed -n 's/^ *VALUE "Translation", \(.*\)$/\1/p')" "0x409, 1200"
}

# check_manifest FILE LABEL
check_manifest() {
  local file=$1 label=$2 res=$scratch/resources.res settings status=0 entry guid name
  if ! "$windres" -i "$file" -O res -o "$res" 2>/dev/null; then
    lacks "$label" "an application manifest (no resources at all)"; return
  fi
  settings=$(python3 "$root/scripts/lib/read-manifest.py" "$res" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then lacks "$label" "an application manifest ($settings)"; return; fi
  found "application manifest (RT_MANIFEST 1)"
  setting() { printf '%s\n' "$settings" | sed -n "s/^$1 //p"; }
  expect "$label" "requestedExecutionLevel level" "$(setting executionLevel)" "asInvoker"
  expect "$label" "requestedExecutionLevel uiAccess" "$(setting uiAccess)" "false"
  for entry in "${supported_os[@]}"; do
    guid=${entry%% *}; name=${entry#* }
    if setting supportedOS | grep -qixF "$guid"; then found "supportedOS $name $guid"; else lacks "$label" "supportedOS $name $guid"; fi
  done
  expect "$label" "dpiAware" "$(setting dpiAware)" "$dpi_aware"
  expect "$label" "dpiAwareness" "$(setting dpiAwareness)" "$dpi_awareness"
  # Neither the framework nor the program needs another assembly (the
  # common controls' version 6 only for task dialogs, which it does not show).
  if [ -n "$(setting dependency)" ]; then
    echo "  note     dependencies: $(setting dependency | tr '\n' ';')"
  fi
}

# check_icon FILE LABEL: the first two icon groups, the framework's large
# and small icon of its windows (Explorer shows the first).
check_icon() {
  local file=$1 label=$2 res=$scratch/resources.res pictures status=0 group groups size verdict dims bits
  if ! "$windres" -i "$file" -O res -o "$res" 2>/dev/null; then
    lacks "$label" "an icon (no resources at all)"; return
  fi
  pictures=$(python3 "$root/scripts/lib/read-icon.py" "$res" "$icon_file" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then lacks "$label" "an icon ($pictures)"; return; fi
  mapfile -t groups < <(printf '%s\n' "$pictures" | sed -n 's/^group //p')
  for index in 0 1; do
    if [ "$index" -ge "${#groups[@]}" ]; then lacks "$label" "icon group number $(( index + 1 )) (${icon_roles[index]})"; continue; fi
    group=${groups[index]}
    found "icon group $group (${icon_roles[index]})"
    # The group's own lines, up to the next group.
    local of_group
    of_group=$(printf '%s\n' "$pictures" | awk -v g="group $group" '/^group /{on = ($0 == g); next} on')
    for size in "${icon_sizes[@]}"; do
      verdict=$(printf '%s\n' "$of_group" | sed -n "s/^picture ${size}x${size} 32 bits //p")
      case $verdict in
        same) found "  picture ${size}x${size}, 32 bits, as in packaging/icon/VXM-Q4Update.ico" ;;
        "" | missing) lacks "$label" "a picture of ${size}x${size}, 32 bits, in icon group $group" ;;
        *) wrong "$label" "the picture of ${size}x${size} in icon group $group ${verdict} from packaging/icon/VXM-Q4Update.ico" ;;
      esac
    done
    # Pictures of other sizes or depths, in the program or only in the file.
    while read -r _ dims bits _ verdict; do
      [ "$bits" = 32 ] && [ "${dims%x*}" = "${dims#*x}" ] && [[ " ${icon_sizes[*]} " == *" ${dims%x*} "* ]] && continue
      wrong "$label" "a picture of $dims, $bits bits, in icon group $group, beyond the sizes above ($verdict)"
    done < <(printf '%s\n' "$of_group" | grep '^picture ')
  done
}

# check_file FILE KIND [LABEL] (KIND: program or library)
check_file() {
  local file=$1 kind=$2 label=${3:-${1#"$build"/}}
  echo "$label:"
  if [ ! -f "$file" ]; then lacks "$label" "the file itself"; return; fi
  if [ "$kind" = program ]; then
    check_version_resource "$file" "$label" 0x1
    check_manifest "$file" "$label"
    check_icon "$file" "$label"
  else
    check_version_resource "$file" "$label" 0x2
  fi
}

echo "windows resources: version $version (CMakeLists.txt), product name '$product' (cmake/WindowsResources.cmake)"

check_file "$build/bin/VXM-Q4Update.exe" program
check_file "$build/bin/hidbridge.dll" library
package=$build/package/VXM-Q4Update
if [ -d "$package" ]; then
  check_file "$package/VXM-Q4Update.exe" program
  check_file "$package/hidbridge.dll" library
else
  echo "(no package folder $package: the packaged copies were not checked)"
fi
# What users unpack: the files in the zip.
zip_file=$build/package/VXM-Q4Update-windows-x86_64.zip
if [ -f "$zip_file" ]; then
  mkdir -p "$scratch/zip"
  python3 -m zipfile -e "$zip_file" "$scratch/zip"
  check_file "$scratch/zip/VXM-Q4Update/VXM-Q4Update.exe" program "$(basename "$zip_file"): VXM-Q4Update/VXM-Q4Update.exe"
  check_file "$scratch/zip/VXM-Q4Update/hidbridge.dll" library "$(basename "$zip_file"): VXM-Q4Update/hidbridge.dll"
else
  echo "(no zip $zip_file: the zipped copies were not checked)"
fi

if [ "${#problems[@]}" -gt 0 ]; then
  echo "windows resources: FAILED, ${#problems[@]} missing or wrong:" >&2
  printf '  %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "windows resources: every file carries its version resource, and the program its manifest and its icon"
