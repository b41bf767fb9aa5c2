#!/usr/bin/env bash
# Renders every screen of the updater in every language, off screen, and puts
# a contact sheet of each language and of the ready screen in all languages
# beside them.
#   scripts/render-all-screens.sh [BUILD_DIR] [--docs]
# BUILD_DIR defaults to build/default (configured with the default preset if
# it is missing); the pictures go to BUILD_DIR/screens. With --docs the
# English screens and the ready screen's contact sheet are also copied to
# docs/screens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=build/default
docs=false
for arg in "$@"; do
  case $arg in
    --docs) docs=true ;;
    -*) echo "render-all-screens: unknown option $arg" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  if [ "$build" = build/default ]; then
    cmake --preset default >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
fi
cmake --build "$build" -j "$(nproc)" --target render-screen >/dev/null

out=$root/$build/screens
rm -rf "$out"
mkdir -p "$out"
render=$root/$build/bin/render-screen
export STANDIN_OBJECTS=$out/objects

screens=(language not-recognized ready updating finished failed bad-file)
languages=(english french german spanish italian dutch russian portuguese
           simplified-chinese traditional-chinese korean japanese)

failed=0
for i in "${!languages[@]}"; do
  pids=()
  for screen in "${screens[@]}"; do
    "$render" --screen "$screen" --language "$i" --device-version 101 --file-version 102 \
      --progress 0.42 --out "$out/$screen-$i-${languages[$i]}.png" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
if [ "$failed" != 0 ]; then
  echo "render-all-screens: some screens could not be rendered" >&2
  exit 1
fi

sheet() { # output, tile columns, then label and file pairs
  local output=$1 columns=$2
  shift 2
  local args=()
  while [ $# -gt 0 ]; do
    args+=(-label "$1" "$2")
    shift 2
  done
  montage -font Liberation-Sans -pointsize 12 -geometry +4+4 -depth 8 -tile "${columns}x" "${args[@]}" "$output"
}

for i in "${!languages[@]}"; do
  pairs=()
  for screen in "${screens[@]}"; do pairs+=("$screen" "$out/$screen-$i-${languages[$i]}.png"); done
  sheet "$out/all-screens-$i-${languages[$i]}.png" 2 "${pairs[@]}"
done

for screen in "${screens[@]}"; do
  pairs=()
  for i in "${!languages[@]}"; do pairs+=("$i ${languages[$i]}" "$out/$screen-$i-${languages[$i]}.png"); done
  sheet "$out/$screen-all-languages.png" 3 "${pairs[@]}"
done
rm -rf "$out/objects"
echo "render-all-screens: pictures in $out"

if $docs; then
  mkdir -p docs/screens
  for screen in "${screens[@]}"; do cp "$out/$screen-0-english.png" "docs/screens/$screen.png"; done
  cp "$out/ready-all-languages.png" docs/screens/ready-all-languages.png
  echo "render-all-screens: docs/screens updated"
fi
