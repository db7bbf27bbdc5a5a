#!/bin/bash
# Job processing end to end: the program in browser mode with llm_url in
# tarvex.db at npm @dwmkerr/mock-llm, a chat job "Hallo" seeded in
# mitarbeiter.db with sqlite3; the co-worker thread answers it.
#   arbeit_e2e.sh <kelvo> <source dir>
set -u
kelvo=$1
quelle=$2
source "$(dirname "$0")/e2e_gemeinsam.sh"

gut=0
schlecht=0
pruefe() {  # name, condition (evaluated)
    if eval "$2"; then
        gut=$((gut + 1))
        echo "ok   $1"
    else
        schlecht=$((schlecht + 1))
        echo "FEHL $1"
    fi
}

# mock-llm on a free loopback port, answering only the co-worker's instructions.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$ordner/mock.yaml" <<'YAML'
streaming:
  chunkSize: 3
  chunkIntervalMs: 1
rules:
  - path: "/v1/chat/completions"
    method: "POST"
    match: "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter')"
    response:
      status: 200
      content: |
        {"id": "c1", "object": "chat.completion", "model": "{{jmes request body.model}}",
         "choices": [{"message": {"role": "assistant", "content": "{\"antwort\":\"Hallo zurück.\",\"werkzeug\":\"\",\"argumente\":\"{}\"}"}, "finish_reason": "stop"}]}
YAML
HOST=127.0.0.1 PORT=$port node --require "$quelle/agent/testdata/mock_llm_grenze.cjs" "$quelle/third_party/node_modules/@dwmkerr/mock-llm/dist/main.js" \
    --config "$ordner/mock.yaml" >"$ordner/mock.log" 2>&1 &
mock=$!
pids+=("$mock")
pruefe "mock-llm läuft" 'warten_bis "curl -s -o /dev/null http://127.0.0.1:$port/v1/models" "$mock"'

daten="$ordner/appdata/TARVEX"
# A first start lays out both databases; the model setting goes in between.
starten erster
pruefe "Datenbanken entstehen" 'warten_bis "[ \"\$(sqlite3 \"$daten/mitarbeiter.db\" \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$daten/tarvex.db" "INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','http://127.0.0.1:$port/v1'),('llm_modell','mock-modell')"
sqlite3 "$daten/mitarbeiter.db" "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(5,'nutzer','Hallo',1,1);
    INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES(9,'chat','{\"text\":\"Hallo\",\"nachricht\":5}',1,1);
    UPDATE nachrichten SET arbeit=9 WHERE id=5"
starten zweiter
pruefe "Auftrag erledigt" 'warten_bis "[ \"\$(sqlite3 \"$daten/mitarbeiter.db\" \"SELECT status FROM arbeit WHERE id=9\")\" = erledigt ]"'
pruefe "Antwort am Auftrag" '[ "$(sqlite3 "$daten/mitarbeiter.db" "SELECT text FROM nachrichten WHERE rolle='"'"'assistent'"'"' AND arbeit=9")" = "Hallo zurück." ]'
pruefe "Status Bereit" 'warten_bis "[ \"\$(sqlite3 \"$daten/mitarbeiter.db\" \"SELECT wert FROM meta WHERE id='"'"'status'"'"'\")\" = Bereit ]"'
pruefe "ein Aufruf gebucht" '[ "$(sqlite3 "$daten/mitarbeiter.db" "SELECT sum(aufrufe) FROM verbrauch")" = 1 ]'
pruefe "Tokenverbrauch" 'warten_bis "[ \"\$(sqlite3 \"$daten/tarvex.db\" \"SELECT anlass,modell,conversation_id FROM llm_verbrauch WHERE anlass='"'"'desktop-agent'"'"'\")\" = \"desktop-agent|mock-modell|1\" ]"'
# The new message's analysis books under its own occasion, outside the daily budget counted above.
pruefe "Analyse gebucht" 'warten_bis "[ \"\$(sqlite3 \"$daten/tarvex.db\" \"SELECT count(*) FROM llm_verbrauch WHERE anlass='"'"'desktop-gedaechtnis-analyse'"'"' AND conversation_id=1\")\" = 1 ]"'
[ "$schlecht" = 0 ] || { cat "$ordner/zweiter.fehler" "$ordner/mock.log" | tail -40; }

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
