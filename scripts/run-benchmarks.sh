#!/usr/bin/env bash
# Runs every benchmark program of a build (scripts/build.sh test or release) for a token
# number of iterations, several at once: the times are not judged, the checks are. A program
# whose check fails (it exits non-zero) fails the run, as does one that ran no benchmark;
# its output is shown. Each skipped benchmark is listed at the end and checked against
# tests/skips-allowed.txt (step "bench"): one the list does not allow fails the run.
# With PLAKORIS_SKIPS_FILE set, the skipped benchmarks are added to that file too
# (scripts/skipped-tests.sh).
#   scripts/run-benchmarks.sh [build folder, default build/test]
#   PLAKORIS_TEST_JOBS   programs run at once (default: the cores this process may use)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/test}
jobs=${PLAKORIS_TEST_JOBS:-$(nproc)}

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
  local program=$1 logs=$2 name
  name=$(basename "$program")
  # A token run times nothing that is judged, so the programs share the cores.
  if "$program" --benchmark_min_time=0.001 >"$logs/$name.log" 2>&1; then
    echo "-- $name"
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
