#!/bin/bash
# The co-worker end to end: the program in browser mode, its commands posted
# by curl to /ipc/<name> (conversations, approvals, settings, workflow control,
# retry, remembering, the state report, chat messages from the main, persona
# and compose windows, export, a prepared mail into the compose view, Kel's
# disclosure block), mitarbeiter.db read and written with
# sqlite3; then
# a second program on the same data directory, whose co-worker waits until
# the first ends and then takes over (its restart clean-up runs).
#   bruecke_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
db="$ordner/appdata/TARVEX/mitarbeiter.db"


starten erster
erster=$pid
pruefe "mitarbeiter.db entsteht" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
pruefe "nur für den Benutzer" '[ "$(stat -c %a "$db")" = 600 ]'
pruefe "Allgemein" '[ "$(zeilen "SELECT id,titel,zeit,archiviert FROM gespraeche")" = "1|Allgemein|0|0" ]'

ipc agent_gespraech_neu '{"titel":" Projekt "}'
pruefe "agent_gespraech_neu" '[ "$status" = 200 ] && [ "$antwort" = 2 ]'
ipc agent_gespraech_neu "{\"titel\":\"$(printf 'a%.0s' $(seq 201))\"}"
pruefe "201 Zeichen" '[ "$status" = 400 ] && [ "$antwort" = "\"Ein Gespräch braucht einen Titel mit höchstens 200 Zeichen.\"" ]'
pruefe "nichts geschrieben" '[ "$(zeilen "SELECT count(*) FROM gespraeche")" = 2 ]'
ipc agent_gespraech_aendern '{"id":9,"titel":"x","archiviert":false}'
pruefe "unbekanntes Gespräch" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieses Gespräch ist nicht vorhanden.\"" ]'

# An approval waiting in conversation 1, recorded now, with the fingerprint its card shows.
jetzt=$(($(date +%s) * 1000))
karte=$(printf 'mail.senden\0{"an":["a"]}' | sha256sum | cut -d' ' -f1)
zeilen "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(40,'chat','{}',0,'freigabe');
        INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,fingerabdruck) VALUES(7,40,'mail.senden','{\"an\":[\"a\"]}','freigabe',$jetzt,'$karte')"
# A yes without the card's fingerprint, or with another, decides nothing.
ipc agent_entscheiden '{"id":7,"erlauben":true}'
pruefe "ohne Fingerabdruck" '[ "$status" = 400 ] && [ "$(zeilen "SELECT status FROM aktionen WHERE id=7")" = freigabe ]'
ipc agent_entscheiden '{"id":7,"erlauben":true,"fingerabdruck":"'"$(printf '0%.0s' $(seq 64))"'"}'
pruefe "fremder Fingerabdruck" '[ "$status" = 400 ] && [ "$(zeilen "SELECT status FROM aktionen WHERE id=7")" = freigabe ]'
ipc agent_entscheiden '{"id":7,"erlauben":true,"fingerabdruck":"'"$karte"'"}'
# The co-worker thread may have taken the approval job up already: approved means no longer
# waiting and not refused, whatever step the run has reached since.
pruefe "agent_entscheiden" '[ "$status" = 200 ] && ! [[ "$(zeilen "SELECT status FROM aktionen WHERE id=7")" =~ ^(freigabe|abgelehnt)$ ]]'
pruefe "Freigabeauftrag" '[ "$(zeilen "SELECT json_extract(inhalt,'"'"'$.aktion'"'"') FROM arbeit WHERE art='"'"'freigabe'"'"'")" = 7 ]'
ipc agent_entscheiden '{"id":7,"erlauben":true,"fingerabdruck":"'"$karte"'"}'
pruefe "zweimal" '[ "$status" = 400 ] && [ "$antwort" = "\"Diese Freigabe ist nicht mehr offen.\"" ]'

ipc agent_einstellen '{"einstellungen":{"tageslimit":2001}}'
pruefe "Tageslimit außerhalb" '[ "$status" = 400 ] && [ "$antwort" = "\"Tageslimit: 10–2000; Persönlichkeit: höchstens 8000 Zeichen.\"" ]'
pruefe "keine Einstellungen" '[ "$(zeilen "SELECT count(*) FROM meta WHERE id='"'"'einstellungen'"'"'")" = 0 ]'
ipc agent_einstellen '{"einstellungen":{"tageslimit":200,"briefing":{"uhrzeit":"07:15"}}}'
pruefe "agent_einstellen" '[ "$status" = 200 ] && [ "$(zeilen "SELECT json_extract(wert,'"'"'$.briefing.uhrzeit'"'"') FROM meta WHERE id='"'"'einstellungen'"'"'")" = "07:15" ]'

ipc agent_gespraech_aendern '{"id":2,"titel":"Archiv","archiviert":true}'
pruefe "archivieren" '[ "$status" = 200 ] && [ "$(zeilen "SELECT titel,archiviert FROM gespraeche WHERE id=2")" = "Archiv|1" ]'

# Workflow control, retry, the user's rules and the state report.
zeilen "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(61,'chat','{}',0,'laeuft');
        INSERT INTO mitarbeiter_ablaeufe(id,gespraech,titel,ziel,status,version,zeit) VALUES(3,1,'Umzug','Z','laeuft',2,0);
        INSERT INTO mitarbeiter_schritte(ablauf,nummer,titel,status,arbeit) VALUES(3,1,'eins','laeuft',61);
        INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(62,'chat','{\"failure\":{\"kind\":\"model_format\"},\"formatversuche\":3}',0,'fehler')"
ipc agent_ablauf_steuern '{"gespraech":1,"id":3,"version":2,"aktion":"pausieren"}'
pruefe "agent_ablauf_steuern pausieren" '[ "$status" = 200 ] && [ "$(zeilen "SELECT status,version FROM mitarbeiter_ablaeufe")" = "pausiert|3" ] && [ "$(zeilen "SELECT status FROM arbeit WHERE id=61")" = abgebrochen ]'
ipc agent_ablauf_steuern '{"gespraech":1,"id":3,"version":2,"aktion":"fortsetzen"}'
pruefe "alte Version" '[ "$status" = 400 ] && [ "$antwort" = "\"Ablauf wurde inzwischen geändert. Neu laden.\"" ]'
ipc agent_ablauf_steuern '{"gespraech":1,"id":3,"version":3,"aktion":"fortsetzen"}'
pruefe "fortsetzen" '[ "$status" = 200 ] && [ "$(zeilen "SELECT json_extract(inhalt,'"'"'$.text'"'"') FROM arbeit WHERE art='"'"'chat'"'"' ORDER BY id DESC LIMIT 1")" = "Setze meinen Ablauf 3 fort. Lies zuerst seinen aktuellen Stand, prüfe frühere Aktionen und arbeite die offenen Schritte weiter ab." ]'
ipc agent_retry_job '{"jobId":62}'
# Queued again; without a model the co-worker thread may have failed it anew.
pruefe "agent_retry_job" '[ "$status" = 200 ] && [ "$antwort" = null ] && [ "$(zeilen "SELECT json_extract(inhalt,'"'"'$.formatversuche'"'"'),coalesce(json_extract(inhalt,'"'"'$.failure.message'"'"'),'"'"''"'"') IN ('"'"''"'"','"'"'Bitte zuerst eine KI in den Einstellungen verbinden.'"'"') FROM arbeit WHERE id=62")" = "0|1" ]'
ipc agent_retry_job '{"jobId":62}'
pruefe "nochmals" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieser Auftrag kann hier nicht sicher fortgesetzt werden. Bitte den Status prüfen und den nächsten Schritt im Chat klären.\"" ]'
ipc agent_merken '{"art":"x","text":"Immer siezen"}'
pruefe "agent_merken falsche Art" '[ "$status" = 400 ] && [ "$antwort" = "\"Ungültiger Gedächtniseintrag.\"" ]'
ipc agent_merken '{"art":"regel","text":"Immer siezen"}'
ipc agent_merken '{"art":"regel","text":"Immer siezen"}'
pruefe "agent_merken einmal" '[ "$status" = 200 ] && [ "$(zeilen "SELECT count(*),quelle FROM wissen WHERE text='"'"'Immer siezen'"'"'")" = "1|Nutzer" ]'
ipc agent_stand '{"gespraech":999,"lean":true}'
pruefe "agent_stand unbekannt" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieses Gespräch ist nicht vorhanden.\"" ]'
ipc agent_stand '{"gespraech":1,"lean":true}'
pruefe "agent_stand" '[ "$status" = 200 ] && [ "$(printf "%s" "$antwort" | grep -c "\"gespraech\":1")" = 1 ] && [ "$(printf "%s" "$antwort" | grep -c "Immer siezen")" = 1 ]'

# Chat messages from the main window, the persona window and a compose window.
ipc_aus() {  # window, command, arguments
    status=$(curl -s -o "$ordner/antwort" -w '%{http_code}' -X POST \
        -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: $1" \
        -H 'Content-Type: application/json' --data-binary "$3" "$basis/ipc/$2")
    antwort=$(cat "$ordner/antwort")
}
ipc kel_window_open '{"payload":{"conversationId":1,"draft":"","drafts":{},"textFiles":{}}}'
pruefe "kel_window_open" '[ "$status" = 200 ]'
ipc fenster_oeffnen '{"pfad":"index.html?fenster=verfassen","titel":"Verfassen","art":"verfassen"}'
pruefe "fenster_oeffnen" '[ "$status" = 200 ]'
verfassen=
for n in 0 1 2; do
    ipc_aus "verfassen-$erster-$n" agent_stand '{}'
    [ "$status" != 403 ] && verfassen="verfassen-$erster-$n" && break
done
# The cycle may still be writing for earlier steps: count only what the refused
# commands themselves would have written (their message, its job, a forgotten entry).
spuren() { zeilen "SELECT (SELECT count(*) FROM nachrichten WHERE text = 'Hallo')||'/'||(SELECT count(*) FROM arbeit WHERE inhalt LIKE '%\"Hallo\"%')||'/'||(SELECT count(*) FROM wissen)"; }
vorher=$(spuren)
for befehl in agent_senden agent_vergessen agent_export; do
    ipc_aus "$verfassen" "$befehl" '{"text":"Hallo","id":1}'
    pruefe "$befehl aus $verfassen" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.\"" ]'
done
pruefe "nichts gespeichert" '[ "$(spuren)" = "$vorher" ]'
# A prepared co-worker mail into the compose view, and Kel's disclosure block.
zeilen "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) VALUES(8,40,'kalender.anlegen','{}','freigabe',$jetzt),
        (9,40,'mail.senden','{\"an\":[\"x@y.de\",\"z@y.de\"],\"betreff\":\"B\",\"text\":\"T\",\"_kelvoAnhaenge\":[],\"_kelvoSignature\":null}','freigabe',$jetzt)"
ipc_aus "$verfassen" agent_mail_editor '{"action":9}'
pruefe "agent_mail_editor aus $verfassen" '[ "$status" = 400 ] && [ "$antwort" = "\"Der Mitarbeiter ist nur in Kelvo oder im eigenen Kel-Fenster bedienbar.\"" ]'
ipc agent_mail_editor '{"action":8}'
pruefe "agent_mail_editor kalender.anlegen" '[ "$status" = 400 ] && [ "$antwort" = "\"Dies ist kein vorbereiteter Mailentwurf.\"" ]'
ipc_aus kel-chat agent_mail_editor '{"action":9}'
pruefe "agent_mail_editor" '[ "$status" = 200 ] && [ "$antwort" = "{\"konto\":null,\"start\":{\"an\":\"x@y.de, z@y.de\",\"cc\":\"\",\"bcc\":\"\",\"betreff\":\"B\",\"html\":\"<div>T</div>\",\"kelAuthored\":true,\"signatur\":\"\",\"anhaenge\":[]}}" ]'
pruefe "Aktion unverändert" '[ "$(zeilen "SELECT status FROM aktionen WHERE id=9")" = freigabe ]'
for fenster in main kel-chat "$verfassen"; do
    ipc_aus "$fenster" kel_mail_disclosure '{}'
    pruefe "kel_mail_disclosure aus $fenster" '[ "$status" = 200 ] && printf "%s" "$antwort" | grep -q "^{\"enabled\":true,\"senderName\":\"\",\"html\":\"<div data-kel-mail-disclosure=.*<div>Hallo, ich bin Kel, der KI-Assistent von dem Absender dieser Nachricht. Ich habe die Nachricht erst nach Bestätigung verschickt."'
done
# A short answer, so that it is taken in at once rather than asked about its topic.
ae="ja $(printf 'ä%.0s' $(seq 19997))"
ipc_aus kel-chat agent_senden "{\"text\":\"$ae\",\"gespraech\":null,\"kontext\":null,\"textFiles\":[]}"
pruefe "20.000 ä" '[ "$status" = 200 ] && [ "$antwort" = "{\"awaitingTopic\":false,\"conversationId\":1}" ] && [ "$(zeilen "SELECT length(text) FROM nachrichten WHERE rolle='"'"'nutzer'"'"' ORDER BY id DESC LIMIT 1")" = 20000 ]'
ipc agent_senden "{\"text\":\"${ae}a\"}"
pruefe "20.001 Zeichen" '[ "$status" = 400 ] && [ "$antwort" = "\"Bitte eine Nachricht mit höchstens 20.000 Zeichen eingeben.\"" ]'
ipc agent_senden '{"text":"  \n "}'
pruefe "nur Leerraum" '[ "$status" = 400 ] && [ "$antwort" = "\"Bitte eine Nachricht mit höchstens 20.000 Zeichen eingeben.\"" ]'
ipc agent_senden '{"text":"Hallo","gespraech":99}'
pruefe "Gespräch 99" '[ "$status" = 400 ] && [ "$antwort" = "\"Dieses Gespräch ist nicht vorhanden.\"" ]'
ipc agent_gespraech_neu '{"titel":"Neues Gespräch"}'
neu=$antwort
ipc agent_senden "{\"text\":\"Hallo Kel, kannst du mir die offenen Rechnungen zeigen?\",\"gespraech\":$neu}"
# Without a model Kel asks which topic the message belongs to; the title stands already.
pruefe "Titel aus der Nachricht" '[ "$status" = 200 ] && [ "$antwort" = "{\"awaitingTopic\":true,\"conversationId\":$neu}" ] && [ "$(zeilen "SELECT titel FROM gespraeche WHERE id=$neu")" = "Kannst du mir die offenen Rechnungen zeigen?" ]'
ipc agent_vergessen '{"id":987654}'
pruefe "agent_vergessen unbekannt" '[ "$status" = 200 ] && [ "$antwort" = null ]'
ipc_aus kel-chat agent_export "{\"gespraech\":$neu}"
pruefe "agent_export" '[ "$status" = 200 ] && printf "%s" "$antwort" | grep -q "^{\"aktionen\":\[\],\"conversation\":$neu,\"formatVersion\":2,\"generatedAtUtc\":\"[0-9T:.-]*+00:00\",\"jobs\":\[.*\],\"nachrichten\":\[.*Rechnungen"'

# A job that was running; the second program's co-worker waits while the first lives.
zeilen "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(50,'chat','{}',0,'laeuft')"
starten zweiter
# Its co-worker holds the lock file open once it waits for the lock.
pruefe "zweiter an der Sperre" 'warten_bis "[ -n \"\$(find /proc/$pid/fd -lname \"*/mitarbeiter.lock\" 2>/dev/null)\" ]"'
pruefe "zweiter wartet" '[ "$(zeilen "SELECT status FROM arbeit WHERE id=50")" = laeuft ]'
kill "$erster"
wait "$erster" 2>/dev/null
# Queued again by the restart clean-up, then taken up (no model: it fails).
pruefe "zweiter übernimmt" 'warten_bis "[ \"\$(zeilen \"SELECT status NOT IN ('"'"'laeuft'"'"','"'"'unterbrochen'"'"') FROM arbeit WHERE id=50\")\" = 1 ]"'
pruefe "Hinweis des Neustarts" 'warten_bis "[ \"\$(zeilen \"SELECT count(*) FROM nachrichten WHERE text LIKE '"'"'Eine Arbeit wurde beim Beenden unterbrochen.%'"'"'\")\" = 1 ]"'

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
