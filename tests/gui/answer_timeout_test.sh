#!/usr/bin/env bash
# A controller that takes a report and never answers it: the program waits
# its own 10-second answer time, then ends on the failed screen. After a
# silent announce nothing more is sent; after a silent section start the
# program still ends the update with a finish poll. Each run really waits
# the 10 s: the shipped program has no setting to shorten its time limits.
source "$(dirname "$0")/gui-lib.sh"
trap 'gui_end_leftovers; gui_cleanup' EXIT

gui_start_display
program=$(gui_install_program)
gui_update_file "$program" --version 103 --section1-size 500 --section2-size 100 --section3-size 100

# name | fault in the device file | the silent report | commands the controller receives, in order
cases=(
  'announce|{"at": "announce", "fault": "noAnswer"}|announce|F0'
  'section start|{"at": {"kind": "sectionStart", "section": 2}, "fault": "noAnswer"}|section start 2|F0 F1 F3 F3 F3 F3 F3 F3 F3 F3 F3 F1 F2 F2 F2'
)

run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name fault silent commands <<<"$entry"
  run=$(( run + 1 ))
  bench=$GUI_WORK/bench-$run
  mkdir -p "$bench/devices"
  printf '%s\n' '{"language": "0x0409", "locales": ["00000409"]}' > "$bench/machine.json"
  log=$(gui_exchange_log "$bench" 1)
  gui_plug "$bench" 1 "{\"kind\": \"controller\", \"revision\": 102, \"faults\": [$fault]}"

  gui_start_program "$program" "$bench"
  window=$GUI_WINDOW
  shots=$GUI_WORK/expected
  mkdir -p "$shots"
  gui_render "$shots/ready.png" "$window" --screen ready --device-version 102 --file-version 103
  gui_render "$shots/updating.png" "$window" --screen updating --file-version 103
  gui_render "$shots/failed.png" "$window" --screen failed

  gui_click_right_button "$window" # OK
  gui_wait_for_screen 20 "$window" "$shots/ready.png" || gui_fail "$name: no ready screen"
  gui_click_right_button "$window" # Start
  gui_wait_for 20 gui_log_has "$log" "> +[0-9]+ .*$silent, fault: no answer" || gui_fail "$name: the silent report was not sent"
  silent_since=$(date +%s%N)
  gui_shows "$window" "$shots/updating.png" "$(gui_updating_region "$window")" \
    || gui_fail "$name: not on the updating screen while the answer is awaited"
  gui_wait_for 40 gui_shows "$window" "$shots/failed.png" || gui_fail "$name: no failed screen"
  waited_ms=$(( ($(date +%s%N) - silent_since) / 1000000 ))
  # The failed screen may come no earlier than the answer time allows.
  [ "$waited_ms" -ge 9500 ] || gui_fail "$name: failed after $waited_ms ms, before the 10 s answer time ran out"

  got=$(grep ' > ' "$log" | awk '{print $5}' | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$commands" ] || gui_fail "$name: the controller received '$got', expected '$commands'"
  ! gui_log_has "$log" 'installed revision' || gui_fail "$name: the controller installed something"

  gui_click_right_button "$window" # OK
  gui_expect_clean_exit "$GUI_PROGRAM"
  echo "$name: failed after $waited_ms ms"
done
echo "answer time-outs: ok"
