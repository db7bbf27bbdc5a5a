#!/usr/bin/env bash
# Runs the whole suite; CTest's summary is the last line printed.
set -uo pipefail
build_dir=$1
jobs=${2:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$build_dir/ctest.log" | grep -Ev '^ *([0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|Start +[0-9]+: )'
exit "${PIPESTATUS[0]}"
