# Sourced by the end-to-end scripts: a wait on a condition with no bound of its own, since a
# loaded machine can outlast any bound that is right alone. The awaited process ending ends the
# wait; a hang is ctest's per-test timeout's to end, and meanwhile what the script waits for is
# named on the error stream every minute, so that a timeout says where it stood.

# Until the command "$3…" succeeds (0), or 1 once process $2 ended without it; $1 names it.
# Asked every $abstand seconds (0.1 unless the caller sets it for the call).
abwarten_bis() {
  local was=$1 prozess=$2 meldung=$((SECONDS + 60))
  shift 2
  until "$@"; do
    # Asked once more after the end: the process may have brought it about as it ended.
    if ! kill -0 "$prozess" 2>/dev/null; then
      "$@" && return 0
      return 1
    fi
    if ((SECONDS >= meldung)); then
      echo "Der Test wartet noch: $was" >&2
      meldung=$((SECONDS + 60))
    fi
    sleep "${abstand:-0.1}"
  done
}
