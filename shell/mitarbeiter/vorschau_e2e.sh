#!/bin/bash
# Action previews end to end: the program in browser mode, a mail in nested
# folders in tarvex.db and approval actions seeded in mitarbeiter.db with
# sqlite3; `agent_stand` read by curl shows each action's preview and mail
# references as the approval cards need them.
#   vorschau_e2e.sh <kelvo>
set -u
kelvo=$1
source "$(dirname "$0")/e2e_gemeinsam.sh"
daten="$ordner/appdata/TARVEX"

gut=0
schlecht=0
pruefe() {  # name, condition (evaluated)
    if eval "$2"; then
        gut=$((gut + 1))
        echo "ok   $1"
    else
        schlecht=$((schlecht + 1))
        echo "FEHL $1"
    fi
}


# A first start lays out both databases; the seed goes in between.
starten erster
pruefe "Datenbanken entstehen" 'warten_bis "[ \"\$(sqlite3 \"$daten/mitarbeiter.db\" \"SELECT count(*) FROM gespraeche\" 2>/dev/null)\" = 1 ]"'
kill "$pid"
wait "$pid" 2>/dev/null
sqlite3 "$daten/tarvex.db" "INSERT INTO accounts VALUES('k','K','k@x.de','imap');
    INSERT INTO folders(id,account,parent,name,role) VALUES('in','k',NULL,'Posteingang','inbox'),
        ('pr','k','in','Projekte','other'),('ar','k',NULL,'Archiv','archive');
    INSERT INTO messages(id,account,folder,thread,from_email,from_name,subject,received_at)
        VALUES('m1','k','pr','t1','anna@x.de','Anna','Lieferung',1000)"
# Recent enough that the restart's tidying leaves the approvals waiting.
jetzt=$(date +%s%3N)
sqlite3 "$daten/mitarbeiter.db" "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech)
        VALUES(9,'chat','{}','freigabe',$jetzt,1);
    INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES
    (1,9,'mail.verschieben','{\"konto\":\"k\",\"kennung\":\"m1\",\"ordner\":\"ar\"}','freigabe',$jetzt,1),
    (2,9,'mail.senden','{\"konto\":\"k\",\"antwortAuf\":\"weg\",\"an\":[\"a@b.de\"]}','freigabe',$jetzt,1),
    (3,9,'aufgaben.speichern','{\"konto\":\"k\",\"quelle\":\"m1\",\"titel\":\"T\"}','freigabe',$jetzt,1)"
starten zweiter
status=$(curl -s -o "$ordner/stand" -w '%{http_code}' -X POST \
    -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: main" \
    -H 'Content-Type: application/json' --data-binary '{"gespraech":1}' "$basis/ipc/agent_stand")
aktion() {  # id, jq-like python expression on the action
    python3 -c "import json,sys
d=json.load(open('$ordner/stand'))
a=[x for x in d['aktionen'] if x.get('id')==$1][0]
print(json.dumps($2, ensure_ascii=False))"
}
pruefe "agent_stand antwortet" '[ "$status" = 200 ]'
pruefe "Mailvorschau mit Ordnerpfaden" '[ "$(aktion 1 "a[\"preview\"]")" = "{\"account\": \"k\", \"receivedAt\": 1000, \"resolved\": true, \"sender\": \"anna@x.de\", \"senderName\": \"Anna\", \"sourceFolder\": \"Posteingang / Projekte\", \"subject\": \"Lieferung\", \"targetFolder\": \"Archiv\"}" ]'
pruefe "verschwundene Antwortmail" '[ "$(aktion 2 "a[\"referenceErrors\"]")" = "[\"Antwort auf diese E-Mail: Angaben sind in diesem Postfach nicht mehr verfügbar. Bitte neu vorbereiten.\"]" ]'
pruefe "Quell-E-Mail einer Aufgabe" '[ "$(aktion 3 "[r[\"usage\"]+\": \"+r[\"folder\"] for r in a[\"references\"]]")" = "[\"Quell-E-Mail: Posteingang / Projekte\"]" ]'
pruefe "keine Vorschau ohne Bauer" '[ "$(aktion 2 "\"preview\" in a")" = false ]'
[ "$schlecht" = 0 ] || { head -c 3000 "$ordner/stand"; tail -20 "$ordner/zweiter.fehler"; }

echo "$gut passed, $schlecht failed"
[ "$schlecht" = 0 ]
