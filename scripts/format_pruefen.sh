#!/usr/bin/env bash
# Every tracked C++ source as clang-format 14 writes it (versions format differently).
set -euo pipefail
cd "${1:-.}"
format=$(command -v clang-format-14 || true)
if [[ -z $format ]]; then
  echo "clang-format-14 fehlt (scripts/debian-packages.txt)" >&2
  exit 1
fi
git ls-files -z '*.cpp' '*.hpp' '*.h' '*.cc' ':!:third_party/**' | xargs -0 -n 50 -P "$(nproc)" "$format" --dry-run --Werror
