#!/usr/bin/env bash
# In the guest of the real-kernel lane: the program updates the controller,
# ends, and is started again on a controller plugged in afresh, which it
# updates as well. Between the two, every file the first run and its
# controller held open on the kernel's device nodes has been closed, and the
# kernel must still open them: a gadget node left open across an unbind
# corrupts this kernel's list of character devices, and the next start hangs
# in open().
source "$(dirname "$0")/../../gui/gui-lib.sh"

program=$(gui_install_program_for_whole_update)
for run in first second; do
  GUI_CASE="$run run"
  folder=$(gui_emulated_folder)
  gui_start_emulated_program "$program" "$folder" --port 1 --revision 102 --busy-polls "$GUI_WHOLE_UPDATE_BUSY_POLLS"
  gui_to_ready_screen 102 103
  gui_run_whole_update "$folder"
  echo "$GUI_CASE: complete"
done
echo "the program started twice in a row: ok"
