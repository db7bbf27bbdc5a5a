#!/bin/bash
# The work plan end to end: kelvo in browser mode, every call made with curl through
# POST /ipc/<name>, mitarbeiter.db and tarvex.db seeded and read with sqlite3. Switched on with
# agent_einstellen, the co-worker's cycle reports the due follow-up once and writes the day's
# briefing; the state shows both, and hides the briefing once its mailbox is no longer released.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
pid=
aufraeumen() {
  set +e
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; cat "$tmp/err" >&2 2>/dev/null || true; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_LLM_URL TARVEX_LLM_MODEL TARVEX_LLM_KEY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
db=$tmp/TARVEX/tarvex.db
ma=$tmp/TARVEX/mitarbeiter.db
source "$(dirname "$0")/ipc.sh"
malesen() { sqlite3 -readonly "$ma" "$1"; }

# Seeded while no program has the databases open: one mailbox, a follow-up due long ago, and
# no self-evaluation in idle cycles.
starten
angelegt_anhalten
sqlite3 "$db" "INSERT INTO accounts VALUES ('a@example.org', 'A', 'a@example.org', 'imap');
               INSERT INTO meta(key, value) VALUES ('ms_konto', 'a@example.org');"
sqlite3 "$ma" "INSERT INTO meta(id, wert) VALUES ('evaluationSettings', '{\"enabled\":false}');
  INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit)
  VALUES (1,'Angebot nachfassen','wiedervorlage',1,'offen',1,1);"
starten

# The briefing is due from 00:00 UTC every day, so the first work-plan check writes it.
erwarten agent_einstellen '{"einstellungen":{"aktiv":true,"briefing":{"aktiv":true,"uhrzeit":"00:00","zeitzone":"UTC","werktags":false,"gespraech":1}}}' '200'
briefing_da() { [ "$(malesen "SELECT count(*) FROM nachrichten WHERE rolle='briefing'")" = 1 ]; }
warten_auf "das Briefing" "$pid" briefing_da
[ "$(malesen "SELECT wert FROM meta WHERE id='briefing:tag'")" = "$(date -u +%F)" ] || fehler "Tag"
[ "$(malesen "SELECT json_extract(text,'$.eintraege[0].titel') FROM nachrichten WHERE
  rolle='wiedervorlagen'")" = "Angebot nachfassen" ] || fehler "Meldung"
[ "$(malesen "SELECT json_extract(text,'$.konten[0]') || '|' || json_extract(text,
  '$.wiedervorlagen[0].titel') FROM nachrichten WHERE rolle='briefing'")" \
  = "a@example.org|Angebot nachfassen" ] || fehler "Briefing: $(malesen "SELECT text FROM nachrichten WHERE rolle='briefing'")"
[ "$(malesen "SELECT gemeldet_version FROM wiedervorlagen")" = 1 ] || fehler "gemeldet"

stand=$(rufen agent_stand '{}')
[[ "$stand" == 200* ]] || fehler "agent_stand: $stand"
[[ "$stand" == *'"titel":"Angebot nachfassen"'* ]] || fehler "Wiedervorlagen im Stand"
[[ "$stand" == *'"rolle":"briefing","titel":"Allgemein"'* ]] || fehler "Hinweise im Stand: $stand"

# The mailbox lowered from "Voll" as the settings page does: the stored briefing shows as the
# notice, and again once raised.
erwarten ki_umfang_setzen '{"konto":"a@example.org","umfang":"knopf"}' '200'
stand=$(rufen agent_stand '{}')
[[ "$stand" == *'Arbeitsplan aktualisieren'* ]] || fehler "kein Hinweis"
[[ "$stand" == *'Aktualisiere meinen Arbeitsplan nur aus den Voll-Postfächern.'* ]] || fehler "Vorschlag"
erwarten ki_umfang_setzen '{"konto":"a@example.org","umfang":"voll"}' '200'
stand=$(rufen agent_stand '{}')
[[ "$stand" != *'Arbeitsplan aktualisieren'* ]] || fehler "Hinweis nach dem Anheben"
echo "arbeitsplan_e2e: in Ordnung"
