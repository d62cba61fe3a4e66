#include <benchmark/benchmark.h>

#include "foundation/Version.h"

// Keeps the benchmark build and runner exercised from the first commit on.
static void BM_ApplicationName (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (VxLib::getApplicationName());
}
BENCHMARK (BM_ApplicationName);
