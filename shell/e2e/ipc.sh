# Sourced by the end-to-end scripts: starting kelvo in browser mode, calls
# through POST /ipc/<name> as the page makes them, and read-only reads of
# tarvex.db. Uses $kelvo, $tmp and $db of the script, and its `fehler`;
# sets $pid, $basis and $schluessel.

source "$(dirname "${BASH_SOURCE[0]}")/warten.sh"
# Until the command "$3…" succeeds; fails naming $1 once process $2 ended without it.
warten_auf() {
  abwarten_bis "$@" || fehler "Gewartet auf $1, doch der Prozess $2 endete vorher"
}
# Until a peer started as process $2 answers on `$1` (a URL).
bis_es_antwortet() { warten_auf "die erste Antwort von $1" "$2" curl -s -o /dev/null "$1"; }

# Starts kelvo and reads the address line it prints.
starten() {
  : > "$tmp/aus"
  "$kelvo" > "$tmp/aus" 2>> "$tmp/err" &
  pid=$!
  abwarten_bis "die Adresszeile von kelvo" "$pid" grep -q '^http://127.0.0.1:' "$tmp/aus" \
    || fehler "keine Adresse, kelvo endete vorher: $(cat "$tmp/err")"
  adresse=$(grep -m1 '^http://127.0.0.1:' "$tmp/aus")
  basis=${adresse%%/#*}
  schluessel=${adresse##*#}
}
anhalten() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
# Stops the program once the co-worker has set up its database (it does so after the first
# answer, in one transaction): a script that seeds it next finds its tables.
mitarbeiter_angelegt() {
  [ "$(command sqlite3 -readonly "$tmp/TARVEX/mitarbeiter.db" \
    "SELECT count(*) FROM sqlite_master WHERE name = 'meta'" 2>/dev/null)" = 1 ]
}
angelegt_anhalten() {
  warten_auf "die Datenbank des Mitarbeiters" "$pid" mitarbeiter_angelegt
  anhalten
}

# Reads while kelvo runs: read-only, so that closing this connection never
# checkpoints or removes the write-ahead log under the running program.
lesen() { sqlite3 -readonly "$db" "$1"; }

# The program writes its databases while the script reads and seeds them: a
# locked database is waited for, not an error.
sqlite3() { command sqlite3 -cmd '.timeout 10000' "$@"; }

# Calls one command; prints "<status> <body>".
rufen() {
  curl -s -o "$tmp/antwort" -w '%{http_code}' -X POST "$basis/ipc/$1" \
    -H "Authorization: Bearer $schluessel" -H 'X-Kelvo-Fenster: main' \
    -H 'Content-Type: application/json' --data "$2"
  printf ' '; cat "$tmp/antwort"
}
genau() {  # name, args, the whole expected "<status> <body>"
  local r; r=$(rufen "$1" "$2")
  [ "$r" = "$3" ] || fehler "$1 $2 -> $r (erwartet: $3)"
}
erwarten() {  # name, args, expected substring of "<status> <body>"
  local r; r=$(rufen "$1" "$2")
  [[ "$r" == *"$3"* ]] || fehler "$1 $2 -> $r (erwartet: $3)"
}

# Until the plugin installation names phase $1 or has stopped running; prints its state.
plugin_stand_bis() {
  local stand
  warten_auf "die Phase $1 der Plugin-Installation" "$pid" plugin_stand_ist "$1"
  printf '%s' "$stand"
}
plugin_stand_ist() {
  stand=$(rufen plugin_hol_stand '{}')
  [[ "$stand" == *"\"phase\":\"$1\""* || "$stand" == *'"laeuft":false'* ]]
}
