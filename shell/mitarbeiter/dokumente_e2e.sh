#!/bin/bash
# The work documents end to end: the program in browser mode, the three document commands
# posted by curl to /ipc/<name> from the main window and from a compose window, the rows of
# mitarbeiter.db read back with sqlite3, the saved file read from its folder.
#   dokumente_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }
dokumente_im_stand() {  # "id name status" per document of the state report in $antwort
    python3 -c "import json,sys; [print(d['id'], d['name'], d['status']) for d in json.load(sys.stdin)['dokumente']]" <<<"$antwort"
}

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
mkdir -p "$ordner/ein" "$ordner/aus"
printf 'Hallo' >"$ordner/ein/a.txt"
head -c 26214401 /dev/zero | tr '\0' 'a' >"$ordner/ein/gross.txt"

ipc agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$ordner/ein/a.txt\"}"
pruefe "Import antwortet die Kennung" '[ "$status" = 200 ] && [ "$antwort" = 1 ]'
pruefe "die Zeile" '[ "$(zeilen "SELECT name,sha,status,quelle,text FROM arbeitsdokumente")" = "a.txt|753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e|fertig|{\"art\":\"dateiauswahl\"}|Hallo" ]'
ipc agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$ordner/ein/a.txt\"}"
pruefe "dieselbe Datei noch einmal" '[ "$status" = 200 ] && [ "$antwort" = 1 ]'
ipc agent_stand '{"gespraech":1}'
# The chat panel's document list reads the state report.
pruefe "der Stand nennt das Dokument" '[ "$status" = 200 ] && [ "$(dokumente_im_stand)" = "1 a.txt fertig" ]'
ipc agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$ordner/ein/gross.txt\"}"
pruefe "26.214.401 Bytes" '[ "$status" = 400 ] && [ "$antwort" = "\"Dokument ist größer als 25 MiB.\"" ]'
ipc agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$ordner/ein\"}"
pruefe "ein Ordner" '[ "$status" = 400 ] && [ "$antwort" = "\"Bitte eine Datei wählen.\"" ]'
ipc agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$db\"}"
pruefe "die eigene Datenbank" '[ "$status" = 400 ] && [ "$antwort" = "\"„mitarbeiter.db“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen.\"" ]'
ipc agent_dokument_importieren "{\"gespraech\":9,\"pfad\":\"$ordner/ein/a.txt\"}"
pruefe "kein Gespräch" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieses Gespräch ist nicht vorhanden.\"" ]'
ipc agent_dokument_importieren '{"gespraech":1}'
pruefe "Argument fehlt" '[ "$status" = 400 ]'
# A compose window the program opened itself (its label carries the program's pid).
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
ipc_aus "$verfassen" agent_dokument_importieren "{\"gespraech\":1,\"pfad\":\"$ordner/ein/a.txt\"}"
pruefe "aus einem Verfassen-Fenster" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.\"" ]'
pruefe "nichts weiter gespeichert" '[ "$(zeilen "SELECT count(*) FROM arbeitsdokumente")" = 1 ]'

ipc agent_document_preview '{"conversation":1,"id":1}'
pruefe "keine Bildvorschau" '[ "$status" = 400 ] && [ "$antwort" = "\"Für diese Datei gibt es keine Bildvorschau.\"" ]'
ipc agent_document_preview '{"conversation":1,"id":5}'
pruefe "fremdes Dokument" '[ "$status" = 400 ] && [ "$antwort" = "\"Dokument gehört nicht zum aktuellen Themenarchiv.\"" ]'

ipc agent_dokument_speichern "{\"gespraech\":1,\"id\":1,\"ordner\":\"$ordner/aus\",\"name\":\"Notiz.txt\"}"
pruefe "gespeichert" '[ "$status" = 200 ] && [ "$antwort" = "\"$ordner/aus/Notiz.txt\"" ] && [ "$(cat "$ordner/aus/Notiz.txt")" = Hallo ]'
printf 'eigen' >"$ordner/aus/Eigen.txt"
ipc agent_dokument_speichern "{\"gespraech\":1,\"id\":1,\"ordner\":\"$ordner/aus\",\"name\":\"Eigen.txt\"}"
pruefe "SCHON_DA" '[ "$status" = 400 ] && [ "$antwort" = "\"SCHON_DA:$ordner/aus/Eigen.txt\"" ] && [ "$(cat "$ordner/aus/Eigen.txt")" = eigen ]'

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
