#!/usr/bin/env bash
# The Windows lane, from a fresh machine: installs the cross toolchain and
# Wine, builds the image libraries and both Windows deliverables, checks what
# Windows will see of them, zips the package, runs the conformance checks
# under wine64 (also with the emulated controller behind Wine's HID stack),
# smoke-runs the program under wine64 in Xvfb, updates the emulated
# controller with it, and checks that DLLs planted beside it do not run.
#
# Usage: scripts/windows-lane.sh [--update-docs]
#   --update-docs  copy the screenshots of the smoke run and of the updates
#                  with a controller into docs/windows
#
# Build folders: build/windows-deps (image libraries), build/windows-program
# (deliverables, conformance program and test helpers), build/windows-wine
# (Wine prefix, program folder, screenshots and the planting test's folders).
# Ends with "windows lane: N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The private X display and the cleanup of what the lane starts, shared with
# the whole-program tests and the demo.
source scripts/lib/display.sh
# Wine's environment, prefix and server, shared with the real-kernel lane.
source scripts/lib/wine.sh

update_docs=0
[ "${1:-}" = --update-docs ] && update_docs=1

build=$root/build/windows-program
wine_dir=$root/build/windows-wine
linux_build=${VXM_LINUX_BUILD:-$root/build/default}
objdump=x86_64-w64-mingw32-objdump
jobs=$(nproc)

passed=0
failed=0
failures=()
lane_started=$(date +%s)

# step NAME COMMAND...: runs one step; its output goes to the log, and to
# the terminal when it fails.
step() {
  local name=$1; shift
  local log=$wine_dir/logs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '-').log
  local started=$(date +%s)
  mkdir -p "$wine_dir/logs"
  if "$@" >"$log" 2>&1; then
    passed=$(( passed + 1 ))
    echo "PASS  $name ($(( $(date +%s) - started )) s)"
  else
    failed=$(( failed + 1 ))
    failures+=("$name")
    echo "FAIL  $name ($(( $(date +%s) - started )) s); its output:"
    tail -n 60 "$log" | sed 's/^/    /'
  fi
}

finish() {
  echo "windows lane: $(( $(date +%s) - lane_started )) s"
  [ "${#failures[@]}" -eq 0 ] || printf 'windows lane: failed: %s\n' "${failures[@]}"
  echo "windows lane: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# --- the steps -------------------------------------------------------------

install_packages() {
  VXM_WINDOWS_LANE=1 bash scripts/setup.sh
}

build_deliverables() {
  cmake --preset windows-program &&
  cmake --build --preset windows-program -j "$jobs"
}

# Both files import, at load time, only Windows' known DLLs, which Windows
# takes from its own folder whatever folder the program starts from (the
# list and where it comes from: tests/windows/known-dlls.txt), and the
# program hidbridge.dll besides, which ships beside it; every other system
# DLL is delay-loaded from the system folder. Nothing of the compiler's
# runtime or of the image libraries.
check_imports() {
  local known dll file imports bad=0 library_imported=0
  known=$(grep -v '^#' tests/windows/known-dlls.txt | grep .)
  for file in "$build/bin/VXM-Q4Update.exe" "$build/bin/hidbridge.dll"; do
    imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p')
    [ -n "$imports" ] || { echo "no import table in $file"; bad=1; continue; }
    echo "$(basename "$file") imports:"
    for dll in $imports; do
      if [ "$file" = "$build/bin/VXM-Q4Update.exe" ] && [ "$dll" = hidbridge.dll ]; then
        echo "  $dll (the library, shipped beside the program)"; library_imported=1
      elif printf '%s\n' "$known" | grep -qixF "$dll"; then
        echo "  $dll (known DLL)"
      else
        echo "  $dll NOT A KNOWN DLL"; bad=1
      fi
    done
  done
  [ "$library_imported" -eq 1 ] || { echo "VXM-Q4Update.exe does not import hidbridge.dll"; bad=1; }
  [ "$bad" -eq 0 ]
}

# The PE header's delay-import directory lists the delay-loaded DLLs, as
# Windows' inspection tools read it: in the built and in the packaged files,
# one entry for each delay-import descriptor the link put in (their symbols
# in the built file), none of them a known DLL or a load-time import.
check_delay_imports() {
  local known file name listed descriptors imports dll bad=0
  known=$(grep -v '^#' tests/windows/known-dlls.txt | grep .)
  for name in VXM-Q4Update.exe hidbridge.dll; do
    descriptors=$(x86_64-w64-mingw32-nm "$build/bin/$name" | grep -c ' __DELAY_IMPORT_DESCRIPTOR_' || true)
    for file in "$build/bin/$name" "$build/package/VXM-Q4Update/$name"; do
      listed=$(python3 cmake/delay-import-directory.py list "$file") || { echo "$file: no delay-import directory"; bad=1; continue; }
      imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p')
      echo "${file#"$build"/} delay-loads (DLL, functions):"
      printf '%s\n' "$listed" | sed 's/^/  /'
      [ "$(printf '%s\n' "$listed" | grep -c .)" -eq "$descriptors" ] ||
        { echo "  the directory lists $(printf '%s\n' "$listed" | grep -c .) DLLs, the link put in $descriptors"; bad=1; }
      for dll in $(printf '%s\n' "$listed" | cut -d' ' -f1); do
        if printf '%s\n' "$known" | grep -qixF "$dll"; then echo "  $dll is a known DLL"; bad=1; fi
        if printf '%s\n' "$imports" | grep -qixF "$dll"; then echo "  $dll is a load-time import too"; bad=1; fi
      done
    done
  done
  [ "$bad" -eq 0 ]
}

# The shipped DLL has the same export table as the one that
# check-windows-library.sh found to be exactly the fourteen HID_ names.
check_library_exports() {
  local checked=$root/build/windows/bin/hidbridge.dll shipped=$build/bin/hidbridge.dll
  bash scripts/check-windows-library.sh || return 1
  exports() {
    "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
      | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \(.*\)$/\1/p' | LC_ALL=C sort
  }
  local a b
  a=$(exports "$checked"); b=$(exports "$shipped")
  echo "exports of the shipped hidbridge.dll:"; printf '  %s\n' $b
  [ "$(printf '%s\n' "$b" | grep -c .)" -eq 14 ] && [ "$a" = "$b" ]
}

make_package() {
  local zip
  zip=$(bash scripts/windows-package.sh "$build") || return 1
  echo "$zip"; zip -sf "$zip"
}


run_conformance() {
  local out=$wine_dir/conformance.txt
  # Windows ends its lines with CR LF.
  (cd "$build/bin" && "$WINELOADER" ./conformance.exe) 2>&1 | tr -d '\r' >"$out"
  local status=${PIPESTATUS[0]}
  grep -E '^(PASS|FAIL|SKIP)  ' "$out"
  tail -n 1 "$out"
  wine_stop
  [ "$status" -eq 0 ] && tail -n 1 "$out" | grep -q ' 0 failed, 0 skipped$'
}

# The Linux tools the runs under Wine take: the update file tool, the test
# bed of the emulated controller and the Linux conformance program.
linux_tools() {
  [ -f "$linux_build/CMakeCache.txt" ] || cmake --preset default >/dev/null || return 1
  cmake --build "$linux_build" --target updfile emulated-controller conformance -j "$jobs"
}

updater_folder() {
  local dir=$wine_dir/program
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$build/package/VXM-Q4Update/VXM-Q4Update.exe" "$build/package/VXM-Q4Update/hidbridge.dll" "$dir/" || return 1
  "$linux_build/bin/updfile" build --out "$dir/VXM-Q4_UP.upd" --version 102 \
    --section1-size 4096 --section2-size 2048 --section3-size 1024 &&
  "$linux_build/bin/updfile" info "$dir/VXM-Q4_UP.upd"
}

# DLLs planted beside the program under the names of the system DLLs it,
# its library and the framework import or load never run.
planting() {
  local status=0
  bash tests/windows/plant-system-dlls-under-wine.sh "$wine_dir/program" "$build/bin" "$wine_dir/planting" || status=$?
  wine_stop
  [ "$status" -eq 0 ]
}

# A program that frees hidbridge.dll, or ends, right after HID_Start must
# end: nothing waits under the loader lock or for a lock a gone thread held.
# Without a device, and with the emulated controller, whose reader then runs.
detach_probe() {
  local status=0
  bash tests/windows/detach-under-wine.sh "$build/bin" "$WINEPREFIX" 30 || status=$?
  bash tests/windows/detach-under-wine.sh "$build/bin" "$WINEPREFIX" 60 "$linux_build/bin" || status=$?
  wine_stop
  [ "$status" -eq 0 ]
}

# The checks with a controller on the bench, on the host's devices with the
# emulated controller, and under wine64 with the same controller behind
# Wine's HID stack: all three agree.
conformance_with_controller() {
  local status=0
  bash tests/windows/conformance-with-controller.sh "$linux_build/bin" "$wine_dir/with-controller-checks" "$build/bin" \
    || status=$?
  wine_stop
  [ "$status" -eq 0 ]
}

# Whole updates of the emulated controller by the packaged program under
# wine64: complete, a refused section, an unplugging during the transfer.
update_with_controller() {
  local status=0 shots=$wine_dir/screens-with-controller
  rm -rf "$shots"
  bash tests/windows/update-under-wine.sh "$wine_dir/with-controller" "$shots" "$build/bin/repaint-window.exe" \
    "$build/package/VXM-Q4Update" "$linux_build/bin" || status=$?
  wine_stop
  [ "$status" -eq 0 ] || return 1
  if [ "$update_docs" -eq 1 ]; then
    mkdir -p docs/windows
    cp "$shots"/*-with-controller.png docs/windows/
    echo "copied the screenshots with a controller to docs/windows"
  fi
}

smoke_run() {
  local status=0
  bash tests/windows/smoke-under-wine.sh "$wine_dir/program" "$wine_dir/screens" "$build/bin/repaint-window.exe" || status=$?
  wine_stop
  [ "$status" -eq 0 ] || return 1
  if [ "$update_docs" -eq 1 ]; then
    mkdir -p docs/windows
    cp "$wine_dir/screens/language-screen.png" "$wine_dir/screens/not-recognized-screen.png" docs/windows/
    echo "copied the screenshots to docs/windows"
  fi
}

# Without SetDefaultDllDirectories (a build that looks it up where it is
# not) the program shows a notice naming the update and ends with a
# non-zero exit code before the framework starts.
without_dll_directories() {
  local status=0
  bash tests/windows/without-dll-directories-under-wine.sh "$build/bin" "$wine_dir/program" \
    "$wine_dir/without-dll-directories" "$wine_dir/screens" || status=$?
  wine_stop
  [ "$status" -eq 0 ] || return 1
  if [ "$update_docs" -eq 1 ]; then
    mkdir -p docs/windows
    cp "$wine_dir/screens/notice-without-dll-directories.png" docs/windows/
    echo "copied the notice's screenshot to docs/windows"
  fi
}

# --- the lane ----------------------------------------------------------------

mkdir -p "$wine_dir"
step "install the toolchain and Wine" install_packages
step "image libraries for mingw" bash scripts/windows-image-libs.sh
step "build VXM-Q4Update.exe, hidbridge.dll and conformance.exe" build_deliverables || true
[ "$failed" -eq 0 ] || finish

wine_environment "$wine_dir/prefix"
cleanup_add_command wine_stop

step "a fresh Wine prefix" wine_make_prefix
step "the exe and hidbridge.dll import only known DLLs (and the exe hidbridge.dll)" check_imports
step "hidbridge.dll exports exactly the fourteen HID_ functions" check_library_exports
step "zip package" make_package
step "both files carry their version resource, the exe its manifest and its icon" bash scripts/check-windows-resources.sh "$build"
step "the delay-import directory lists the delay-loaded DLLs" check_delay_imports
step "the Linux tools for the runs with a controller" linux_tools
if display_start; then
  step "conformance checks under wine64" run_conformance
  step "conformance with a controller: the bench, the host and wine64 agree" conformance_with_controller
  step "program folder with an update file" updater_folder
  step "smoke run under wine64 in Xvfb" smoke_run
  step "without SetDefaultDllDirectories: a notice and a non-zero exit under wine64" without_dll_directories
  step "whole updates of the emulated controller under wine64 in Xvfb" update_with_controller
  step "no DLL planted beside the program runs under wine64" planting
  step "freeing hidbridge.dll or ending the process after HID_Start ends under wine64" detach_probe
else
  failed=$(( failed + 1 )); failures+=("an X display for Wine")
  echo "FAIL  no X display could be started"
fi
finish
