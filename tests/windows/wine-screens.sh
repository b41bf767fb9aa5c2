# Sourced: how the lane's runs of the program under wine64 find its window
# on the X display in $DISPLAY, capture it and tell its screens apart.
# Needs: title, shots (a folder for captures), repaint_tool, WINELOADER.
#
# repaint_tool is repaint-window.exe: under Wine the framework's repaints
# wait for a vertical blank that never comes, so every capture first has the
# window paint itself (see repaint-window.cpp).
#
# Every wait polls for its condition with a generous upper bound; without a
# window manager Wine can take many seconds to show the window.

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s) + limit ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.25
  done
}

window_id() {
  xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 | grep .
}

# The window's content as it is on the screen (Wine's X window holds the
# client area when no window manager frames it).
capture() {
  local out=$1 geometry
  geometry=$(xdotool getwindowgeometry --shell "$window") || return 1
  eval "$(printf '%s\n' "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out" 2>/dev/null
}

# pixel FILE X Y: "R G B", 0 to 255.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

is_background() { [ "$1 $2 $3" = "234 234 234" ]; }
is_white() { [ "$1" -ge 245 ] && [ "$2" -ge 245 ] && [ "$3" -ge 245 ]; }
is_yellow() { [ "$1" -ge 200 ] && [ "$2" -ge 150 ] && [ "$3" -le 100 ]; }
is_dark() { [ "$1" -le 100 ] && [ "$2" -le 100 ] && [ "$3" -le 100 ]; }

# right_label FILE OUT: the right-hand button, (W - 120, H - 40, 100, 20),
# cut out: its label tells OK from Start and Close.
right_label() {
  local w h
  read -r w h < <(identify -format '%w %h' "$1")
  convert "$1" -crop "100x20+$(( w - 120 ))+$(( h - 40 ))" +repage "$2"
}

# same_image A B: no pixel differs.
same_image() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}

# The OK button's look, cut from the language screen's first capture (before
# the pointer has been near it): the complete and failed screens show OK too.
ok_label=

# A screen is shown when its marks are there and two captures in a row agree
# (the window has finished painting it); on the updating screen the bar
# moves between them, and its marks alone tell it.
#   language        the white language box at (20, H - 80, W - 40, 20)
#   not-recognized  the warning picture at (20, 15, 64, 64), one button: Close
#   failed          the warning picture, one button: OK
#   ready           no box, two buttons, the right one not OK (Start)
#   updating        the progress bar where the box would be, dark at its
#                   right end (its filled part is grey)
#   complete        no picture, no box, one button: OK
screen_is() {
  local which=$1 out=$2 a=$shots/.a.png b=$shots/.b.png w h
  "$WINELOADER" "$repaint_tool" "$title" || return 1
  capture "$a" && sleep 0.25 && capture "$b" || return 1
  [ "$which" = updating ] || cmp -s "$a" "$b" || return 1
  read -r w h < <(identify -format '%w %h' "$b")
  # The box is probed just inside its left edge, ahead of its text: below the
  # picture, where no screen has text, so that another screen shows
  # background there. The left-hand button (W - 230, H - 40, 100, 20) is
  # probed inside its frame, ahead of its label.
  local box bar_end picture left right_is_ok=no
  box=$(pixel "$b" 23 $(( h - 70 )))
  bar_end=$(pixel "$b" $(( w - 25 )) $(( h - 70 )))
  picture=$(pixel "$b" 40 68)
  left=$(pixel "$b" $(( w - 230 )) $(( h - 30 )))
  if [ -n "$ok_label" ]; then
    right_label "$b" "$shots/.right.png" && same_image "$ok_label" "$shots/.right.png" && right_is_ok=yes
  fi
  case $which in
    language) is_white $box && is_background $picture || return 1 ;;
    not-recognized) is_background $box && is_yellow $picture && [ "$right_is_ok" = no ] || return 1 ;;
    failed) is_background $box && is_yellow $picture && [ "$right_is_ok" = yes ] || return 1 ;;
    ready) is_background $box && is_white $left && [ "$right_is_ok" = no ] || return 1 ;;
    updating) is_dark $bar_end || return 1 ;;
    complete) is_background $box && ! is_yellow $picture && ! is_white $left && [ "$right_is_ok" = yes ] || return 1 ;;
    *) return 1 ;;
  esac
  if [ "$which" = language ] && [ -z "$ok_label" ]; then
    right_label "$b" "$shots/ok-label.png" && ok_label=$shots/ok-label.png
  fi
  mv "$b" "$out"
  rm -f "$a"
}

# The window's client area as "WxH".
client_area() {
  xwininfo -id "$window" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END {print w "x" h}'
}
client_area_is() { [ "$(client_area)" = "$1" ]; }

# Clicks the right-hand button, (W - 120, H - 40, 100, 20), and takes the
# pointer off it again, so that the next screen's buttons show unlit.
click_right_button() {
  local w h
  read -r w h < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^(WIDTH|HEIGHT)=/{printf "%s ", $2} END {print ""}')
  xdotool mousemove --window "$window" $(( w - 70 )) $(( h - 30 )) click 1
  sleep 0.2
  xdotool mousemove --window "$window" $(( w / 2 )) 5
}
