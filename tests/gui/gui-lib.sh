# Shared helpers of the whole-program tests: a private X display, a private
# copy of the program with its libraries, and waits that poll for a
# condition (never a fixed sleep) with a generous upper bound.
set -euo pipefail

GUI_BIN_DIR=${GUI_BIN_DIR:?GUI_BIN_DIR must name the bin folder of a build}
GUI_WORK=$(mktemp -d /tmp/vxm-gui-XXXXXX)
GUI_PIDS=()

gui_cleanup() {
  local pid
  for pid in "${GUI_PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "${GUI_PIDS[@]:-}"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$GUI_WORK"
}
trap gui_cleanup EXIT

gui_fail() {
  echo "FAIL: $*" >&2
  exit 1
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

# Names X atoms on the current display (atoms live as long as the server).
gui_intern_atoms() {
  python3 - "$@" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
for name in sys.argv[1:]:
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(display)
PY
}

# Starts a private Xvfb and exports DISPLAY.
gui_start_display() {
  local n lock
  # Tests starting at the same time take turns choosing a free number, so
  # that two never end up on one server; numbers from 100 up leave the
  # usual displays (:0, where the framework looks without DISPLAY) alone.
  exec {lock}>/tmp/vxm-gui-display.lock
  flock "$lock"
  for n in $(seq 100 199); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    # -noreset: the server keeps its atoms when the last client leaves.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 {lock}>&- &
    local pid=$!
    # Ready, and ours: a server that could not take the number has ended.
    if gui_wait_for 10 xdpyinfo -display ":$n" && kill -0 "$pid" 2>/dev/null; then
      flock -u "$lock"
      exec {lock}>&-
      GUI_PIDS+=("$pid")
      export DISPLAY=":$n"
      # A bare server knows no window-manager atoms until someone names
      # them; the framework only sets the hints whose atoms exist.
      gui_intern_atoms WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
        _NET_WM_STATE _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_HIDDEN \
        _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _MOTIF_WM_HINTS
      return 0
    fi
    kill "$pid" 2>/dev/null || true
  done
  flock -u "$lock"
  exec {lock}>&-
  gui_fail "no free X display"
}

# Copies the program and its libraries into a folder of its own, so that the
# update file beside it is the test's own. Prints the folder.
gui_install_program() {
  local dir=$GUI_WORK/program
  mkdir -p "$dir"
  cp "$GUI_BIN_DIR/VXM-Q4Update" "$GUI_BIN_DIR/hidbridge.so" "$GUI_BIN_DIR/libstandin.so" "$dir/"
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

# gui_make_bench: a bench directory with an English machine and no device;
# prints its path.
gui_make_bench() {
  local dir=$GUI_WORK/bench
  mkdir -p "$dir/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$dir/machine.json"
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

# gui_update_file <program dir> <updfile build options...>: writes the
# program's update file.
gui_update_file() {
  local dir=$1; shift
  "$GUI_BIN_DIR/updfile" build --out "$dir/VXM-Q4_UP.upd" "$@" >/dev/null
}

# gui_program_preload <program>: what LD_PRELOAD the program needs, empty for
# most builds. The framework opens the X libraries itself and closes them as
# the program ends; under AddressSanitizer the leak check then no longer sees
# the pointers those libraries keep, and calls their memory lost. Loaded
# ahead (behind the sanitizer's runtime, which must come first) they stay.
gui_program_preload() {
  local runtime
  runtime=$(ldd "$1" 2>/dev/null | awk '/libasan\.so/ {print $3; exit}')
  [ -n "$runtime" ] || return 0
  local libs=("$runtime") lib
  for lib in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2; do
    lib=$(ldconfig -p | awk -v name="$lib" '$1 == name && /x86-64/ {print $NF; exit}')
    [ -n "$lib" ] && libs+=("$lib")
  done
  echo "${libs[*]}"
}

# gui_start_program <program dir> <bench>: starts the program on the bench,
# with the bench's own folder for named objects, and waits for its window;
# sets GUI_PROGRAM to its pid and GUI_WINDOW to the window. A copy elsewhere
# on the machine that takes the single-instance lock first makes ours end at
# once with code 0: then it waits for the lock and starts again.
gui_start_program() {
  local attempt
  for attempt in 1 2 3 4 5; do
    gui_wait_for 300 gui_instance_lock_is_free \
      || gui_fail "another copy of the program holds $(gui_instance_lock_file)"
    STANDIN_BENCH=$2 STANDIN_OBJECTS= LD_PRELOAD=$(gui_program_preload "$1/VXM-Q4Update") "$1/VXM-Q4Update" &
    GUI_PROGRAM=$!
    GUI_PIDS+=("$GUI_PROGRAM")
    gui_wait_for 60 gui_window_or_end "$GUI_PROGRAM" || gui_fail "no window titled 'Updater Program'"
    if GUI_WINDOW=$(gui_window_with_title "Updater Program"); then
      return 0
    fi
    GUI_EXIT_CODE=unknown
    gui_wait_for_exit 10 "$GUI_PROGRAM" || true
    [ "$GUI_EXIT_CODE" = 0 ] || gui_fail "the program ended with code $GUI_EXIT_CODE before it showed a window"
    echo "the program ended at once with code 0: another copy took the lock; starting again (attempt $attempt)" >&2
  done
  gui_fail "the program kept ending at once without a window"
}

gui_window_or_end() {
  gui_window_with_title "Updater Program" || ! kill -0 "$1"
}

# gui_program_window: prints the window gui_start_program found.
gui_program_window() {
  echo "$GUI_WINDOW"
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

# gui_render <out.png> <window> <render-screen options...>: the screen as the
# program draws it, off screen and at the window's size, in English.
gui_render() {
  local out=$1 window=$2 w h; shift 2
  read -r w h < <(gui_window_size "$window")
  mkdir -p "$GUI_WORK/render-objects"
  env -u STANDIN_BENCH STANDIN_OBJECTS="$GUI_WORK/render-objects" \
    "$GUI_BIN_DIR/render-screen" --language 0 --size "${w}x${h}" --out "$out" "$@" >/dev/null \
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
  gui_wait_for_exit 30 "$1" || gui_fail "the program did not end"
  [ "$GUI_EXIT_CODE" -eq 0 ] || gui_fail "the program exited with code $GUI_EXIT_CODE"
  gui_wait_for 10 gui_none_of_ours_runs || gui_fail "a copy of the program is left running: $(pgrep -f "^$GUI_WORK/")"
}

gui_none_of_ours_runs() {
  ! pgrep -f "^$GUI_WORK/.*VXM-Q4Update" >/dev/null
}

# Whatever of ours still runs when the test ends is ended by its id.
gui_end_leftovers() {
  local pid
  for pid in $(pgrep -f "^$GUI_WORK/.*VXM-Q4Update" || true); do
    kill "$pid" 2>/dev/null || true
  done
}

# --- The program on the emulated controller ----------------------------------
# No simulated PC: the test bed (emulated-controller, tests/emulated) plugs the
# emulated controller (the bench's controller model behind an emulated hidraw
# node, umockdev) into an emulated machine and runs the program on it as its
# child; the program finds the controller among the host's devices. What the
# controller received is written as the bench writes it, below the test bed's
# folder (gui_exchange_log and gui_sent_count take that folder).

GUI_EMULATED_LAUNCHER=$(dirname "${BASH_SOURCE[0]}")/../emulated/under-umockdev.sh
# A command the program is started through, e.g. to run it without some
# capabilities; empty: the program itself.
GUI_EMULATED_RUNNER=()

# gui_emulated_folder: the test bed's folder; prints its path.
gui_emulated_folder() {
  local dir=$GUI_WORK/emulated
  mkdir -p "$dir"
  echo "$dir"
}

# gui_start_emulated_program <program dir> <folder> <test bed options...>:
# starts the test bed with the program as its child, in English as a Linux
# user's settings give it, and waits for the window; sets GUI_PROGRAM to the
# test bed's pid (it ends with the program's exit code) and GUI_WINDOW.
# Commands go to the FIFO <folder>/control (gui_emulated_command).
gui_start_emulated_program() {
  local program=$1 folder=$2 attempt wrapper; shift 2
  wrapper=$(command -v umockdev-wrapper) || gui_fail "umockdev-wrapper is not installed (scripts/setup.sh)"
  mkdir -p "$GUI_WORK/objects"
  for attempt in 1 2 3 4 5; do
    gui_wait_for 300 gui_instance_lock_is_free \
      || gui_fail "another copy of the program holds $(gui_instance_lock_file)"
    rm -rf "$folder/received"
    env -u STANDIN_BENCH -u STANDIN_DEVICES -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 \
      STANDIN_OBJECTS="$GUI_WORK/objects" LD_PRELOAD="$(gui_program_preload "$program/VXM-Q4Update")" \
      sh "$GUI_EMULATED_LAUNCHER" "$wrapper" "$GUI_BIN_DIR/emulated-controller" --folder "$folder" \
      --control "$folder/control" "$@" -- "${GUI_EMULATED_RUNNER[@]}" "$program/VXM-Q4Update" &
    GUI_PROGRAM=$!
    GUI_PIDS+=("$GUI_PROGRAM")
    gui_wait_for 60 gui_window_or_end "$GUI_PROGRAM" || gui_fail "no window titled 'Updater Program'"
    if GUI_WINDOW=$(gui_window_with_title "Updater Program"); then
      return 0
    fi
    GUI_EXIT_CODE=unknown
    gui_wait_for_exit 10 "$GUI_PROGRAM" || true
    [ "$GUI_EXIT_CODE" = 0 ] || gui_fail "the test bed or the program ended with code $GUI_EXIT_CODE before a window showed"
    echo "the program ended at once with code 0: another copy took the lock; starting again (attempt $attempt)" >&2
  done
  gui_fail "the program kept ending at once without a window"
}

# gui_emulated_command <folder> <command>: "unplug", "plug" or "plug <port>".
gui_emulated_command() {
  timeout 10 bash -c 'printf "%s\n" "$1" > "$2"' _ "$2" "$1/control" \
    || gui_fail "the test bed took no command '$2'"
}
