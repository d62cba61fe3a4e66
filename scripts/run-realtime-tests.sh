#!/usr/bin/env bash
# Runs the test programs of the RealtimeSanitizer flavour (scripts/build.sh rtsan) with the
# suppressions of scripts/rtsan.supp. Every report is listed (the run goes on after one)
# and any report fails the run, as does a failing test.
#   scripts/run-realtime-tests.sh [build folder, default build/rtsan]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/rtsan}
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
  echo "no RealtimeSanitizer build in $dir: build it with scripts/build.sh rtsan" >&2
  exit 1
fi

# The suppressions name functions on the stack: the reports must be symbolized.
symbolizer=$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)
if [ -z "$symbolizer" ]; then
  echo "llvm-symbolizer not found (Debian package llvm): the suppressions need symbolized stacks" >&2
  exit 1
fi
export RTSAN_OPTIONS="halt_on_error=false suppress_equal_stacks=true print_stats_on_exit=true external_symbolizer_path=$symbolizer suppressions=$PWD/scripts/rtsan.supp"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

status=0
ctest --test-dir "$dir" -L rtsan --no-tests=error --verbose --timeout 900 >"$log" 2>&1 || status=$?

if [ "$status" -ne 0 ] || grep -q "ERROR: RealtimeSanitizer" "$log"; then
  cat "$log"
  echo "realtime tests failed or RealtimeSanitizer reported an audio-thread call that may block"
  exit 1
fi

grep -E "tests passed|exit stats|error count|Suppression count" "$log" || true
echo "realtime tests: no RealtimeSanitizer report"
