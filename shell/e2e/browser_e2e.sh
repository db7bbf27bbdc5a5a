#!/usr/bin/env bash
# End to end: kelvo in browser mode on a free port, its entry page in
# headless Chromium. The page must reach the core through the bridge and
# show the answer of `sync_stand`; calls without the key or from another
# host name must be refused.
set -euo pipefail
kelvo=$1
tmp=$(mktemp -d)
pid=
aufraeumen() {
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap aufraeumen EXIT

export APPDATA=$tmp/appdata TARVEX_OBERFLAECHE=browser
unset TARVEX_PORT
"$kelvo" >"$tmp/aus" 2>"$tmp/fehler" &
pid=$!

adresse=
for _ in $(seq 200); do
  adresse=$(grep -m1 -oE '^http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{64}$' "$tmp/aus" || true)
  [[ -n $adresse ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $adresse ]]; then
  echo "kelvo nannte keine Adresse"; cat "$tmp/aus" "$tmp/fehler"; exit 1
fi
basis=${adresse%%/#*}
port=${basis##*:}

timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$tmp/profil" --virtual-time-budget=10000 --dump-dom "$adresse" \
  >"$tmp/dom" 2>"$tmp/chromium"
if ! grep -qE 'id="stand" data-stand="[0-9]+"' "$tmp/dom"; then
  echo "Die Seite erreichte den Kern nicht:"; cat "$tmp/dom"; tail -20 "$tmp/fehler"; exit 1
fi

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
ohne=$(status -X POST -H 'X-Kelvo-Fenster: main' -d '{}' "$basis/ipc/sync_stand")
fremd=$(status -X POST -H "Host: localhost:$port" -H "Authorization: Bearer ${adresse##*#}" \
  -H 'X-Kelvo-Fenster: main' -d '{}' "$basis/ipc/sync_stand")
if [[ $ohne != 401 || $fremd != 403 ]]; then
  echo "Ohne Schlüssel $ohne statt 401, fremder Host $fremd statt 403"; exit 1
fi
echo "ok: $(grep -oE 'Verbunden[^<]*' "$tmp/dom")"
