#!/usr/bin/env bash
# Runs a program on a private X display, prepared as the whole-program tests
# prepare theirs: with-display.sh <program> [args...]
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/display.sh"
display_start || { echo "with-display.sh: no private X display came up" >&2; exit 1; }
LD_PRELOAD=$(display_program_preload "$1") "$@"
