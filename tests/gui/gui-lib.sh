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
  local n
  for n in $(seq 100 199); do
    [ -e "/tmp/.X${n}-lock" ] && continue
    # -noreset: the server keeps its atoms when the last client leaves.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    local pid=$!
    if gui_wait_for 10 xdpyinfo -display ":$n"; then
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
