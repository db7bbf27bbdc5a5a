#!/usr/bin/env bash
# Runs every benchmark program that the bench build produced.
set -euo pipefail
build_dir=$1
shopt -s nullglob
for b in "$build_dir"/bench/kelvo_bench_*; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
