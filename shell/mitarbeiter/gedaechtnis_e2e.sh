#!/bin/bash
# The memory page's upkeep end to end: the program in browser mode, the commands posted by curl
# to /ipc/<name>, mitarbeiter.db seeded and read with sqlite3: the retention rule with its day
# range and revision, a thread renamed and the rename undone, a deletion preview without a rule,
# then with one, carried out once and confirmed again, and marks that delete nothing.
#   gedaechtnis_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"

revision() { zeilen "SELECT coalesce((SELECT wert FROM meta WHERE id='gedaechtnisRevision'),0)"; }
feld() { python3 -c "import json,sys; print(json.dumps(json.loads(sys.argv[1])$1, ensure_ascii=False))" "$antwort"; }
schluessel_liste() { python3 -c 'import json,sys; print(",".join(json.loads(sys.argv[1])))' "$antwort"; }

starten erster
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
zeilen "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES(1,'nutzer','Budget 100',1,1),
    (2,'thema','Budget als Thema',2,1);
  INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget');
  INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES(1,1,1,'budget',1);
  INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit)
    VALUES(1,1,1,'100',1,'Budget 100','Nutzer',1);
  INSERT INTO gedaechtnis_zuordnung VALUES(1,1,0.9);"
r0=$(revision)

ipc agent_aufbewahrung_einstellen "{\"gespraech\":1,\"revision\":$((r0 - 1)),\"regel\":{\"aktiv\":true,\"tage\":0}}"
pruefe "0 Tage, auch mit alter Revision" '[ "$antwort" = "\"Aufbewahrung: 1 bis 36.500 Tage wählen.\"" ]'
ipc agent_aufbewahrung_einstellen "{\"gespraech\":1,\"revision\":$((r0 - 1)),\"regel\":{\"aktiv\":true,\"tage\":30}}"
pruefe "alte Revision" '[ "$antwort" = "\"Gedächtnis wurde geändert. Bitte neu laden.\"" ]'

ipc agent_bereinigung_vorschau '{"gespraech":1}'
pruefe "Vorschau ohne Regel" '[ "$status" = 200 ] && [ "$(feld "[\"moeglich\"]")" = false ] && feld "[\"schutzgruende\"]" | grep -q "Aufbewahrungsregel ist noch nicht aktiviert."'
pruefe "Marke aus 64 Hexziffern" '[[ "$(feld "[\"marke\"]")" =~ ^\"[0-9a-f]{64}\"$ ]]'
ablauf=$(feld '["ablauf"]')
pruefe "zehn Minuten gültig" '[ "$ablauf" -gt 600000 ] && [ "$(zeilen "SELECT ablauf FROM gedaechtnis_loeschvorschau")" = "$ablauf" ]'

ipc agent_aufbewahrung_einstellen "{\"gespraech\":1,\"revision\":$r0,\"regel\":{\"aktiv\":true,\"tage\":30}}"
pruefe "Regel gespeichert" '[ "$antwort" = null ] && [ "$(revision)" = $((r0 + 1)) ]'

ipc agent_gedaechtnis_pflegen "{\"gespraech\":1,\"revision\":$((r0 + 1)),\"befehl\":{\"art\":\"umbenennen\",\"faden\":1,\"titel\":\" Kosten \"}}"
pruefe "umbenannt" '[ "$antwort" = null ] && [ "$(zeilen "SELECT titel FROM gedaechtnis_faeden")" = Kosten ]'
eintrag=$(zeilen "SELECT id FROM gedaechtnis_pflege_protokoll")
ipc agent_gedaechtnis_pflegen "{\"gespraech\":1,\"revision\":$((r0 + 2)),\"befehl\":{\"art\":\"rueckgaengig\",\"id\":$eintrag}}"
pruefe "zurückgenommen" '[ "$antwort" = null ] && [ "$(zeilen "SELECT titel FROM gedaechtnis_faeden")" = Budget ]'
ipc agent_gedaechtnis_pflegen "{\"gespraech\":1,\"revision\":$((r0 + 3)),\"befehl\":{\"art\":\"rueckgaengig\",\"id\":$eintrag}}"
pruefe "nicht zweimal" '[ "$antwort" = "\"Seit dieser Änderung wurde weitergearbeitet. Bitte die aktuelle Zuordnung gezielt korrigieren.\"" ]'
ipc agent_gedaechtnis_pflegen "{\"gespraech\":1,\"revision\":$((r0 + 3)),\"befehl\":{\"art\":\"zusammenfuehren\",\"quelle\":1,\"ziel\":1}}"
pruefe "nicht mit sich selbst" '[ "$antwort" = "\"Zwei verschiedene Themenfäden auswählen.\"" ]'
ipc agent_gedaechtnis_pflegen "{\"gespraech\":1,\"revision\":$((r0 + 3)),\"befehl\":{\"art\":\"Einordnen\",\"id\":1}}"
pruefe "art mit großem E" '[ "$status" != 200 ] && [[ "$antwort" == *befehl* ]]'

# The archive rested long enough: its last activity moved back a year.
zeilen "UPDATE nachrichten SET zeit=1; UPDATE gedaechtnis_aktivitaet SET zeit=1;
  UPDATE gedaechtnis_versionen SET zeit=1; DELETE FROM gedaechtnis_pflege_protokoll;"
ipc agent_bereinigung_ausfuehren "{\"gespraech\":1,\"marke\":\"$(printf 'a%.0s' $(seq 64))\"}"
pruefe "unbekannte Marke" '[ "$antwort" = "\"Bitte zuerst eine Löschvorschau für dieses Gespräch erstellen.\"" ]'
ipc agent_bereinigung_vorschau '{"gespraech":1,"vollstaendig":false}'
pruefe "Vorschau möglich" '[ "$(feld "[\"moeglich\"]")" = true ]'
marke=$(feld '["marke"]' | tr -d '"')
zeilen "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('nutzer','neu',1,1)"
ipc agent_bereinigung_ausfuehren "{\"gespraech\":1,\"marke\":\"$marke\"}"
pruefe "neue Nachricht nach der Vorschau" '[ "$antwort" = "\"Seit der Vorschau wurde weitergearbeitet. Bitte eine neue Löschvorschau erstellen.\"" ]'
pruefe "nichts gelöscht" '[ "$(zeilen "SELECT count(*) FROM gedaechtnis_entfernt")" = 0 ]'
ipc agent_bereinigung_vorschau '{"gespraech":1}'
marke=$(feld '["marke"]' | tr -d '"')
ipc agent_bereinigung_ausfuehren "{\"gespraech\":1,\"marke\":\"$marke\"}"
pruefe "bereinigt" '[ "$(feld "[\"bereinigt\"]")" = true ] && [ "$(feld "[\"vollstaendig\"]")" = false ]'
erstes=$antwort
pruefe "Erinnerung gesperrt" '[ "$(zeilen "SELECT schluessel||\"|\"||aktuell||\"|\"||gesperrt FROM gedaechtnis_erinnerungen")" = "__bereinigt__:1|0|1" ]'
pruefe "Themanachricht bereinigt" '[ "$(zeilen "SELECT text FROM nachrichten WHERE id=2")" = "[Gedächtnisinhalt bereinigt]" ]'
pruefe "Nutzernachricht bleibt, ungefunden" '[ "$(zeilen "SELECT text FROM nachrichten WHERE id=1")" = "Budget 100" ] && [ "$(zeilen "SELECT count(*) FROM gedaechtnis_suche WHERE gedaechtnis_suche MATCH '\''Budget'\''")" = 0 ]'
pruefe "Grenze an der letzten Nachricht" '[ "$(zeilen "SELECT bis FROM gedaechtnis_bereinigt")" = "$(zeilen "SELECT max(id) FROM nachrichten")" ]'
ipc agent_bereinigung_ausfuehren "{\"gespraech\":1,\"marke\":\"$marke\"}"
pruefe "dieselbe Marke: dasselbe Ergebnis" '[ "$antwort" = "$erstes" ]'

# The state view, then the full deletion of the archive with a mirrored conversation and a free run.
ipc agent_gedaechtnis_stand '{"gespraech":1}'
pruefe "Stand mit seinen Teilen" '[ "$(schluessel_liste)" = "abschnitte,akte,aufbewahrung,einstellungen,fenster,gemerkt,intelligenz,kontext,thema,themen,zugriff" ]'
zeilen "INSERT INTO kel_server_conversations VALUES(1,'s','o','konv-1');
  INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,job,status,zeit)
  VALUES(1,1,'t','o','r1','p','job-1','done',1)"
ipc agent_bereinigung_vorschau '{"gespraech":1,"vollstaendig":true}'
marke=$(feld '["marke"]' | tr -d '"')
ipc agent_bereinigung_ausfuehren "{\"gespraech\":1,\"marke\":\"$marke\"}"
pruefe "vollständig gelöscht" '[ "$(feld "[\"vollstaendig\"]")" = true ]'
pruefe "Grabstein" '[ "$(zeilen "SELECT titel||\"|\"||archiviert FROM gespraeche WHERE id=1")" = "Gelöschtes Gespräch 1|1" ]'
pruefe "Thema umbenannt" '[ "$(zeilen "SELECT titel FROM gedaechtnis_themen WHERE id=(SELECT thema FROM gespraech_themen WHERE gespraech=1)")" = "Gelöschtes Themenarchiv" ]'
pruefe "Status bereit" '[ "$(zeilen "SELECT wert FROM meta WHERE id=\"status\"")" = Bereit ]'
pruefe "Löschaufträge des Kel-Servers" '[ "$(zeilen "SELECT group_concat(kind||\":\"||target,\" \") FROM (SELECT * FROM kel_server_deletions WHERE kind!=\"knowledge\" ORDER BY kind)")" = "conversation:konv-1 run:job-1" ]'

[ "$schlecht" = 0 ] || tail -20 "$ordner/erster.fehler"
echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
