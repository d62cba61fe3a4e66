#!/usr/bin/env bash
# Runs the race-test programs of the ThreadSanitizer flavour (scripts/build.sh tsan), each
# whole in one process and several at once: a process per test would pay ThreadSanitizer's
# start-up hundreds of times. Any race report fails the run.
# With PLAKORIS_SKIPS_FILE set, the skipped tests are added to that file (scripts/skipped-tests.sh).
#   scripts/run-race-tests.sh [build folder, default build/tsan]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/tsan}
list="$dir/tsan-test-programs.txt"
if [ ! -s "$list" ]; then
  echo "no race-test programs listed in $list: build them with scripts/build.sh tsan" >&2
  exit 1
fi

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
logs=$(mktemp -d)
note_skips() {
  [ -n "${PLAKORIS_SKIPS_FILE:-}" ] && bash scripts/skipped-tests.sh collect race "$logs"/*.log >>"$PLAKORIS_SKIPS_FILE"
  rm -rf "$logs"
}
trap note_skips EXIT

run_program() {
  local program=$1 logs=$2 name ran
  name=$(basename "$program")
  if timeout 900 "$program" >"$logs/$name.log" 2>&1 && ! grep -q "WARNING: ThreadSanitizer" "$logs/$name.log"; then
    ran=$(grep -E '^\[==========\] [0-9]+ tests? from' "$logs/$name.log" | tail -1 | cut -c 14-)
    # A program that ran no test passes having checked nothing.
    if [ -z "$ran" ] || [ "${ran%% *}" = 0 ]; then
      cat "$logs/$name.log"
      echo "race-test program $name ran no test"
      return 1
    fi
    echo "-- $name: $ran"
  else
    cat "$logs/$name.log"
    echo "race-test program $name failed"
    return 1
  fi
}
export -f run_program

xargs -a "$list" -P "$(nproc)" -I{} bash -c 'run_program "$1" "$2"' _ {} "$logs"

total=$(cat "$logs"/*.log | grep -E '^\[==========\] [0-9]+ tests? from' | awk '{ n += $2 } END { print n + 0 }')
echo "race tests: $total tests in $(wc -l <"$list") programs, no race reported"
