#!/usr/bin/env bash
# The program starts with its window mapped, centred, always on top and
# titled with the language's title, with a client area of 406 x 156 (the
# frame is checked in process); a second start exits at once with code 0 and opens no window.
source "$(dirname "$0")/gui-lib.sh"

gui_start_display
program=$(gui_install_program)
export STANDIN_OBJECTS=$GUI_WORK/objects

"$program/$GUI_PROGRAM_FILE" &
first=$!
cleanup_add_process "$first"

gui_wait_for 30 gui_window_with_title "$GUI_WINDOW_TITLE" || gui_fail "no window titled '$GUI_WINDOW_TITLE'"
window=$(gui_window_with_title "$GUI_WINDOW_TITLE")

xwininfo -id "$window" | grep -q 'Map State: IsViewable' || gui_fail "window not mapped"
# The client area is the content: the component plus the window's own frame
# of 3 pixels a side, which the native title bar handed to it.
read -r client_w client_h < <(xwininfo -id "$window" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END {print w, h}')
[ "$client_w" = 406 ] && [ "$client_h" = 156 ] || gui_fail "client area ${client_w}x${client_h}, not 406x156"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || gui_fail "window not always on top"

read -r x y w h < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/{printf "%s ", $2} END {print ""}')
[ "$w" -ge 400 ] && [ "$h" -ge 150 ] || gui_fail "window ${w}x${h} smaller than its content"
centre_x=$(( x + w / 2 )); centre_y=$(( y + h / 2 ))
[ $(( centre_x - 512 )) -le 4 ] && [ $(( 512 - centre_x )) -le 4 ] || gui_fail "window not centred horizontally ($x, $w)"
[ $(( centre_y - 384 )) -le 16 ] && [ $(( 384 - centre_y )) -le 16 ] || gui_fail "window not centred vertically ($y, $h)"

[ -n "${GUI_SCREENSHOT_DIR:-}" ] && gui_screenshot "$GUI_SCREENSHOT_DIR/program-start.png"

# A second start: exits 0 at once, no second window.
start=$(date +%s)
set +e
timeout 20 "$program/$GUI_PROGRAM_FILE"
second=$?
set -e
[ "$second" -eq 0 ] || gui_fail "second start exited with $second"
[ $(( $(date +%s) - start )) -le 10 ] || gui_fail "second start took too long"
count=$(xdotool search --onlyvisible --name "^$GUI_WINDOW_TITLE\$" | wc -l)
[ "$count" -eq 1 ] || gui_fail "$count windows after the second start"
kill -0 "$first" || gui_fail "first instance ended"
echo "program start: ok"
