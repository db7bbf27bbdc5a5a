#!/bin/bash
# The font commands end to end: kelvo in browser mode with a throw-away data
# directory, fontconfig pointed at a folder of the test, every call made with
# curl through POST /ipc/<name>; without the editor package nothing is read
# or written, and the editor scheme serves no catalogue.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
pid=
aufraeumen() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"; }
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT DISPLAY WAYLAND_DISPLAY TARVEX_SCHRIFTEN
export APPDATA=$tmp TARVEX_OBERFLAECHE=browser TARVEX_PLUGINS=$tmp/plugins
export TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
mkdir -p "$tmp/schriften"
ln -s /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$tmp/schriften/DejaVuSans.ttf"
cat > "$tmp/fonts.conf" <<XML
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$tmp/schriften</dir><cachedir>$tmp/fc-cache</cachedir></fontconfig>
XML
export FONTCONFIG_FILE=$tmp/fonts.conf
source "$(dirname "$0")/ipc.sh"

starten
frisch="{\"da\":false,\"familien\":0,\"dateien\":0,\"quellen\":[\"$tmp/schriften\"],\"ordner\":\"$tmp/TARVEX/schriften\",\"klagen\":[]}"
erwarten schriften_stand '{}' "200 $frisch"
erwarten schriften_verwerfen '{}' "200 $frisch"
# No editor package: its load text, and nothing written.
r=$(rufen schriften_bauen '{}')
[[ "$r" != 200* ]] || fehler "schriften_bauen ohne Paket -> $r"
[[ "$r" == *euro-office* || "$r" == *Plugin* ]] || fehler "schriften_bauen ohne Paket -> $r"
[ ! -e "$tmp/TARVEX/schriften" ] || fehler "der Katalogordner entstand"
erwarten schriften_stand '{}' "200 $frisch"
port=${basis##*:}
code=$(curl -s -o "$tmp/skript" -w '%{http_code}' -H "Host: editor.localhost:$port" \
  "$basis/sdkjs/common/AllFonts.js")
[ "$code" = 404 ] && grep -q "Das Editor-Plugin ist nicht geladen" "$tmp/skript" ||
  fehler "AllFonts.js ohne Paket -> $code $(cat "$tmp/skript")"
anhalten
echo "schriften_e2e: in Ordnung"
