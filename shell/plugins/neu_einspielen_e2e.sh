#!/bin/bash
# A reinstall of the installed version killed with -9 leaves a working plugin: kelvo in browser
# mode with a throw-away data directory, a signed package of 3,003 files installed, then the very
# package again, the program killed at points waited for (never after a fixed time): while it
# unpacks, right as the yes is taken, and once the new tree has taken the old one's place. After
# each restart the plugin checks whole and nothing of the reinstall is left.
set -euo pipefail
kelvo=$1
quelle=$2
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_PLUGINS
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser ASAN_OPTIONS=detect_leaks=0
plugins=$tmp/TARVEX/plugins
version=$plugins/testplugin/1.0.0
mkdir -p "$tmp/TARVEX" "$tmp/paket/teile"

minisign -G -W -p "$tmp/vertraut.pub" -s "$tmp/vertraut.key" >/dev/null
cp "$tmp/vertraut.pub" "$tmp/TARVEX/plugin-schluessel.pub"
printf '<p>hallo</p>' > "$tmp/paket/index.html"
printf '1;' > "$tmp/paket/app.js"
printf '<svg/>' > "$tmp/paket/logo.svg"
for i in $(seq 1 3000); do printf 'teil %s\n' "$i" > "$tmp/paket/teile/$i.txt"; done
(cd "$tmp/paket" && find . -type f -printf '%P\n' | sort | xargs sha256sum > "$tmp/liste" && mv "$tmp/liste" dateien.sha256)
summe=$(sha256sum "$tmp/paket/dateien.sha256" | cut -c1-64)
printf '{"kennung":"testplugin","name":"Testplugin","fassung":"1.0.0","schema":"plugtest","einstieg":"index.html","vertrag":2,"rechte":["mail-lesen"],"pruefsumme":"sha256:%s"}' \
  "$summe" > "$tmp/paket/plugin.json"
"$quelle/app/plugins/testdata/paket_bauen.py" "$tmp/p.zip" "$tmp/paket"
minisign -S -W -s "$tmp/vertraut.key" -m "$tmp/p.zip" >/dev/null

. "$quelle/shell/e2e/ipc.sh"
toeten() { kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
bis_bestaetigen() {
  genau plugin_einspielen "{\"quelle\":\"$tmp/p.zip\"}" '200 null'
  local r; r=$(plugin_stand_bis bestaetigen)
  [[ "$r" == *'"phase":"bestaetigen"'* ]] || fehler "keine Zustimmung erfragt: $r"
}
heil() {  # after a restart: the whole plugin, nothing of the reinstall left
  genau plugin_pruefen '{"kennung":"testplugin"}' '200 "„Testplugin“ 1.0.0: 3003 Dateien geprüft, keine Abweichung."'
  local rest; rest=$(find "$plugins/testplugin" -maxdepth 1 \( -name '.neu-*' -o -name '.alt-*' \) -printf '%f\n')
  [ -z "$rest" ] || fehler "$1: übrig nach dem Neustart: $rest"
}

starten
bis_bestaetigen
genau plugin_einspielen_bestaetigen '{"ja":true}' '200 null'
r=$(plugin_stand_bis fertig)
[[ "$r" == *'"phase":"fertig"'* ]] || fehler "erste Installation: $r"

# Killed while the package unpacks, before anyone agreed.
genau plugin_einspielen "{\"quelle\":\"$tmp/p.zip\"}" '200 null'
abstand=0.01 warten_auf "das Entpacken" "$pid" test -d "$plugins/testplugin/.neu-1.0.0"
toeten
starten
heil "beim Entpacken"

# Killed as the yes is taken: the job has just begun.
bis_bestaetigen
genau plugin_einspielen_bestaetigen '{"ja":true}' '200 null'
toeten
starten
heil "nach dem Ja"

# Killed once the new tree stands in the old one's place, while the old one is removed.
vorher=$(stat -c %i "$version")
bis_bestaetigen
genau plugin_einspielen_bestaetigen '{"ja":true}' '200 null'
getauscht() { [ "$(stat -c %i "$version" 2>/dev/null || echo weg)" != "$vorher" ]; }
abstand=0.01 warten_auf "den Tausch der Bäume" "$pid" getauscht
toeten
starten
heil "nach dem Tausch"
echo OK
