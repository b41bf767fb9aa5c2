#!/usr/bin/env bash
# On a machine whose only fonts are DejaVu Sans (and a CJK face the language
# list does not name), every screen in every language has its text: each
# text area that holds text with the usual fonts (Liberation Sans, Noto Sans
# CJK) holds text here too, and the CJK screens draw the CJK face's glyphs.
# The fonts are those of a font configuration of the test's own
# (FONTCONFIG_FILE), which the framework's own scan of font folders
# (JUCE_FONT_PATH) sees as well. With the usual fonts the English screens are
# the pictures in docs/screens. Last, the program itself shows its first two
# screens in DejaVu Sans as render-screen draws them.
source "$(dirname "$0")/gui-lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

screens=(language not-recognized ready updating finished failed bad-file)
render_options=(--device-version 101 --file-version 102 --progress 0.42)
# Blocks of the 406 x 156 screens: the texts above the buttons, and the two
# buttons' labels (left, right).
blocks=(406x110+0+0 90x30+178+112 100x30+288+112)

# installed_file <fontconfig pattern> <family>: the file of that installed face.
installed_file() {
  local found
  found=$(fc-match -f '%{family[0]}|%{file}' "$1") || gui_fail "fc-match $1 failed"
  [ "${found%%|*}" = "$2" ] || gui_fail "$2 is not installed (scripts/setup.sh), fc-match gives ${found%%|*}"
  echo "${found#*|}"
}

# font_configuration <name> <font files...>: a configuration holding only those files.
font_configuration() {
  local dir=$GUI_WORK/fonts-$1 file; shift
  mkdir -p "$dir/files"
  for file in "$@"; do ln -s "$file" "$dir/files/"; done
  cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig>
  <dir>$dir/files</dir>
  <cachedir>$dir/cache</cachedir>
</fontconfig>
CONF
  echo "$dir"
}

dejavu=(
  "$(installed_file 'DejaVu Sans:style=Book' 'DejaVu Sans')"
  "$(installed_file 'DejaVu Sans:style=Bold' 'DejaVu Sans')"
)
serif_cjk=(
  "$(installed_file 'Noto Serif CJK SC:style=Regular' 'Noto Serif CJK SC')"
  "$(installed_file 'Noto Serif CJK SC:style=Bold' 'Noto Serif CJK SC')"
)
only_dejavu=$(font_configuration dejavu "${dejavu[@]}")
with_cjk=$(font_configuration dejavu-cjk "${dejavu[@]}" "${serif_cjk[@]}")
no_fonts=$(font_configuration none)

# render <fonts: 'usual' or a configuration folder> <out> <render-screen options...>
render() {
  local fonts=$1 out=$2; shift 2
  mkdir -p "$GUI_WORK/render-objects"
  if [ "$fonts" = usual ]; then
    env -u FONTCONFIG_FILE -u JUCE_FONT_PATH STANDIN_OBJECTS="$GUI_WORK/render-objects" \
      "$GUI_BIN_DIR/render-screen" --out "$out" "$@" >/dev/null
  else
    FONTCONFIG_FILE=$fonts/fonts.conf JUCE_FONT_PATH=$fonts/files STANDIN_OBJECTS="$GUI_WORK/render-objects" \
      "$GUI_BIN_DIR/render-screen" --out "$out" "$@" >/dev/null
  fi
}

# differing <a.png> <b.png> [<block>]: the number of pixels that differ.
differing() {
  local a=$1 b=$2
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$GUI_WORK/crop-a.png"
    convert "$b" -crop "$3" +repage "$GUI_WORK/crop-b.png"
    a=$GUI_WORK/crop-a.png b=$GUI_WORK/crop-b.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 || true
}

out=$GUI_WORK/screens
mkdir -p "$out"
for language in $(seq 0 11); do
  pids=()
  for screen in "${screens[@]}"; do
    name=$out/$screen-$language
    render usual "$name-usual.png" --screen "$screen" --language "$language" "${render_options[@]}" &
    pids+=($!)
    render "$no_fonts" "$name-blank.png" --screen "$screen" --language "$language" "${render_options[@]}" &
    pids+=($!)
    render "$with_cjk" "$name-test.png" --screen "$screen" --language "$language" "${render_options[@]}" &
    pids+=($!)
    if [ "$language" -ge 8 ]; then
      render "$only_dejavu" "$name-dejavu.png" --screen "$screen" --language "$language" "${render_options[@]}" &
      pids+=($!)
    fi
  done
  for pid in "${pids[@]}"; do wait "$pid" || gui_fail "render-screen failed in language $language"; done
done

for language in $(seq 0 11); do
  for screen in "${screens[@]}"; do
    GUI_CASE="$screen in language $language"
    name=$out/$screen-$language
    text_blocks=0
    for block in "${blocks[@]}"; do
      usual=$(differing "$name-usual.png" "$name-blank.png" "$block")
      [ "$usual" -gt 0 ] || continue
      text_blocks=$(( text_blocks + 1 ))
      # Another face draws about as much ink; a block with a line or a label
      # left out draws far less.
      here=$(differing "$name-test.png" "$name-blank.png" "$block")
      [ "$here" -ge $(( usual / 4 )) ] \
        || gui_fail "block $block: $here pixels of text with DejaVu Sans, $usual with the usual fonts"
    done
    [ "$text_blocks" -gt 0 ] || gui_fail "no text with the usual fonts either"
    if [ "$language" -ge 8 ]; then
      [ "$(differing "$name-test.png" "$name-dejavu.png" "${blocks[0]}")" -gt 0 ] \
        || gui_fail "the CJK face draws nothing that DejaVu Sans alone does not"
    fi
  done
done
GUI_CASE=
for screen in "${screens[@]}"; do
  [ "$(differing "$out/$screen-0-usual.png" "$root/docs/screens/$screen.png")" = 0 ] \
    || gui_fail "$screen in English with the usual fonts differs from docs/screens/$screen.png"
done

# The program itself, on DejaVu Sans alone.
export FONTCONFIG_FILE=$only_dejavu/fonts.conf JUCE_FONT_PATH=$only_dejavu/files
program=$(gui_install_program_for_whole_update)
bench=$(gui_make_bench '{"kind": "controller", "revision": 102}')
gui_start_program "$program" "$bench"
gui_to_ready_screen 102 103
render "$no_fonts" "$GUI_WORK/ready-blank.png" --screen ready --language 0 --device-version 102 --file-version 103
[ "$(differing "$GUI_EXPECTED/ready.png" "$GUI_WORK/ready-blank.png")" -gt 0 ] \
  || gui_fail "the ready screen in DejaVu Sans is the blank one"
echo "DejaVu-only fonts: every screen in every language has its text"
