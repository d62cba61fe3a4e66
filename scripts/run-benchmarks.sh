#!/usr/bin/env bash
# Runs every benchmark program of a build (scripts/build.sh test or release) for a token
# number of iterations, several at once: the times are not judged, the checks are. A program
# whose check fails (it exits non-zero) fails the run, as does one that ran no benchmark;
# its output is shown. Each skipped benchmark is listed at the end and checked against
# tests/skips-allowed.txt (step "bench"): one the list does not allow fails the run.
# With PLAKORIS_SKIPS_FILE set, the skipped benchmarks are added to that file too
# (scripts/skipped-tests.sh). Each program runs under a time limit: one that exceeds it is
# stopped and named, and fails the run.
#   scripts/run-benchmarks.sh [build folder, default build/test]
#   PLAKORIS_TEST_JOBS          programs run at once (default: the cores this process may use)
#   PLAKORIS_BENCH_TIME_LIMIT   seconds each program may take (default 900)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/test}
jobs=${PLAKORIS_TEST_JOBS:-$(nproc)}
export time_limit=${PLAKORIS_BENCH_TIME_LIMIT:-900}

list=$(mktemp)
find "$dir/bench" -maxdepth 1 -name 'bench_*' -type f -executable 2>/dev/null | sort >"$list"
if [ ! -s "$list" ]; then
  rm -f "$list"
  echo "no benchmark programs in $dir/bench: build them with scripts/build.sh test" >&2
  exit 1
fi

logs=$(mktemp -d)
skips=$(mktemp)
cleanup() { rm -rf "$list" "$logs" "$skips"; }
trap cleanup EXIT

run_benchmark() {
  local program=$1 logs=$2 name status=0
  name=$(basename "$program")
  # A token run times nothing that is judged, so the programs share the cores. A program
  # that hangs gets TERM at the limit and KILL 30 s later.
  timeout --kill-after=30 "$time_limit" "$program" --benchmark_min_time=0.001 >"$logs/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "-- $name"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    tail -50 "$logs/$name.log"
    echo "benchmark program $name exceeded its time limit of $time_limit s and was stopped"
    return 1
  else
    tail -50 "$logs/$name.log"
    echo "benchmark program $name failed"
    return 1
  fi
}
export -f run_benchmark

status=0
xargs -a "$list" -P "$jobs" -I{} bash -c 'run_benchmark "$1" "$2"' _ {} "$logs" || status=1

bash scripts/skipped-tests.sh collect bench "$logs"/*.log >"$skips"
[ -n "${PLAKORIS_SKIPS_FILE:-}" ] && cat "$skips" >>"$PLAKORIS_SKIPS_FILE"
bash scripts/skipped-tests.sh check "$skips" || status=1

[ "$status" -eq 0 ] && echo "benchmarks: $(wc -l <"$list") programs, every check passed"
exit "$status"
