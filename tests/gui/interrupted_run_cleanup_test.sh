#!/usr/bin/env bash
# A whole-program run ended midway, in the middle of the transfer, leaves
# nothing behind: no X server, no program, no test bed, no process it added
# to the cleanup itself, and not its folder. The run is a script on this
# harness in a session of its own, so that whatever it started and left
# would still be found there; it is ended by a signal to its shell alone (as
# a user or a runner ends it) or by a failed check of its own.
source "$(dirname "$0")/gui-lib.sh"

# name | controller: bench or emulated | how the run ends: a signal, or fail | its exit code
cases=(
  'TERM on the bench|bench|TERM|143'
  'HUP with the emulated controller|emulated|HUP|129'
  'a failed check on the bench|bench|fail|1'
)

run_script=$GUI_WORK/run.sh
cat >"$run_script" <<'RUN'
# run.sh <state file> <bench|emulated> <TERM|HUP|fail>
source "$GUI_LIB"
state=$1 controller=$2 ending=$3
program=$(gui_install_program "${GUI_LONG_UPDATE[@]}")
if [ "$controller" = bench ]; then
  bench=$(gui_make_bench "{\"kind\": \"controller\", \"revision\": 102, \"latencyMs\": $GUI_LONG_UPDATE_LATENCY_MS}")
  gui_start_program "$program" "$bench"
else
  folder=$(gui_emulated_folder)
  gui_start_emulated_program "$program" "$folder" --revision 102 --latency-ms "$GUI_LONG_UPDATE_LATENCY_MS"
fi
gui_to_ready_screen 102 103
gui_start_update_until_chunk 10
sleep 600 &
cleanup_add_process $!
printf '%s %s %s\n' "$$" "$(ps -o sid= -p $$ | tr -d ' ')" "$GUI_WORK" >"$state.part"
mv "$state.part" "$state"
if [ "$ending" = fail ]; then
  # Once the test has seen the run as it is.
  gui_wait_for 60 test -e "$state.seen"
  gui_fail "a check failed, as this case wants"
fi
wait
RUN

session_processes() {
  ps -eo sid=,pid=,args= | awk -v sid="$1" '$1 == sid'
}

session_is_empty() {
  [ -z "$(session_processes "$1")" ]
}

for entry in "${cases[@]}"; do
  gui_case "$entry" controller ending code
  state=$GUI_WORK/state-$GUI_RUN
  # --wait: the run's shell may not be setsid's own process; setsid then
  # waits for it and ends with its code.
  GUI_LIB=$(cd "$(dirname "$0")" && pwd)/gui-lib.sh setsid --wait bash "$run_script" "$state" "$controller" "$ending" \
    >"$GUI_WORK/out-$GUI_RUN" 2>&1 &
  runner=$!
  cleanup_add_process "$runner"
  gui_wait_for 120 test -e "$state" || gui_fail "the run did not get into the transfer: $(tail -n 3 "$GUI_WORK/out-$GUI_RUN")"
  read -r shell session folder <"$state"
  [ -d "$folder" ] && [ "$(session_processes "$session" | wc -l)" -gt 3 ] \
    || gui_fail "the run shows no folder or too few processes: nothing was tested: $(session_processes "$session")"
  if [ "$ending" = fail ]; then touch "$state.seen"; else kill -s "$ending" "$shell"; fi

  gui_wait_for_exit 60 "$runner" || gui_fail "the run did not end"
  [ "$GUI_EXIT_CODE" -eq "$code" ] || gui_fail "the run ended with code $GUI_EXIT_CODE, not $code"
  gui_wait_for 10 session_is_empty "$session" || gui_fail "left running: $(session_processes "$session")"
  [ ! -e "$folder" ] || gui_fail "its folder $folder is left"
  echo "$GUI_CASE: exit code $GUI_EXIT_CODE, nothing left"
done
GUI_CASE=
echo "an interrupted run leaves nothing behind: ok"
