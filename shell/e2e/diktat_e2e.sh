#!/bin/bash
# Dictation end to end: kelvo in browser mode with a throw-away data directory
# and an empty plugin folder, every call made with curl through POST
# /ipc/<name>. Without a model both commands give their answers; a minute of
# speech as the page sends it (numbers, some 7 MB) is answered, not refused for
# its size, and only a body past the command's own limit is.
set -euo pipefail
kelvo=$1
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
anhalten
