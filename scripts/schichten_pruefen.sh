#!/usr/bin/env bash
# The shell reaches tarvex.db only through app/: no command body or frame
# file includes a header of store/. Tests (*_test.cpp and testdata/) may
# seed through store/.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
# Files allowed to include store/ headers, each with its reason. None: even
# start-up opens tarvex.db through app/.
ausnahmen=()
cd "$root" || exit 2
funde=$(grep -rl --include='*.cpp' --include='*.hpp' --exclude='*_test.cpp' \
  --exclude-dir=testdata '#include "store/' shell/ | sort)
fehler=0
for f in $funde; do
  erlaubt=0
  for a in "${ausnahmen[@]}"; do [[ $f == "$a" ]] && erlaubt=1; done
  if ((!erlaubt)); then
    echo "$f bindet store/ ein; die Shell erreicht tarvex.db nur über app/:" >&2
    grep -n '#include "store/' "$f" >&2
    fehler=1
  fi
done
((fehler)) && exit 1
echo "shell/ ohne store/: in Ordnung"
