# shellcheck shell=bash
# A private X display for a script: a virtual-framebuffer X server on a
# display number the server picks itself (-displayfd), so that scripts
# starting at the same time never need to agree on one. It is ended by the
# cleanup registry (cleanup.sh) when the script exits.
#
#   display_start                 starts the server, exports DISPLAY; false
#                                 if none came up
#   display_program_preload PROG  what LD_PRELOAD PROG needs on it
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"

DISPLAY_SCREEN=1024x768x24
DISPLAY_START_SECONDS=30
# Where a program looks when DISPLAY is unset: never ours, so that a program
# started without DISPLAY finds no server of a test.
DISPLAY_FALLBACK_NUMBER=0

display_start() {
  local first_pid
  _display_launch || return 1
  if [ "$_display_number" = "$DISPLAY_FALLBACK_NUMBER" ]; then
    # The server takes the lowest free number. A second one, started while
    # the first holds it, takes another; then the first can go.
    first_pid=$_display_pid
    _display_launch || return 1
    kill "$first_pid" 2>/dev/null
    wait "$first_pid" 2>/dev/null
  fi
  export DISPLAY=":$_display_number"
  # A bare server knows no window-manager atoms until someone names them;
  # the framework only sets the hints whose atoms exist. -noreset keeps them
  # when the last client leaves.
  _display_intern_atoms WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
    _NET_WM_STATE _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_HIDDEN \
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _MOTIF_WM_HINTS
}

# Starts a server and waits for the number it writes once it takes
# connections; sets _display_pid and _display_number.
_display_launch() {
  local number_file deadline
  number_file=$(mktemp -t display-number-XXXXXX) || return 1
  cleanup_add_path "$number_file"
  Xvfb -displayfd 3 -screen 0 "$DISPLAY_SCREEN" -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  _display_pid=$!
  cleanup_add_process "$_display_pid"
  deadline=$(( $(date +%s) + DISPLAY_START_SECONDS ))
  # read succeeds on a whole line only: the number and its newline.
  until read -r _display_number <"$number_file" && [[ $_display_number =~ ^[0-9]+$ ]]; do
    if ! kill -0 "$_display_pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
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
