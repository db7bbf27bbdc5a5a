#!/usr/bin/env bash
# Builds the web interface into the given directory (called by the C++ build).
#   scripts/ui_bauen.sh <output directory>
# A build is kept in a cache folder under the hash of its inputs (sources,
# lock file, Node version), so a fresh checkout or a clean build tree with
# the same interface copies it instead of running Vite again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui=$root/ui
aus=$1

if [[ ! -d $ui/node_modules ]]; then
  echo "ui/node_modules fehlt: zuerst 'make deps' ausführen" >&2
  exit 1
fi

cache_basis=${KELVO_UI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvo/ui}
schluessel=$(
  cd "$ui"
  { node --version
    find index.html vite.config.ts vite.bruecke.config.ts tsconfig.json package.json package-lock.json src \
      -type f ! -name "*.test.ts" ! -name "*.test.tsx" | LC_ALL=C sort | xargs sha256sum
  } | sha256sum | cut -c1-32
)
cache=$cache_basis/$schluessel

if [[ ! -f $cache/index.html ]]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-ui.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  (cd "$ui" && KELVO_UI_AUSGABE="$tmp/dist" node node_modules/vite/bin/vite.js build --logLevel warn)
  # The office bridge, one classic script beside the interface's files.
  (cd "$ui" && KELVO_UI_AUSGABE="$tmp/dist" node node_modules/vite/bin/vite.js build \
    --config vite.bruecke.config.ts --logLevel warn)
  mkdir -p "$cache_basis"
  # Another build may have filled the same entry meanwhile; either copy is good.
  mv -T "$tmp/dist" "$cache" 2>/dev/null || true
  # Keep the ten newest builds.
  ls -1dt "$cache_basis"/*/ 2>/dev/null | tail -n +11 | xargs -r rm -rf
fi

rm -rf "$aus.neu"
cp -r "$cache" "$aus.neu"
rm -rf "$aus"
mv "$aus.neu" "$aus"
