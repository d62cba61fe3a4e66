#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh release   optimised application, benchmarks (build/release)
#   scripts/build.sh test      clang with ASan + UBSan, tests, benchmarks and fuzzers (build/test)
#   scripts/build.sh tsan      clang with ThreadSanitizer, only the test programs labelled
#                              "tsan" (build/tsan)
#   scripts/build.sh rtsan     clang-22 with RealtimeSanitizer, only the test programs labelled
#                              "rtsan" (build/rtsan)
# PLAKORIS_BUILD_DIR overrides the build folder; extra arguments go to ninja.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true

jobs=${PLAKORIS_JOBS:-$(nproc)}
# The instrumented flavours link each test, benchmark and fuzz program whole: lld links
# them several times faster than the default linker.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
case "$flavour" in
  release)
    dir=${PLAKORIS_BUILD_DIR:-build/release}
    args=(-DCMAKE_BUILD_TYPE=Release -DPLAKORIS_TESTS=OFF -DPLAKORIS_BENCH=ON)
    ;;
  test)
    dir=${PLAKORIS_BUILD_DIR:-build/test}
    # -O1 keeps sanitizer builds quick. NDEBUG keeps JUCE_DEBUG off: its
    # bookkeeping of open streams makes parsing large texts quadratic.
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DPLAKORIS_SANITIZE=ON -DPLAKORIS_FUZZ=ON -DPLAKORIS_TESTS=ON -DPLAKORIS_BENCH=ON "${lld[@]}")
    # The suite starts one process per test, thousands in all: a position-dependent
    # executable starts without relocating its own data first (several hundred thousand
    # relocations in each test program), a large share of the start of a short test.
    args+=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie")
    ;;
  tsan)
    dir=${PLAKORIS_BUILD_DIR:-build/tsan}
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DPLAKORIS_TSAN=ON -DPLAKORIS_FUZZ=OFF -DPLAKORIS_TESTS=ON -DPLAKORIS_BENCH=OFF "${lld[@]}")
    # Only what the race tests need, unless targets are named.
    [ $# -eq 0 ] && set -- plakoris_tsan_tests
    ;;
  rtsan)
    dir=${PLAKORIS_BUILD_DIR:-build/rtsan}
    # Line tables are all the reports and their suppressions need (inlined frames
    # included), and build faster than full debug information.
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
          -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
          -DPLAKORIS_RTSAN=ON -DPLAKORIS_FUZZ=OFF -DPLAKORIS_TESTS=ON -DPLAKORIS_BENCH=OFF)
    # Only what the real-time test needs, unless targets are named.
    [ $# -eq 0 ] && set -- plakoris_rtsan_tests
    ;;
  *)
    echo "usage: $0 release|test|tsan|rtsan [ninja arguments]" >&2
    exit 2
    ;;
esac

# ccache shares objects between build folders of the same flavour.
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$PWD"

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}"
fi
cmake --build "$dir" --parallel "$jobs" -- "$@"
