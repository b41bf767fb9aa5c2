#!/usr/bin/env bash
# The command line on Linux: --help and --version print on standard output
# and exit 0, with no display and while another copy holds the
# single-instance lock; any other argument gets one line on standard error
# and exit code 2. And with libX11 not loadable, the program says so, not
# that no X server answers, while one does.
source "$(dirname "$0")/gui-lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

program=$(gui_install_program)
version=$(sed -n 's/^project(VXMQ4Update VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || gui_fail "no project version in CMakeLists.txt"

# Holds the program's single-instance lock until killed.
python3 - "$(gui_instance_lock_file)" "$GUI_WORK/lock-held" <<'PY' &
import fcntl, os, signal, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
signal.pause()
PY
cleanup_add_process $!
gui_wait_for 10 test -e "$GUI_WORK/lock-held" || gui_fail "could not take the instance lock"

# The program's own lines of an output: the framework's debug builds (the
# sanitizer preset's) put their version line first.
own_lines() {
  grep -v '^JUCE v[0-9.]*$' "$1" || true
}

# name | arguments (one per ':') | exit code | standard output's pattern ('' for none) | standard error's pattern
cases=(
  "help|--help|0|^Usage: VXM-Q4Update \[--help . --version\]|"
  "version|--version|0|^VXM-Q4Update ${version//./\\.}\$|"
  "unknown option|--verbose|2||^VXM-Q4Update: unexpected argument '--verbose'"
  "a file name|VXM-Q4_UP.upd|2||^VXM-Q4Update: unexpected argument 'VXM-Q4_UP.upd'"
  "help with more|--help:--version|2||^VXM-Q4Update: unexpected argument '--version'"
  "an empty argument||2||^VXM-Q4Update: unexpected argument ''"
)
for entry in "${cases[@]}"; do
  gui_case "$entry" arguments expected_code out_pattern err_pattern
  IFS=: read -r -a argv <<<"$arguments"
  [ -n "$arguments" ] || argv=("")
  set +e
  env -u DISPLAY STANDIN_BENCH="$(gui_make_bench)" STANDIN_OBJECTS= timeout 20 "$program/$GUI_PROGRAM_FILE" "${argv[@]}" \
    >"$GUI_WORK/out" 2>"$GUI_WORK/err-all"
  code=$?
  set -e
  own_lines "$GUI_WORK/err-all" >"$GUI_WORK/err"
  [ "$code" = "$expected_code" ] || gui_fail "exit code $code, not $expected_code; stderr: $(cat "$GUI_WORK/err")"
  if [ -n "$out_pattern" ]; then
    grep -qE "$out_pattern" "$GUI_WORK/out" || gui_fail "standard output: $(cat "$GUI_WORK/out")"
    [ ! -s "$GUI_WORK/err" ] || gui_fail "standard error: $(cat "$GUI_WORK/err")"
  else
    [ ! -s "$GUI_WORK/out" ] || gui_fail "standard output: $(cat "$GUI_WORK/out")"
    [ "$(wc -l <"$GUI_WORK/err")" = 1 ] || gui_fail "not one line on standard error: $(cat "$GUI_WORK/err")"
    grep -qE "$err_pattern" "$GUI_WORK/err" || gui_fail "standard error: $(cat "$GUI_WORK/err")"
  fi
done
GUI_CASE=

# libX11 that cannot be loaded, with a server answering.
gui_start_display
mkdir -p "$GUI_WORK/broken-x11"
: >"$GUI_WORK/broken-x11/libX11.so.6"
set +e
LD_LIBRARY_PATH=$GUI_WORK/broken-x11 STANDIN_BENCH="$(gui_make_bench)" STANDIN_OBJECTS= timeout 20 \
  "$program/$GUI_PROGRAM_FILE" >"$GUI_WORK/out" 2>"$GUI_WORK/err"
code=$?
set -e
[ "$code" = 1 ] || gui_fail "without libX11: exit code $code, not 1"
grep -q "libX11 could not be loaded" "$GUI_WORK/err" || gui_fail "without libX11: $(cat "$GUI_WORK/err")"
! grep -q "no X server" "$GUI_WORK/err" || gui_fail "without libX11 it blames the X server: $(cat "$GUI_WORK/err")"
echo "command line: ok"
