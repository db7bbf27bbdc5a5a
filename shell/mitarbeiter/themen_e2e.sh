#!/bin/bash
# Topic cards and the routing end to end: the program in browser mode, the commands posted by curl
# to /ipc/<name>, mitarbeiter.db read with sqlite3: a short answer taken in with its job, a message
# asked back without a model, a topic created, listed and completed, a job card completed once,
# and the refusals that change nothing.
#   themen_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }
feld() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1])$1, ensure_ascii=False))" "$antwort"; }

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'

ipc agent_senden '{"text":"Ok, danke","gespraech":1}'
pruefe "Kurzantwort sofort aufgenommen" '[ "$antwort" = "{\"awaitingTopic\":false,\"conversationId\":1}" ] && [ "$(zeilen "SELECT count(*) FROM arbeit WHERE art='"'"'chat'"'"'")" = 1 ]'
job=$(zeilen "SELECT max(id) FROM arbeit")

ipc agent_create_topic '{"originConversation":1,"source":null,"title":null}'
thema=$(feld '["conversationId"]')
pruefe "Neues Thema angelegt" '[ "$status" = 200 ] && [ "$(feld "[\"title\"]")" = "\"Neues Thema\"" ] && [ "$(feld "[\"hint\"]")" = "\"Thema angelegt. Kein Arbeitsauftrag gestartet und keine externe Aktion ausgeführt. Das Gespräch ist über die Themenkarte erreichbar.\"" ]'
pruefe "Eröffnungsfrage" '[ "$(zeilen "SELECT text FROM nachrichten WHERE rolle='"'"'thema'"'"' AND gespraech=$thema")" = "Was soll ich zu „Neues Thema“ machen?" ]'
ipc agent_create_topic '{"originConversation":999}'
pruefe "Gelöschter Ursprung" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieses Gespräch ist nicht vorhanden.\"" ] && [ "$(zeilen "SELECT count(*) FROM agent_topics")" = 1 ]'
ipc agent_stand "{\"gespraech\":$thema,\"lean\":true}"
pruefe "Stand zeigt die Karte und die Themenakte" '[ "$(feld "[\"topicCards\"][0][\"id\"]")" = "\"topic:$thema\"" ] && [ "$(feld "[\"topicContext\"][\"originConversation\"]")" = 1 ]'

ipc agent_senden '{"text":"okay!","gespraech":1}'
pruefe "Ohne Modell gefragt" '[ "$antwort" = "{\"awaitingTopic\":true,\"conversationId\":1}" ] && [ "$(zeilen "SELECT count(*) FROM arbeit")" = 1 ] && zeilen "SELECT text FROM nachrichten WHERE rolle='"'"'topic_question'"'"'" | grep -q "Zu welchem Thema gehört deine Nachricht?"'
ipc agent_senden '{"text":"Stopp","gespraech":1}'
pruefe "Stopp verwirft" '[ "$(zeilen "SELECT text FROM nachrichten ORDER BY id DESC LIMIT 1")" = "Die offene Themenzuordnung ist verworfen. Daraus wurde kein Arbeitsauftrag gestartet." ] && [ "$(zeilen "SELECT count(*) FROM agent_topic_routing")" = 0 ]'

for karte in job job:x "job:+"; do
    ipc agent_complete_card "{\"conversation\":1,\"cardId\":\"$karte\"}"
    pruefe "$karte ungültig" '[ "$antwort" = "\"Ungültige Aufgabenkarte.\"" ]'
done
ipc agent_complete_card '{"conversation":1,"cardId":"topic:1"}'
pruefe "topic:1 ungültig" '[ "$antwort" = "\"Ungültige Themenkarte.\"" ]'
ipc agent_complete_card "{\"conversation\":$thema,\"cardId\":\"job:$job\"}"
pruefe "Fremder Auftrag" '[ "$antwort" = "\"Auftrag gehört nicht zu diesem Gespräch.\"" ] && [ "$(zeilen "SELECT count(*) FROM agent_card_closures")" = 0 ]'
ipc agent_complete_card "{\"conversation\":1,\"cardId\":\"job:$job\"}"
ipc agent_complete_card "{\"conversation\":1,\"cardId\":\"job:$job\"}"
pruefe "Auftragskarte einmal geschlossen" '[ "$antwort" = null ] && [ "$(zeilen "SELECT status FROM arbeit WHERE id=$job")" = abgebrochen ] && [ "$(zeilen "SELECT count(*) FROM nachrichten WHERE text LIKE '"'"'Von dir als erledigt markiert.%'"'"'")" = 1 ]'
ipc agent_complete_card "{\"conversation\":$thema,\"cardId\":\"topic:$thema\"}"
ipc agent_stand '{"gespraech":1,"lean":true}'
pruefe "Geschlossene Karte fehlt" '[ "$(feld "[\"topicCards\"]")" = "[]" ]'

ipc agent_gespraech_aendern "{\"id\":$thema,\"titel\":\"Neues Thema\",\"archiviert\":true}"
ipc agent_senden "{\"text\":\"Hallo\",\"gespraech\":$thema}"
pruefe "Archiviert" '[ "$antwort" = "\"Bitte das Gespräch vor dem Fortsetzen wieder öffnen.\"" ]'

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
