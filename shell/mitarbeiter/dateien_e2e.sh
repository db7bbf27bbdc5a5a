#!/bin/bash
# Granting a working folder end to end: the program in browser mode, agent_files_grant_root
# posted by curl to /ipc/<name> from the main window and from a compose window, the rows of
# mitarbeiter.db read back with sqlite3.
#   dateien_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"
zeilen() { sqlite3 -separator "|" "$db" "$1"; }

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]" 20'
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

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
