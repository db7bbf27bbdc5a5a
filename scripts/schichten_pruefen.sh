#!/usr/bin/env bash
# The layers of the code base, include by include.
# 1. Every source file (tests and test helpers too) includes only headers of
#    its own folder and of folders listed before it in KELVO_FOLDERS (top
#    CMakeLists.txt). A test (*_test.cpp) may also include test-only code of
#    any floor (testdata/, test_*.hpp), so that a room's tests stand in the
#    room; a test helper keeps the order like a library. A file belongs to the longest listed folder its path
#    starts with; app/mail/x.hpp belongs to app/mail, app/assistenz/x.hpp to app.
#    The co-worker's floors are folders of the order too (mitarbeiter/kontext,
#    mitarbeiter/speicher, …, mitarbeiter): its store room including a room above
#    fails like any other folder.
# 2. The shell reaches tarvex.db only through app/: no command body or frame
#    file includes a header of store/. Tests (*_test.cpp and testdata/) may
#    seed through store/.
# 3. Only store/, app/ and start-up open tarvex.db from the data folder
#    (`store_open_in_data_dir`); everything else is handed the runtime's
#    reader or core.
# 4. Only app/ includes an `*_intern.hpp` header: the store and provider
#    steps behind the runtime's entries; everyone else calls the entries.
# 5. The memory's store room (mitarbeiter/kontext/tabellen/) is below the rest
#    of mitarbeiter/kontext/: of the co-worker it includes only its own
#    headers and the failure type.
# 6. SQL statements are written only in the store rooms (store/,
#    mitarbeiter/speicher/, mitarbeiter/kontext/tabellen/; app/linkschutz/ for
#    its own database); tests aside.
# The root is $1 (default: this checkout). Prints the folder pairs it checked.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# 1: a caller of rule 3 fails like the other rules; 0 only reports them.
oeffnen_streng=1

ordner=$(awk '/^set\(KELVO_FOLDERS/{an=1; sub(/^set\(KELVO_FOLDERS/, "")}
              an{z=$0; ende=sub(/\).*/, "", z); print z; if (ende) exit}' CMakeLists.txt | tr -s ' \t' '\n' | sed '/^$/d')
if [[ -z $ordner ]]; then
  echo "CMakeLists.txt nennt keine KELVO_FOLDERS" >&2
  exit 2
fi

fehler=0

# Rule 1: an awk pass over every include line, ranked by the folder order.
# A sibling folder that a library takes in (`kelvo_folder_part(<lib> ../x)`)
# belongs to that library's folder.
quellen=()
teile=""
while IFS= read -r o; do
  [[ -d $o ]] || { echo "KELVO_FOLDERS nennt $o, den es nicht gibt" >&2; fehler=1; continue; }
  if [[ -f $o/CMakeLists.txt ]]; then
    while IFS= read -r t; do
      teil=$(dirname "$o")/$t
      teile+="${teil#./}=$o"$'\n'
      find "$teil" -maxdepth 0 >/dev/null 2>&1 || continue
      while IFS= read -r -d '' f; do quellen+=("$f"); done < <(
        find "$teil" \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0)
    done < <(sed -n 's#^[[:space:]]*kelvo_folder_part([^ ]* \.\./\([^ )]*\)).*#\1#p' "$o/CMakeLists.txt")
  fi
  while IFS= read -r -d '' f; do quellen+=("$f"); done < <(
    find "$o" \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0)
done <<< "$ordner"
mapfile -t quellen < <(printf '%s\n' "${quellen[@]}" | sed '/^$/d' | sort -u)

# grep ends with 1 when no file includes anything; only 2 is a fault.
includes() {
  grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${quellen[@]}" /dev/null
  (($? < 2))
}
schichten=$(includes |
  awk -v liste="$ordner" -v teile="$teile" '
    BEGIN {
      n = split(liste, o, "\n")
      for (i = 1; i <= n; i++) { rang[o[i]] = i; zu[o[i]] = o[i]; wurzel[i] = o[i] }
      m = split(teile, t, "\n")
      for (i = 1; i <= m; i++) {
        if (t[i] == "") continue
        split(t[i], tz, "="); wurzel[++n] = tz[1]; zu[tz[1]] = tz[2]
      }
    }
    # The folder of the longest listed root that the path starts with, "" for none.
    function heim(p,   i, best) {
      best = ""
      for (i = 1; i <= n; i++)
        if (index(p, wurzel[i] "/") == 1 && length(wurzel[i]) > length(best)) best = wurzel[i]
      return best == "" ? "" : zu[best]
    }
    {
      datei = $0; sub(/:.*/, "", datei)
      rest = substr($0, length(datei) + 2); zeile = rest; sub(/:.*/, "", zeile)
      ziel = rest; sub(/^[^"]*"/, "", ziel); sub(/".*/, "", ziel)
      if (ziel ~ /_intern\.hpp$/ && index(datei, "app/") != 1)
        printf "FEHLER %s:%s: bindet %s ein; nur app/ bindet *_intern.hpp ein\n", datei, zeile, ziel
      von = heim(datei); nach = heim(ziel)
      if (von == "" || nach == "" || von == nach) next
      paar[von " -> " nach] = 1
      # A test program may link test-only code of any floor; its library keeps the order.
      ziel_name = ziel; sub(/.*\//, "", ziel_name)
      if (datei ~ /_test\.cpp$/ && (ziel ~ /(^|\/)testdata\// || ziel_name ~ /^test_/)) next
      if (rang[nach] > rang[von]) {
        printf "FEHLER %s:%s: %s bindet %s ein; %s steht in KELVO_FOLDERS nach %s\n", datei, zeile, von, ziel, nach, von
      }
    }
    END { for (p in paar) print "PAAR " p }') || { echo "Die Include-Prüfung lief nicht durch" >&2; exit 2; }
while IFS= read -r z; do
  case $z in
    FEHLER*) echo "${z#FEHLER }" >&2; fehler=1 ;;
  esac
done <<< "$schichten"
echo "Geprüfte Ordnerpaare (von -> nach):"
grep '^PAAR ' <<< "$schichten" | sed 's/^PAAR /  /' | sort

# Rule 2: the shell without store/. Files allowed to include store/ headers,
# each with its reason. None: even start-up opens tarvex.db through app/.
ausnahmen=()
funde=$(grep -rl --include='*.cpp' --include='*.hpp' --exclude='*_test.cpp' \
  --exclude-dir=testdata '#include "store/' shell/ | sort)
for f in $funde; do
  erlaubt=0
  for a in "${ausnahmen[@]}"; do [[ $f == "$a" ]] && erlaubt=1; done
  if ((!erlaubt)); then
    echo "$f bindet store/ ein; die Shell erreicht tarvex.db nur über app/:" >&2
    grep -n '#include "store/' "$f" >&2
    fehler=1
  fi
done

# Rule 3: who opens tarvex.db itself (tests aside).
oeffner=$(grep -rn --include='*.cpp' --include='*.hpp' --exclude='*_test.cpp' \
  --exclude-dir=testdata --exclude='test_*.hpp' --exclude-dir=third_party --exclude-dir=build \
  --exclude-dir=bench --exclude-dir=fuzz --exclude-dir=node_modules 'store_open_in_data_dir' . |
  sed 's#^\./##' | grep -v -e '^store/' -e '^app/' -e '^shell/start\.cpp:' | sort)
if [[ -n $oeffner ]]; then
  echo "store_open_in_data_dir ausserhalb von store/, app/ und shell/start.cpp:" >&2
  echo "$oeffner" >&2
  ((oeffnen_streng)) && fehler=1
fi

# Rule 5: the memory's statements below the memory's logic.
raum=mitarbeiter/kontext/tabellen
if [[ -d $raum ]]; then
  aufwaerts=$(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"mitarbeiter/' "$raum"/*.cpp "$raum"/*.hpp /dev/null |
    grep -v -e "\"$raum/" -e '"mitarbeiter/kontext/mitarbeiterfehler.hpp"')
  if [[ -n $aufwaerts ]]; then
    echo "$raum bindet Logik des Mitarbeiters ein; der Speicherraum steht darunter:" >&2
    echo "$aufwaerts" >&2
    fehler=1
  fi
  echo "  $raum -> mitarbeiter/kontext/mitarbeiterfehler.hpp"
fi

# Rule 6: SQL only in the store rooms. A string literal that begins a
# statement (SELECT …, INSERT INTO, UPDATE x SET, DELETE FROM, CREATE TABLE,
# PRAGMA x, WITH x AS (, …), a WHERE condition of one built from pieces, or
# carries a FROM/JOIN clause is SQL; outside the
# store rooms it is refused, so a schema change of a store room is seen
# there. app/linkschutz/ keeps its own database, the link check's list.
# Tests and their helpers may seed through SQL.
speicherraeume=(store/ mitarbeiter/speicher/ mitarbeiter/kontext/tabellen/ app/linkschutz/)
sql_anfang='(SELECT[[:space:]]+[^[:space:]"]|INSERT[[:space:]]+(OR[[:space:]]+[A-Z]+[[:space:]]+)?INTO[[:space:]]|(UPDATE|UPDATE[[:space:]]+OR[[:space:]]+[A-Z]+)[[:space:]]+[A-Za-z_.]+[[:space:]]+SET[[:space:]]|DELETE[[:space:]]+FROM[[:space:]]|REPLACE[[:space:]]+INTO[[:space:]]|CREATE[[:space:]]+(TEMP[[:space:]]+|TEMPORARY[[:space:]]+|UNIQUE[[:space:]]+|VIRTUAL[[:space:]]+)?(TABLE|INDEX|TRIGGER|VIEW)[[:space:]]|DROP[[:space:]]+(TABLE|INDEX|TRIGGER|VIEW)[[:space:]]|ALTER[[:space:]]+TABLE[[:space:]]|PRAGMA[[:space:]]+[a-z_]|WITH[[:space:]]+(RECURSIVE[[:space:]]+)?[A-Za-z_]+.*[[:space:]]AS[[:space:]]*\()'
sql_mitte='[[:space:]](FROM|JOIN)[[:space:]]+[A-Za-z_.]+([[:space:]]+[A-Za-z_]+)?[[:space:]]+(WHERE|JOIN|ON|ORDER[[:space:]]+BY|GROUP[[:space:]]+BY|LIMIT)[[:space:]]'
# A piece of a statement built from several: a WHERE condition on a column.
sql_teil='(WHERE|AND)[[:space:]]+[A-Za-z_.]+[[:space:]]*(=|<>|!=|<=|>=|<|>|[[:space:]]IN[[:space:]]|[[:space:]]IS[[:space:]])'
sql_funde=$(grep -rnoE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' \
  --exclude='test*' --exclude='*_test*' --exclude='*.test.*' --exclude='*_fuzz.cpp' \
  --exclude-dir=testdata --exclude-dir=e2e --exclude-dir=third_party --exclude-dir=build \
  --exclude-dir=bench --exclude-dir=fuzz --exclude-dir=node_modules '"([^"\\]|\\.)*"' . |
  sed 's#^\./##' | grep -E "^[^:]+:[0-9]+:\"[[:space:]]*(${sql_anfang}|${sql_teil})|^[^:]+:[0-9]+:\".*${sql_mitte}")
while IFS= read -r z; do
  [[ -z $z ]] && continue
  erlaubt=0
  for r in "${speicherraeume[@]}"; do [[ $z == "$r"* ]] && erlaubt=1; done
  ((erlaubt)) && continue
  datei=${z%%:*}
  rest=${z#*:}
  echo "$datei:${rest%%:*}: SQL ausserhalb der Speicherräume; die Anweisung gehört als Funktion in store/ oder mitarbeiter/speicher/: ${rest#*:}" >&2
  fehler=1
done <<< "$sql_funde"

((fehler)) && exit 1
echo "Schichten: in Ordnung"
