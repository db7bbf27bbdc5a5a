#!/bin/bash
# The plugin commands end to end: kelvo in browser mode with a throw-away data
# directory, every call made with curl as the page makes it, a package written
# by Python's zipfile and signed by minisign with a key the user trusts, and
# the plugin folder read back.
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
mkdir -p "$tmp/TARVEX" "$tmp/paket/bilder"

# The publisher's key, trusted by the user; another nobody trusts.
minisign -G -W -p "$tmp/vertraut.pub" -s "$tmp/vertraut.key" >/dev/null
minisign -G -W -p "$tmp/fremd.pub" -s "$tmp/fremd.key" >/dev/null
cp "$tmp/vertraut.pub" "$tmp/TARVEX/plugin-schluessel.pub"

printf '<p>hallo</p>' > "$tmp/paket/index.html"
printf '1;' > "$tmp/paket/app.js"
printf '<svg/>' > "$tmp/paket/bilder/logo.svg"
(cd "$tmp/paket" && sha256sum app.js bilder/logo.svg index.html > dateien.sha256)
summe=$(sha256sum "$tmp/paket/dateien.sha256" | cut -c1-64)
printf '{"kennung":"testplugin","name":"Testplugin","fassung":"1.0.0","schema":"plugtest","einstieg":"index.html","vertrag":2,"rechte":["mail-lesen"],"pruefsumme":"sha256:%s"}' \
  "$summe" > "$tmp/paket/plugin.json"
bauen() { "$quelle/app/plugins/testdata/paket_bauen.py" "$tmp/$1.zip" "$tmp/paket" "${@:3}"; \
  [ -n "$2" ] && minisign -S -W -s "$tmp/$2.key" -m "$tmp/$1.zip" >/dev/null; true; }
bauen gut vertraut
bauen ohne ""
bauen fremd fremd
bauen boese vertraut --zusatz ../evil.txt=boese
cp "$tmp/gut.zip" "$tmp/geaendert.zip"; cp "$tmp/gut.zip.minisig" "$tmp/geaendert.zip.minisig"
# One byte inverted: a fixed byte written there can be what stood there already (offset 50 is a
# file time in the second entry's header).
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(50); b = f.read(1)[0]; f.seek(50); f.write(bytes([b ^ 0xFF]))' "$tmp/geaendert.zip"
cmp -s "$tmp/gut.zip" "$tmp/geaendert.zip" && fehler "geaendert.zip gleicht gut.zip"

source "$quelle/shell/e2e/ipc.sh"
starten
port=${basis##*:}

einspielen() {  # source, phase expected, text the state must hold
  genau plugin_einspielen "{\"quelle\":\"$1\"}" '200 null'
  local r; r=$(plugin_stand_bis "$2")
  [[ "$r" == *"\"phase\":\"$2\""* && "$r" == *"$3"* ]] || fehler "$1 -> $r (erwartet: $2, $3)"
}

genau plugin_editor '{}' "200 {\"da\":false,\"klage\":\"Ablage: „euro-office“ ist nicht installiert ($plugins/euro-office/aktuell.txt liess sich nicht lesen: Die Datei oder der Ordner existiert nicht).\",\"name\":\"Editor\",\"fassung\":\"\",\"lizenz\":\"\",\"quelltext\":\"\",\"ursprung\":\"http://editor.localhost:$port\",\"einstieg\":\"\",\"endungen\":[],\"vorlagen\":[],\"kann\":[]}"

einspielen 'http://x.test/p.zip' fehler '"klage":"Ablage: Ein Plugin wird nur über `https` geholt. Die Prüfsummen liegen im Archiv — sie zeigen, dass nichts verrutscht ist, nicht von wem es kommt. Wer eine Datei schon heruntergeladen hat, gibt hier ihren Pfad an."'

# minisign's key comment drops leading zeros; the program names the key id with all 16 digits.
fremd_id=$(sed -n 's/.*key //p' "$tmp/fremd.pub")
while ((${#fremd_id} < 16)); do fremd_id="0$fremd_id"; done

# Refused packages leave nothing under the plugin folder.
for fall in "ohne|Ablage: Zu $tmp/ohne.zip fehlt die Signatur $tmp/ohne.zip.minisig — Fenra Kelvo spielt nur Pakete ein, die ein vertrauenswürdiger Herausgeber signiert hat." \
    "fremd|Ablage: Die Signatur von $tmp/fremd.zip stammt von keinem vertrauenswürdigen Schlüssel (Schlüssel $fremd_id)." \
    "geaendert|Ablage: Die Signatur passt nicht zu $tmp/geaendert.zip — das Archiv ist verändert worden oder stammt nicht vom Herausgeber." \
    "boese|Ablage: Das Plugin-Manifest ist unbrauchbar: „Archiveintrag“ ist kein Pfad im Paket (../evil.txt)."; do
  einspielen "$tmp/${fall%%|*}.zip" fehler "\"klage\":\"${fall#*|}\""
  [ -z "$(find "$plugins" -mindepth 1 -not -name testplugin 2>/dev/null)" ] || fehler "übrig: $(find "$plugins")"
  [ ! -e "$tmp/TARVEX/evil.txt" ] || fehler "evil.txt geschrieben"
done

# The signed package waits for the agreement, with the archive's SHA-256.
einspielen "$tmp/gut.zip" bestaetigen "\"sha256\":\"$(sha256sum "$tmp/gut.zip" | cut -c1-64)\""
erwarten plugin_hol_stand '{}' '"text":"„Testplugin“ 1.0.0 ist geprüft und wartet auf deine Zustimmung."'
[ ! -e "$plugins/testplugin/aktuell.txt" ] || fehler "aktuell.txt vor der Zustimmung"
[ "$(stat -c %a "$plugins")" = 700 ] || fehler "Pluginordner $(stat -c %a "$plugins")"
genau plugin_einspielen_bestaetigen '{"ja":true}' '200 null'
r=$(plugin_stand_bis fertig)
[[ "$r" == *'"phase":"fertig"'*'"text":"„Testplugin“ 1.0.0 eingespielt — 3 Dateien geprüft."'* ]] || fehler "$r"
[ "$(od -An -c "$plugins/testplugin/aktuell.txt" | tr -s ' ')" = " 1 . 0 . 0 \n" ] || fehler "aktuell.txt"
genau plugin_pruefen '{"kennung":"testplugin"}' '200 "„Testplugin“ 1.0.0: 3 Dateien geprüft, keine Abweichung."'
erwarten plugin_liste '{}' "\"kennung\":\"testplugin\",\"name\":\"Testplugin\",\"fassung\":\"1.0.0\""
genau plugin_einspielen_bestaetigen '{"ja":true}' '400 "Es wartet kein Plugin auf deine Zustimmung."'

# Ids and names from commands are checked before the disk is touched.
genau plugin_entfernen '{"kennung":"Abc"}' '400 "Ablage: Das Plugin-Manifest ist unbrauchbar: „kennung“ enthält Zeichen, die dort nicht stehen dürfen (Abc)."'
genau plugin_pruefen '{"kennung":"../x"}' '400 "Ablage: Das Plugin-Manifest ist unbrauchbar: „kennung“ enthält Zeichen, die dort nicht stehen dürfen (../x)."'
genau plugin_lizenzdatei '{"kennung":"testplugin","datei":"lizenz.txt"}' '400 "Ablage: „lizenz.txt“ ist keine Lizenzdatei eines Plugins."'
genau plugin_nachschub '{"kennung":"testplugin"}' '200 {"da":false,"fassung":"","paket":"","hinweise":""}'

bytes=$(find "$plugins/testplugin" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
genau plugin_entfernen '{"kennung":"testplugin"}' "200 {\"kennung\":\"testplugin\",\"fassungen\":[\"1.0.0\"],\"bytes\":$bytes}"
[ ! -e "$plugins/testplugin" ] || fehler "testplugin blieb"
echo OK
