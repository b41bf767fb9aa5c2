# shellcheck shell=bash
# What a script started, ended when the script exits, whichever way: at its
# end, on a failure under set -e, or on TERM, INT or HUP. Entries run in the
# reverse order of their registration, so that what was started last (a
# program on a display) ends before what it needs (the display, its folder).
# A script adds its own leftovers here; it never sets an EXIT trap of its own,
# which would replace this one.
#
#   cleanup_add_process PID      ends a child of this shell: TERM, KILL if it
#                                is still there after CLEANUP_GRACE_SECONDS
#   cleanup_add_runs_of PROGRAM  ends, the same way and by their ids, the
#                                processes running PROGRAM (a path in a
#                                folder of the script's own), children of
#                                ours or not
#   cleanup_add_path PATH        removes a file or folder
#   cleanup_add_command CMD...   runs a command
#
# The same entry is registered once, however often it is added.

[ -z "${CLEANUP_ENTRIES+set}" ] || return 0

# Time for a process to end in order on TERM: the program ends an update
# with a last poll, which may wait out its 10-second answer time, slower
# still under a sanitizer.
CLEANUP_GRACE_SECONDS=20
CLEANUP_POLL_SECONDS=0.1
# Exit codes of a shell ended by a signal: 128 and the signal's number.
CLEANUP_HUP_EXIT=129 CLEANUP_INT_EXIT=130 CLEANUP_TERM_EXIT=143
CLEANUP_ENTRIES=()

cleanup_add_process() { _cleanup_add _cleanup_end_child "$1"; }
cleanup_add_runs_of() { _cleanup_add _cleanup_end_runs_of "$1"; }
cleanup_add_path() { _cleanup_add rm -rf -- "$1"; }
cleanup_add_command() { _cleanup_add "$@"; }

_cleanup_add() {
  local entry existing
  entry=$(printf '%q ' "$@")
  for existing in "${CLEANUP_ENTRIES[@]}"; do
    [ "$existing" != "$entry" ] || return 0
  done
  CLEANUP_ENTRIES+=("$entry")
}

# _cleanup_child_state PID: the state letter (Z once it has ended) of a
# process that is a child of this shell ($$, also inside a command
# substitution); false for any other, such as one already reaped whose
# number the system has since given to someone else.
_cleanup_child_state() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The name in brackets may hold blanks: the fields after it are plain.
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[1]:-}" = "$$" ] || return 1
  echo "${fields[0]}"
}

_cleanup_end_child() {
  local pid=$1 state deadline
  state=$(_cleanup_child_state "$pid") || return 0
  [ "$state" = Z ] || kill -TERM "$pid" 2>/dev/null
  deadline=$(( $(date +%s) + CLEANUP_GRACE_SECONDS ))
  # Until it has ended (Z) or is gone (the shell reaped it).
  while state=$(_cleanup_child_state "$pid") && [ "$state" != Z ]; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      kill -KILL "$pid" 2>/dev/null
      break
    fi
    sleep "$CLEANUP_POLL_SECONDS"
  done
  wait "$pid" 2>/dev/null
}

_cleanup_end_runs_of() {
  local pattern pids pid deadline
  # The path as a regular expression that matches only itself.
  pattern="^$(printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g')( |\$)"
  pids=$(pgrep -f -- "$pattern") || return 0
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  deadline=$(( $(date +%s) + CLEANUP_GRACE_SECONDS ))
  while pids=$(pgrep -f -- "$pattern"); do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      for pid in $pids; do kill -KILL "$pid" 2>/dev/null; done
      break
    fi
    sleep "$CLEANUP_POLL_SECONDS"
  done
}

_cleanup_run() {
  local status=$? i
  set +eu
  # A second signal must not cut the cleanup short.
  trap '' HUP INT TERM
  for (( i = ${#CLEANUP_ENTRIES[@]} - 1; i >= 0; i-- )); do
    eval "${CLEANUP_ENTRIES[i]}"
  done
  CLEANUP_ENTRIES=()
  return "$status"
}

trap _cleanup_run EXIT
trap 'exit "$CLEANUP_HUP_EXIT"' HUP
trap 'exit "$CLEANUP_INT_EXIT"' INT
trap 'exit "$CLEANUP_TERM_EXIT"' TERM
