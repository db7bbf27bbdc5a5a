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
# Under a loaded machine this can take seconds.
bereit=0
for _ in $(seq 600); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    bereit=1
    break
  fi
  sleep 0.05
done
if ((!bereit)); then
  echo "mit_schluesselbund.sh: der Schlüsselbund meldet sich nicht" >&2
  exit 1
fi

if (($#)); then
  exec "$@"
fi
printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
