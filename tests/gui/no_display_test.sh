#!/usr/bin/env bash
# Started without a display the program says on standard error that it
# cannot open one and exits with code 1, at once and without a
# crash: before the single-instance lock (held by the test meanwhile, which
# would otherwise make it end silently with code 0) and before the HID
# library (whose machine-wide mutex would appear among the bench's named
# objects). A start with the display right after works normally.
source "$(dirname "$0")/gui-lib.sh"

gui_start_display
real_display=$DISPLAY
program=$(gui_install_program)

# A display number no server answers on, away from the numbers tests use.
no_server=
for n in $(seq 250 299); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ] && ! xdpyinfo -display ":$n" >/dev/null 2>&1; then
    no_server=":$n"
    break
  fi
done
[ -n "$no_server" ] || gui_fail "no display number without a server"

# name | DISPLAY ('-' for none)
cases=("DISPLAY naming no server|$no_server")
# Without DISPLAY the framework looks on :0; a server there would rightly be used.
if xdpyinfo -display :0 >/dev/null 2>&1; then
  echo "no DISPLAY: skipped, a server answers on :0 here" >&2
else
  cases+=('no DISPLAY|-')
fi

# Holds the program's single-instance lock until killed; the ready file
# says it is held.
hold_instance_lock() {
  exec python3 - "$(gui_instance_lock_file)" "$1" <<'PY'
import fcntl, os, signal, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
signal.pause()
PY
}

for entry in "${cases[@]}"; do
  gui_case "$entry" display
  bench=$(gui_make_bench '{"kind": "controller", "revision": 102}')

  gui_wait_for 300 gui_instance_lock_is_free || gui_fail "another copy of the program holds $(gui_instance_lock_file)"
  hold_instance_lock "$GUI_WORK/lock-held-$GUI_RUN" &
  holder=$!
  cleanup_add_process "$holder"
  gui_wait_for 10 test -e "$GUI_WORK/lock-held-$GUI_RUN" || gui_fail "could not take the instance lock"

  set +e
  if [ "$display" = - ]; then
    env -u DISPLAY STANDIN_BENCH="$bench" STANDIN_OBJECTS= timeout 20 "$program/$GUI_PROGRAM_FILE" \
      >"$GUI_WORK/out-$GUI_RUN" 2>"$GUI_WORK/err-$GUI_RUN"
  else
    DISPLAY=$display STANDIN_BENCH="$bench" STANDIN_OBJECTS= timeout 20 "$program/$GUI_PROGRAM_FILE" \
      >"$GUI_WORK/out-$GUI_RUN" 2>"$GUI_WORK/err-$GUI_RUN"
  fi
  code=$?
  set -e
  kill "$holder"
  wait "$holder" 2>/dev/null || true

  [ "$code" -ne 124 ] || gui_fail "the program did not end"
  [ "$code" -lt 128 ] || gui_fail "ended by signal $(( code - 128 ))"
  # 1, the program's own failure code: 0 would be the second-start path,
  # anything else a crash or a sanitizer's report.
  [ "$code" -eq 1 ] || gui_fail "exited with code $code (stderr: $(cat "$GUI_WORK/err-$GUI_RUN"))"
  grep -q 'cannot open a display' "$GUI_WORK/err-$GUI_RUN" \
    || gui_fail "no word on standard error: '$(cat "$GUI_WORK/err-$GUI_RUN")'"
  [ -z "$(ls -A "$bench/objects" 2>/dev/null)" ] || gui_fail "the HID library was opened: $(ls "$bench/objects")"
  echo "$GUI_CASE: exit code $code, '$(head -n 1 "$GUI_WORK/err-$GUI_RUN")'"
done
GUI_CASE=

# Right after, with the display: the window, the language screen and the
# library's named objects (which shows that their absence above means something).
export DISPLAY=$real_display
bench=$(gui_make_bench '{"kind": "controller", "revision": 102}')
gui_start_program "$program" "$bench"
gui_reference language --screen language
gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/language.png" || gui_fail "no language screen on the start with the display"
[ -n "$(ls -A "$bench/objects" 2>/dev/null)" ] || gui_fail "the started program left no named object: the check above proves nothing"
[ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/no-display-then-display.png"
gui_click_left_button "$GUI_WINDOW" # Cancel
gui_expect_clean_exit "$GUI_PROGRAM"
echo "no display: ok"
