#!/bin/bash
# Dictation end to end: kelvo in browser mode with a throw-away data directory
# and an empty plugin folder, every call made with curl through POST
# /ipc/<name>. Without a model both commands give their answers; a minute of
# speech as the page sends it (numbers, some 7 MB) is answered, not refused for
# its size, and only a body past the command's own limit is. Then the tiny
# torch-made model is installed as a signed plugin the ordinary way, and the
# recordings get torch's text or the reader's faults.
set -euo pipefail
kelvo=$1
hier=$(cd "$(dirname "$0")" && pwd)
daten=$hier/../../hoeren/testdata
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser TARVEX_PLUGINS=$tmp/plugins
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
mkdir -p "$tmp/plugins"
source "$(dirname "$0")/ipc.sh"

kein='"Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen lässt sich eines nachinstallieren."'
starten
erwarten diktat_lage '{}' '200 {"hier":false,"name":""}'
erwarten diktat_hier '{"aufnahme":[82,73,70,70]}' "400 $kein"

# 60 s of a tone at 16 kHz, 16-bit mono, as the page writes the WAV's bytes.
/usr/bin/python3 - "$tmp/minute.json" "$tmp/zu_gross.json" <<'PY'
import math, struct, sys
n = 60 * 16000
daten = b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 440 * i / 16000))) for i in range(n))
kopf = b'RIFF' + struct.pack('<I', 36 + len(daten)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 16000, 32000, 2, 16) + b'data' + struct.pack('<I', len(daten))
with open(sys.argv[1], 'w') as f:
    f.write('{"aufnahme":[' + ','.join(map(str, kopf + daten)) + ']}')
with open(sys.argv[2], 'w') as f:
    f.write('{"aufnahme":[' + ','.join(['100'] * (76_865_712 // 4)) + ']}')
PY
groesse=$(stat -c %s "$tmp/minute.json")
(( groesse > 4 * 1024 * 1024 )) || fehler "die Minute ist nur $groesse Bytes groß"
erwarten diktat_hier "@$tmp/minute.json" "400 $kein"
erwarten diktat_hier "@$tmp/zu_gross.json" '"Die Anfrage ist zu groß."'
erwarten diktat_lage '{}' '200 {"hier":false,"name":""}'

# The model package: its files, their list, the manifest, a zip signed by a key the user trusts.
paket=$tmp/paket
mkdir -p "$paket" "$tmp/TARVEX"
cp "$daten/winzig/m80/model.safetensors" "$daten/winzig/m80/tokenizer.json" "$daten/winzig/m80/config.json" "$paket/"
(cd "$paket" && sha256sum config.json model.safetensors tokenizer.json > dateien.sha256)
pruefsumme=$(sha256sum "$paket/dateien.sha256" | cut -d' ' -f1)
cat > "$paket/plugin.json" <<JSON
{"kennung":"winzig","name":"Whisper winzig","fassung":"1.0.0","art":"modell","vertrag":2,"lizenz":"MIT","modell":{"zweck":"diktat","gewichte":"model.safetensors","wortschatz":"tokenizer.json","aufbau":"config.json","sprache":"de"},"pruefsumme":"sha256:$pruefsumme"}
JSON
minisign -G -W -p "$tmp/TARVEX/plugin-schluessel.pub" -s "$tmp/schluessel.key" >/dev/null
/usr/bin/python3 "$hier/../../app/plugins/testdata/paket_bauen.py" "$tmp/winzig.zip" "$paket"
minisign -S -W -s "$tmp/schluessel.key" -m "$tmp/winzig.zip" >/dev/null

phase_abwarten() {  # the installation's phase to reach
  local r; r=$(plugin_stand_bis "$1")
  [[ "$r" == *"\"phase\":\"$1\""* ]] || fehler "Phase $1 nicht erreicht: $r"
}
erwarten plugin_einspielen "{\"quelle\":\"$tmp/winzig.zip\"}" '200 '
phase_abwarten bestaetigen
erwarten plugin_einspielen_bestaetigen '{"ja":true}' '200 '
phase_abwarten fertig
erwarten diktat_lage '{}' '200 {"hier":true,"name":"Whisper winzig"}'

# Each recording as the page sends it; the WAV reader's faults come before the model.
/usr/bin/python3 - "$daten" "$tmp" <<'PY'
import json, struct, sys
daten, tmp = sys.argv[1], sys.argv[2]
def schreiben(name, b):
    with open(f"{tmp}/{name}.json", "w") as f:
        f.write('{"aufnahme":[' + ','.join(map(str, b)) + ']}')
sprache = open(f"{daten}/aufnahmen/sprache_16k.wav", "rb").read()
schreiben("sprache", sprache)
schreiben("stereo", open(f"{daten}/aufnahmen/stereo_44k.wav", "rb").read())
schreiben("achtbit", open(f"{daten}/aufnahmen/sprache_8bit.wav", "rb").read())
schreiben("elf", sprache[:11])
# A LIST chunk before "fmt " and an odd-sized chunk with its pad byte before "data".
liste = b"LIST" + struct.pack("<I", 4) + b"INFO"
fmt = sprache[12:36]
ungerade = b"abcd" + struct.pack("<I", 3) + b"xyz" + b"\0"
rest = sprache[36:]
schreiben("ketten", b"RIFF" + sprache[4:8] + b"WAVE" + liste + fmt + ungerade + rest)
schreiben("ohne_data", sprache[:36])
erwartet = json.load(open(f"{daten}/winzig/m80/erwartet.json"))["faelle"]["sprache"]["text"]
open(f"{tmp}/erwartet", "w").write("200 " + json.dumps(erwartet, ensure_ascii=False))
PY
erwarten diktat_hier "@$tmp/elf.json" '400 "Die Aufnahme ist unbrauchbar: das ist keine WAV-Datei"'
erwarten diktat_hier "@$tmp/stereo.json" '400 "Die Aufnahme ist unbrauchbar: sie hat 44100 Hz statt 16000 Hz"'
erwarten diktat_hier "@$tmp/achtbit.json" '400 "Die Aufnahme ist unbrauchbar: sie hat 8 Bit statt 16"'
erwarten diktat_hier "@$tmp/ohne_data.json" '400 "Die Aufnahme ist leer."'
erwarten diktat_hier "@$tmp/sprache.json" "$(cat "$tmp/erwartet")"
erwarten diktat_hier "@$tmp/ketten.json" "$(cat "$tmp/erwartet")"
r=$(rufen diktat_hier "@$tmp/minute.json")
[[ "$r" == "200 "* ]] || fehler "die Minute: ${r:0:200}"
anhalten
