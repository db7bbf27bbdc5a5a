#!/bin/bash
# The model settings end to end: kelvo in browser mode inside a private
# D-Bus session with gnome-keyring, npm mock-llm as the model endpoint, every
# call made with curl through POST /ipc/<name>, tarvex.db read with sqlite3;
# the key stays with its endpoint's origin, also across a restart.
set -euo pipefail
if [ -z "${KELVO_MODELL_E2E_SITZUNG:-}" ]; then
  export KELVO_MODELL_E2E_SITZUNG=1
  exec "$(dirname "$0")/../../platform/testdata/mit_schluesselbund.sh" bash "$0" "$@"
fi
kelvo=$1
quelle=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
pid=
mocks=()
aufraeumen() {
  set +e
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  for m in "${mocks[@]}"; do kill "$m" 2>/dev/null; wait "$m" 2>/dev/null; done
  rm -rf "$tmp"
}
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }


freier_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# One mock-llm on a free port that greets the probe; its base URL goes into
# the variable named by $1 (no subshell, so that the clean-up knows its pid).
cat > "$tmp/mock.yaml" <<'YAML'
rules:
  - path: "/v1/chat/completions"
    method: "POST"
    match: "@"
    response:
      status: 200
      content: |
        {"id": "c1", "object": "chat.completion", "model": "{{jmes request body.model}}",
         "choices": [{"message": {"role": "assistant", "content": "{\"grus\":\"hallo\"}"}, "finish_reason": "stop"}]}
YAML
source "$quelle/shell/e2e/ipc.sh"
mock_starten() {
  local port; port=$(freier_port)
  HOST=127.0.0.1 PORT=$port node --require "$quelle/agent/testdata/mock_llm_grenze.cjs" "$quelle/third_party/node_modules/@dwmkerr/mock-llm/dist/main.js" \
    --config "$tmp/mock.yaml" > "$tmp/mock-$port.log" 2>&1 &
  mocks+=($!)
  bis_es_antwortet "http://127.0.0.1:$port/health" "${mocks[-1]}"
  printf -v "$1" '%s' "http://127.0.0.1:$port/v1"
}

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_LLM_URL TARVEX_LLM_MODEL TARVEX_LLM_KEY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser
# No test reaches PhishTank: the feed asks this machine, where nothing answers on 443.
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
db=$tmp/TARVEX/tarvex.db

mock_starten a
mock_starten b

# Seeded while no program has the database open: the main account.
starten
angelegt_anhalten
sqlite3 "$db" "INSERT INTO accounts VALUES ('a@example.org', 'A', 'a@example.org', 'imap');
               INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org');"
# The co-worker's self-evaluation would ask the model in idle cycles: off, so that only the
# probes are booked.
sqlite3 "$tmp/TARVEX/mitarbeiter.db" \
  "INSERT INTO meta(id, wert) VALUES ('evaluationSettings', '{\"enabled\":false}')"
starten

erwarten has_model '{}' '200 false'
erwarten modell_setzen '{"url":"HTTPS://x","modell":"m","schluessel":null}' \
  '400 "Der Endpunkt muss mit http:// oder https:// beginnen."'
erwarten modell_setzen "{\"url\":\" $a \",\"modell\":\"qwen3\",\"schluessel\":\"geheim-A\"}" '200 null'
[ "$(lesen "SELECT group_concat(value, '|') FROM (SELECT value FROM meta WHERE key IN
  ('llm_url', 'llm_modell', 'llm_denken') ORDER BY key)")" = "0|qwen3|$a" ] || fehler "Einstellung"
[ "$(lesen "SELECT anlass || '|' || eingabe_token FROM llm_verbrauch")" = "modellprobe|0" ] \
  || fehler "Buchung: $(lesen 'SELECT * FROM llm_verbrauch')"
erwarten modell_lesen '{}' "200 {\"url\":\"$a\",\"modell\":\"qwen3\",\"hatSchluessel\":true,\"bereit\":true,\"denken\":false"
erwarten has_model '{}' '200 true'
erwarten modell_pruefen '{}' '200 "qwen3 antwortet (0 Token)."'

# After a restart the key is back from the keyring.
anhalten
starten
erwarten modell_lesen '{}' '"hatSchluessel":true,"bereit":true'

# Another origin: no key goes there, and the stored one is gone for good.
erwarten modell_setzen "{\"url\":\"$b\",\"modell\":\"qwen3\",\"schluessel\":null}" '200 null'
erwarten modell_lesen '{}' "200 {\"url\":\"$b\",\"modell\":\"qwen3\",\"hatSchluessel\":false"
anhalten
starten
erwarten modell_lesen '{}' '"hatSchluessel":false,"bereit":true'

erwarten modell_denkmodus_setzen '{"denken":true}' '200 null'
[ "$(lesen "SELECT value FROM meta WHERE key = 'llm_denken'")" = 1 ] || fehler "llm_denken"
erwarten einbett_modell_setzen '{"modell":"   "}' '200 {"breite":0,"verworfen":0}'
erwarten verbrauch '{"abMs":0}' '200 {"eingabeToken":0,"ausgabeToken":0,"aufrufe":2,'
erwarten modell_setzen '{"url":"   ","modell":"","schluessel":null}' '200 null'
erwarten has_model '{}' '200 false'

erwarten rueckmeldung_senden '{"titel":"Frage","text":"Wie?","art":"frage","mitProtokoll":true}' \
  '200 {"sender":"a@example.org","recipient":"support@fenra-kelvo.de","subject":"Fenra-Kelvo / Frage"}'
[ "$(lesen "SELECT count(*) FROM outbox WHERE client_token LIKE 'kp-%'")" = 1 ] || fehler "Send fehlt"
erwarten update_pruefen '{}' \
  '200 {"verfuegbar":false,"jetzige":"0.4.15","neue":null,"hinweise":null,"eingerichtet":false}'
erwarten update_einspielen '{}' '400 "Der Update-Weg ist nicht eingerichtet: '
echo "modell_e2e: ok"
