#!/usr/bin/env bash
# No product source of the checkout longer than 800 lines: past that a file holds more
# than one subject and is split by what a reader asks. Product sources are the
# C and C++ files and the interface's TypeScript; tests and their helpers
# (a base name with `test` after its start, `_` or `.`: x_test.cpp,
# test_x.hpp, x.test.tsx, x_testserver.hpp), fixtures and end-to-end tests
# (testdata/, e2e/), fuzz drivers, benchmarks and third_party/ are left out.
# The root is $1 (default: this checkout); it must be a git checkout.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
grenze=800

# Tracked files and new ones not yet added; what .gitignore names (build/) is not.
dateien=$(git -C "$root" ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.c' '*.cc' '*.ts' '*.tsx') || {
  echo "$root ist kein Git-Checkout" >&2
  exit 2
}
zu_lang=0
while IFS= read -r f; do
  [[ -z $f ]] && continue
  case /$f in
    /third_party/* | /bench/* | /fuzz/* | */e2e/* | */testdata/* | */node_modules/*) continue ;;
  esac
  name=${f##*/}
  [[ $name =~ (^|[_.])test || $name == *_fuzz.* ]] && continue
  [[ -f $root/$f ]] || continue
  n=$(wc -l < "$root/$f")
  if ((n > grenze)); then
    echo "$f: $n Zeilen, mehr als $grenze" >&2
    zu_lang=1
  fi
done <<< "$dateien"
((zu_lang)) && exit 1
echo "Zeilen: keine Quelldatei über $grenze"
