#!/usr/bin/env bash
# A throw-away credential store: a private D-Bus session with gnome-keyring's
# Secret Service, its keyring files in a temporary folder.
#
#   mit_schluesselbund.sh BEFEHL ...   runs the command inside the session
#   mit_schluesselbund.sh              prints the bus address as one line and
#                                      keeps the session until its standard
#                                      input is closed (used by test fixtures)
set -euo pipefail

if [[ ${KELVO_SCHLUESSELBUND_INNEN:-} != 1 ]]; then
  ordner=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-schluesselbund.XXXXXX")
  trap 'rm -rf "$ordner"' EXIT
  mkdir -m 700 "$ordner/run" "$ordner/daten"
  # The keyring lands in $XDG_DATA_HOME/keyrings, never in the user's own.
  KELVO_SCHLUESSELBUND_INNEN=1 HOME="$ordner" XDG_DATA_HOME="$ordner/daten" \
    XDG_RUNTIME_DIR="$ordner/run" XDG_CONFIG_HOME="$ordner/daten" \
    dbus-run-session -- "$0" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
  exit
fi

printf '%s' "kelvo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon claims its bus name shortly after it answers; wait for it so the
# first call does not start a second, locked daemon through bus activation.
# No bound: under a loaded machine this can take long, and the test's timeout
# ends a hang.
gdbus wait --session org.freedesktop.secrets

if (($#)); then
  exec "$@"
fi
printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
