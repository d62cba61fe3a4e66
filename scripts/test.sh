#!/usr/bin/env bash
# Installs what is needed, builds the test flavour and the optimised one (as
# scripts/run.sh does) and runs the whole suite: the unit tests (under a virtual X
# display and a dummy JACK server), every benchmark program that judges a goal,
# judged in the optimised build one program at a time (the late-cycle benchmark
# only where a real-time JACK server can be started), the test programs that race
# threads on purpose again under ThreadSanitizer, the realtime performance again
# under RealtimeSanitizer, every other benchmark of the test flavour for a token
# number of iterations (its checks of results under the sanitizers), and every fuzz
# target for a bounded time.
# A step that finds nothing to run fails. Prints the wall time of each step,
# then every skipped test and benchmark (each checked against
# tests/skips-allowed.txt) and the total at the end.
#
#   PLAKORIS_JOBS          build jobs (default: the cores this process may use)
#   PLAKORIS_TEST_JOBS     test programs run at once (default: the same)
#   PLAKORIS_FUZZ_SECONDS  run time of each fuzz target (default 10; long runs: e.g. 900)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

dir=${PLAKORIS_BUILD_DIR:-build/test}
release_dir=${PLAKORIS_RELEASE_BUILD_DIR:-build/release}
tsan_dir=${PLAKORIS_TSAN_BUILD_DIR:-build/tsan}
rtsan_dir=${PLAKORIS_RTSAN_BUILD_DIR:-build/rtsan}
test_jobs=${PLAKORIS_TEST_JOBS:-$(nproc)}
fuzz_seconds=${PLAKORIS_FUZZ_SECONDS:-10}

step_times=()
current_step=""
started=$SECONDS

format_seconds() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Runs one step and notes its wall time.
step() {
  local name=$1 start=$SECONDS
  shift
  current_step=$name
  echo "== $name"
  "$@"
  step_times+=("$(printf '%-34s %s' "$name" "$(format_seconds $((SECONDS - start)))")")
  echo "-- $name took $(format_seconds $((SECONDS - start)))"
  current_step=""
}

# Every skipped test of the test steps: "<step> TAB <test> TAB <reason>".
skips=$(mktemp)

report_times() {
  local status=$?
  echo "== step times"
  printf '  %s\n' "${step_times[@]}"
  [ -n "$current_step" ] && echo "  $current_step: failed"
  echo "  $(printf '%-34s %s' total "$(format_seconds $((SECONDS - started)))")"
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null || true
  # The run's output ends with what it did not test.
  bash scripts/skipped-tests.sh check "$skips" || true
  rm -f "$skips"
  return $status
}
trap report_times EXIT

step "install" bash scripts/install-deps.sh
step "build: test flavour" bash scripts/build.sh test
step "build: optimised" env PLAKORIS_BUILD_DIR="$release_dir" bash scripts/build.sh release
step "build: ThreadSanitizer" env PLAKORIS_BUILD_DIR="$tsan_dir" bash scripts/build.sh tsan
step "build: RealtimeSanitizer" env PLAKORIS_BUILD_DIR="$rtsan_dir" bash scripts/build.sh rtsan

wait_until() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$what did not come up" >&2
  return 1
}

# A virtual display for the GUI tests.
if [ -z "${DISPLAY:-}" ]; then
  number=$((90 + RANDOM % 100))
  Xvfb ":$number" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$number
  wait_until "the virtual display" test -S "/tmp/.X11-unix/X$number"
fi

# A dummy JACK server as the audio device of the end-to-end tests, with real-time
# scheduling where the machine allows it: then its periods keep time on a loaded machine.
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER=plakoris-test-$$
jack_scheduling=--no-realtime
chrt --fifo 10 true 2>/dev/null && jack_scheduling=--realtime
jackd "$jack_scheduling" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jack_pid=$!
wait_until "the dummy JACK server" jack_lsp -s "$JACK_DEFAULT_SERVER"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_odr_violation=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs a test step and notes its skipped tests, whether it passed or not.
#   tested <step name> <log ctest leaves> <command...>
tested() {
  local name=$1 log=$2 status=0
  shift 2
  rm -f "$log"
  "$@" || status=$?
  bash scripts/skipped-tests.sh collect "$name" "$log" >>"$skips"
  return $status
}

# The optimised program, as users run it, for the end-to-end test of its memory lock under a
# memory limit: the test flavour's sanitizer keeps the audio unlocked.
export PLAKORIS_OPTIMISED_PROGRAM="$(cd "$release_dir" && pwd)/src/app/Plakoris"

step "unit tests" tested unit "$dir/Testing/Temporary/LastTest.log" \
  ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel "$test_jobs" --timeout 600
step "benchmarks (judged, optimised build)" env PLAKORIS_SKIPS_FILE="$skips" \
  bash scripts/run-benchmarks.sh --judged "$release_dir"
step "race tests (ThreadSanitizer)" env PLAKORIS_SKIPS_FILE="$skips" bash scripts/run-race-tests.sh "$tsan_dir"
step "realtime run (RealtimeSanitizer)" tested realtime "$rtsan_dir/Testing/Temporary/LastTest.log" \
  bash scripts/run-realtime-tests.sh "$rtsan_dir"

step "benchmarks (token run, times not judged)" env PLAKORIS_SKIPS_FILE="$skips" PLAKORIS_TEST_JOBS="$test_jobs" \
  bash scripts/run-benchmarks.sh "$dir"

# Runs the exported function $2 on every program whose name in $dir/$1 starts with $1_,
# as many at once as tests run, each with its output kept aside and shown only when it fails.
run_each() {
  local folder=$1 run=$2 list status=0
  list=$(mktemp)
  find "$dir/$folder" -maxdepth 1 -name "${folder}_*" -type f -executable | sort >"$list"
  if [ ! -s "$list" ]; then
    echo "no ${folder}_* programs in $dir/$folder" >&2
    rm -f "$list"
    return 1
  fi
  xargs -a "$list" -P "$test_jobs" -I{} bash -c '
    program=$1; shift
    log=$(mktemp)
    if "$@" "$program" >"$log" 2>&1; then
      echo "-- $(basename "$program")"
    else
      tail -50 "$log"
      echo "$(basename "$program") failed"
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"' _ {} "$run" || status=$?
  rm -f "$list"
  return $status
}

run_one_fuzzer() {
  local f=$1 name corpus work
  name=$(basename "$f")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 "$work" \
    || { echo "fuzz target $name found a fault"; rm -rf "$work"; return 1; }
  rm -rf "$work"
}
export -f run_one_fuzzer
export root fuzz_seconds

step "fuzzing (${fuzz_seconds}s per target)" run_each fuzz run_one_fuzzer
step "skipped tests (tests/skips-allowed.txt)" bash scripts/skipped-tests.sh check "$skips" >/dev/null

echo "All tests, benchmarks and fuzz targets passed."
