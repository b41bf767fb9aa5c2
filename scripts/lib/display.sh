# shellcheck shell=bash
# A private X display for a script: a virtual-framebuffer X server on the
# first display number from DISPLAY_FIRST_NUMBER on that no other server
# holds. Scripts starting at the same time need not agree on one: the
# server takes a number with its lock file, and one that finds its number
# taken ends at once, and the next number is tried. It is ended by the
# cleanup registry (cleanup.sh) when the script exits.
#
#   display_start                 starts the server, exports DISPLAY; false
#                                 if none came up
#   display_program_preload PROG  what LD_PRELOAD PROG needs on it
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"

DISPLAY_SCREEN=1024x768x24
DISPLAY_START_SECONDS=30
# Never :0, where a program looks when DISPLAY is unset, not even for a
# moment: a program started without DISPLAY must find no server of ours.
# Numbers from 250 on are left for tests that need one nobody uses.
DISPLAY_FIRST_NUMBER=10
DISPLAY_LAST_NUMBER=249

display_start() {
  local number
  for (( number = DISPLAY_FIRST_NUMBER; number <= DISPLAY_LAST_NUMBER; number++ )); do
    [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ] && continue
    _display_launch "$number" || continue
    export DISPLAY=":$number"
    # A bare server knows no window-manager atoms until someone names them;
    # the framework only sets the hints whose atoms exist. -noreset keeps them
    # when the last client leaves.
    _display_intern_atoms WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
      _NET_WM_STATE _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_HIDDEN \
      _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _MOTIF_WM_HINTS
    return
  done
  return 1
}

# Starts a server on display NUMBER and waits for it to write the number,
# which it does once it takes connections. False when the server ended
# first (another one holds the number) or did not come up in time.
_display_launch() {
  local number_file deadline pid written
  number_file=$(mktemp -t display-number-XXXXXX) || return 1
  cleanup_add_path "$number_file"
  Xvfb ":$1" -displayfd 3 -screen 0 "$DISPLAY_SCREEN" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  pid=$!
  cleanup_add_process "$pid"
  deadline=$(( $(date +%s) + DISPLAY_START_SECONDS ))
  # read succeeds on a whole line only: the number and its newline.
  until read -r written <"$number_file" && [ "$written" = "$1" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      rm -f "$number_file"
      return 1
    fi
    sleep 0.05
  done
  rm -f "$number_file"
}

_display_intern_atoms() {
  python3 - "$@" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display:
    sys.exit("cannot open the display to name its atoms")
for name in sys.argv[1:]:
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(display)
PY
}

# The framework opens the X libraries itself and closes them as the program
# ends; under AddressSanitizer the leak check then no longer sees the
# pointers those libraries keep, and calls their memory lost. Loaded ahead
# (behind the sanitizer's runtime, which must come first) they stay. Empty
# for a build without the sanitizer.
display_program_preload() {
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
