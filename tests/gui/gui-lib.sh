# The harness of the whole-program runs (the tests in this folder and
# scripts/demo.sh): a private X display, a private copy of the program with
# its libraries and update file, a bench or the emulated controller, the
# program started on it and taken to its ready screen, clicks, the window
# compared with the screens render-screen draws, and waits that poll for a
# condition (never a fixed sleep) with a generous upper bound.
#
# Whatever these helpers start is ended when the script exits, in reverse
# order (scripts/lib/cleanup.sh); a script registers its own leftovers there
# (cleanup_add_process and the like) and sets no EXIT trap of its own.
#
# Folders: GUI_BIN_DIR (from the environment) is the build's bin folder;
# GUI_WORK is this run's own folder, removed at the end; the helpers that lay
# out a folder make a fresh one below GUI_WORK unless given one with --in.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

GUI_BIN_DIR=${GUI_BIN_DIR:?GUI_BIN_DIR must name the bin folder of a build}
GUI_WORK=$(mktemp -d /tmp/vxm-gui-XXXXXX)
cleanup_add_path "$GUI_WORK"
# The screens as the program draws them, named by gui_reference.
GUI_EXPECTED=$GUI_WORK/expected
mkdir -p "$GUI_EXPECTED"
# How long a screen may take to show after what leads to it.
GUI_SCREEN_SECONDS=20
# The case of a table of cases a test is at, named in its failures.
GUI_CASE=
# A command run with a screen's name as each screen the helpers wait for shows.
GUI_ON_SCREEN=:
readonly GUI_PROGRAM_FILE=VXM-Q4Update GUI_UPDATE_FILE=VXM-Q4_UP.upd GUI_WINDOW_TITLE="Updater Program"

gui_fail() {
  echo "FAIL: ${GUI_CASE:+$GUI_CASE: }$*" >&2
  exit 1
}

# gui_case <entry> <names...>: takes up a case of a test's table of cases,
# whose fields are separated by '|': the first, the case's name, goes to
# GUI_CASE, the others to the variables named. GUI_RUN counts the cases
# taken up, from 1.
GUI_RUN=0
gui_case() {
  local entry=$1; shift
  IFS='|' read -r GUI_CASE "$@" <<<"$entry"
  GUI_RUN=$(( GUI_RUN + 1 ))
}

# gui_wait_for <seconds> <command...>: polls the command until it succeeds.
gui_wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s) + limit ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The run's private X display (scripts/lib/display.sh) in DISPLAY, started
# once; the helpers that start the program start it first.
GUI_DISPLAY_STARTED=
gui_start_display() {
  [ -z "$GUI_DISPLAY_STARTED" ] || return 0
  display_start || gui_fail "no private X display came up"
  GUI_DISPLAY_STARTED=$DISPLAY
}

# _gui_folder <kind> [--in <folder>]: prints <folder>, made, or else a fresh
# folder below GUI_WORK named after the kind.
_gui_folder() {
  local kind=$1; shift
  if [ "${1:-}" = --in ]; then
    mkdir -p "$2"
    echo "$2"
  else
    mktemp -d "$GUI_WORK/$kind-XXXXXX"
  fi
}

# gui_install_program [--in <folder>] [<updfile build options...>]: copies
# the program and its libraries into a folder of their own, so that the
# update file beside them is the run's own: built with the options, if any
# are given. Prints the folder.
gui_install_program() {
  local dir
  dir=$(_gui_folder program "$@") || gui_fail "no program folder"
  [ "${1:-}" != --in ] || shift 2
  cp "$GUI_BIN_DIR/$GUI_PROGRAM_FILE" "$GUI_BIN_DIR/hidbridge.so" "$GUI_BIN_DIR/libstandin.so" "$dir/" \
    || gui_fail "the program could not be copied from $GUI_BIN_DIR"
  [ "$#" -eq 0 ] || gui_update_file "$dir" "$@"
  echo "$dir"
}

# gui_window_with_title <title>: prints the id of a mapped window with that title.
gui_window_with_title() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .
}

gui_screenshot() {
  import -window root "$1"
}

# --- The program on a bench directory ----------------------------------------
# Helpers for tests that drive the whole update: a bench directory in
# English, device files, the program started on it, the buttons clicked where
# the screens put them, and the screen read by comparing the window with the
# same screen drawn off screen by render-screen.

# The framework's single-instance lock is machine-wide (a record lock on a
# file in /var/tmp, or /tmp), not the bench's: another copy of the program
# anywhere on this machine would make ours exit at once.
gui_instance_lock_file() {
  if [ -d /var/tmp ]; then echo /var/tmp/juceAppLock_VXMUpdateProgram; else echo /tmp/juceAppLock_VXMUpdateProgram; fi
}

gui_instance_lock_is_free() {
  python3 - "$(gui_instance_lock_file)" <<'PY'
import fcntl, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
except OSError:
    sys.exit(0)  # no lock file can exist there: nobody holds it
try:
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(1)
sys.exit(0)
PY
}

# gui_make_bench [--in <folder>] [<device json>]: a bench directory with an
# English machine and the device, if one is given, on port 1; prints its
# path.
gui_make_bench() {
  local dir
  dir=$(_gui_folder bench "$@") || gui_fail "no bench folder"
  [ "${1:-}" != --in ] || shift 2
  mkdir -p "$dir/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$dir/machine.json"
  [ "$#" -eq 0 ] || gui_plug "$dir" 1 "$1"
  echo "$dir"
}

# gui_plug <bench> <port> <device json>: plugs a device by moving its file in whole.
gui_plug() {
  printf '%s\n' "$3" > "$1/devices/.$2.json.part"
  mv "$1/devices/.$2.json.part" "$1/devices/$2.json"
}

# gui_unplug <bench> <port>
gui_unplug() {
  rm -f "$1/devices/$2.json"
}

# gui_exchange_log <bench> <port>: the path of the controller's exchange log.
gui_exchange_log() {
  echo "$1/received/$2/exchange.log"
}

# gui_log_has <file> <extended regexp>
gui_log_has() {
  [ -f "$1" ] && grep -Eq "$2" "$1"
}

# gui_sent_count <bench> <port>: the reports the controller received so far.
gui_sent_count() {
  local log
  log=$(gui_exchange_log "$1" "$2")
  if [ -f "$log" ]; then grep -c ' > ' "$log" || true; else echo 0; fi
}

# gui_commands_received <exchange log>: the command byte of every report the
# controller received, in order, separated by blanks.
gui_commands_received() {
  grep ' > ' "$1" | awk '{print $5}' | tr '\n' ' ' | sed 's/ $//'
}

# gui_expect_failed_after_stall <stall regexp> <commands>: from the ready
# screen, Start; the controller of GUI_LOG stops taking reports where its log
# matches the regexp. The write of the stalled report gives up after the
# library's 5-second bound and the failed screen follows within a second,
# with nothing sent after: the controller saw exactly <commands> and finished
# no update. OK then ends the program with code 0. GUI_STALLED_FOR_MS says
# how long the failed screen took.
GUI_WRITE_BOUND_MS=5000
gui_expect_failed_after_stall() {
  local stall=$1 commands=$2 since got
  gui_reference failed --screen failed
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for 20 gui_log_has "$GUI_LOG" "$stall" || gui_fail "the controller did not stall: $(tail -n 3 "$GUI_LOG")"
  since=$(date +%s%N)
  gui_wait_for 20 gui_shows "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_fail "no failed screen"
  GUI_STALLED_FOR_MS=$(( ($(date +%s%N) - since) / 1000000 ))
  [ "$GUI_STALLED_FOR_MS" -ge $(( GUI_WRITE_BOUND_MS - 500 )) ] \
    || gui_fail "failed after $GUI_STALLED_FOR_MS ms, before the write gave up"
  [ "$GUI_STALLED_FOR_MS" -le $(( GUI_WRITE_BOUND_MS + 1000 )) ] \
    || gui_fail "failed after $GUI_STALLED_FOR_MS ms, over a second after the write's bound"
  got=$(gui_commands_received "$GUI_LOG")
  [ "$got" = "$commands" ] || gui_fail "the controller saw '$got', expected '$commands'"
  ! gui_log_has "$GUI_LOG" 'installed revision|done without installing' || gui_fail "the controller finished an update"
  gui_click_right_button "$GUI_WINDOW" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
}

# gui_update_file <program dir> <updfile build options...>: writes the
# program's update file.
gui_update_file() {
  local dir=$1; shift
  "$GUI_BIN_DIR/updfile" build --out "$dir/$GUI_UPDATE_FILE" "$@" >/dev/null || gui_fail "updfile build $* failed"
}

# gui_start_program <program dir> <bench>: starts the program on the bench,
# with the bench's own folder for named objects, and waits for its window;
# sets GUI_PROGRAM to its pid, GUI_WINDOW to the window and GUI_LOG to the
# exchange log of the controller on port 1.
gui_start_program() {
  GUI_LOG=$(gui_exchange_log "$2" 1)
  _gui_start_with_window "the program" "$1" gui_launch_program "$1" "$2"
}

# gui_launch_program <program dir> <bench>: starts the program on the bench
# in the background, as gui_start_program does, but waits for nothing; $! is
# its pid.
gui_launch_program() {
  STANDIN_BENCH=$2 STANDIN_OBJECTS= LD_PRELOAD=$(display_program_preload "$1/$GUI_PROGRAM_FILE") "$1/$GUI_PROGRAM_FILE" &
}

# _gui_start_with_window <what runs> <program dir> <launch command...>: runs
# the command, which starts <what runs> in the background, until the
# program's window shows. A copy elsewhere on the machine that takes the
# single-instance lock first makes ours end at once with code 0: then it
# waits for the lock and starts again.
_gui_start_with_window() {
  local what=$1 program=$2 attempt; shift 2
  gui_start_display
  # Copies of the program that outlive what started them end as well.
  cleanup_add_runs_of "$program/$GUI_PROGRAM_FILE"
  for attempt in 1 2 3 4 5; do
    gui_wait_for 300 gui_instance_lock_is_free \
      || gui_fail "another copy of the program holds $(gui_instance_lock_file)"
    "$@"
    GUI_PROGRAM=$!
    cleanup_add_process "$GUI_PROGRAM"
    gui_wait_for 60 gui_window_or_end "$GUI_PROGRAM" || gui_fail "no window titled '$GUI_WINDOW_TITLE'"
    if GUI_WINDOW=$(gui_window_with_title "$GUI_WINDOW_TITLE"); then
      return 0
    fi
    GUI_EXIT_CODE=unknown
    gui_wait_for_exit 10 "$GUI_PROGRAM" || true
    [ "$GUI_EXIT_CODE" = 0 ] || gui_fail "$what ended with code $GUI_EXIT_CODE before a window showed"
    echo "the program ended at once with code 0: another copy took the lock; starting again (attempt $attempt)" >&2
  done
  gui_fail "the program kept ending at once without a window"
}

gui_window_or_end() {
  gui_window_with_title "$GUI_WINDOW_TITLE" || ! kill -0 "$1"
}

# gui_window_size <window>: prints "W H". Without a window manager the
# window has no frame, so this is the content's size.
gui_window_size() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END {print w, h}'
}

# gui_click <window> <x> <y>: a click at a point of the window's content.
gui_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The right-hand button sits at (W - 120, H - 40, 100, 20): OK, Start, or the
# only button of a screen; the left-hand one at (W - 230, H - 40, 100, 20).
gui_click_right_button() {
  local w h
  read -r w h < <(gui_window_size "$1")
  gui_click "$1" $(( w - 70 )) $(( h - 30 ))
}

gui_click_left_button() {
  local w h
  read -r w h < <(gui_window_size "$1")
  gui_click "$1" $(( w - 180 )) $(( h - 30 ))
}

# gui_reference <name> <render-screen options...>: the screen as the program
# draws it, off screen, at the size of its window (GUI_WINDOW) and in
# English, in GUI_EXPECTED/<name>.png.
gui_reference() {
  local name=$1 w h; shift
  read -r w h < <(gui_window_size "$GUI_WINDOW")
  mkdir -p "$GUI_WORK/render-objects"
  env -u STANDIN_BENCH STANDIN_OBJECTS="$GUI_WORK/render-objects" \
    "$GUI_BIN_DIR/render-screen" --language 0 --size "${w}x${h}" --out "$GUI_EXPECTED/$name.png" "$@" >/dev/null \
    || gui_fail "render-screen $* failed"
}

# gui_shows <window> <reference.png> [<crop WxH+X+Y>]: true when the window
# shows the reference picture pixel for pixel (within the crop, if given).
gui_shows() {
  local window=$1 reference=$2 crop=${3:-}
  local shot=$GUI_WORK/compare-shot.png
  import -window "$window" "$shot" 2>/dev/null || return 1
  if [ -n "$crop" ]; then
    convert "$shot" -crop "$crop" +repage "$GUI_WORK/compare-shot-crop.png" || return 1
    convert "$reference" -crop "$crop" +repage "$GUI_WORK/compare-reference-crop.png" || return 1
    compare -metric AE "$GUI_WORK/compare-shot-crop.png" "$GUI_WORK/compare-reference-crop.png" null: 2>/dev/null
  else
    compare -metric AE "$shot" "$reference" null: 2>/dev/null
  fi
}

# gui_wait_for_screen <seconds> <window> <reference.png> [<crop>]
gui_wait_for_screen() {
  local limit=$1; shift
  gui_wait_for "$limit" gui_shows "$@"
}

# gui_past_language_screen <name> <render-screen options...>: takes the
# program just started (gui_start_program, gui_start_emulated_program) from
# its first screen, the language screen, with OK to the screen the options
# draw; both are drawn first, as "language" and <name>. GUI_ON_SCREEN, if
# set, runs with the name of each screen once it shows.
gui_past_language_screen() {
  local name=$1; shift
  gui_reference language --screen language
  gui_reference "$name" "$@"
  gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/language.png" \
    || gui_fail "not on the language screen"
  "$GUI_ON_SCREEN" language
  gui_click_right_button "$GUI_WINDOW" # OK
  gui_wait_for_screen "$GUI_SCREEN_SECONDS" "$GUI_WINDOW" "$GUI_EXPECTED/$name.png" \
    || gui_fail "no $name screen after the language screen ($*)"
  "$GUI_ON_SCREEN" "$name"
}

# gui_to_ready_screen <device revision> <file revision>: to the ready screen
# with both versions, drawn as "ready".
gui_to_ready_screen() {
  gui_past_language_screen ready --screen ready --device-version "$1" --file-version "$2"
}

# gui_updating_region <window>: the updating screen without its progress
# bar, which moves: everything above the bar at (20, H - 80, W - 40, 20).
gui_updating_region() {
  local w h
  read -r w h < <(gui_window_size "$1")
  echo "${w}x$(( h - 80 ))+0+0"
}

# gui_wait_for_exit <seconds> <pid>: waits for the process to end and sets
# GUI_EXIT_CODE to its exit code; false if it still runs after the limit.
gui_wait_for_exit() {
  gui_wait_for "$1" bash -c "! kill -0 $2" || return 1
  GUI_EXIT_CODE=0
  wait "$2" || GUI_EXIT_CODE=$?
}

# gui_expect_clean_exit <pid>: the program ended with code 0 and no copy of
# it from this test's folder runs any more.
gui_expect_clean_exit() {
  if ! gui_wait_for_exit 30 "$1"; then
    gui_describe_running_program "$1"
    gui_fail "the program did not end"
  fi
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "the program exited with code $GUI_EXIT_CODE"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "a copy of the program is left running: $(pgrep -f "^$GUI_WORK/")"
}

# gui_describe_running_program <pid>: for a program that should have ended,
# writes to the log which of this test's drawn screens its window shows, and
# where each of its threads is, so that a hang and a lost click look different.
gui_describe_running_program() {
  local reference shown=
  if [ -n "${GUI_WINDOW:-}" ]; then
    for reference in "$GUI_EXPECTED"/*.png; do
      [ -f "$reference" ] || continue
      if gui_shows "$GUI_WINDOW" "$reference" >/dev/null; then shown=$(basename "$reference" .png); fi
    done
  fi
  echo "the program still runs; its window shows: ${shown:-none of the screens this test drew}" >&2
  if command -v gdb >/dev/null; then
    timeout 60 gdb -p "$1" -batch -ex "set print frame-arguments none" -ex "set print address off" -ex "thread apply all bt 12" 2>/dev/null | grep -E '^(Thread|#)' | grep -vE ' at (\./nptl|\.\./sysdeps|/usr/include/c\+\+)/' | head -100 >&2 || true
  fi
}

gui_none_of_ours_runs() {
  ! pgrep -f "^$GUI_WORK/.*$GUI_PROGRAM_FILE" >/dev/null
}

# --- The program on the emulated controller ----------------------------------
# No simulated PC: the test bed (emulated-controller, tests/emulated) plugs the
# emulated controller (the bench's controller model behind an emulated hidraw
# node, umockdev) into an emulated machine and runs the program on it as its
# child; the program finds the controller among the host's devices. What the
# controller received is written as the bench writes it, below the test bed's
# folder (gui_exchange_log and gui_sent_count take that folder).

# The bed is tests/support/controller-bed.sh's choice: CONTROLLER_BED=gadget
# runs the same tests on the real kernel's USB stack, in the guest of
# scripts/guest-lane.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../support/controller-bed.sh"

# A command the program is started through, e.g. to run it without some
# capabilities; empty: the program itself.
GUI_EMULATED_RUNNER=()

# gui_emulated_folder: a fresh folder for the test bed; prints its path.
gui_emulated_folder() {
  _gui_folder emulated
}

# gui_start_emulated_program <program dir> <folder> <test bed options...>:
# starts the test bed with the program as its child, in English as a Linux
# user's settings give it, and waits for the window; sets GUI_PROGRAM to the
# test bed's pid (it ends with the program's exit code), GUI_WINDOW and
# GUI_LOG (the controller's exchange log, on port 1). Commands go to the
# FIFO <folder>/control (gui_emulated_command).
gui_start_emulated_program() {
  local program=$1 folder=$2; shift 2
  GUI_LOG=$(gui_exchange_log "$folder" 1)
  controller_bed_command "$GUI_BIN_DIR" || gui_fail "no controller bed '$CONTROLLER_BED' here"
  mkdir -p "$GUI_WORK/objects"
  _gui_start_with_window "the test bed or the program" "$program" \
    _gui_launch_emulated "$program" "$folder" "$@"
}

_gui_launch_emulated() {
  local program=$1 folder=$2; shift 2
  rm -rf "$folder/received"
  env -u STANDIN_BENCH -u STANDIN_DEVICES -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 \
    STANDIN_OBJECTS="$GUI_WORK/objects" LD_PRELOAD="$(display_program_preload "$program/$GUI_PROGRAM_FILE")" \
    "${CONTROLLER_BED_COMMAND[@]}" --folder "$folder" \
    --control "$folder/control" "$@" -- "${GUI_EMULATED_RUNNER[@]}" "$program/$GUI_PROGRAM_FILE" &
}

# gui_emulated_command <folder> <command>: "unplug", "plug" or "plug <port>".
gui_emulated_command() {
  timeout 10 bash -c 'printf "%s\n" "$1" > "$2"' _ "$2" "$1/control" \
    || gui_fail "the test bed took no command '$2'"
}

# --- A long update, stopped halfway -------------------------------------------
# 800 chunks at GUI_LONG_UPDATE_LATENCY_MS each, which the test gives its
# controller: the transfer still runs when the test acts on it after some
# chunks.
GUI_LONG_UPDATE_LATENCY_MS=5

# Its update file, at 1.03: build options for gui_install_program.
GUI_LONG_UPDATE=(--version 103 --section1-size 49600 --section2-size 100 --section3-size 100)

# gui_start_update_until_chunk <chunk>: from the ready screen, Start, and
# wait until the controller received that chunk of section 1.
gui_start_update_until_chunk() {
  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for 30 gui_log_has "$GUI_LOG" "> +[0-9]+ .*chunk 1\.$1\$" || gui_fail "the transfer did not get to chunk $1"
}

# gui_expect_failed_after_unplug <folder> <unplugged at>: the controller on
# port 1, whose records are below <folder>, left during the transfer at
# <unplugged at> (date +%s%N) and did not come back: the program ends on the
# failed screen at once, without waiting for an answer to a report it could
# not send, with the controller's update neither installed nor sent on, and
# OK ends it with code 0. GUI_FAILED_AFTER_MS says how long the screen took.
# The bound leaves a loaded machine room; the 10 s answer time is far beyond it.
GUI_FAILED_AFTER_UNPLUG_MS=3000
gui_expect_failed_after_unplug() {
  local folder=$1 unplugged=$2 log sent
  log=$(gui_exchange_log "$folder" 1)
  gui_reference failed --screen failed
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/failed.png" || gui_fail "no failed screen after unplugging"
  GUI_FAILED_AFTER_MS=$(( ($(date +%s%N) - unplugged) / 1000000 ))
  [ "$GUI_FAILED_AFTER_MS" -le "$GUI_FAILED_AFTER_UNPLUG_MS" ] \
    || gui_fail "the failed screen came $GUI_FAILED_AFTER_MS ms after the unplugging"
  ! gui_log_has "$log" 'installed revision' || gui_fail "the controller installed an interrupted update"
  ! gui_log_has "$log" 'finish poll' || gui_fail "a finish poll reached a controller that had left"
  sent=$(gui_sent_count "$folder" 1)
  [ "$sent" -lt 200 ] || gui_fail "$sent reports: the transfer went on after the controller left"
  gui_click_right_button "$GUI_WINDOW" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
}

# --- A whole update, the same on the bench and on the emulated controller ----
# Section 2 is not flagged: the controller must not receive it. Busy polls,
# which the test gives its controller, keep the updating screen up long
# enough to be seen.
GUI_WHOLE_UPDATE_BUSY_POLLS=15

GUI_WHOLE_UPDATE_PAYLOADS=$GUI_WORK/payloads

# gui_whole_update_file <program dir>: writes the program's update file at
# 1.03, its payloads in GUI_WHOLE_UPDATE_PAYLOADS.
gui_whole_update_file() {
  local payloads=$GUI_WHOLE_UPDATE_PAYLOADS
  mkdir -p "$payloads"
  head -c 20000 /dev/urandom > "$payloads/1.bin"
  head -c 3000 /dev/urandom > "$payloads/2.bin"
  head -c 4001 /dev/urandom > "$payloads/3.bin"
  gui_update_file "$1" --version 103 --section1 "$payloads/1.bin" --section2 "$payloads/2.bin" \
    --section3 "$payloads/3.bin" --flag2 N
}

# gui_install_program_for_whole_update: gui_install_program with that
# update file; prints the folder.
gui_install_program_for_whole_update() {
  local dir
  dir=$(gui_install_program) || exit 1
  gui_whole_update_file "$dir"
  echo "$dir"
}

# gui_run_whole_update <folder>: from the ready screen, Start, the updating
# screen, the complete screen, OK; the controller on port 1, whose records
# are below <folder> (the bench's or the test bed's), then holds exactly the
# file's flagged sections and runs its version, and the program ends with
# code 0.
gui_run_whole_update() {
  local folder=$1 log
  log=$(gui_exchange_log "$folder" 1)
  gui_reference updating --screen updating --file-version 103
  gui_reference finished --screen finished --file-version 103
  [ "$(gui_sent_count "$folder" 1)" -eq 0 ] || gui_fail "reports went out before Start"

  gui_click_right_button "$GUI_WINDOW" # Start
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/updating.png" "$(gui_updating_region "$GUI_WINDOW")" \
    || gui_fail "no updating screen"
  gui_wait_for 60 gui_log_has "$log" 'installed revision 103' || gui_fail "the controller installed nothing"
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/finished.png" || gui_fail "no complete screen"
  gui_expect_whole_update_received "$folder"

  gui_click_right_button "$GUI_WINDOW" # OK ends the program
  gui_expect_clean_exit "$GUI_PROGRAM"
}

# gui_expect_whole_update_received <folder>: the controller on port 1, whose
# records are below <folder>, holds exactly the flagged sections of the
# file gui_whole_update_file wrote, runs its version, and received the
# reports of one whole update and nothing more.
gui_expect_whole_update_received() {
  local folder=$1 received=$1/received/1 log
  log=$(gui_exchange_log "$folder" 1)
  # What the controller holds: the flagged sections, byte for byte.
  cmp "$GUI_WHOLE_UPDATE_PAYLOADS/1.bin" "$received/section1.bin" || gui_fail "section 1 differs"
  [ ! -s "$received/section2.bin" ] || gui_fail "the unflagged section 2 was sent"
  cmp "$GUI_WHOLE_UPDATE_PAYLOADS/3.bin" "$received/section3.bin" || gui_fail "section 3 differs"
  python3 - "$received/controller.json" <<'PY' || gui_fail "controller state: $(cat "$received/controller.json")"
import json, sys
state = json.load(open(sys.argv[1]))
assert state["revision"] == 103 and state["installed"] and state["installCount"] == 1, state
assert [s["complete"] for s in state["sections"]] == [True, False, True], state
PY
  # One announce, two section starts, ceil(20000/62) + ceil(4001/62) chunks,
  # then the finish polls: the busy ones, 1 done.
  local expected=$(( 1 + 2 + 323 + 65 + GUI_WHOLE_UPDATE_BUSY_POLLS + 1 ))
  [ "$(gui_sent_count "$folder" 1)" -eq "$expected" ] \
    || gui_fail "$(gui_sent_count "$folder" 1) reports sent, $expected expected"
  ! grep -q 'violation' "$log" || gui_fail "the controller saw a broken report: $(grep violation "$log")"
}
