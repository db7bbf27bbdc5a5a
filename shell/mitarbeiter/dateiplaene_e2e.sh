#!/bin/bash
# File plans end to end: the program in browser mode, a folder granted by curl, chat jobs
# answered by npm @dwmkerr/mock-llm. The model previews moving a.txt to b.txt, the user
# approves the approval card of files.apply_changes bound to its batch,
# the file is moved, and the model reads the plan's status. Then the conversation is stopped
# during a batch of 20 copies, the program held at the third by a preloaded library (a FIFO it
# waits on). mitarbeiter.db is read back with sqlite3.
#   dateiplaene_e2e.sh <kelvo> <source dir> <holding library>
set -u
kelvo=$1
quelle=$2
halt_bibliothek=$3
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }

# The mock's rules from a JSON list of [text, werkzeug, argumente, antwort]: the co-worker's
# model answers so when its last message holds the text; the last matching rule wins.
regeln() {
    python3 - "$1" <<'PY'
import json, sys
# Every chat message is routed first; it stays in its conversation.
routing = json.dumps({"mode": "current", "cardId": "", "title": "", "question": "", "confidence": 1})
rules = [{"path": "/v1/chat/completions", "method": "POST",
          "match": "starts_with(body.messages[0].content, 'Ordne ausschließlich')",
          "response": {"status": 200, "content": json.dumps(
              {"id": "r", "object": "chat.completion", "model": "m",
               "choices": [{"message": {"role": "assistant", "content": routing},
                            "finish_reason": "stop"}]})}}]
for n, (text, werkzeug, argumente, antwort) in enumerate(json.loads(sys.argv[1])):
    inhalt = json.dumps({"antwort": antwort, "werkzeug": werkzeug, "argumente": json.dumps(argumente)})
    rules.append({"path": "/v1/chat/completions", "method": "POST",
                  "match": "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche "
                           "Mitarbeiter') && contains(to_string(body.messages[-1]), '%s')" % text,
                  "response": {"status": 200, "content": json.dumps(
                      {"id": "c%d" % n, "object": "chat.completion", "model": "m",
                       "choices": [{"message": {"role": "assistant", "content": inhalt},
                                    "finish_reason": "stop"}]})}})
print(json.dumps({"streaming": {"chunkSize": 50, "chunkIntervalMs": 50}, "rules": rules}))
PY
}
regeln_setzen() {  # rules JSON
    curl -s -o /dev/null -X POST -H 'Content-Type: application/json' --data-binary "$1" \
        "http://127.0.0.1:$port/config"
}
# Waits for the action of that tool to wait for approval and prints its id.
freigabe_id() {  # werkzeug
    warten_bis "[ -n \"\$(zeilen \"SELECT id FROM aktionen WHERE werkzeug='$1' AND status='freigabe'\")\" ]" &&
        zeilen "SELECT id FROM aktionen WHERE werkzeug='$1' AND status='freigabe'"
}
# The files <name>1.txt … <name>N.txt holding "<inhalt> i", and the model's preview of a plan
# that applies `action` to each into the folder `ziel`, asked for by "<auftrag>, bitte.".
vorschau_von() {  # name, anzahl, inhalt, action, ziel, auftrag, antwort
    for i in $(seq "$2"); do printf '%s %s' "$3" "$i" >"$ordner/Ablage/$1$i.txt"; done
    local changes
    changes=$(python3 -c 'import json, sys
name, n, action, ziel = sys.argv[1:]
print(json.dumps([{"action": action, "source": "%s%d.txt" % (name, i),
                   "destination": "%s/%s%d.txt" % (ziel, name, i)} for i in range(1, int(n) + 1)]))' "$1" "$2" "$4" "$5")
    regeln_setzen "$(regeln "[[\"$6\",\"files.preview_changes\",{\"scopeId\":\"$scope\",\"changes\":$changes},\"\"],[\"planComplete\",\"\",{},\"$7\"]]")"
    ipc agent_senden "{\"text\":\"$6, bitte.\",\"gespraech\":1}"
}
antwort_da() {  # text
    warten_bis "zeilen \"SELECT text FROM nachrichten WHERE rolle='assistent'\" | grep -qF '$1'"
}

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
mkdir -p "$ordner/Ablage"
printf 'Hallo' >"$ordner/Ablage/a.txt"
ipc agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/Ablage\"}"
scope=$(echo "$antwort" | grep -o "scope-[0-9a-f]*")
pruefe "freigegeben" '[ "$status" = 200 ] && [ -n "$scope" ]'

regeln "[[\"umbenennen\",\"files.preview_changes\",{\"scopeId\":\"$scope\",\"changes\":[{\"action\":\"move\",\"source\":\"a.txt\",\"destination\":\"b.txt\"}]},\"\"],[\"planComplete\",\"\",{},\"Vorschau bereit.\"]]" >"$ordner/mock.yaml"
pruefe "mock-llm läuft" 'mock_llm_starten "$quelle"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$ordner/appdata/TARVEX/tarvex.db" "INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','http://127.0.0.1:$port/v1'),('llm_modell','mock-modell')"
halt="$ordner/halt"
mkdir -p "$halt" && mkfifo "$halt/weiter"
umgebung=(LD_PRELOAD="$halt_bibliothek" KELVO_HALT_ORDNER="$halt" KELVO_HALT_BEI=3
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0)
starten zweiter

# The preview stores the plan and changes nothing.
ipc agent_senden '{"text":"Bitte a.txt in b.txt umbenennen.","gespraech":1}'
pruefe "gesendet" '[ "$status" = 200 ]'
pruefe "Vorschau" 'antwort_da "Vorschau bereit."'
plan=$(zeilen "SELECT id FROM agent_file_plans")
pruefe "Plan gespeichert" 'zeilen "SELECT payload FROM agent_file_plans" | grep -Eq "^\{\"id\":\"files-[0-9a-f]{32}\",\"scopeId\":\"$scope\",\"root\":\"$(realpath "$ordner/Ablage")\",\"createdAt\":[0-9]+,\"changes\":\[\]\}$"'
pruefe "ein Eintrag je Zeile" '[ "$(zeilen "SELECT entry_index,action,source,destination,bytes,sha256,status,quote(error) FROM agent_file_plan_changes")" = "0|move|a.txt|b.txt|5|753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e|pending|NULL" ]'
pruefe "nichts bewegt" '[ -f "$ordner/Ablage/a.txt" ] && [ ! -e "$ordner/Ablage/b.txt" ]'

# The apply call waits with its approval bound to the batch; the card shows exactly it.
regeln_setzen "$(regeln "[[\"Jetzt ausführen\",\"files.apply_changes\",{\"planId\":\"$plan\"},\"\"],[\"processedBatch\",\"\",{},\"Umbenannt.\"]]")"
ipc agent_senden '{"text":"Jetzt ausführen.","gespraech":1}'
anwenden=$(freigabe_id files.apply_changes)
argumente() { zeilen "SELECT argumente FROM aktionen WHERE id=$anwenden"; }
pruefe "Freigabe an den Abschnitt gebunden" '[ -n "$anwenden" ] && [ "$(zeilen "SELECT json_extract(argumente,'"'"'$._filePlanApproval.tool'"'"'),json_extract(argumente,'"'"'$._filePlanApproval.indexes'"'"'),json_extract(argumente,'"'"'$._filePlanApproval.cancelGeneration'"'"') FROM aktionen WHERE id=$anwenden")" = "files.apply_changes|[0]|0" ] && [ "$(zeilen "SELECT length(json_extract(argumente,'"'"'$._filePlanApproval.digest'"'"')) FROM aktionen WHERE id=$anwenden")" = 64 ]'
ipc agent_stand '{"gespraech":1}'
pruefe "die Freigabekarte" 'echo "$antwort" | grep -qF "Nur die angezeigten Dateien werden bearbeitet. Bestehende Zieldateien werden nicht überschrieben." && echo "$antwort" | grep -qF "a.txt → b.txt"'
pruefe "noch nichts bewegt" '[ -f "$ordner/Ablage/a.txt" ]'
ipc agent_entscheiden "{\"id\":$anwenden,\"erlauben\":true,\"fingerabdruck\":\"$(zeilen "SELECT fingerabdruck FROM aktionen WHERE id=$anwenden")\"}"
pruefe "freigegeben" '[ "$status" = 200 ]'
pruefe "Eintrag completed" 'warten_bis "[ \"\$(zeilen \"SELECT status FROM agent_file_plan_changes WHERE plan_id='"'"'$plan'"'"' AND entry_index=0\")\" = completed ]"'
pruefe "verschoben" '[ ! -e "$ordner/Ablage/a.txt" ] && [ "$(cat "$ordner/Ablage/b.txt")" = Hallo ]'
pruefe "Ergebnis im Dialog" 'warten_bis "zeilen \"SELECT inhalt FROM arbeit WHERE art='"'"'chat'"'"' AND json_extract(inhalt,'"'"'\$.text'"'"')='"'"'Jetzt ausführen.'"'"'\" | grep -q processedBatch"'
pruefe "dieselbe Freigabe nicht noch einmal" '[ "$(zeilen "SELECT count(*) FROM aktionen WHERE werkzeug='"'"'files.apply_changes'"'"'")" = 1 ]'

# The status reads at once, without a card; the model answers from it (once the apply job ended,
# so the new rules answer only the new job).
pruefe "Auftrag beendet" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM arbeit WHERE art='"'"'chat'"'"' AND status<>'"'"'erledigt'"'"'\")\" = 0 ]"'
regeln_setzen "$(regeln "[[\"Wie steht der Plan\",\"files.status\",{\"planId\":\"$plan\"},\"\"],[\"counts\",\"\",{},\"Der Plan hat einen Eintrag.\"]]")"
ipc agent_senden '{"text":"Wie steht der Plan?","gespraech":1}'
frage="json_extract(inhalt,'\$.text')='Wie steht der Plan?'"
pruefe "Stand gelesen" 'warten_bis "[ \"\$(zeilen \"SELECT n.text FROM nachrichten n JOIN arbeit a ON a.id=n.arbeit WHERE n.rolle='"'"'assistent'"'"' AND $frage\")\" = \"Der Plan hat einen Eintrag.\" ]"'
pruefe "ohne Freigabe" '[ "$(zeilen "SELECT count(*) FROM aktionen WHERE werkzeug='"'"'files.status'"'"' AND status='"'"'freigabe'"'"'")" = 0 ]'
pruefe "Stand im Dialog" 'zeilen "SELECT inhalt FROM arbeit WHERE art='"'"'chat'"'"' AND $frage" | grep -Eq "completed[^0-9]{1,4}1"'

# A stop during a batch of 20 copies: the third copy is held before it gets its name, the
# conversation is stopped, the held copy ends and no further copy starts.
pruefe "Stand-Auftrag beendet" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM arbeit WHERE art='"'"'chat'"'"' AND status<>'"'"'erledigt'"'"'\")\" = 0 ]"'
vorschau_von k 20 Kopie copy kopien "Zwanzig kopieren" "Kopien vorbereitet."
pruefe "Kopien geplant" 'antwort_da "Kopien vorbereitet."'
plan2=$(zeilen "SELECT id FROM agent_file_plans WHERE id<>'$plan'")
regeln_setzen "$(regeln "[[\"Kopien ausführen\",\"files.apply_changes\",{\"planId\":\"$plan2\",\"batchSize\":20},\"\"],[\"processedBatch\",\"\",{},\"Kopiert.\"]]")"
ipc agent_senden '{"text":"Kopien ausführen.","gespraech":1}'
kopieren=$(freigabe_id files.apply_changes)
pruefe "Freigabe für 20" '[ -n "$kopieren" ] && [ "$(zeilen "SELECT json_array_length(json_extract(argumente,'"'"'$._filePlanApproval.indexes'"'"')) FROM aktionen WHERE id=$kopieren")" = 20 ]'
ipc agent_entscheiden "{\"id\":$kopieren,\"erlauben\":true,\"fingerabdruck\":\"$(zeilen "SELECT fingerabdruck FROM aktionen WHERE id=$kopieren")\"}"
pruefe "bei der dritten Kopie angehalten" 'warten_bis "[ -e \"$halt/angehalten\" ]"'
ipc agent_abbrechen '{"gespraech":1}'
pruefe "Gespräch gestoppt" '[ "$status" = 200 ]'
echo weiter >"$halt/weiter"  # opens once the held copy opens the FIFO
pruefe "Abschnitt beendet" 'warten_bis "zeilen \"SELECT ergebnis FROM aktionen WHERE id=$kopieren\" | grep -q interrupted"'
stand() { zeilen "SELECT status,count(*) FROM agent_file_plan_changes WHERE plan_id='$1' GROUP BY 1 ORDER BY 1" | tr "\n" " "; }
stand2() { stand "$plan2"; }
pruefe "drei erledigt, 17 offen" '[ "$(stand2)" = "completed|3 pending|17 " ]'
pruefe "als unterbrochen gemeldet" 'zeilen "SELECT ergebnis FROM aktionen WHERE id=$kopieren" | grep -Eq "\"interrupted\": ?true"'
pruefe "genau die drei Kopien auf der Platte" '[ "$(ls -A "$ordner/Ablage/kopien" | sort | tr "\n" " ")" = "k1.txt k2.txt k3.txt " ] && [ "$(cat "$ordner/Ablage/kopien/k3.txt")" = "Kopie 3" ]'
pruefe "Quellen unberührt" '[ "$(ls "$ordner/Ablage" | grep -c "^k[0-9]*\.txt$")" = 20 ]'

# A plan of 8 moves, the program killed (kill -9) while the third waits for its new name; the
# next start decides the begun entries from the folder and the rest runs after a new approval.
pruefe "Kopien-Auftrag beendet" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM arbeit WHERE art='"'"'chat'"'"' AND status IN ('"'"'wartet'"'"','"'"'laeuft'"'"')\")\" = 0 ]"'
vorschau_von v 8 Verschoben move neu "Acht verschieben" "Verschiebungen vorbereitet."
pruefe "Verschiebungen geplant" 'antwort_da "Verschiebungen vorbereitet."'
plan3=$(zeilen "SELECT id FROM agent_file_plans WHERE id NOT IN ('$plan','$plan2')")
kill "$pid"
wait "$pid" 2>/dev/null
rm -f "$halt/angehalten"
umgebung=(LD_PRELOAD="$halt_bibliothek" KELVO_HALT_ORDNER="$halt" KELVO_HALT_BEI=3 KELVO_HALT_ANFANG=v
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0)
starten dritter
regeln_setzen "$(regeln "[[\"Verschiebungen ausführen\",\"files.apply_changes\",{\"planId\":\"$plan3\",\"batchSize\":20},\"\"],[\"processedBatch\",\"\",{},\"Verschoben.\"]]")"
ipc agent_senden '{"text":"Verschiebungen ausführen.","gespraech":1}'
verschieben=$(freigabe_id files.apply_changes)
ipc agent_entscheiden "{\"id\":$verschieben,\"erlauben\":true,\"fingerabdruck\":\"$(zeilen "SELECT fingerabdruck FROM aktionen WHERE id=$verschieben")\"}"
pruefe "bei der dritten Verschiebung angehalten" 'warten_bis "[ -e \"$halt/angehalten\" ]"'
kill -9 "$pid"
wait "$pid" 2>/dev/null
# A batch marks its entries started together before it touches a file, and writes their
# outcomes together once its folders are synced: cut off inside, all eight stand started.
pruefe "abgebrochen: der Abschnitt begonnen" '[ "$(stand "$plan3")" = "started|8 " ]'
umgebung=()
starten vierter
pruefe "beim Start entschieden" 'warten_bis "[ \"\$(stand \"$plan3\")\" = \"completed|2 pending|6 \" ]"'
pruefe "die dritte Datei unberührt" '[ "$(cat "$ordner/Ablage/v3.txt")" = "Verschoben 3" ] && [ ! -e "$ordner/Ablage/neu/v3.txt" ]'
regeln_setzen "$(regeln "[[\"Rest verschieben\",\"files.apply_changes\",{\"planId\":\"$plan3\",\"batchSize\":20},\"\"],[\"processedBatch\",\"\",{},\"Rest verschoben.\"]]")"
ipc agent_senden '{"text":"Rest verschieben.","gespraech":1}'
rest=$(warten_bis "[ -n \"\$(zeilen \"SELECT id FROM aktionen WHERE werkzeug='files.apply_changes' AND status='freigabe' AND id<>$verschieben\")\" ]" &&
    zeilen "SELECT id FROM aktionen WHERE werkzeug='files.apply_changes' AND status='freigabe' AND id<>$verschieben")
pruefe "Freigabe für die sechs übrigen" '[ -n "$rest" ] && [ "$(zeilen "SELECT json_extract(argumente,'"'"'$._filePlanApproval.indexes'"'"') FROM aktionen WHERE id=$rest")" = "[2,3,4,5,6,7]" ]'
ipc agent_entscheiden "{\"id\":$rest,\"erlauben\":true,\"fingerabdruck\":\"$(zeilen "SELECT fingerabdruck FROM aktionen WHERE id=$rest")\"}"
pruefe "alle acht verschoben" 'warten_bis "[ \"\$(stand \"$plan3\")\" = \"completed|8 \" ]"'
pruefe "jede Datei genau einmal am neuen Ort" '[ "$(ls "$ordner/Ablage/neu" | tr "\n" " ")" = "v1.txt v2.txt v3.txt v4.txt v5.txt v6.txt v7.txt v8.txt " ] && [ -z "$(ls "$ordner/Ablage" | grep "^v")" ] && [ "$(cat "$ordner/Ablage/neu/v3.txt")" = "Verschoben 3" ]'

[ "$schlecht" = 0 ] || {
    tail -40 "$ordner/zweiter.fehler"
    tail -20 "$ordner/mock.log"
    zeilen "SELECT id,art,status,substr(inhalt,1,600) FROM arbeit"
}

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
