#!/bin/bash
# The task and note commands end to end: the program in browser mode, an
# account seeded with sqlite3, every call a curl POST to /ipc/<name> with the
# session key, the answers and the rows in tarvex.db checked.
#   bruecke_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/../mitarbeiter/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/tarvex.db"
beenden() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}

# The first start lays out tarvex.db; the account is seeded while the
# program is stopped, and the rows are read after it stopped again.
starten lauf
beenden
sqlite3 "$db" "INSERT INTO accounts VALUES ('a', 'Anna', 'anna@x.de', 'imap')"
starten lauf


# An account without a task provider keeps the task here under a local id.
ipc aufgabe_merken '{"titel":" Angebot schreiben ","erledigt":false,"faelligMs":null,"konto":"a"}'
aufgabe=$(echo "$antwort" | tr -d '"')
pruefe "aufgabe_merken ohne Anbieter" '[ "$status" = 200 ] && [[ "$antwort" =~ ^\"a[0-9a-f]+-[0-9a-f]{8,}\"$ ]]'
ipc aufgaben '{"nurOffene":true,"konto":"a"}'
pruefe "aufgaben zeigt nurHier" '[ "$status" = 200 ] && [ "$antwort" = "[{\"id\":\"$aufgabe\",\"titel\":\"Angebot schreiben\",\"faelligMs\":null,\"erledigt\":false,\"quelle\":null,\"ordner\":\"\",\"nurHier\":true}]" ]'
ipc aufgabe_merken '{"titel":"   ","erledigt":false,"konto":"a"}'
pruefe "aufgabe_merken ohne Titel" '[ "$status" = 400 ] && [ "$antwort" = "\"Eine Aufgabe ohne Titel wäre in der Liste nicht wiederzufinden.\"" ]'
ipc aufgabe_ablegen "{\"id\":\"$aufgabe\",\"ordner\":\"privat\",\"konto\":\"a\"}"
pruefe "aufgabe_ablegen lokal" '[ "$status" = 200 ] && [ "$antwort" = "\"$aufgabe\"" ]'
ipc aufgaben '{"nurOffene":false,"konto":"a"}'
pruefe "aufgaben nach dem Ablegen" '[[ "$antwort" == *"\"ordner\":\"privat\""* ]]'

ipc aufgabenordner '{"konto":"a"}'
pruefe "aufgabenordner leer" '[ "$status" = 200 ] && [ "$antwort" = "[]" ]'
ipc aufgabenordner_rang '{"kennungen":[]}'
pruefe "aufgabenordner_rang ohne Liste" '[ "$status" = 200 ] && [ "$antwort" = null ]'
ipc aufgabe_loeschen "{\"id\":\"$aufgabe\",\"konto\":\"a\"}"
pruefe "aufgabe_loeschen" '[ "$status" = 200 ] && [ "$antwort" = true ]'
ipc aufgabe_merken '{"titel":"Bleibt","erledigt":true,"faelligMs":1700000000000,"konto":"a"}'
bleibt=$(echo "$antwort" | tr -d '"')

# Notes: local, found by a word in any case, deleted.
ipc notiz_merken '{"titel":"Einkauf","text":"Äpfel, Birnen","konto":"a","nurLokal":true}'
notiz=$(echo "$antwort" | tr -d '"')
pruefe "notiz_merken lokal" '[ "$status" = 200 ] && [[ "$antwort" =~ ^\"n[0-9a-f]+-[0-9a-f]{8,}\"$ ]]'
ipc notizen '{"suche":" äPFEL ","konto":"a"}'
pruefe "notizen sucht" '[ "$status" = 200 ] && [[ "$antwort" == "[{\"id\":\"$notiz\",\"titel\":\"Einkauf\","*"\"nurHier\":true}]" ]]'
ipc notiz_merken '{"titel":" ","text":"","konto":"a"}'
pruefe "notiz_merken leer" '[ "$status" = 400 ] && [ "$antwort" = "\"Die Notiz ist leer.\"" ]'
ipc notiz_loeschen "{\"id\":\"$notiz\",\"konto\":\"a\"}"
pruefe "notiz_loeschen" '[ "$status" = 200 ] && [ "$antwort" = "{\"weg\":true,\"hinweis\":null}" ]'

# Note folders: the name is checked before any provider is looked for.
lang=$(printf 'x%.0s' $(seq 257))
ipc rename_note_folder "{\"account\":\"a\",\"id\":\"o1\",\"name\":\"$lang\"}"
pruefe "rename_note_folder 257 Zeichen" '[ "$status" = 400 ] && [ "$antwort" = "\"Ein gültiger Ordnername mit höchstens 256 Zeichen ist erforderlich.\"" ]'
ipc rename_note_folder '{"konto":"a","id":"o1","name":"x"}'
pruefe "rename_note_folder ohne account" '[ "$status" = 400 ]'
ipc notizordner '{"konto":"a"}'
pruefe "notizordner leer" '[ "$status" = 200 ] && [ "$antwort" = "[]" ]'

# What the program wrote is in tarvex.db once it has stopped.
beenden
pruefe "Zeilen in tarvex.db" '[ "$(zeilen "SELECT account, id, titel, faellig_ms, erledigt FROM aufgaben")" = "a|$bleibt|Bleibt|1700000000000|1" ] && [ "$(zeilen "SELECT count(*) FROM notizen")" = 0 ]'

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
