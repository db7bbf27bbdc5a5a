#!/usr/bin/env bash
# Installs the Debian and npm packages that the build and the tests need.
# Idempotent; prints nothing when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(grep -v '^\s*\(#\|$\)' "$root/scripts/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$p")
done
# Node.js may come from elsewhere on a developer machine; Debian's is used only when none is there.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installiere Debian-Pakete: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  log=$(mktemp)
  # Several checkouts may install at once; apt and dpkg take one at a time.
  exec 9>"${TMPDIR:-/tmp}/kelvo-apt.lock"
  flock 9
  if ! { $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# npm packages: sources for the C++ build in third_party/, the web interface
# and its test tools in ui/; each pinned by its lock file.
for ordner in third_party ui; do
  tp="$root/$ordner"
  [[ -f $tp/package-lock.json ]] || continue
  stamp="$tp/node_modules/.kelvo-lock"
  if [[ ! -f $stamp ]] || ! cmp -s "$tp/package-lock.json" "$stamp"; then
    echo "Installiere npm-Pakete in $ordner/"
    (cd "$tp" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
    cp "$tp/package-lock.json" "$stamp"
  fi
done

# Test data that other mail, vCard and calendar libraries ship (fetched, never committed).
"$root/scripts/korpus.sh"
