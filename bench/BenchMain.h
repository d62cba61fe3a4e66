#pragma once

// The main function of a benchmark program that compares our code with a peer. Each
// benchmark checks that the compared outputs agree before it times anything and calls
// state.SkipWithError when they don't; such a run (and any other failed run) makes the
// program exit with status 1, so a token run in the test suite fails on a wrong result.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <vector>

namespace PlakorisBench
{
/** CPU time of the calling thread: unlike wall-clock time, it does not grow while other
    processes loading the machine take the core. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Thread CPU time of a piece of work and of its peer, summed over a benchmark's runs. */
struct PairedCpuTimes
{
    double workSeconds = 0.0;
    double peerSeconds = 0.0;
    int runs = 0;

    double workMicroseconds() const { return workSeconds / (runs > 0 ? runs : 1) * 1.0e6; }
    double peerMicroseconds() const { return peerSeconds / (runs > 0 ? runs : 1) * 1.0e6; }

    /** How many times the peer's time the work takes; 0 when the peer took no time. */
    double ratio() const { return peerSeconds > 0.0 ? workSeconds / peerSeconds : 0.0; }
};

/** Runs the work and then its peer once per benchmark iteration, in turns, so that both
    see the same load on the machine; each is timed in the calling thread's CPU time. */
template <typename Work, typename Peer>
PairedCpuTimes timeWorkAndPeer (benchmark::State& state, Work&& work, Peer&& peer)
{
    PairedCpuTimes times;

    for (auto _ : state)
    {
        double start = threadCpuSeconds();
        work();
        times.workSeconds += threadCpuSeconds() - start;

        start = threadCpuSeconds();
        peer();
        times.peerSeconds += threadCpuSeconds() - start;
        ++times.runs;
    }

    return times;
}

/** CPU time of every thread of the process together. */
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Passes every run to the console reporter and remembers whether one failed. */
class FailureCountingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred)
            {
                ++numFailed;
                std::fprintf (stderr, "FAILED: %s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            }
        }

        ConsoleReporter::ReportRuns (runs);
    }

    int numFailed = 0;
};

/** True for a token run (a minimum time below 10 ms, as the test suite asks): benchmarks
    with a fixed amount of work then do a small part of it, checks included. */
inline bool& tokenRun()
{
    static bool isTokenRun = false;
    return isTokenRun;
}

/** Skips a benchmark that cannot run on this machine (no server or device to run against):
    the reason goes to stderr and into the label, and the run does not count as failed.
    This version of the library has no skip of its own, and a benchmark must still pass
    through its loop. Only for a missing precondition, never for a wrong result. */
inline void skipRun (benchmark::State& state, const std::string& reason)
{
    std::fprintf (stderr, "SKIPPED: %s\n", reason.c_str());
    state.SetLabel ("skipped: " + reason);

    for (auto _ : state)
    {
    }
}

/** Runs the registered benchmarks with `reporter`; returns the exit status (1 when a run failed). */
inline int runBenchmarks (int argc, char** argv, FailureCountingReporter& reporter)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]), flag ("--benchmark_min_time=");
        if (argument.rfind (flag, 0) == 0)
            tokenRun() = std::atof (argument.c_str() + flag.size()) < 0.01;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    if (reporter.numFailed > 0)
        std::fprintf (stderr, "%d benchmark run(s) failed their checks\n", reporter.numFailed);

    return reporter.numFailed > 0 ? 1 : 0;
}
} // namespace PlakorisBench

/** Defines main() for a benchmark program with the failure-counting reporter. */
#define PLAKORIS_BENCHMARK_MAIN()                                          \
    int main (int argc, char** argv)                                       \
    {                                                                      \
        PlakorisBench::FailureCountingReporter reporter;                   \
        return PlakorisBench::runBenchmarks (argc, argv, reporter);        \
    }
