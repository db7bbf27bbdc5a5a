#!/bin/bash
# The window system stays out of a start for the browser: kelvo in browser mode (without a
# display, and told so with one) answers a command while its memory map holds none of GTK,
# GDK, WebKitGTK, JavaScriptCore or the desktop module, nor the display module's librsvg, cairo
# and libnotify. A desktop start whose module is missing ends with the German reason instead of
# a window; a browser start without the display module answers as before.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
ohne=
pid=
aufraeumen() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"; [ -n "$ohne" ] && rm -rf "$ohne"
}
trap aufraeumen EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }

unset TARVEX_PORT WAYLAND_DISPLAY
export APPDATA=$tmp TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1
source "$(dirname "$0")/ipc.sh"

fenstersystem='libgtk-3\.so|libgdk-3\.so|libwebkit2gtk|libjavascriptcoregtk|kelvo-desktop\.so|librsvg|libcairo|libnotify|kelvo-anzeige\.so'
# Case: environment of the start.
for fall in "ohne Anzeige:" "Browser trotz Anzeige::99"; do
  name=${fall%%:*}; anzeige=${fall#*:}
  if [ -n "$anzeige" ]; then export DISPLAY=$anzeige TARVEX_OBERFLAECHE=browser
  else unset DISPLAY; export TARVEX_OBERFLAECHE=browser; fi
  starten
  erwarten messages_page '{"offset":0,"limit":50}' '200 {"messages":['
  geladen=$(grep -oE "$fenstersystem" "/proc/$pid/maps" | sort -u | tr '\n' ' ' || true)
  [ -z "$geladen" ] || fehler "$name: geladen: $geladen"
  anhalten
done

# The program alone in a folder, as a hard link so that it really lies there.
ohne=$(mktemp -d "$(dirname "$kelvo")/ohne_modul.XXXXXX")
ln "$kelvo" "$ohne/kelvo" 2>/dev/null || cp "$kelvo" "$ohne/kelvo"
export DISPLAY=:99
unset TARVEX_OBERFLAECHE
status=0
"$ohne/kelvo" > "$tmp/aus" 2> "$tmp/err" < /dev/null || status=$?
[ "$status" -ne 0 ] || fehler "Start ohne Modul endete mit 0"
grep -q "Das Desktop-Modul „$ohne/kelvo-desktop.so“ fehlt" "$tmp/err" ||
  fehler "ohne Modul: $(cat "$tmp/err")"
! grep -q '^http://127.0.0.1:' "$tmp/aus" || fehler "ohne Modul im Browser gestartet"

export TARVEX_OBERFLAECHE=browser
kelvo=$ohne/kelvo starten
erwarten messages_page '{"offset":0,"limit":50}' '200 {"messages":['
anhalten
echo "fenstermodul: alles bestanden"
