# Sourced by the end-to-end scripts: starting kelvo in browser mode, calls
# through POST /ipc/<name> as the page makes them, and read-only reads of
# tarvex.db. Uses $kelvo, $tmp and $db of the script, and its `fehler`;
# sets $pid, $basis and $schluessel.

# Waits until a peer started as process $2 answers on `$1` (a URL), or fails once it ended: no
# bound of its own, since a loaded machine can outlast any; ctest's timeout ends a hang.
bis_es_antwortet() {
  until curl -s -o /dev/null "$1"; do
    kill -0 "$2" 2>/dev/null || fehler "$1: der Dienst endete vor seiner ersten Antwort"
    sleep 0.1
  done
}

# Starts kelvo and reads the address line it prints.
starten() {
  : > "$tmp/aus"
  "$kelvo" > "$tmp/aus" 2>> "$tmp/err" &
  pid=$!
  for _ in $(seq 1 1200); do grep -q '^http://127.0.0.1:' "$tmp/aus" 2>/dev/null && break; sleep 0.1; done
  adresse=$(grep -m1 '^http://127.0.0.1:' "$tmp/aus") || fehler "keine Adresse: $(cat "$tmp/err")"
  basis=${adresse%%/#*}
  schluessel=${adresse##*#}
}
anhalten() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
# Stops the program once the co-worker has set up its database (it does so after the first
# answer, in one transaction): a script that seeds it next finds its tables.
angelegt_anhalten() {
  for _ in $(seq 1 1200); do
    [ "$(command sqlite3 -readonly "$tmp/TARVEX/mitarbeiter.db" \
      "SELECT count(*) FROM sqlite_master WHERE name = 'meta'" 2>/dev/null)" = 1 ] && break
    sleep 0.1
  done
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
erwarten() {  # name, args, expected substring of "<status> <body>"
  local r; r=$(rufen "$1" "$2")
  [[ "$r" == *"$3"* ]] || fehler "$1 $2 -> $r (erwartet: $3)"
}
