#!/bin/bash
# The local MCP server end to end: kelvo in browser mode in a private network namespace (the
# server's port 38473 is fixed) inside a private D-Bus session with gnome-keyring. The settings
# are applied with curl through POST /ipc/<name>, the MCP SDK's client waits on a sending call
# while the main window's commands list the question and refuse it; a second start serves the
# stored settings again.
set -euo pipefail
if [ -z "${KELVO_MCP_E2E_NETZ:-}" ]; then
  export KELVO_MCP_E2E_NETZ=1
  if ! unshare --user --map-root-user --net true 2>/dev/null; then
    echo "Ohne unprivilegierte Benutzer-Namensräume kein privates Netz; übersprungen."
    exit 0
  fi
  exec unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$(dirname "$0")/../../platform/testdata/mit_schluesselbund.sh" bash "$0" "$@"' "$0" "$@"
fi
kelvo=$1
quelle=$(cd "$(dirname "$0")/../.." && pwd)
sdk=$quelle/third_party/node_modules/@modelcontextprotocol/sdk
tmp=$(mktemp -d)
pid=
klient=
aufraeumen() {
  set +e
  [ -n "$klient" ] && kill "$klient" 2>/dev/null && wait "$klient" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }


unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
db=$tmp/TARVEX/tarvex.db
source "$quelle/shell/e2e/ipc.sh"
starten

erwarten mcp_stand '{}' '200 {"config":{"aktiv":false,"rechte":[],"automatisch":[]},"laeuft":false,'
erwarten mcp_einstellen \
  '{"config":{"aktiv":true,"rechte":["mail-lesen","mail-schreiben"],"automatisch":[]},"neuerSchluessel":false}' \
  '200 null'
erwarten mcp_stand '{}' '"laeuft":true,'
r=$(rufen mcp_schluessel '{}')
[[ $r =~ ^200\ \"([0-9a-f]{64})\"$ ]] || fehler "mcp_schluessel: $r"
key=${BASH_REMATCH[1]}
[ "$(lesen "SELECT value FROM meta WHERE key = 'mcp.config.v1'")" = \
  '{"aktiv":true,"rechte":["mail-lesen","mail-schreiben"],"automatisch":[]}' ] || fehler "meta"
# The key lives in gnome-keyring, nowhere in the data directory.
grep -rq "$key" "$tmp/TARVEX" && fehler "der Schlüssel steht im Datenordner"

node "$quelle/shell/mcp/testdata/mcp_senden.mjs" http://127.0.0.1:38473/mcp "$key" "$sdk" \
  > "$tmp/senden" 2>&1 &
klient=$!
frage_da() { r=$(rufen mcp_fragen '{}'); [[ $r == 200\ \[\{* ]]; }
abwarten_bis "die Rückfrage zum Senden" "$klient" frage_da || fehler "keine Rückfrage: $(cat "$tmp/senden")"
marke=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1].split(" ",1)[1])[0]["marke"])' "$r")
[[ $r == *'"text":"Eine Nachricht an a@b.de senden — Betreff „Hallo“. Sie verlässt damit das Haus.\nAn: a@b.de\nBetreff: „Hallo“\nText: x"'* ]] \
  || fehler "mcp_fragen: $r"
erwarten mcp_antworten "{\"marke\":\"$marke\",\"ja\":false}" '200 null'
wait "$klient" || fehler "SDK-Klient: $(cat "$tmp/senden")"
klient=
python3 - "$tmp/senden" <<'PY' || fehler "Ergebnis: $(cat "$tmp/senden")"
import json, sys
r = json.loads(open(sys.argv[1]).read().strip().splitlines()[-1])
assert r["isError"] is True, r
assert r["content"][0]["text"] == "Aufruf im Fenra Kelvo-Fenster abgelehnt oder abgebrochen.", r
PY
erwarten mcp_fragen '{}' '200 []'

# The next start serves the stored settings with the same key.
anhalten
starten
laeuft() { [[ $(rufen mcp_stand '{}') == *'"laeuft":true,'* ]]; }
warten_auf "den MCP-Server nach dem Neustart" "$pid" laeuft
code=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $key" http://127.0.0.1:38473/mcp)
[ "$code" = 405 ] || fehler "GET nach dem Neustart: $code"
echo "mcp_e2e: in Ordnung"
