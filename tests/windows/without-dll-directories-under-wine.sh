#!/usr/bin/env bash
# Runs, under wine64 on the X display in $DISPLAY, the builds that look
# SetDefaultDllDirectories up where it is not, as on a Windows 7 without
# update KB2533623 (updater/app/windows/DllSearchRestriction.cpp):
#
# - start-order-probe.exe, as shipped, is the control: its C++ constructor
#   and its main leave their markers, exit code 0;
# - start-order-probe-without-dll-directories.exe shows the notice, titled
#   "VXM-Q4 Update" and naming the update, and OK ends it with exit code 3;
#   neither its constructor nor its main has run;
# - VXM-Q4Update-without-dll-directories.exe, the whole program, beside
#   hidbridge.dll and an update file: the same notice, no window of the
#   program's own ("Updater Program"), exit code 3 after OK. A screenshot of
#   the notice is saved as SCREENSHOT_FOLDER/notice-without-dll-directories.png.
#
# The notice's text is read from Wine's trace of its message boxes.
#
# Usage: without-dll-directories-under-wine.sh BIN_FOLDER PROGRAM_FOLDER WORK_FOLDER SCREENSHOT_FOLDER
#   BIN_FOLDER      build/windows-program/bin
#   PROGRAM_FOLDER  a folder with hidbridge.dll and VXM-Q4_UP.upd
# Environment: WINEPREFIX (booted), WINELOADER (wine64), DISPLAY.
set -euo pipefail

bin=$1
program_dir=$2
work=$3
shots=$4
title="VXM-Q4 Update"
program_title="Updater Program"
exit_without=3

fail() {
  echo "without dll directories: FAIL: $*" >&2
  exit 1
}

# Finding the notice's window and capturing it.
source "$(dirname "$0")/wine-screens.sh"

program_window() {
  xdotool search --onlyvisible --name "^${program_title}\$" 2>/dev/null | grep -q .
}

# run_in FOLDER EXE: starts EXE from FOLDER in the background, with Wine's
# trace of message boxes in FOLDER/wine.log; sets pid.
run_in() {
  (cd "$1" && WINEDEBUG=+msgbox exec "$WINELOADER" "./$2" >wine.log 2>&1) &
  pid=$!
}

# refused FOLDER EXE: the notice appears and names the update, nothing of
# the program has run while it shows (the program's own checks, run as
# `check_while_shown`), and OK ends the process with the exit code of a
# refusal.
refused() {
  local dir=$1 exe=$2 status=0
  run_in "$dir" "$exe"
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  wait_for 120 window_id || fail "$exe: no window titled '$title' within 120 s"
  window=$(window_id)
  wait_for 30 grep -aq 'KB2533623' "$dir/wine.log" || fail "$exe: the notice does not name KB2533623"
  grep -a 'MSGBOX_OnInit' "$dir/wine.log" | sed 's/^.*MSGBOX_OnInit /  notice: /'
  check_while_shown "$dir"
  xdotool windowfocus "$window" key Return
  wait_for 60 bash -c "! kill -0 $pid" || fail "$exe: OK on the notice did not end the process"
  trap - EXIT
  wait "$pid" || status=$?
  [ "$status" -eq "$exit_without" ] || fail "$exe: exit code $status, not $exit_without"
  echo "without dll directories: $exe showed the notice, OK ended it with exit code $status"
}

no_markers() {
  local found
  found=$(cd "$1" && ls -- *-ran 2>/dev/null || true)
  [ -z "$found" ] || fail "the probe ran without the restriction: $found"
}

rm -rf "$work"
mkdir -p "$work/control" "$work/probe" "$work/program" "$shots"

# The control: with the function, the probe's constructor and main run.
cp "$bin/start-order-probe.exe" "$work/control/"
(cd "$work/control" && "$WINELOADER" ./start-order-probe.exe) || fail "start-order-probe.exe did not end with exit code 0"
[ -f "$work/control/constructor-ran" ] && [ -f "$work/control/main-ran" ] ||
  fail "the control left no markers: $(ls "$work/control")"
echo "without dll directories: the control ran its constructor and main"

cp "$bin/start-order-probe-without-dll-directories.exe" "$work/probe/"
check_while_shown() { no_markers "$1"; }
refused "$work/probe" start-order-probe-without-dll-directories.exe
no_markers "$work/probe"
echo "without dll directories: neither the probe's constructor nor its main ran"

cp "$bin/VXM-Q4Update-without-dll-directories.exe" "$program_dir/hidbridge.dll" "$program_dir/VXM-Q4_UP.upd" \
  "$work/program/"
check_while_shown() {
  ! program_window || fail "the program opened its window"
  capture "$shots/notice-without-dll-directories.png" || fail "could not capture the notice"
  echo "without dll directories: saved $shots/notice-without-dll-directories.png"
}
refused "$work/program" VXM-Q4Update-without-dll-directories.exe
! program_window || fail "the program opened its window after the notice"
echo "without dll directories: the program opened no window of its own"
