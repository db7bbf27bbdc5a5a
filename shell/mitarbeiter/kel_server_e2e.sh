#!/bin/bash
# The Kel-Server road end to end: kelvo in browser mode inside a private D-Bus session with
# gnome-keyring, the Kel-Server fake (auth/testdata/kel_server.mjs) on a free loopback port with a
# throw-away certificate that kelvo trusts through SSL_CERT_FILE; by curl: connect (refused
# inputs, then the key), a chat turn that becomes a server run and is answered once, the chat's
# run state and the live view; a second turn whose program is killed mid-stream and started
# again resumes after the last event it took and is answered once; a subscription over the
# bridge's event stream follows a third turn live; mitarbeiter.db read back with sqlite3.
set -uo pipefail
if [ -z "${KELVO_KEL_E2E_INNEN:-}" ]; then
    export KELVO_KEL_E2E_INNEN=1
    exec "$(dirname "$0")/../../platform/testdata/mit_schluesselbund.sh" bash "$0" "$@"
fi
kelvo=$1
quelle=$2
source "$(dirname "$0")/e2e_gemeinsam.sh"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=kelvo-test-ca -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$ordner/key.pem" -out "$ordner/cert.pem" 2>/dev/null
mkfifo "$ordner/fake.ein"
KELVO_SOURCE_DIR="$quelle" node "$quelle/auth/testdata/kel_server.mjs" "$ordner/key.pem" \
    "$ordner/cert.pem" <"$ordner/fake.ein" >"$ordner/fake.aus" 2>"$ordner/fake.log" &
fake_pid=$!
pids+=("$fake_pid")
exec 7>"$ordner/fake.ein"  # its input stays open while the script runs
warten_bis '[ -s "$ordner/fake.aus" ]' "$fake_pid" || { cat "$ordner/fake.log"; echo "0 passed, 1 failed"; exit 1; }
kel="https://127.0.0.1:$(head -n1 "$ordner/fake.aus")"
fake() { curl -s --cacert "$ordner/cert.pem" -X POST -H 'Content-Type: application/json' \
    --data-binary "$2" "$kel$1"; }
fake_anfragen() { curl -s --cacert "$ordner/cert.pem" "$kel/_test/anfragen"; }

export SSL_CERT_FILE="$ordner/cert.pem"
starten kelvo
db="$ordner/appdata/TARVEX/mitarbeiter.db"

ipc kel_server_connect '{"server":"http://kel.test","key":"abcdefgh"}'
pruefe "nur https" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Kel-Server muss über https:// erreichbar sein. Der Zugangsschlüssel ginge sonst unverschlüsselt über die Leitung.\"" ]'
ipc kel_server_connect "{\"server\":\"$kel\",\"key\":\"abc\"}"
pruefe "kurzer Schlüssel" '[ "$antwort" = "\"Bitte den persönlichen Zugangsschlüssel vollständig und ohne Leerzeichen eingeben.\"" ]'
ipc kel_server_connect "{\"server\":\"$kel\",\"key\":\"ein-falscher-schluessel\"}"
pruefe "falscher Schlüssel" '[ "$antwort" = "\"Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.\"" ]'
ipc kel_server_connect "{\"server\":\"$kel\",\"key\":null}"
pruefe "kein Schlüssel gespeichert" '[ "$antwort" = "\"Bitte den persönlichen Zugangsschlüssel eingeben oder im Browser anmelden.\"" ]'
pruefe "nichts gespeichert" '[ "$(sqlite3 "$db" "SELECT count(*) FROM meta WHERE id='"'"'kelServer'"'"'")" = 0 ]'

ipc kel_server_connect "{\"server\":\"$kel\",\"key\":\"kel-test-schluessel-1\"}"
pruefe "verbunden" '[ "$status" = 200 ] && echo "$antwort" | python3 -c "import json,sys; a=json.load(sys.stdin); assert len(a)==12 and a[\"method\"]==\"key\" and a[\"keyStored\"] and a[\"canDecide\"] and a[\"reachable\"] is True and a[\"keyRejected\"] is False"'
# Not in any file of the data folder (databases, their journals, logs), only in the keyring.
pruefe "Schlüssel in keiner Datei der Ablage" '! grep -rlaF kel-test-schluessel-1 "$ordner/appdata/TARVEX"'
ipc kel_server_status '{}'
pruefe "Status" 'echo "$antwort" | grep -q "\"connected\":true"'

fake /_test/lauf '{"ereignisse":[{"event":"text","id":1,"data":{"text":"Hallo"}},{"event":"text","id":2,"data":{"text":" Welt"}},{"event":"done","id":3}]}' >/dev/null
ipc agent_senden '{"text":"Hallo Kel"}'
pruefe "an den Kel-Server" '[ "$antwort" = "{\"awaitingTopic\":false,\"conversationId\":1,\"kelServer\":true}" ]'
warten_bis '[ "$(sqlite3 "$db" "SELECT status FROM kel_server_runs")" = succeeded ]'
pruefe "Lauf beendet" '[ "$(sqlite3 "$db" "SELECT status||'"'"'|'"'"'||answer FROM kel_server_runs")" = "succeeded|Hallo Welt" ]'
pruefe "Antwort einmal" '[ "$(sqlite3 "$db" "SELECT group_concat(rolle||'"'"':'"'"'||text,'"'"'/'"'"') FROM nachrichten")" = "nutzer:Hallo Kel/assistent:Hallo Welt" ]'
pruefe "ein POST /runs mit Schlüssel" 'fake_anfragen | python3 -c "
import json,re,sys
a=[x for x in json.load(sys.stdin) if x[\"pfad\"]==\"/runs\"]
assert len(a)==1 and a[0][\"body\"]==\"{\\\"prompt\\\":\\\"Hallo Kel\\\"}\" and re.fullmatch(\"[0-9a-f]{32}\", a[0][\"idempotency\"])"'
ipc agent_stand '{}'
pruefe "Chatstand" 'echo "$antwort" | python3 -c "import json,sys; k=json.load(sys.stdin)[\"kelServer\"]; assert k[\"connected\"] and k[\"active\"]==0 and k[\"run\"] is None"'
ipc kel_server_live '{}'
pruefe "nichts mehr live" '[ "$antwort" = null ]'
ipc kel_server_live '{"conversation":1.5}'
pruefe "gebrochene Zahl abgewiesen" '[ "$status" = 400 ]'

# The second turn: the stream stays open after two events; kelvo dies there.
fake /_test/leeren '{}' >/dev/null
fake /_test/lauf '{"ereignisse":[{"event":"text","id":1,"data":{"text":"Zweite"}},{"event":"routing","id":2,"data":{"mode":"fast"}}],"ende":false}' >/dev/null
ipc agent_senden '{"text":"Noch eine Frage"}'
warten_bis '[ "$(sqlite3 "$db" "SELECT cursor FROM kel_server_runs WHERE id=2")" = 2 ]'
kill -9 "$pid"
wait "$pid" 2>/dev/null
fake /_test/lauf_ergaenzen '{"ereignisse":[{"event":"text","id":3,"data":{"text":" Antwort"}},{"event":"done","id":4}]}' >/dev/null
starten kelvo2
warten_bis '[ "$(sqlite3 "$db" "SELECT status FROM kel_server_runs WHERE id=2")" = succeeded ]'
pruefe "nach dem Neustart fortgesetzt" '[ "$(sqlite3 "$db" "SELECT answer FROM kel_server_runs WHERE id=2")" = "Zweite Antwort" ]'
pruefe "die zweite Antwort einmal" '[ "$(sqlite3 "$db" "SELECT count(*) FROM nachrichten WHERE rolle='"'"'assistent'"'"' AND text='"'"'Zweite Antwort'"'"'")" = 1 ]'
pruefe "Wiederaufnahme nach Ereignis 2" 'fake_anfragen | python3 -c "
import json,sys
a=[x for x in json.load(sys.stdin) if x[\"pfad\"].endswith(\"/events?after=2\")]
assert len(a)>=1 and a[0][\"lastEventId\"]==\"2\""'
pruefe "kein zweites Anlegen" '[ "$(fake_anfragen | python3 -c "import json,sys; print(len([x for x in json.load(sys.stdin) if x[\"pfad\"]==\"/runs\"]))")" = 1 ]'

# The page's event stream of the bridge, subscribed to conversation 1: a third turn arrives as
# state, reset and text messages, then "gone".
curl -sN -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: main" "$basis/kanal" \
    >"$ordner/kanal.txt" 2>/dev/null &
pids+=("$!")
warten_bis 'grep -q "\"seite\":" "$ordner/kanal.txt"'
seite=$(grep -o '"seite":[0-9]*' "$ordner/kanal.txt" | head -n1 | cut -d: -f2)
status=$(curl -s -o "$ordner/antwort" -w '%{http_code}' -X POST \
    -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: main" -H "X-Kelvo-Seite: $seite" \
    -H 'Content-Type: application/json' --data-binary '{"conversation":1,"channel":"__CHANNEL__:7"}' \
    "$basis/ipc/kel_server_subscribe")
antwort=$(cat "$ordner/antwort")
pruefe "abonniert" '[ "$status" = 200 ] && [ "$antwort" -ge 1 ] 2>/dev/null'
fake /_test/lauf '{"ereignisse":[{"event":"text","id":1,"data":{"text":"Hallo"}},{"event":"routing","id":2,"data":{"mode":"fast"}},{"event":"text","id":3,"data":{"text":" Welt"}},{"event":"done","id":4}]}' >/dev/null
ipc agent_senden '{"text":"Und noch eine"}'
warten_bis '[ "$(sqlite3 "$db" "SELECT status FROM kel_server_runs WHERE id=3")" = succeeded ]'
warten_bis 'grep -q "gone" "$ordner/kanal.txt"'
pruefe "live über den Kanal" 'grep "^data:" "$ordner/kanal.txt" | sed "s/^data: //" | python3 -c "
import json,sys
m=[json.loads(z)[\"rahmen\"][\"message\"] for z in sys.stdin if \"rahmen\" in z]
t=\"\".join(x[\"text\"] for x in m if x[\"type\"] in (\"reset\",\"text\"))
assert m[0][\"type\"]==\"state\" and m[1][\"type\"]==\"reset\"
assert t==\"Hallo Welt\", t
assert m[-1]==({\"type\":\"gone\",\"run\":3}), m[-1]"'

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
