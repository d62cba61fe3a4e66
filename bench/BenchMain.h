#pragma once

// What the benchmark programs share. Each program is its benchmarks alone: the main comes
// from BenchMain.cpp, which the build links to every program. A benchmark checks that the
// compared outputs agree before it times anything and calls state.SkipWithError when they
// don't; such a run (and any other failed run) makes the program exit with status 1, so a
// token run in the test suite fails on a wrong result. A benchmark that cannot run on the
// machine calls skipRun; the program lists its skips at the end for the suite to check.
// Every goal on a time or a size is judged by judgeGoal, as a ratio to (or a margin over) a
// peer or a floor measured in the same run; the test suite runs each program that calls it
// judged, in the optimised build, one at a time (scripts/run-benchmarks.sh --judged).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <ctime>
#include <vector>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PLAKORIS_BENCH_SANITIZED 1
 #endif
#endif
#if ! defined(PLAKORIS_BENCH_SANITIZED) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
 #define PLAKORIS_BENCH_SANITIZED 1
#endif
#if ! defined(PLAKORIS_BENCH_SANITIZED)
 #define PLAKORIS_BENCH_SANITIZED 0
#endif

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

/** A forced regression, to check that a judged goal fails when what it guards gets slower:
    with PLAKORIS_BENCH_FORCED_DELAY_MS set, each call keeps the calling thread busy for that
    much of its own CPU time (so that CPU-time measures see all of it, and wall-clock ones at
    least that much). A benchmark calls it once in the path its goal times; unset (as the
    test suite runs), it costs a branch. */
inline void forcedDelay()
{
    static const double delaySeconds = [] {
        const char* text = std::getenv ("PLAKORIS_BENCH_FORCED_DELAY_MS");
        return text != nullptr ? std::atof (text) / 1000.0 : 0.0;
    }();

    if (delaySeconds <= 0.0)
        return;

    const auto end = threadCpuSeconds() + delaySeconds;

    while (threadCpuSeconds() < end)
    {
    }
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
        forcedDelay();
        times.workSeconds += threadCpuSeconds() - start;

        start = threadCpuSeconds();
        peer();
        times.peerSeconds += threadCpuSeconds() - start;
        ++times.runs;
    }

    return times;
}

/** The calling thread's own time: wall-clock time less the time it spent ready to run while
    other threads had the processors (the run-queue wait in /proc/thread-self/schedstat).
    It grows while the thread runs and while it waits for something of the program's (a
    lock, another thread, a sleep, a reply), but not while a loaded machine keeps it from
    running: the measure of a message-thread stall that holds on a shared machine. Where
    the kernel keeps no such figure it is the wall-clock time. */
inline double threadOwnSeconds()
{
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    double waited = 0.0;

    if (auto* file = std::fopen ("/proc/thread-self/schedstat", "r"))
    {
        unsigned long long runningNs = 0, waitingNs = 0;

        if (std::fscanf (file, "%llu %llu", &runningNs, &waitingNs) == 2)
            waited = 1e-9 * (double) waitingNs;

        std::fclose (file);
    }

    return wall - waited;
}

/** The median of some figures (0 for none): the statistic of repeats that one disturbed
    repeat does not move. */
inline double median (std::vector<double> figures)
{
    if (figures.empty())
        return 0.0;

    const auto middle = figures.begin() + (std::ptrdiff_t) (figures.size() / 2);
    std::nth_element (figures.begin(), middle, figures.end());

    if (figures.size() % 2 == 1)
        return *middle;

    return 0.5 * (*middle + *std::max_element (figures.begin(), middle));
}

/** CPU time of every thread of the process together. */
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** True for a token run (a minimum time below 10 ms, as the test suite asks): benchmarks
    with a fixed amount of work then do a small part of it, checks included. */
inline bool& tokenRun()
{
    static bool isTokenRun = false;
    return isTokenRun;
}

/** Whether this build times what a user runs: optimised, without a sanitizer. */
inline constexpr bool optimisedBuild =
#if defined(__OPTIMIZE__) && ! PLAKORIS_BENCH_SANITIZED
    true;
#else
    false;
#endif

/** printf's formatting into a string: the figures a goal's verdict names. */
inline std::string printed (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

inline std::string printed (const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof (text), format, arguments);
    va_end (arguments);
    return text;
}

/** The one rule that judges a goal on a time or a size the benchmark measures: sets
    "goal_met", prints the verdict with the figures (a failed run's counters do not reach
    the table), and fails the run when the goal is missed in an optimised build that is not
    a token run. The figures compared are measured in the same run, with statistics a
    shared machine does not move (thread CPU or own time, the median of repeats, a floor's
    median rather than its maximum). Elsewhere (the
    test suite's token run in the sanitizer build) the figures are only printed: they say
    nothing there, while the checks of results still fail such a run. The library ends a
    benchmark at the first failed run, the short trials that size an open-ended one
    included: a benchmark that judges a time fixes its number of iterations. */
inline void judgeGoal (benchmark::State& state, bool met, const std::string& goalAndFigures)
{
    const bool judged = optimisedBuild && ! tokenRun();
    state.counters["goal_met"] = met ? 1.0 : 0.0;
    std::printf ("goal %s: %s\n", met ? "met" : "MISSED", goalAndFigures.c_str());

    if (! met && judged && ! state.error_occurred())
        state.SkipWithError (("goal missed: " + goalAndFigures).c_str());
    else if (! judged)
        std::printf ("the goal is judged only in an optimised build, not in a token run\n");
}

/** The goal of work at twice the size of its peer (the same work at the size itself): that it
    grows with the size, never with its square, taking at most 3 times the peer's time (2 is
    linear). Sets the "2x/1x" counter and judges it (judgeGoal). */
inline void judgeTwiceTheSize (benchmark::State& state, const PairedCpuTimes& times)
{
    state.counters["2x/1x"] = times.ratio();
    judgeGoal (state, times.ratio() <= 3.0,
               printed ("twice the size takes %.2f times as long (%.0f us against %.0f us), <= 3", times.ratio(),
                        times.workMicroseconds(), times.peerMicroseconds()));
}

/** The start of the label of a skipped run: the shared main finds the skips by it. */
inline constexpr const char* skippedLabelPrefix = "skipped: ";

/** Skips a benchmark that cannot run on this machine (no server or device to run against):
    the reason goes to stderr and into the label, the run does not count as failed, and the
    program lists it at its end as "[ BENCHMARK SKIPPED ] <program>/<benchmark> - <reason>",
    which the test suite checks against the skips it allows (tests/skips-allowed.txt).
    This version of the library has no skip of its own, and a benchmark must still pass
    through its loop. Only for a missing precondition, never for a wrong result. */
inline void skipRun (benchmark::State& state, const std::string& reason)
{
    std::fprintf (stderr, "SKIPPED: %s\n", reason.c_str());
    state.SetLabel (skippedLabelPrefix + reason);

    for (auto _ : state)
    {
    }
}

/** What a program adds to the shared main (BenchMain.cpp): made before the first run and
    destroyed after the last, so its members hold set-up every run shares (JUCE's message
    thread); it sees every run as it is reported and may print a summary at the end.
    A program declares at most one, with PLAKORIS_BENCHMARK_PROGRAM (Type). */
struct Program
{
    virtual ~Program() = default;

    /** Each run as the console shows it, failed and skipped runs included. */
    virtual void runReported (const benchmark::BenchmarkReporter::Run&) {}

    /** After every run: a summary below the console's table. */
    virtual void afterRuns() {}
};

using ProgramFactory = std::unique_ptr<Program> (*)();

/** Registers the program's additions; false (and nothing registered) when it has some already. */
bool setProgramFactory (ProgramFactory factory);
} // namespace PlakorisBench

/** Makes `Type` (a PlakorisBench::Program) the program's additions to the shared main. */
#define PLAKORIS_BENCHMARK_PROGRAM(Type)                                                        \
    static const bool plakorisBenchmarkProgramRegistered [[maybe_unused]] =                     \
        PlakorisBench::setProgramFactory ([]() -> std::unique_ptr<PlakorisBench::Program> {     \
            return std::make_unique<Type>();                                                     \
        })
