#!/usr/bin/env bash
# `make fuzz`: every fuzz driver, built by afl-g++ with the sanitizers in
# <build>/fuzz, runs FUZZ_SECONDS under AFL++ with its corpus as seeds while
# our own runner builds deep and large inputs from the same corpus beside it.
# A driver that afl-g++ cannot build runs under our runner alone (plain GCC,
# <build>/fuzz-gcc) for twice the time. FUZZ=<name> picks one driver.
# Findings stay in <build>/fuzz/funde/<name>/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-build}")
jobs=${2:-6}
sekunden=${FUZZ_SECONDS:-60}
auswahl=${FUZZ:-}
afl_dir=$build/fuzz
gcc_dir=$build/fuzz-gcc

konfigurieren() {  # <dir> <C compiler> <C++ compiler>
  [[ -f $1/build.ninja ]] && return 0
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_SANITIZE=ON \
    -DKELVO_TESTS=OFF -DKELVO_FUZZ=ON -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" >"$1.log" 2>&1 ||
    { cat "$1.log" >&2; return 1; }
}

mkdir -p "$afl_dir"
export AFL_QUIET=1
konfigurieren "$afl_dir" afl-gcc afl-g++ || exit 1
cmake "$afl_dir" >/dev/null || exit 1

# Seeds for AFL++: the corpus unpacked; it reads at most 1 MiB of a file, so
# the very large seeds are left to our runner.
saat_anlegen() {  # <corpus> <target dir>
  rm -rf "$2" && mkdir -p "$2"
  local f ziel
  for f in "$1"/*; do
    [[ -f $f ]] || continue
    ziel=$2/$(basename "${f%.gz}")
    if [[ $f == *.gz ]]; then gzip -dc "$f" >"$ziel"; else cp "$f" "$ziel"; fi
    (($(stat -c %s "$ziel") <= 1048576)) || rm -f "$ziel"
  done
  compgen -G "$2/*" >/dev/null || printf 'x' >"$2/leer"
}

fehler=0
bericht=()
while IFS=$'\t' read -r name programm korpus; do
  [[ -n $name ]] || continue
  [[ -z $auswahl || $auswahl == "$name" ]] || continue
  funde=$afl_dir/funde/$name
  mkdir -p "$funde/eigen"
  if cmake --build "$afl_dir" -j "$jobs" --target "fuzz_$name" >"$funde/bau.log" 2>&1; then
    saat_anlegen "$korpus" "$afl_dir/saat/$name"
    echo "$name: AFL++ und eigener Läufer, je $sekunden s"
    (cd "$funde/eigen" && "$programm" --sekunden "$sekunden" "$korpus" >lauf.log 2>&1)&
    eigen=$!
    env -u ASAN_OPTIONS -u UBSAN_OPTIONS AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 \
      AFL_AUTORESUME=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
      afl-fuzz -i "$afl_dir/saat/$name" -o "$funde" -m none -t 2000 -V "$sekunden" \
      -- "$programm" --sekunden 0 --zeitlimit 0 --speicher-mb 0 @@ >"$funde/afl.log" 2>&1
    afl_rc=$?
    wait "$eigen"
    eigen_rc=$?
    abstuerze=$(find "$funde/default/crashes" -type f ! -name README.txt 2>/dev/null | wc -l)
    haenger=$(find "$funde/default/hangs" -type f 2>/dev/null | wc -l)
    laeufe=$(sed -n 's/^execs_done *: *//p' "$funde/default/fuzzer_stats" 2>/dev/null)
    zeile="$name: AFL++ ${laeufe:-0} Läufe, $abstuerze Abstürze, $haenger Hänger"
    ((afl_rc == 0)) || { zeile+=" (afl-fuzz endete mit $afl_rc, siehe $funde/afl.log)"; fehler=1; }
    ((abstuerze + haenger == 0)) || fehler=1
  else
    echo "$name: afl-g++ baut den Treiber nicht (siehe $funde/bau.log); eigener Läufer $((2 * sekunden)) s"
    konfigurieren "$gcc_dir" gcc g++ || exit 1
    cmake --build "$gcc_dir" -j "$jobs" --target "fuzz_$name" >"$funde/bau-gcc.log" 2>&1 ||
      { cat "$funde/bau-gcc.log" >&2; exit 1; }
    programm=$gcc_dir/${programm#"$afl_dir"/}
    (cd "$funde/eigen" && "$programm" --sekunden "$((2 * sekunden))" "$korpus" >lauf.log 2>&1)
    eigen_rc=$?
    zeile="$name: nur eigener Läufer"
  fi
  if ((eigen_rc == 0)); then
    zeile+="; eigener Läufer: $(tail -n 1 "$funde/eigen/lauf.log")"
  else
    zeile+="; eigener Läufer fand einen Fehler, siehe $funde/eigen/lauf.log"
    fehler=1
  fi
  bericht+=("$zeile")
done <"$afl_dir/fuzz-treiber.txt"

((${#bericht[@]})) || { echo "Kein Fuzz-Treiber${auswahl:+ namens $auswahl}." >&2; exit 1; }
printf '%s\n' "${bericht[@]}"
exit "$fehler"
