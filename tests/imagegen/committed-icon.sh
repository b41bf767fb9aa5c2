#!/usr/bin/env bash
# Draws the program's icon afresh and compares every file with the committed
# one, byte for byte: a change to the drawing must come with its pictures.
#
# Usage: committed-icon.sh IMAGEGEN COMMITTED_FOLDER SCRATCH_FOLDER
set -euo pipefail
imagegen=$1
committed=$2
scratch=$3
rm -rf "$scratch"
"$imagegen" --icon "$scratch"
status=0
for file in "$scratch"/*; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$committed/$name"; then
    echo "$name differs from $committed/$name (regenerate: imagegen --icon packaging/icon)"; status=1
  fi
done
for file in "$committed"/*; do
  [ -e "$scratch/$(basename "$file")" ] || { echo "$(basename "$file") is committed but no longer drawn"; status=1; }
done
[ "$status" -eq 0 ] && echo "the committed icon is the one drawn: $(ls "$scratch" | tr '\n' ' ')"
exit "$status"
