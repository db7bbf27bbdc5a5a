#!/bin/bash
# Granting a working folder end to end: the program in browser mode, agent_files_grant_root
# posted by curl to /ipc/<name> from the main window and from a compose window, the rows of
# mitarbeiter.db read back with sqlite3.
# Then a chat job answered by npm @dwmkerr/mock-llm calls files.search and files.read in that
# folder; the tool results are read back from mitarbeiter.db.
#   dateien_e2e.sh <kelvo> <source dir>
set -u
kelvo=$1
quelle=$2
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
mkdir -p "$ordner/Ablage/2024" "$ordner/echt"
ln -s "$ordner/echt" "$ordner/l"
wurzel=$(realpath "$ordner/Ablage/2024")

ipc agent_files_grant_root '{"conversation":1,"path":"Ablage/2024"}'
pruefe "relativ" '[ "$status" = 400 ] && [ "$antwort" = "\"Bitte einen absoluten lokalen Ordner auswählen.\"" ]'
ipc agent_files_grant_root '{"conversation":1,"path":"//srv/x"}'
pruefe "Netzfreigabe" '[ "$status" = 400 ] && [ "$antwort" = "\"Für diese Dateiarbeit bitte einen lokalen Ordner auswählen.\"" ]'
ipc agent_files_grant_root '{"conversation":1,"path":"/"}'
pruefe "Wurzel" '[ "$status" = 400 ] && [ "$antwort" = "\"Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen.\"" ]'
ipc agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/l\"}"
pruefe "Verknüpfung" '[ "$status" = 400 ] && [ "$antwort" = "\"Verknüpfungen und eingebundene Fremdpfade werden nicht verfolgt: $ordner/l\"" ]'
pruefe "nichts gespeichert" '[ "$(zeilen "SELECT count(*) FROM agent_file_scopes" 2>/dev/null || echo 0)" = 0 ]'

ipc agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/Ablage/2024\"}"
erste=$antwort
pruefe "freigegeben" '[ "$status" = 200 ] && echo "$antwort" | grep -Eq "\"scopeId\":\"scope-[0-9a-f]{32}\"" && echo "$antwort" | grep -q "\"path\":\"$wurzel\"" && echo "$antwort" | grep -q "\"scope\":\"selected_folder\"" && echo "$antwort" | grep -q "\"conversation\":1"'
pruefe "die Zeile" '[ "$(zeilen "SELECT conversation,root,revoked FROM agent_file_scopes")" = "1|$wurzel|0" ]'
ipc agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/Ablage/2024\"}"
pruefe "zweite Freigabe, dieselbe Kennung" '[ "$status" = 200 ] && [ "$(echo "$antwort" | grep -o "scope-[0-9a-f]*")" = "$(echo "$erste" | grep -o "scope-[0-9a-f]*")" ] && [ "$(zeilen "SELECT count(*) FROM agent_file_scopes")" = 1 ]'

ipc_aus() {  # window, command, arguments
    status=$(curl -s -o "$ordner/antwort" -w '%{http_code}' -X POST \
        -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: $1" \
        -H 'Content-Type: application/json' --data-binary "$3" "$basis/ipc/$2")
    antwort=$(cat "$ordner/antwort")
}
ipc fenster_oeffnen '{"pfad":"index.html?fenster=verfassen","titel":"Verfassen","art":"verfassen"}'
verfassen=
for n in 0 1 2; do
    ipc_aus "verfassen-$pid-$n" agent_stand '{}'
    [ "$status" != 403 ] && verfassen="verfassen-$pid-$n" && break
done
ipc_aus "$verfassen" agent_files_grant_root "{\"conversation\":1,\"path\":\"$ordner/echt\"}"
pruefe "aus einem Verfassen-Fenster" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.\"" ]'
pruefe "nichts weiter gespeichert" '[ "$(zeilen "SELECT count(*) FROM agent_file_scopes")" = 1 ]'

# The model searches the granted folder and reads what it found.
scope=$(echo "$erste" | grep -o "scope-[0-9a-f]*")
printf 'Angebot über 1.200 Euro\n' >"$ordner/Ablage/2024/angebot.txt"
cat >"$ordner/mock.yaml" <<YAML
rules:
  - path: "/v1/chat/completions"
    method: "POST"
    match: "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter')"
    response:
      status: 200
      content: |
        {"id": "c1", "object": "chat.completion", "model": "m",
         "choices": [{"message": {"role": "assistant", "content": "{\\"antwort\\":\\"\\",\\"werkzeug\\":\\"files.search\\",\\"argumente\\":\\"{\\\\\\"scopeId\\\\\\":\\\\\\"$scope\\\\\\",\\\\\\"contentContains\\\\\\":\\\\\\"angebot\\\\\\"}\\"}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(to_string(body.messages), 'matchedCount')"
    response:
      status: 200
      content: |
        {"id": "c2", "object": "chat.completion", "model": "m",
         "choices": [{"message": {"role": "assistant", "content": "{\\"antwort\\":\\"\\",\\"werkzeug\\":\\"files.read\\",\\"argumente\\":\\"{\\\\\\"scopeId\\\\\\":\\\\\\"$scope\\\\\\",\\\\\\"path\\\\\\":\\\\\\"angebot.txt\\\\\\"}\\"}"}, "finish_reason": "stop"}]}
  - path: "/v1/chat/completions"
    method: "POST"
    match: "contains(to_string(body.messages), 'totalCharacters')"
    response:
      status: 200
      content: |
        {"id": "c3", "object": "chat.completion", "model": "m",
         "choices": [{"message": {"role": "assistant", "content": "{\\"antwort\\":\\"Das Angebot lautet auf 1.200 Euro.\\",\\"werkzeug\\":\\"\\",\\"argumente\\":\\"{}\\"}"}, "finish_reason": "stop"}]}
YAML
pruefe "mock-llm läuft" 'mock_llm_starten "$quelle"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$ordner/appdata/TARVEX/tarvex.db" "INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','http://127.0.0.1:$port/v1'),('llm_modell','mock-modell')"
zeilen "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(5,'nutzer','Was steht im Angebot?',1,1);
    INSERT INTO arbeit(id,art,inhalt,zeit,gespraech) VALUES(9,'chat','{\"text\":\"Was steht im Angebot?\",\"nachricht\":5}',1,1);
    UPDATE nachrichten SET arbeit=9 WHERE id=5"
starten zweiter
pruefe "Auftrag erledigt" 'warten_bis "[ \"\$(zeilen \"SELECT status FROM arbeit WHERE id=9\")\" = erledigt ]"'
pruefe "Antwort am Auftrag" '[ "$(zeilen "SELECT text FROM nachrichten WHERE rolle='"'"'assistent'"'"' AND arbeit=9")" = "Das Angebot lautet auf 1.200 Euro." ]'
pruefe "Suche und Lesen gelaufen" 'zeilen "SELECT inhalt FROM arbeit WHERE id=9" | grep -q "totalCharacters"'
[ "$schlecht" = 0 ] || { cat "$ordner/zweiter.fehler" "$ordner/mock.log" | tail -40; }

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
