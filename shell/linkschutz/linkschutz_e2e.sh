#!/bin/bash
# The link-protection commands end to end: kelvo in browser mode with a
# throw-away data directory, every call made with curl as the page makes it,
# phishtank.sqlite3 seeded and read back with sqlite3. The feed asks this
# machine, where nothing answers on port 443, so its first run fails at once.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser ASAN_OPTIONS=detect_leaks=0
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
source "$(dirname "$0")/../e2e/ipc.sh"
starten
db=$tmp/TARVEX/phishtank.sqlite3
nicht_erreichbar='PhishTank ist derzeit nicht erreichbar. Kelvo versucht die Aktualisierung später erneut.'

# Writes too: the script seeds the list as the import would.
lesen() { sqlite3 "$db" "$1"; }

# The first run fails at once, says so on standard error and is recorded.
warten_auf "die Meldung des ersten Laufs" "$pid" grep -q "^Linkschutz: " "$tmp/err"
grep -qx "Linkschutz: $nicht_erreichbar" "$tmp/err" || fehler "Standardfehler: $(cat "$tmp/err")"
[ "$(lesen 'SELECT failures, error FROM feed_state')" = "1|$nicht_erreichbar" ] \
  || fehler "feed_state: $(lesen 'SELECT * FROM feed_state')"
erwarten check_mail_link '{"url":"https://beispiel.de/"}' \
  "200 {\"status\":\"unavailable\",\"excludedDomain\":null,\"stale\":true,\"feedUpdatedAt\":null,\"lastUpdatedAt\":null,\"nextUpdateAt\":"
erwarten check_mail_link '{"url":"https://beispiel.de/"}' "\"entryCount\":0,\"updating\":false,\"error\":\"$nicht_erreichbar\"}"

genau check_mail_link '{"url":"ftp://x"}' '400 "Nur HTTP- und HTTPS-Adressen können geprüft werden."'
genau check_mail_link '{"url":"https://beis\tpiel.de/"}' '400 "Der Link ist ungültig oder zu lang für die lokale Prüfung."'
genau check_mail_link '{"url":"beispiel.de"}' '400 "Der Link ist keine gültige Webadresse."'
erwarten check_mail_link '{"url":5}' '400 "'

# A list of one entry, written as the import would.
jetzt=$(($(date +%s) * 1000))
hash=$(printf '%s' 'https://beispiel.de/a/~user' | sha256sum | cut -c1-64)
lesen "INSERT INTO urls VALUES(x'$hash', 1); UPDATE feed_state SET last_updated_at=$jetzt,
  feed_updated_at=$jetzt, entry_count=1, failures=0, error=NULL, next_update_at=$((jetzt + 21600000))"
genau check_mail_link '{"url":"HTTPS://Beispiel.DE.:443/a/%7euser#x"}' \
  "200 {\"status\":\"listed\",\"excludedDomain\":null,\"stale\":false,\"feedUpdatedAt\":$jetzt,\"lastUpdatedAt\":$jetzt,\"nextUpdateAt\":$((jetzt + 21600000)),\"entryCount\":1,\"updating\":false,\"error\":null}"
erwarten check_mail_link '{"url":"https://beispiel.de/b"}' '200 {"status":"not_listed"'

# Domain exceptions: normalised, in byte order, and they win over the list.
genau get_link_domain_exceptions '{}' '200 []'
genau save_link_domain_exceptions '{"rules":[{"domain":"  Beispiel.DE. ","includeSubdomains":true}]}' \
  '200 [{"domain":"beispiel.de","includeSubdomains":true}]'
erwarten check_mail_link '{"url":"https://shop.beispiel.de/x"}' '200 {"status":"excluded","excludedDomain":"beispiel.de"'
erwarten check_mail_link '{"url":"HTTPS://Beispiel.DE.:443/a/%7euser#x"}' '200 {"status":"excluded","excludedDomain":"beispiel.de"'
genau save_link_domain_exceptions '{"rules":[{"domain":"z.de","includeSubdomains":false},["a.de",true]]}' \
  '200 [{"domain":"a.de","includeSubdomains":true},{"domain":"z.de","includeSubdomains":false}]'
# Refused arguments and refused domains change nothing.
for falsch in '{"rules":[{"domain":"b.de"}]}' '{"rules":[{"domain":"b.de","includeSubdomains":1}]}' \
    '{"rules":[{"domain":"b.de","includeSubdomains":true,"x":0}]}' '{"rules":{}}'; do
  erwarten save_link_domain_exceptions "$falsch" '400 "'
done
genau save_link_domain_exceptions '{"rules":[{"domain":"b.de","includeSubdomains":true},{"domain":"B.DE.","includeSubdomains":false}]}' \
  '400 "Diese Domain steht bereits in der Ausnahmeliste."'
[ "$(lesen 'SELECT * FROM domain_exceptions')" = $'a.de|1\nz.de|0' ] || fehler "Ausnahmen: $(lesen 'SELECT * FROM domain_exceptions')"
genau get_link_domain_exceptions '{}' '200 [{"domain":"a.de","includeSubdomains":true},{"domain":"z.de","includeSubdomains":false}]'
genau save_link_domain_exceptions '{"rules":[]}' '200 []'
echo "linkschutz_e2e: ok"
