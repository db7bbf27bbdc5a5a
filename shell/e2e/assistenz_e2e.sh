#!/bin/bash
# The mail assistant end to end: kelvo in browser mode inside a private
# D-Bus session with gnome-keyring, npm mock-llm as the model endpoint set by
# `modell_setzen`, every call made with curl through POST /ipc/<name>,
# tarvex.db seeded and read with sqlite3.
set -euo pipefail
if [ -z "${KELVO_ASSISTENZ_E2E_SITZUNG:-}" ]; then
  export KELVO_ASSISTENZ_E2E_SITZUNG=1
  exec "$(dirname "$0")/../../platform/testdata/mit_schluesselbund.sh" bash "$0" "$@"
fi
kelvo=$1
quelle=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
pid=
mock=
aufraeumen() {
  set +e
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$mock" ] && kill "$mock" 2>/dev/null && wait "$mock" 2>/dev/null
  rm -rf "$tmp"
}
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }


# The probe gets its greeting; the assessment, the task and the writing
# request their small answers, told apart by instruction and schema.
# Streamed answers of mock-llm report no usage.
cat > "$tmp/mock.yaml" <<'YAML'
rules:
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(body.messages[1].content, 'Sage hallo')"
    response:
      status: 200
      content: |
        {"id": "c1", "object": "chat.completion", "model": "qwen3",
         "choices": [{"message": {"role": "assistant", "content": "{\"grus\":\"hallo\"}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(body.messages[1].content, 'Verfassen-Fenster')"
    response:
      status: 200
      content: |
        {"id": "c5", "object": "chat.completion", "model": "qwen3",
         "choices": [{"message": {"role": "assistant", "content": "{\"text\":\"Lieferung: 40 Stück.\"}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(body.messages[0].content, 'Geschäftsbüro')"
    response:
      status: 200
      content: |
        {"id": "c2", "object": "chat.completion", "model": "qwen3",
         "choices": [{"message": {"role": "assistant", "content": "{\"text\":\"Angebot 2024-118: 3 Stühle für 450 Euro\"}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(keys(body.response_format.json_schema.schema.properties), 'tasks')"
    response:
      status: 200
      content: |
        {"id": "c3", "object": "chat.completion", "model": "qwen3",
         "choices": [{"message": {"role": "assistant", "content": "{\"tasks\":[{\"title\":\"Angebot schicken\",\"due\":\"Freitag\"}]}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(keys(body.response_format.json_schema.schema.properties), 'needs_reply')"
    response:
      status: 200
      content: |
        {"id": "c4", "object": "chat.completion", "model": "qwen3",
         "choices": [{"message": {"role": "assistant", "content": "{\"priority\":\"hoch\",\"bullets\":[\"Antwort bis Freitag erbeten.\"],\"needs_reply\":true}"}, "finish_reason": "stop"}]}
YAML
source "$quelle/shell/e2e/ipc.sh"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
HOST=127.0.0.1 PORT=$port node --require "$quelle/agent/testdata/mock_llm_grenze.cjs" "$quelle/third_party/node_modules/@dwmkerr/mock-llm/dist/main.js" \
  --config "$tmp/mock.yaml" > "$tmp/mock.log" 2>&1 &
mock=$!
bis_es_antwortet "http://127.0.0.1:$port/health" "$mock"
url="http://127.0.0.1:$port/v1"

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_LLM_URL TARVEX_LLM_MODEL TARVEX_LLM_KEY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
db=$tmp/TARVEX/tarvex.db

starten
angelegt_anhalten
sqlite3 "$db" <<'SQL'
INSERT INTO accounts VALUES ('a@example.org', 'A', 'a@example.org', 'imap');
INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org');
INSERT INTO folders(id, account, name, role) VALUES ('INBOX', 'a@example.org', 'Posteingang', 'inbox');
INSERT INTO messages (id, account, folder, thread, from_name, from_email, subject, received_at,
  vorschau) VALUES
  ('m1', 'a@example.org', 'INBOX', 't1', 'Petra Sommer', 'p.sommer@kunde.example',
   'Rückfrage zum Angebot', 1000, 'Guten Tag, bitte schicken Sie mir das Angebot bis Freitag.'),
  ('n1', 'a@example.org', 'INBOX', 't2', 'Shop', 'newsletter@shop.example', 'Angebot der Woche',
   2000, 'Nur diese Woche: alle Stühle zum halben Preis in unserem Laden.');
INSERT INTO message_bodies (zeile, body_text) SELECT rowid, vorschau FROM messages;
SQL
# The co-worker's self-evaluation would ask the model in idle cycles: off, so that only the
# assistant's calls reach it.
sqlite3 "$tmp/TARVEX/mitarbeiter.db" \
  "INSERT INTO meta(id, wert) VALUES ('evaluationSettings', '{\"enabled\":false}')"
starten

erwarten assist '{"id":"m1"}' '400 "Es ist kein Modell eingerichtet."'
erwarten modell_setzen "{\"url\":\"$url\",\"modell\":\"qwen3\",\"schluessel\":null}" '200 null'

bewertet='{"priority":"Hoch","bullets":["Antwort bis Freitag erbeten."],"needsReply":true,"model":"qwen3","uebergangen":null,"ausAblage":'
erwarten assist '{"id":"m1"}' "200 ${bewertet}false}"
erwarten assist '{"id":"m1","erzwingen":false}' "200 ${bewertet}true}"
[ "$(lesen "SELECT modell FROM assist_ergebnis WHERE id = 'm1'")" = qwen3 ] || fehler "nicht gemerkt"
erwarten assist '{"id":"n1"}' '"uebergangen":"Sieht nach Rundschreiben aus'
[ "$(lesen "SELECT modell FROM assist_ergebnis WHERE id = 'n1'")" = vorpruefung ] || fehler "Vorprüfung"

erwarten assist_task '{"id":"m1","task":{"art":"tasks"}}' \
  '200 {"kind":"tasks","tasks":[{"title":"Angebot schicken","due":"Freitag"}]}'
erwarten assist_task '{"id":"m1","task":{"art":"raten"}}' '400 "Befehl „assist_task“: Argument „task“ ist ungültig'
erwarten schreibhilfe '{"hilfe":{"art":"kuerzen"},"text":"  "}' \
  '400 "Assistent: Antwort passt nicht zur erwarteten Form: „kuerzen“ braucht einen Text'
# A short version that drops a number is the answer's kind "verworfen", not a failure.
erwarten schreibhilfe '{"hilfe":{"art":"kuerzen"},"text":"Am 15.03. kommen 40 Stück."}' \
  '200 {"kind":"verworfen","fehler":"Assistent: Antwort passt nicht zur erwarteten Form: „15“ aus dem eigenen Text fehlt im Ergebnis von „kuerzen“"}'
erwarten schreibwunsch '{"anweisung":"Angebot über 3 Stühle"}' \
  '200 {"text":"Angebot 2024-118: 3 Stühle für 450 Euro","ungedeckteZahlen":["2024","118","450"]}'

# Calls that report no tokens book nothing; only the probe books its row at 0 and 0.
[ "$(lesen "SELECT group_concat(anlass || ':' || eingabe_token || '+' || ausgabe_token, ' ')
  FROM llm_verbrauch")" = "modellprobe:0+0" ] \
  || fehler "Buchungen: $(lesen 'SELECT * FROM llm_verbrauch')"
echo "assistenz_e2e: ok"
