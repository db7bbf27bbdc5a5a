#!/usr/bin/env bash
# German speech from espeak-ng, turned by sox into the forms the recording
# reader must tell apart. Run once; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")"
roh=$(mktemp --suffix=.wav)
trap 'rm -f "$roh"' EXIT
espeak-ng -v de -s 150 -w "$roh" "Hallo, das ist ein kurzes Diktat."
sox "$roh" -r 16000 -c 1 -b 16 sprache_16k.wav
sox "$roh" -r 44100 -c 2 -b 16 stereo_44k.wav trim 0 0.5
sox "$roh" -r 16000 -c 1 -b 8 -e unsigned sprache_8bit.wav trim 0 0.5
