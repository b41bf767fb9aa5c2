#!/usr/bin/env bash
# Runs a program on a private X display, prepared as the whole-program tests
# prepare theirs: with-display.sh <program> [args...]
GUI_BIN_DIR=${GUI_BIN_DIR:-unused}
source "$(dirname "$0")/gui-lib.sh"
gui_start_display
LD_PRELOAD=$(gui_program_preload "$1") "$@"
