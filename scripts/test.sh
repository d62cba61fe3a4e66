#!/usr/bin/env bash
# Installs what is needed, builds the test flavour and runs the whole suite:
# the unit tests (under a virtual X display and a dummy JACK server), the
# test programs that race threads on purpose again under ThreadSanitizer, the
# realtime performance again under RealtimeSanitizer, every benchmark for a
# token number of iterations, and every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
bash scripts/build.sh test
PLAKORIS_BUILD_DIR=${PLAKORIS_TSAN_BUILD_DIR:-build/tsan} bash scripts/build.sh tsan
PLAKORIS_BUILD_DIR=${PLAKORIS_RTSAN_BUILD_DIR:-build/rtsan} bash scripts/build.sh rtsan
dir=${PLAKORIS_BUILD_DIR:-build/test}
tsan_dir=${PLAKORIS_TSAN_BUILD_DIR:-build/tsan}
rtsan_dir=${PLAKORIS_RTSAN_BUILD_DIR:-build/rtsan}

cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A virtual display for the GUI tests.
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
fi

# A dummy JACK server as the audio device of the end-to-end tests.
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER=plakoris-test-$$
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jack_pid=$!
sleep 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_odr_violation=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== unit tests"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600

echo "== race tests under ThreadSanitizer"
bash scripts/run-race-tests.sh "$tsan_dir"

echo "== realtime performance under RealtimeSanitizer"
bash scripts/run-realtime-tests.sh "$rtsan_dir"

echo "== benchmarks (token run, times not judged)"
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "-- $(basename "$b")"
  "$b" --benchmark_min_time=0.001 >/dev/null
done

echo "== fuzz targets"
fuzz_seconds=${PLAKORIS_FUZZ_SECONDS:-20}
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "-- $name (${fuzz_seconds}s)"
  "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 "$work" >"$work.log" 2>&1 \
    || { tail -50 "$work.log"; echo "fuzz target $name found a fault"; exit 1; }
  rm -rf "$work" "$work.log"
done

echo "All tests, benchmarks and fuzz targets passed."
