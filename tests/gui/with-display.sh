#!/usr/bin/env bash
# Runs a command on a private X display, prepared as the whole-program tests
# prepare theirs: with-display.sh <command> [args...]
GUI_BIN_DIR=${GUI_BIN_DIR:-unused}
source "$(dirname "$0")/gui-lib.sh"
gui_start_display
"$@"
