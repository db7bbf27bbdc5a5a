#!/bin/bash
# File plans end to end: the program in browser mode, a folder granted by curl, chat jobs
# answered by npm @dwmkerr/mock-llm. The model previews moving a.txt to b.txt, the user
# approves the approval card of files.apply_changes bound to its batch,
# the file is moved, the model reads files.status; then a batch of 20 copies is stopped with
# the conversation. mitarbeiter.db is read back with sqlite3.
#   dateiplaene_e2e.sh <kelvo> <source dir>
set -u
kelvo=$1
quelle=$2
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }

# The mock's rules from a JSON list of [werkzeug, argumente, antwort]: the n-th answer of
# the co-worker's conversation model, in order.
regeln() {
    python3 - "$1" <<'PY'
import json, sys
rules = []
for n, (werkzeug, argumente, antwort) in enumerate(json.loads(sys.argv[1])):
    inhalt = json.dumps({"antwort": antwort, "werkzeug": werkzeug, "argumente": json.dumps(argumente)})
    rules.append({"path": "/v1/chat/completions", "method": "POST", "sequence": n,
                  "match": "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter')",
                  "response": {"status": 200, "content": json.dumps(
                      {"id": "c%d" % n, "object": "chat.completion", "model": "m",
                       "choices": [{"message": {"role": "assistant", "content": inhalt},
                                    "finish_reason": "stop"}]})}})
print(json.dumps({"rules": rules}))
PY
}
regeln_setzen() {  # rules JSON
    curl -s -o /dev/null -X DELETE "http://127.0.0.1:$port/config"
    curl -s -o /dev/null -X POST -H 'Content-Type: application/json' --data-binary "$1" \
        "http://127.0.0.1:$port/config"
}
# Waits for the action of that tool to wait for approval and prints its id.
freigabe_id() {  # werkzeug
    warten_bis "[ -n \"\$(zeilen \"SELECT id FROM aktionen WHERE werkzeug='$1' AND status='freigabe'\")\" ]" 60 &&
        zeilen "SELECT id FROM aktionen WHERE werkzeug='$1' AND status='freigabe'"
}
antwort_da() {  # text
    warten_bis "zeilen \"SELECT text FROM nachrichten WHERE rolle='assistent'\" | grep -qF '$1'" 60
}

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]" 20'
mkdir -p "$ordner/Ablage/q"
printf 'Hallo' >"$ordner/Ablage/a.txt"
for i in $(seq 0 19); do head -c 4194304 /dev/urandom >"$ordner/Ablage/q/$i.bin"; done
ipc agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/Ablage\"}"
scope=$(echo "$antwort" | grep -o "scope-[0-9a-f]*")
pruefe "freigegeben" '[ "$status" = 200 ] && [ -n "$scope" ]'

regeln "[[\"files.preview_changes\",{\"scopeId\":\"$scope\",\"changes\":[{\"action\":\"move\",\"source\":\"a.txt\",\"destination\":\"b.txt\"}]},\"\"],[\"\",{},\"Vorschau bereit.\"]]" >"$ordner/mock.yaml"
pruefe "mock-llm läuft" 'mock_llm_starten "$quelle"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$ordner/appdata/TARVEX/tarvex.db" "INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','http://127.0.0.1:$port/v1'),('llm_modell','mock-modell')"
starten zweiter

# The preview stores the plan and changes nothing.
ipc agent_senden '{"text":"Bitte a.txt in b.txt umbenennen.","gespraech":1}'
pruefe "gesendet" '[ "$status" = 200 ]'
pruefe "Vorschau" 'antwort_da "Vorschau bereit."'
plan=$(zeilen "SELECT id FROM agent_file_plans")
pruefe "Plan gespeichert" 'zeilen "SELECT payload FROM agent_file_plans" | grep -Eq "^\{\"id\":\"files-[0-9a-f]{32}\",\"scopeId\":\"$scope\",\"root\":\"$(realpath "$ordner/Ablage")\",\"createdAt\":[0-9]+,\"changes\":\[\{\"action\":\"move\",\"source\":\"a.txt\",\"destination\":\"b.txt\",\"fingerprint\":\{\"bytes\":5,\"modifiedAt\":[0-9]+,\"sha256\":\"753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e\"\},\"status\":\"pending\",\"error\":null,\"completedAt\":null\}\]\}$"'
pruefe "nichts bewegt" '[ -f "$ordner/Ablage/a.txt" ] && [ ! -e "$ordner/Ablage/b.txt" ]'

# The apply call waits with its approval bound to the batch; the card shows exactly it.
regeln_setzen "$(regeln "[[\"files.apply_changes\",{\"planId\":\"$plan\"},\"\"],[\"files.status\",{\"planId\":\"$plan\"},\"\"],[\"\",{},\"Erledigt.\"]]")"
ipc agent_senden '{"text":"Jetzt ausführen.","gespraech":1}'
anwenden=$(freigabe_id files.apply_changes)
argumente() { zeilen "SELECT argumente FROM aktionen WHERE id=$anwenden"; }
pruefe "Freigabe an den Abschnitt gebunden" '[ -n "$anwenden" ] && [ "$(zeilen "SELECT json_extract(argumente,'"'"'$._filePlanApproval.tool'"'"'),json_extract(argumente,'"'"'$._filePlanApproval.indexes'"'"'),json_extract(argumente,'"'"'$._filePlanApproval.cancelGeneration'"'"') FROM aktionen WHERE id=$anwenden")" = "files.apply_changes|[0]|0" ] && [ "$(zeilen "SELECT length(json_extract(argumente,'"'"'$._filePlanApproval.digest'"'"')) FROM aktionen WHERE id=$anwenden")" = 64 ]'
ipc agent_stand '{"gespraech":1}'
pruefe "die Freigabekarte" 'echo "$antwort" | grep -qF "Nur die angezeigten Dateien werden bearbeitet. Bestehende Zieldateien werden nicht überschrieben." && echo "$antwort" | grep -qF "a.txt → b.txt"'
pruefe "noch nichts bewegt" '[ -f "$ordner/Ablage/a.txt" ]'
ipc agent_entscheiden "{\"id\":$anwenden,\"erlauben\":true}"
pruefe "ausgeführt und Status gelesen" '[ "$status" = 200 ] && antwort_da "Erledigt."'
pruefe "verschoben" '[ ! -e "$ordner/Ablage/a.txt" ] && [ "$(cat "$ordner/Ablage/b.txt")" = Hallo ]'
pruefe "Eintrag completed" '[ "$(zeilen "SELECT json_extract(payload,'"'"'$.changes[0].status'"'"') FROM agent_file_plans WHERE id='"'"'$plan'"'"'")" = completed ]'
pruefe "files.status im Dialog" 'zeilen "SELECT inhalt FROM arbeit ORDER BY id DESC LIMIT 1" | grep -q "reported_batch_only"'

# 20 copies, the conversation stopped once the first is done: the running file finishes,
# nothing after the stop begins.
changes=$(python3 -c 'import json; print(json.dumps([{"action":"copy","source":"q/%d.bin" % i,"destination":"k/%d.bin" % i} for i in range(20)]))')
regeln_setzen "$(regeln "[[\"files.preview_changes\",{\"scopeId\":\"$scope\",\"changes\":$changes},\"\"],[\"\",{},\"Zweite Vorschau bereit.\"]]")"
ipc agent_senden '{"text":"Bitte q kopieren.","gespraech":1}'
pruefe "zweite Vorschau" 'antwort_da "Zweite Vorschau bereit."'
zweiter=$(zeilen "SELECT id FROM agent_file_plans WHERE id!='$plan'")
regeln_setzen "$(regeln "[[\"files.apply_changes\",{\"planId\":\"$zweiter\",\"batchSize\":20},\"\"],[\"\",{},\"Kopiert.\"]]")"
ipc agent_senden '{"text":"Kopieren.","gespraech":1}'
anwenden=$(freigabe_id files.apply_changes)
ipc agent_entscheiden "{\"id\":$anwenden,\"erlauben\":true}"
erledigt() { zeilen "SELECT count(*) FROM json_each((SELECT payload FROM agent_file_plans WHERE id='$zweiter'),'\$.changes') WHERE json_extract(value,'\$.status')='completed'"; }
warten_bis '[ "$(erledigt)" -ge 1 ]' 120
ipc agent_abbrechen '{"gespraech":1}'
pruefe "gestoppt" '[ "$status" = 200 ]'
stati() { zeilen "SELECT json_extract(value,'\$.status') FROM json_each((SELECT payload FROM agent_file_plans WHERE id='$zweiter'),'\$.changes')" | tr '\n' ' '; }
# The batch ends once the running file is recorded: no entry stays started.
pruefe "Abschnitt endet" 'warten_bis "! stati | grep -q started && [ \$(zeilen \"SELECT count(*) FROM arbeit WHERE status IN ('"'"'laeuft'"'"','"'"'wartet'"'"')\") = 0 ]" 60'
fertig=$(erledigt)
pruefe "erledigte zuerst, dann offene" '[ "$(stati)" = "$(for i in $(seq 1 20); do [ $i -le $fertig ] && printf "completed " || printf "pending "; done)" ]'
pruefe "nach dem Stopp nichts begonnen" '[ "$fertig" -lt 20 ] && [ "$(ls "$ordner/Ablage/k" | wc -l)" = "$fertig" ] && ! ls -a "$ordner/Ablage/k" | grep -q kel-stage'
pruefe "Kopien vollständig" 'for i in $(seq 0 $((fertig - 1))); do cmp -s "$ordner/Ablage/q/$i.bin" "$ordner/Ablage/k/$i.bin" || exit 1; done'
[ "$schlecht" = 0 ] || { tail -40 "$ordner/zweiter.fehler"; tail -20 "$ordner/mock.log"; }

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
