#!/bin/bash
# Plugin pages end to end: kelvo in browser mode with a throw-away data directory, packages
# written by Python's zipfile and signed with a key the user trusts, installed through the
# commands, then a restart; the schemes are asked with curl under their own Host, the tool
# calls as the main window's bridge makes them.
set -euo pipefail
kelvo=$1
quelle=$2
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_PLUGINS
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser ASAN_OPTIONS=detect_leaks=0
plugins=$tmp/TARVEX/plugins
mkdir -p "$tmp/TARVEX"
minisign -G -W -p "$tmp/vertraut.pub" -s "$tmp/vertraut.key" >/dev/null
cp "$tmp/vertraut.pub" "$tmp/TARVEX/plugin-schluessel.pub"

# paket <kennung> <schema> <rechte> <manifest-zusatz> <datei>=<inhalt>...
paket() {
  local kennung=$1 schema=$2 rechte=$3 zusatz=$4; shift 4
  local q=$tmp/quelle-$kennung
  mkdir -p "$q"
  local namen=()
  for paar in "$@"; do printf '%s' "${paar#*=}" > "$q/${paar%%=*}"; namen+=("${paar%%=*}"); done
  (cd "$q" && sha256sum "${namen[@]}" > dateien.sha256)
  local summe; summe=$(sha256sum "$q/dateien.sha256" | cut -c1-64)
  printf '{"kennung":"%s","name":"%s","fassung":"1.0.0","schema":"%s","einstieg":"index.html","vertrag":2,"rechte":%s,"pruefsumme":"sha256:%s"%s}' \
    "$kennung" "$kennung" "$schema" "$rechte" "$summe" "$zusatz" > "$q/plugin.json"
  "$quelle/app/plugins/testdata/paket_bauen.py" "$tmp/$kennung.zip" "$q"
  minisign -S -W -s "$tmp/vertraut.key" -m "$tmp/$kennung.zip" >/dev/null
}
ui='"ui":{"vertrag":1,"beitraege":[{"id":"seite","ort":"sidebar","titel":"Seite","icon":"stern","seite":"index.html"}]}'
paket seiten plugseiten '["mail-lesen","dateien-lesen"]' ",$ui" \
  'index.html=<html><head><title>S</title></head><body><script>TARVEX.version</script></body></html>' \
  'app.js=1;'
paket lesend plugq '["quarantaene-lesen","kalender-schreiben"]' '' 'index.html=<p>l</p>'
paket relmora quarantaene '["quarantaene-lesen","quarantaene-schreiben"]' '' \
  'index.html=<p>Quarantäne</p>' 'app.js=2;' 'style.css=p{}'

source "$quelle/shell/e2e/ipc.sh"
einspielen() {
  genau plugin_einspielen "{\"quelle\":\"$1\"}" '200 null'
  local r; r=$(plugin_stand_bis bestaetigen)
  [[ "$r" == *'"phase":"bestaetigen"'* ]] || fehler "$1 -> $r"
  genau plugin_einspielen_bestaetigen '{"ja":true}' '200 null'
  r=$(plugin_stand_bis fertig)
  [[ "$r" == *'"phase":"fertig"'* ]] || fehler "$1 -> $r"
}
# seite <schema> <methode> <pfad>: status, the four headers as sent, then the body.
seite() {
  local art=(-X "$2")
  [ "$2" = HEAD ] && art=(--head)
  curl -s -D "$tmp/kopf" -o "$tmp/koerper" "${art[@]}" "$basis$3" \
    -H "Host: $1.localhost:${basis##*:}" >/dev/null || true
  head -1 "$tmp/kopf" | cut -d' ' -f2
  grep -E '^(Content-Type|Content-Security-Policy|X-Content-Type-Options|Cache-Control):' "$tmp/kopf" | tr -d '\r'
}

starten
# Before any plugin: the quarantine view is there and says what is missing.
r=$(seite quarantaene GET /index.html)
[[ "$r" == 404*"Content-Type: text/plain; charset=utf-8"* ]] || fehler "quarantaene ohne: $r"
[ "$(cat "$tmp/koerper")" = "Relmora-Plugin bitte zuerst unter Einstellungen > Plugins installieren." ] || fehler "$(cat "$tmp/koerper")"
for k in seiten lesend relmora; do einspielen "$tmp/$k.zip"; done
# Installed while running: the quarantine view serves at once, the plugin's pages only after a restart.
seite quarantaene GET / > /dev/null
[ "$(cat "$tmp/koerper")" = '<p>Quarantäne</p>' ] || fehler "quarantaene /: $(cat "$tmp/koerper")"
[ "$(seite plugseiten GET /index.html | head -1)" = 403 ] || fehler "plugseiten vor dem Neustart"
erwarten werkzeug_liste '{"plugin":"seiten"}' '400 "Plugin wurde geändert. Bitte Fenra Kelvo neu starten."'
anhalten

starten
kopf="Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'
X-Content-Type-Options: nosniff
Cache-Control: no-store"
for anfrage in "GET /a%20b.html" "HEAD /index.html"; do
  r=$(seite plugseiten $anfrage)
  [ "$r" = "404
Content-Type: text/html; charset=utf-8
$kopf" ] || fehler "$anfrage: $r"
done
seite plugseiten GET /a%20b.html >/dev/null
[ "$(cat "$tmp/koerper")" = "Plugin-Seite nicht verfuegbar. Nach dem Einspielen Fenra Kelvo neu starten." ] || fehler "404-Text"
r=$(seite plugseiten GET /index.html)
[[ "$r" == 200* ]] || fehler "index: $r"
[ "$(cat "$tmp/koerper")" = '<html><head><title>S</title><link rel=stylesheet href=/_tarvex/ui.css><script src=/_tarvex/sdk.js></script></head><body><script>TARVEX.version</script></body></html>' ] \
  || fehler "index: $(cat "$tmp/koerper")"
[[ "$(seite plugseiten GET /_tarvex/font.woff2)" == "200
Content-Type: font/woff2"* ]] || fehler "font"
[ "$(head -c 4 "$tmp/koerper")" = wOF2 ] || fehler "font bytes"
# The quarantine view: one page under two paths, gone once a file no longer matches.
seite quarantaene GET / >/dev/null; cp "$tmp/koerper" "$tmp/wurzel"
seite quarantaene GET /index.html >/dev/null
cmp -s "$tmp/wurzel" "$tmp/koerper" || fehler "/ und /index.html verschieden"
printf 'p{color:red}' > "$plugins/relmora/1.0.0/style.css"
for p in / /index.html; do [ "$(seite quarantaene GET $p | head -1)" = 404 ] || fehler "quarantaene $p nach Änderung"; done

# Tool calls as the bridge makes them, with the plugin id from the frame's origin.
genau werkzeug_freigeben '{"marke":"wz-1","ja":true}' '400 "Diese Rückfrage gilt nicht mehr — sie ist entweder beantwortet oder zu alt. Der Chat muss sie neu stellen."'
genau werkzeug_rufen '{"plugin":"lesend","werkzeug":"quarantaene.spam","argumente":{}}' '400 "„quarantaene.spam“ braucht das Recht „quarantaene-schreiben“, und dieses Plugin hat es nicht verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen."'
genau werkzeug_rufen '{"plugin":"lesend","werkzeug":"Quarantaene.liste","argumente":{}}' '400 "Das Werkzeug „Quarantaene.liste“ gibt es in dieser Fassung von Fenra Kelvo nicht."'
r=$(rufen werkzeug_rufen '{"plugin":"lesend","werkzeug":"kalender.anlegen","argumente":{"titel":"Planung","teilnehmer":["a@b.de"],"beginnMs":1900000000000,"endeMs":1900003600000}}')
[[ "$r" == '200 {"ergebnis":null,"rueckfrage":{"marke":"wz-'*'","werkzeug":"kalender.anlegen","text":"Den Termin „Planung“ anlegen und a@b.de einladen. Die Einladung geht hinaus.'* ]] || fehler "kalender.anlegen: $r"
marke=$(printf '%s' "$r" | sed 's/.*"marke":"\([^"]*\)".*/\1/')
genau werkzeug_freigeben "{\"marke\":\"$marke\",\"ja\":false}" '200 {"ergebnis":{"abgelehnt":true,"werkzeug":"kalender.anlegen"},"rueckfrage":null}'
r=$(rufen werkzeug_rufen '{"plugin":"seiten","werkzeug":"dateien.ordner","argumente":{"pfad":"/etc"}}')
[[ "$r" == '200 {"ergebnis":null,"rueckfrage":{"marke":"wz-'*'"text":"„seiten“ möchte den Ordner /etc mit seinen Unterordnern lesen — nur lesen, nichts ändern."}}' ]] || fehler "dateien.ordner: $r"
marke=$(printf '%s' "$r" | sed 's/.*"marke":"\([^"]*\)".*/\1/')
erwarten werkzeug_freigeben "{\"marke\":\"$marke\",\"ja\":true}" '"pfad":"/etc"'
erwarten werkzeug_rechte '{"plugin":"seiten"}' '200 [["mail-lesen","Deine Nachrichten lesen'
echo "pluginseiten_e2e: in Ordnung"
