#!/bin/bash
# The mail commands end to end: kelvo in browser mode on a free port with a
# throw-away data directory, tarvex.db seeded with sqlite3, every call made
# with curl through POST /ipc/<name> as the page makes it, the outbox read
# back with sqlite3.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser
# No test reaches PhishTank: the feed asks this machine, where nothing answers on 443.
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
source "$(dirname "$0")/ipc.sh"

# Started once so that it creates tarvex.db, then stopped: the seed is
# written while no other process has the database open.
starten
db=$tmp/TARVEX/tarvex.db
[ -f "$db" ] || fehler "tarvex.db fehlt"
anhalten

sqlite3 "$db" <<'SQL'
INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');
INSERT INTO meta(key, value) VALUES ('ms_konto', 'a');
INSERT INTO folders(id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', 'inbox'),
  ('Trash', 'a', 'Papierkorb', 'trash');
INSERT INTO messages (id, account, folder, thread, from_name, from_email, subject, received_at,
  vorschau) VALUES ('m1', 'a', 'inbox', 't1', 'Anna Beispiel', 'anna@x.de', 'Angebot Mai', 1000,
  'Hallo Max');
INSERT INTO message_bodies (zeile, body_text) SELECT rowid, vorschau FROM messages;
SQL
starten

erwarten messages_page '{"offset":0,"limit":50}' '200 {"messages":[{"id":"m1"'
erwarten message '{"id":"m1"}' '"initials":"AB"'
erwarten message '{"id":"m1"}' '"body":["Hallo Max"],"html":null'
erwarten suche '{"query":"ange","bereich":"postfach"}' '"id":"m1"'
erwarten suche '{"query":"x","bereich":"ordner"}' '400 "Ablage: Für die Suche im Ordner muss einer gewählt sein."'
erwarten gelesen '{"id":"m1","gelesen":true}' '200 null'
[ "$(lesen "SELECT is_read FROM messages WHERE id='m1'")" = 1 ] || fehler "is_read: $(lesen "SELECT account, id, is_read FROM messages; SELECT * FROM outbox; SELECT * FROM meta")"
[ "$(lesen "SELECT payload FROM outbox WHERE client_token LIKE 'lese-%'")" = '{"MarkRead":{"id":"m1","read":true}}' ] \
  || fehler "MarkRead nicht eingereiht"
erwarten loeschen '{"id":"m1"}' '200 "weg-'
[ "$(lesen "SELECT count(*) FROM messages WHERE id='m1'")" = 0 ] || fehler "m1 noch da"
[ "$(lesen "SELECT payload FROM outbox WHERE client_token LIKE 'weg-%'")" = '{"Move":{"id":"m1","to":"Trash"}}' ] \
  || fehler "Move nicht eingereiht"
erwarten senden '{"an":[],"cc":["c@x.de"],"betreff":"B","html":"x"}' '400 "Ablage: Es fehlt ein Empfänger."'
erwarten senden '{"an":["Bea <bea@x.de>"],"betreff":"B","html":"<p>x</p>"}' '200 null'
[ "$(lesen "SELECT count(*) FROM outbox WHERE client_token LIKE 'kp-%'")" = 1 ] || fehler "Send nicht eingereiht"
erwarten unbekannt_xyz '{}' '404'
r=$(curl -s -o /dev/null -w '%{http_code}' -X POST "$basis/ipc/postausgang" -H 'X-Kelvo-Fenster: main' --data '{}')
[ "$r" = 401 ] || fehler "ohne Schlüssel: $r"
echo "browser_e2e: ok"
