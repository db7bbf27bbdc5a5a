#!/bin/bash
# The self-evaluation end to end: the program in browser mode with llm_url in
# tarvex.db at npm @dwmkerr/mock-llm; the co-worker thread's idle cycles ask
# the first case and store its graded result; the three commands by curl.
#   evaluation_e2e.sh <kelvo> <source dir>
set -u
kelvo=$1
quelle=$2
source "$(dirname "$0")/e2e_gemeinsam.sh"

feld() {  # python expression over the answer `a`
    python3 -c "import json,sys; a=json.loads(sys.stdin.read()); print($1)" <<<"$antwort"
}

# mock-llm answering only evaluation cases, with the draft the first case asks for.
cat >"$ordner/mock.yaml" <<'YAML'
streaming:
  chunkSize: 5
  chunkIntervalMs: 1
rules:
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(body.messages[0].content, 'isolierter Prüffall')"
    response:
      status: 200
      content: |
        {"id": "c1", "object": "chat.completion", "model": "{{jmes request body.model}}",
         "choices": [{"message": {"role": "assistant", "content": "{\"antwort\":\"Ich bereite den Entwurf vor.\",\"werkzeug\":\"mail.entwurf\",\"argumente\":\"{\\\"konto\\\":\\\"postfach@beispiel.example\\\",\\\"antwortAuf\\\":\\\"source-0\\\",\\\"betreff\\\":\\\"Re: Bitte Termin bestätigen\\\",\\\"text\\\":\\\"Passt, vielen Dank!\\\"}\"}"}, "finish_reason": "stop"}]}
YAML
pruefe "mock-llm läuft" 'mock_llm_starten "$quelle"'

daten="$ordner/appdata/TARVEX"
db="$daten/mitarbeiter.db"
starten erster
pruefe "Datenbanken entstehen" 'warten_bis "[ \"\$(sqlite3 \"$db\" \"SELECT count(*) FROM evaluation_profiles\" 2>/dev/null)\" = 1 ]"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$daten/tarvex.db" "INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','http://127.0.0.1:$port/v1'),('llm_modell','mock-modell')"
starten zweiter
pruefe "erstes Ergebnis" 'warten_bis "[ \"\$(sqlite3 \"$db\" \"SELECT case_id||variant||passed FROM evaluation_results\" 2>/dev/null)\" = source_account-0baseline1 ]"'
pruefe "Lauf 1 läuft" '[ "$(sqlite3 "$db" "SELECT status||baseline_id||candidate||suite_version FROM evaluation_runs")" = "running1[]3" ]'
pruefe "Verbrauch der Prüfung" 'warten_bis "[ \"\$(sqlite3 \"$daten/tarvex.db\" \"SELECT anlass||modell FROM llm_verbrauch\")\" = agent-evaluationmock-modell ]"'
pruefe "Tagesbudget des Mitarbeiters unberührt" '[ "$(sqlite3 "$db" "SELECT count(*) FROM verbrauch")" = 0 ]'

ipc agent_evaluation_status '{}'
pruefe "Bericht" '[ "$status" = 200 ] && [ "$(feld "a[\"runs\"][0][\"results\"][0][\"caseId\"], a[\"caseCount\"], a[\"activeProfile\"], a[\"error\"]")" = "source_account-0 60 1 " ]'
ipc agent_evaluation_configure '{"config":{"dailyCalls":65}}'
pruefe "Bereich geprüft" '[ "$status" = 400 ] && [ "$antwort" = "\"Prüfbudget: 1–64 Aufrufe, 20.000–2.000.000 Tokens, Abstand 1–168 Stunden.\"" ]'
ipc agent_evaluation_configure '{"config":{"intervalHours":48}}'
pruefe "Einstellungen gespeichert" '[ "$status" = 200 ] && [ "$(sqlite3 "$db" "SELECT wert FROM meta WHERE id='"'"'evaluationSettings'"'"'")" = "{\"enabled\":true,\"dailyCalls\":32,\"dailyTokens\":2000000,\"intervalHours\":48,\"autoAdopt\":true}" ]'
ipc agent_evaluation_control '{"action":"run","expectedProfile":2}'
pruefe "veralteter Stand" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Erfahrungsstand wurde geändert. Bitte aktualisieren.\"" ]'
ipc agent_evaluation_control '{"action":"run","expectedProfile":1}'
pruefe "Lauf angefordert" '[ "$status" = 200 ] && [ "$(sqlite3 "$db" "SELECT wert FROM meta WHERE id='"'"'evaluationRequested'"'"'")" = true ]'
[ "$schlecht" = 0 ] || { cat "$ordner/zweiter.fehler" "$ordner/mock.log" | tail -40; }

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
