#!/bin/sh
# Stands in for xdg-open in tests: records its arguments, each ended by a NUL
# byte, in the file that KELVO_AUFZEICHNUNG names.
ziel=${KELVO_AUFZEICHNUNG:?}
printf '%s\0' "$@" >"$ziel.neu" && mv "$ziel.neu" "$ziel"
