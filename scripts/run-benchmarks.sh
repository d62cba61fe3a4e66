#!/usr/bin/env bash
# Runs the benchmark programs of a build, in one of two ways:
#
#   scripts/run-benchmarks.sh [build folder, default build/test]
#       A token run: every program that does not judge a goal, for a token number of
#       iterations, several at once; the checks of results are judged. (The judged run
#       below checks the results of the others, whole, in the optimised build.)
#   scripts/run-benchmarks.sh --judged [build folder, default build/release]
#       A judged run, in the optimised build (scripts/build.sh release): every program that
#       judges a goal (its source calls PlakorisBench::judgeGoal or a rule built on it, see
#       bench/BenchMain.h) runs whole, one program at a time so that none times another's
#       load, and a missed goal fails it. Each program's goals are printed with their
#       figures. The late-cycle program (bench_engine_late_cycles) runs only where this
#       process may start a JACK server with real-time scheduling (chrt --fifo 70 works);
#       elsewhere it is listed as skipped.
#
# A program whose check or goal fails (it exits non-zero) fails the run, as does one that ran
# no benchmark; its output is shown. Each skipped benchmark is listed at the end and checked
# against tests/skips-allowed.txt (step "bench" for a token run, "judged" for a judged one):
# one the list does not allow fails the run. With PLAKORIS_SKIPS_FILE set, the skipped
# benchmarks are added to that file too (scripts/skipped-tests.sh). Each program runs under
# a time limit: one that exceeds it is stopped and named, and fails the run.
#   PLAKORIS_TEST_JOBS          programs run at once in a token run (default: the cores this
#                               process may use)
#   PLAKORIS_BENCH_TIME_LIMIT   seconds each program may take (default 900)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=token
if [ "${1:-}" = "--judged" ]; then
  mode=judged
  shift
fi

if [ "$mode" = judged ]; then
  dir=${1:-build/release}
  step=judged
else
  dir=${1:-build/test}
  step=bench
fi
jobs=${PLAKORIS_TEST_JOBS:-$(nproc)}
export time_limit=${PLAKORIS_BENCH_TIME_LIMIT:-900}

list=$(mktemp)
logs=$(mktemp -d)
skips=$(mktemp)
cleanup() { rm -rf "$list" "$logs" "$skips"; }
trap cleanup EXIT

realtime_program=bench_engine_late_cycles
# The sources of the programs that judge a goal.
judging_sources=$(grep -l 'PlakorisBench::judge' bench/*_*.cpp)

if [ "$mode" = judged ]; then
  for source in $judging_sources "bench/${realtime_program#bench_}.cpp"; do
    name=bench_$(basename "$source" .cpp)
    program=$dir/bench/$name
    grep -qx "$program" "$list" && continue
    if [ ! -x "$program" ]; then
      echo "benchmark program $program is missing: build it with scripts/build.sh release" >&2
      exit 1
    fi
    if [ "$name" = "$realtime_program" ] && ! chrt --fifo 70 true 2>/dev/null; then
      printf '%s\t%s\t%s\n' "$step" "$name" "this process may not run threads with real-time priority 70 (not root, no such limit), so no real-time JACK server can be started" >>"$skips"
      continue
    fi
    echo "$program" >>"$list"
  done
else
  judging=$(for source in $judging_sources; do echo "bench_$(basename "$source" .cpp)"; done)
  find "$dir/bench" -maxdepth 1 -name 'bench_*' -type f -executable 2>/dev/null | sort \
    | while read -r program; do
      grep -qx "$(basename "$program")" <<<"$judging" || echo "$program"
    done >"$list"
fi

if [ ! -s "$list" ] && [ ! -s "$skips" ]; then
  echo "no benchmark programs in $dir/bench: build them with scripts/build.sh ${mode/token/test}" >&2
  [ "$mode" = judged ] && echo "(a judged run needs scripts/build.sh release)" >&2
  exit 1
fi

run_benchmark() {
  local program=$1 logs=$2 mode=$3 name status=0 arguments=()
  name=$(basename "$program")
  # A token run times nothing that is judged, so the programs share the cores.
  [ "$mode" = token ] && arguments=(--benchmark_min_time=0.001)
  local start=$SECONDS
  # A program that hangs gets TERM at the limit and KILL 30 s later.
  timeout --kill-after=30 "$time_limit" "$program" "${arguments[@]}" >"$logs/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "-- $name ($((SECONDS - start)) s)"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    tail -50 "$logs/$name.log"
    echo "benchmark program $name exceeded its time limit of $time_limit s and was stopped"
  else
    tail -50 "$logs/$name.log"
    echo "benchmark program $name failed"
  fi
  # The verdicts with their figures (PlakorisBench::judgeGoal), colour codes dropped.
  [ "$mode" = judged ] && sed -e 's/\x1b\[[0-9;]*m//g' "$logs/$name.log" | grep -E '^goal (met|MISSED):' | sed 's/^/     /'
  return "$status"
}
export -f run_benchmark

status=0
if [ "$mode" = judged ]; then
  while read -r program; do
    run_benchmark "$program" "$logs" judged || status=1
  done <"$list"
else
  xargs -a "$list" -P "$jobs" -I{} bash -c 'run_benchmark "$1" "$2" token' _ {} "$logs" || status=1
fi

bash scripts/skipped-tests.sh collect "$step" "$logs"/*.log >>"$skips"
[ -n "${PLAKORIS_SKIPS_FILE:-}" ] && cat "$skips" >>"$PLAKORIS_SKIPS_FILE"
bash scripts/skipped-tests.sh check "$skips" || status=1

if [ "$status" -eq 0 ]; then
  if [ "$mode" = judged ]; then
    echo "judged benchmarks: $(wc -l <"$list") programs, every check passed and every goal met"
  else
    echo "benchmarks: $(wc -l <"$list") programs, every check passed"
  fi
fi
exit "$status"
