#!/usr/bin/env bash
# The size check against planted checkouts: each case adds one file of the
# given length to a fresh git repository and checks the verdict.
set -uo pipefail
quelle=${1:-$(cd "$(dirname "$0")/.." && pwd)}
pruefer=$quelle/scripts/zeilen_pruefen.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# file | lines | exit code | what the output must hold
faelle=(
  'store/mail/fts_abfrage.cpp|801|1|store/mail/fts_abfrage.cpp: 801 Zeilen, mehr als 800'
  'store/mail/fts_abfrage.cpp|800|0|Zeilen: keine Quelldatei über 800'
  'mitarbeiter/lauf/lauf.hpp|801|1|mitarbeiter/lauf/lauf.hpp: 801 Zeilen'
  'core/x.c|801|1|core/x.c: 801 Zeilen'
  'ui/src/mitarbeiter/Chatfenster.tsx|801|1|ui/src/mitarbeiter/Chatfenster.tsx: 801 Zeilen'
  'ui/src/api/befehle.ts|801|1|ui/src/api/befehle.ts: 801 Zeilen'
  'ui/src/kalender/Verbindungstest.tsx|801|1|ui/src/kalender/Verbindungstest.tsx: 801 Zeilen'
  'sync/ordner_abgleich_test.cpp|801|0|Zeilen: keine Quelldatei über 800'
  'sync/test_postfach.hpp|801|0|Zeilen: keine Quelldatei über 800'
  'platform/netz/http_testserver.hpp|801|0|Zeilen: keine Quelldatei über 800'
  'ui/src/mitarbeiter/Chatfenster.test.tsx|801|0|Zeilen: keine Quelldatei über 800'
  'ui/e2e/chat.spec.ts|801|0|Zeilen: keine Quelldatei über 800'
  'shell/e2e/konten_e2e.cpp|801|0|Zeilen: keine Quelldatei über 800'
  'store/testdata/testpostfach.cpp|801|0|Zeilen: keine Quelldatei über 800'
  'store/mail/sortierschluessel_fuzz.cpp|801|0|Zeilen: keine Quelldatei über 800'
  'bench/mail.cpp|801|0|Zeilen: keine Quelldatei über 800'
  'third_party/usearch/index.hpp|801|0|Zeilen: keine Quelldatei über 800'
  'README.md|801|0|Zeilen: keine Quelldatei über 800'
)

fehler=0
nr=0
for fall in "${faelle[@]}"; do
  IFS='|' read -r datei zeilen code erwartet <<< "$fall"
  nr=$((nr + 1))
  wurzel=$tmp/$nr
  mkdir -p "$wurzel/$(dirname "$datei")"
  seq "$zeilen" | sed 's/^/\/\/ /' > "$wurzel/$datei"
  git -C "$wurzel" init -q && git -C "$wurzel" add -A
  ausgabe=$(bash "$pruefer" "$wurzel" 2>&1)
  bekam=$?
  if [[ $bekam != "$code" ]] || ! grep -qF -- "$erwartet" <<< "$ausgabe"; then
    echo "Fall $datei ($zeilen Zeilen): Ende $bekam (erwartet $code), Ausgabe ohne »$erwartet«:" >&2
    echo "$ausgabe" >&2
    fehler=1
  fi
done

# A new file not yet added is judged; one that .gitignore names is not.
wurzel=$tmp/neu
mkdir -p "$wurzel/core" "$wurzel/build/test"
git -C "$wurzel" init -q
echo 'build/' > "$wurzel/.gitignore"
seq 801 > "$wurzel/build/test/erzeugt.cpp"
ausgabe=$(bash "$pruefer" "$wurzel" 2>&1)
if [[ $? != 0 ]]; then
  echo "Ignorierte Datei beurteilt: $ausgabe" >&2
  fehler=1
fi
seq 801 > "$wurzel/core/neu.cpp"
ausgabe=$(bash "$pruefer" "$wurzel" 2>&1)
if [[ $? != 1 ]] || ! grep -qF 'core/neu.cpp: 801 Zeilen' <<< "$ausgabe"; then
  echo "Neue Datei nicht beurteilt: $ausgabe" >&2
  fehler=1
fi

# The real tree passes.
if ! ausgabe=$(bash "$pruefer" "$quelle" 2>&1); then
  echo "Der Baum selbst: $ausgabe" >&2
  fehler=1
fi
exit $fehler
