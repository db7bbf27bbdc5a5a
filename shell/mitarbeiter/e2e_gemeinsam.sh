# Shared by the co-worker's and the task and note end-to-end scripts (sourced, after `kelvo=$1`):
# a temporary folder with the data directory, the programs started in it
# stopped on exit, `starten` / `warten_bis` (over ../e2e/warten.sh), sqlite3 waiting for locks,
# and for the scripts that use them `ipc` / `pruefe` / `zeilen` (a script that defines its own
# keeps those) and `mock_llm_starten`.
ordner=$(mktemp -d)
pids=()
aufraeumen() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    rm -rf "$ordner"
}
trap aufraeumen EXIT
mkdir -p "$ordner/appdata"

basis=
schluessel=
pid=
umgebung=()  # further NAME=value for the program, set by a script before `starten`
adresse=
adresse_lesen() {  # name of the output files
    adresse=$(grep -Eo '^http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{64}$' "$ordner/$1.aus" | head -n1)
    [ -n "$adresse" ]
}
starten() {  # name of the output files
    : >"$ordner/$1.aus"
    env -u DISPLAY -u WAYLAND_DISPLAY -u TARVEX_PORT -u LOCALAPPDATA APPDATA="$ordner/appdata" \
        TARVEX_OBERFLAECHE=browser ASAN_OPTIONS=detect_leaks=0 \
        TARVEX_PHISHTANK_HOST=127.0.0.1 TARVEX_PHISHTANK_CDN_HOST=127.0.0.1 "${umgebung[@]}" \
        "$kelvo" >"$ordner/$1.aus" 2>"$ordner/$1.fehler" &
    pid=$!
    pids+=("$pid")
    if ! abwarten_bis "die Adresszeile von kelvo" "$pid" adresse_lesen "$1"; then
        echo "kelvo nannte keine Adresse:"
        cat "$ordner/$1.aus" "$ordner/$1.fehler"
        echo "0 passed, 1 failed"
        exit 1
    fi
    basis=${adresse%%/#*}
    schluessel=${adresse##*#}
}

# The program writes its databases while the script reads and seeds them: a
# locked database is waited for, not an error.
sqlite3() { command sqlite3 -cmd '.timeout 10000' "$@"; }

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/warten.sh"
# Until the condition (evaluated) holds; 1 once the process (the program last started unless
# named) ended without it.
warten_bis() {  # condition, process
    abwarten_bis "$1" "${2:-$pid}" eval "$1"
}

# A command over the bridge from the main window: `status` and `antwort` hold its answer.
gut=0
schlecht=0
status=
antwort=
ipc() {  # command, arguments
    status=$(curl -s -o "$ordner/antwort" -w '%{http_code}' -X POST \
        -H "Authorization: Bearer $schluessel" -H "X-Kelvo-Fenster: main" \
        -H 'Content-Type: application/json' --data-binary "$2" "$basis/ipc/$1")
    antwort=$(cat "$ordner/antwort")
}
pruefe() {  # name, condition (evaluated)
    if eval "$2"; then
        gut=$((gut + 1))
        echo "ok   $1"
    else
        schlecht=$((schlecht + 1))
        echo "FEHL $1: status $status, antwort ${antwort:0:300}"
    fi
}

# The rows a query gives of `$db` (the database a script names), columns split by "|".
zeilen() { sqlite3 -separator "|" "$db" "$1"; }

# npm @dwmkerr/mock-llm with the rules file `$ordner/mock.yaml` on a free loopback port (`port`).
mock_llm_starten() {  # source dir
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    HOST=127.0.0.1 PORT=$port node --require "$1/agent/testdata/mock_llm_grenze.cjs" \
        "$1/third_party/node_modules/@dwmkerr/mock-llm/dist/main.js" \
        --config "$ordner/mock.yaml" >"$ordner/mock.log" 2>&1 &
    pids+=("$!")
    warten_bis "curl -s -o /dev/null http://127.0.0.1:$port/v1/models" "$!"
}
