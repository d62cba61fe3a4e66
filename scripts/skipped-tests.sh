#!/usr/bin/env bash
# The skipped tests of a run, and whether each may skip in the README's environment.
#
#   scripts/skipped-tests.sh collect <step> <log>...
#       Prints "<step> TAB <test> TAB <reason>" for every test GoogleTest reports as skipped
#       in the logs (a program's output, or ctest's Testing/Temporary/LastTest.log), the
#       reason being the first line of the skip's message, and for every benchmark a
#       benchmark program lists as skipped ("[ BENCHMARK SKIPPED ] <program>/<benchmark> -
#       <reason>", bench/BenchMain.cpp), the test being "<program>/<benchmark>".
#   scripts/skipped-tests.sh check <list>
#       Prints the tests of a list made by collect, each marked with whether
#       tests/skips-allowed.txt allows it, and fails when one is not allowed.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed_file=tests/skips-allowed.txt

collect() {
  local step=$1
  shift
  for log in "$@"; do
    [ -f "$log" ] || continue
    # "[ RUN      ] T", "<file>:<line>: Skipped", the message, "[  SKIPPED ] T (<n> ms)"; the
    # summary's "[  SKIPPED ] T" lines carry no time and are not counted again.
    # Colour codes (the benchmark library writes them even into a file) are dropped first.
    awk -v step="$step" '
      { gsub(/\033\[[0-9;]*m/, "") }
      /^\[ BENCHMARK SKIPPED \] / {
        cut = index($0, " - ")
        printf "%s\t%s\t%s\n", step, $5, (cut ? substr($0, cut + 3) : "(no reason given)")
        next
      }
      /^\[ RUN      \] / { reason = ""; wanted = 0; next }
      /: Skipped$/ { wanted = 1; next }
      /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
        printf "%s\t%s\t%s\n", step, $4, reason == "" ? "(no reason given)" : reason
        reason = ""; wanted = 0; next
      }
      wanted && NF > 0 && !/^\[/ { reason = $0; wanted = 0 }' "$log"
  done
}

# The allowed entries: "<step> <test, * and ? as wildcards> <why it cannot run there>".
allows() {
  local step=$1 test=$2 entry_step pattern why
  while read -r entry_step pattern why; do
    case $entry_step in '' | '#'*) continue ;; esac
    # shellcheck disable=SC2053 # the pattern is a glob on purpose
    [ "$entry_step" = "$step" ] && [[ $test == $pattern ]] && return 0
  done <"$allowed_file"
  return 1
}

check() {
  local list=$1 step test reason refused=0 count=0
  echo "== skipped tests"
  while IFS=$'\t' read -r step test reason; do
    [ -n "$test" ] || continue
    count=$((count + 1))
    if allows "$step" "$test"; then
      echo "  $step: $test - $reason (allowed in $allowed_file)"
    else
      echo "  $step: $test - $reason (NOT ALLOWED: not in $allowed_file)"
      refused=$((refused + 1))
    fi
  done < <(sort -u "$list")
  [ "$count" -gt 0 ] || echo "  none"
  if [ "$refused" -gt 0 ]; then
    echo "$refused skipped tests are not allowed to skip here: make them run, or add them to $allowed_file with the reason"
    return 1
  fi
}

case ${1:-} in
  collect) shift; collect "$@" ;;
  check) check "$2" ;;
  *) echo "usage: $0 collect <step> <log>... | check <list>" >&2; exit 2 ;;
esac
