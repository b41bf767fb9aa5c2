#!/usr/bin/env bash
# Plants DLLs under the names of the system DLLs that the program, its
# library and the framework import or load, as a downloads folder may hold
# them beside the program, and checks that none of them runs. Windows' known
# DLLs (known-dlls.txt) are not planted: Windows never looks for them in the
# program's folder. Each planted DLL (PlantedDll.c) leaves a marker file
# when its entry point runs and forwards its exports to the system's copy,
# so that loading it would succeed; Wine is told to take a native DLL of
# each planted name first (WINEDLLOVERRIDES name=n,b), so that any search
# that reaches the planted folder takes the planted one.
#
# Three runs, each in a folder of its own:
#  - search: load-by-name-restricted.exe, which carries the program's
#    restriction of the DLL search, loads every name by name, as the
#    framework loads its DLLs after start-up: each from the system folder;
#  - program: the program, as in the smoke run (smoke-under-wine.sh:
#    language screen, OK, not-recognized screen, Close, exit code 0);
#  - library: the library alone, in library-host.exe, which calls the
#    functions that reach the library's system DLLs.
# Each run starts with a control: load-by-name.exe, from the same folder,
# loads every planted name with the standard search, and every one must
# leave its marker, or the planting could show nothing. After the run no
# marker may be there, and every module that the process loaded from the
# system folder must be a known DLL, a planted name, one of Wine's own
# modules or a name listed below as left to Wine: a new name fails the test
# until it is planted too.
#
# Usage: plant-system-dlls-under-wine.sh PROGRAM_FOLDER TOOLS_FOLDER WORK_FOLDER
#   PROGRAM_FOLDER  the program, hidbridge.dll and an update file
#   TOOLS_FOLDER    repaint-window.exe, library-host.exe, load-by-name.exe and
#                   load-by-name-restricted.exe (tests/windows)
#   WORK_FOLDER     emptied and filled: search/, program/ and library/ (the
#                   planted folders), build/, screens/ (the smoke run's
#                   screenshots and the program's log)
# Environment: WINEPREFIX (booted), WINELOADER (wine64), WINESERVER, DISPLAY,
# WINEDLLOVERRIDES (the lane's own overrides, kept).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Absolute paths: the runs work from inside the planted folders.
source_dir=$(realpath "$1")
tools=$(realpath "$2")
work=$(realpath -m "$3")
cc=x86_64-w64-mingw32-gcc-posix
objdump=x86_64-w64-mingw32-objdump
system32=$WINEPREFIX/drive_c/windows/system32
program=VXM-Q4Update.exe
library=hidbridge.dll
marker_suffix=.ran
lane_overrides=${WINEDLLOVERRIDES:-}

fail() {
  echo "planting: FAIL: $*" >&2
  exit 1
}

# The system DLLs that the library imports, and the program besides them;
# most are delay-loaded, which their import tables do not show.
library_imports="hid.dll setupapi.dll cfgmgr32.dll version.dll winmm.dll dsound.dll"
program_imports="dxgi.dll wininet.dll wsock32.dll winspool.drv"
# Loaded by name at run time: by the framework (its LoadLibrary calls), and
# by the system DLLs above for their own needs (a +loaddll trace of the
# program under Wine).
loaded_by_framework="comctl32.dll d2d1.dll dwrite.dll iphlpapi.dll mapi32.dll netapi32.dll shcore.dll uiautomationcore.dll uxtheme.dll"
loaded_by_system="combase.dll compstui.dll dnsapi.dll mmdevapi.dll mpr.dll msacm32.dll opengl32.dll ucrtbase.dll"
# Left to Wine, not planted: Wine (8.0) keeps no known DLLs, so its own
# copies of them take their imports from the program's folder as the process
# starts, before any code of the program runs, and the delay loads inside its
# DLLs do not follow the process's DLL directories. Windows takes a known
# DLL's dependencies from the system folder. A marker of these names would
# tell nothing about the program, and once loaded from the program's folder
# they are what every later load of the same name gets. Found with a
# +module trace: in the program's process, ucrtbase, comctl32, version,
# shcore, winspool.drv, compstui and combase come with Wine's copies of the
# known DLLs the program imports, setupapi with a delay load of Wine's gdi32
# and uxtheme with a load by Wine's own search path; in the library host's,
# ucrtbase (Wine's msvcrt) and version at start-up, uxtheme later.
left_to_wine_in_program="combase.dll comctl32.dll compstui.dll setupapi.dll shcore.dll ucrtbase.dll uxtheme.dll version.dll winspool.drv"
left_to_wine_in_library="ucrtbase.dll uxtheme.dll version.dll"
# load-by-name*.exe import KERNEL32 and msvcrt only, whose Wine copies import
# ucrtbase.
left_to_wine_in_search="ucrtbase.dll"
# Wine's own modules, which are no Windows DLLs or which Windows maps into
# every process itself; not planted.
wine_own='^(ntdll\.dll|kernelbase\.dll|win32u\.dll|zlib1\.dll|wined3d\.dll|winex11\.drv|api-ms-win-.*|ext-ms-win-.*)$'

lower() { tr '[:upper:]' '[:lower:]'; }
known=$(grep -v '^#' "$here/known-dlls.txt" | grep . | lower)
in_list() { printf '%s\n' $2 | grep -qxF "$1"; }

import_names() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' | lower
}

# plant_names LEFT_TO_WINE NAME...: every name once, without the known DLLs,
# the library itself and the names left to Wine.
plant_names() {
  local left=$1; shift
  printf '%s\n' "$@" | lower | sort -u | while read -r name; do
    [ "$name" = "$library" ] || in_list "$name" "$known" || in_list "$name" "$left" || printf '%s\n' "$name"
  done
}

# The exported names of the system's copy, one a line ('@' and '?' would be
# taken for ordinals and decorations in a .def file; nothing the program
# uses has them).
exported_names() {
  "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \(.*\)$/\1/p' | grep -v '[@?]' || true
}

# build_planted NAME: the planted DLL of that name in $work/build.
build_planted() {
  local name=$1 stem=${1%.*} def real
  def=$work/build/$name.def
  real=$(find "$system32" -maxdepth 1 -iname "$name" -print -quit)
  {
    echo "LIBRARY $name"
    echo "EXPORTS"
    if [ -n "$real" ]; then
      exported_names "$real" | while read -r export; do
        echo "  $export = \"C:\\windows\\system32\\$stem.$export\""
      done
    fi
  } >"$def"
  "$cc" -shared -nostdlib -o "$work/build/$name" "$here/PlantedDll.c" "$def" \
    -Wl,--entry,PlantedDllEntry -lkernel32 || fail "could not build the planted $name"
  echo "planting: built $name ($(grep -c ' = ' "$def") exports forwarded)"
}

# Wine's override names: a .dll goes without its extension.
overrides_for() {
  local list= name
  for name in "$@"; do
    list="$list${list:+,}${name%.dll}"
  done
  printf '%s=n,b' "$list"
}

# Waits for the session's Wine processes to end; a crashed one would wait
# for its debugger for ever, so they are ended after a minute.
settle() {
  timeout 60 "$WINESERVER" -w || "$WINESERVER" -k || true
}

# wine_run SECONDS COMMAND...: a Wine program that may not take longer.
wine_run() {
  local limit=$1; shift
  timeout "$limit" "$WINELOADER" "$@"
}

markers() { find "$1" -maxdepth 1 -name "*$marker_suffix" -printf '%f\n' | sort; }

# control FOLDER NAME...: each planted name, loaded by name from FOLDER,
# runs and leaves its marker; the markers are removed again.
control() {
  local folder=$1 name missing=; shift
  cp "$tools/load-by-name.exe" "$folder/"
  (cd "$folder" && wine_run 120 ./load-by-name.exe "$@") 2>/dev/null | tr -d '\r' | sed 's/^/planting: control: /' || true
  settle
  for name in "$@"; do
    # The marker takes the module's name in the case it was asked for.
    [ -n "$(find "$folder" -maxdepth 1 -iname "$name$marker_suffix" -print -quit)" ] || missing="$missing $name"
  done
  [ -z "$missing" ] || fail "the control loaded these without their marker:$missing"
  find "$folder" -maxdepth 1 -name "*$marker_suffix" -delete
  rm -f "$folder/load-by-name.exe"
  echo "planting: control: all $# planted DLLs in $(basename "$folder")/ ran when searched by name"
}

# verdict LABEL FOLDER LOG EXE LEFT_TO_WINE NAME...: no marker in FOLDER, and
# every module that EXE's process loaded (LOG, a +pid,+loaddll trace) from
# the system folder is known, planted, Wine's own or left to Wine. LEFT_TO_WINE
# "-": the process loads nothing but the names and their dependencies, and
# only the markers count.
verdict() {
  local label=$1 folder=$2 log=$3 exe=$4 left=$5 found pid loaded name where path unplanted=
  shift 5
  found=$(markers "$folder")
  pid=$(grep -m 1 -i "trace:loaddll:.*\\\\$exe\"" "$log" | cut -d: -f1 || true)
  [ -n "$pid" ] || fail "$label: no loader trace of $exe in $log"
  # Wine's trace lines start "PID:TID:"; paths come with doubled backslashes.
  loaded=$(grep "^$pid:[0-9a-f]*:trace:loaddll:" "$log" | sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' \
           | sed 's/\\\\/\\/g' | sort -u)
  for name in "$@"; do
    where=$(printf '%s\n' "$loaded" | grep -i "\\\\$name\$" | paste -sd ' ' || true)
    echo "planting: $label: $name: ${where:-not loaded}"
  done
  while [ "$left" != - ] && read -r path; do
    [ -n "$path" ] || continue
    name=$(printf '%s\n' "${path##*\\}" | lower)
    [ "$name" = "$library" ] || [ "$name" = "$(printf '%s' "$exe" | lower)" ] && continue
    in_list "$name" "$known" || in_list "$name" "$left" || in_list "$name" "$*" && continue
    printf '%s\n' "$name" | grep -Eq "$wine_own" && continue
    unplanted="$unplanted $name"
  done <<<"$loaded"
  if [ -n "$found" ]; then
    echo "planting: FAIL: $label: planted DLLs ran:$(printf ' %s' $found)" >&2
    return 1
  fi
  if [ -n "$unplanted" ]; then
    echo "planting: FAIL: $label: the process loaded system DLLs that are neither planted nor known:$unplanted" >&2
    return 1
  fi
  echo "planting: $label: none of the $# planted DLLs ran"
}

[ -f "$source_dir/$program" ] && [ -f "$source_dir/$library" ] || fail "no $program and $library in $source_dir"
for tool in repaint-window.exe library-host.exe load-by-name.exe load-by-name-restricted.exe; do
  [ -f "$tools/$tool" ] || fail "no $tool in $tools"
done

all_names="$library_imports $program_imports $loaded_by_framework $loaded_by_system
           $(import_names "$source_dir/$program") $(import_names "$source_dir/$library")"
search_planted=$(plant_names "$left_to_wine_in_search" $all_names)
program_planted=$(plant_names "$left_to_wine_in_program" $all_names)
library_planted=$(plant_names "$left_to_wine_in_library" $all_names)
echo "planting: left to Wine in the program's process: $left_to_wine_in_program"
echo "planting: left to Wine in the library host's process: $left_to_wine_in_library"

rm -rf "$work"
mkdir -p "$work/search" "$work/program" "$work/library" "$work/build" "$work/screens"
for name in $search_planted; do
  build_planted "$name"
done

# plant FOLDER NAME...: the planted DLLs into FOLDER, and Wine's overrides
# for them.
plant() {
  local folder=$1 name; shift
  for name in "$@"; do cp "$work/build/$name" "$folder/"; done
  export WINEDLLOVERRIDES="${lane_overrides:+$lane_overrides;}$(overrides_for "$@")"
}

outcome=0

# The program's restriction of the search, on every name.
plant "$work/search" $search_planted
control "$work/search" $search_planted
cp "$tools/load-by-name-restricted.exe" "$work/search/"
status=0
(cd "$work/search" && WINEDEBUG=+pid,+loaddll wine_run 120 ./load-by-name-restricted.exe $search_planted) \
  >"$work/search/search.log" 2>&1 || status=$?
settle
verdict search "$work/search" "$work/search/search.log" load-by-name-restricted.exe - $search_planted || outcome=1
[ "$status" -eq 0 ] || fail "load-by-name-restricted.exe did not load every name from the system folder (exit code $status)"

# The program.
cp "$source_dir"/* "$work/program/"
plant "$work/program" $program_planted
control "$work/program" $program_planted
status=0
WINEDEBUG=+pid,+loaddll bash "$here/smoke-under-wine.sh" "$work/program" "$work/screens" "$tools/repaint-window.exe" || status=$?
settle
verdict program "$work/program" "$work/screens/program.log" "$program" "$left_to_wine_in_program" $program_planted || outcome=1
[ "$status" -eq 0 ] || fail "the smoke run with the planted DLLs failed (exit code $status)"

# The library alone.
cp "$source_dir/$library" "$tools/library-host.exe" "$work/library/"
plant "$work/library" $library_planted
control "$work/library" $library_planted
status=0
(cd "$work/library" && WINEDEBUG=+pid,+loaddll wine_run 120 ./library-host.exe) >"$work/library/host.log" 2>&1 || status=$?
settle
verdict library "$work/library" "$work/library/host.log" library-host.exe "$left_to_wine_in_library" $library_planted || outcome=1
[ "$status" -eq 0 ] || fail "library-host.exe ended with exit code $status"

[ "$outcome" -eq 0 ] || fail "planted DLLs ran, or unplanted system DLLs were loaded (above)"
echo "planting: no planted DLL ran; the program reached its screens and ended with exit code 0"
