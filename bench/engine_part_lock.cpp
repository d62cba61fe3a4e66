// A reader (a view painting a cached part) that finds a writer inside the part's lock: the
// wall time from the writer letting go to the reader holding the lock, against
// juce::ReadWriteLock handing over the same way in the same run. A reader that slept in
// fixed steps instead of trying again at once would show a gap of a step.
// Counters: "ours_us" and "peer_us" (mean gap per hand-over) and "ratio" (ours / peer).
// Before timing, both readers must see the value the writer stored while it held the lock.

#include "engine/pool/PartReadWriteLock.h"

#include "BenchMain.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

struct HandOver
{
    double gapSeconds = 0.0;
    int seen = 0;
};

/** A writer takes the lock, lets a reader start waiting for it, stores `value` and lets go;
    the reader reads the value once inside. Both locks offer the same four calls. */
template <typename Lock>
HandOver handOver (Lock& lock, int value)
{
    std::atomic<bool> held { false }, readerWaiting { false };
    std::atomic<Clock::rep> releasedAt { 0 };
    int shared = 0;

    std::thread writer ([&]
    {
        lock.enterWrite();
        held.store (true);

        // The reader has started to wait once it announced itself; a moment more puts it
        // inside its waiting loop.
        while (! readerWaiting.load())
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

        shared = value;
        releasedAt.store (Clock::now().time_since_epoch().count());
        lock.exitWrite();
    });

    while (! held.load())
        std::this_thread::yield();

    readerWaiting.store (true);
    lock.enterRead();
    const auto inside = Clock::now();
    HandOver result;
    result.seen = shared;
    lock.exitRead();
    writer.join();

    result.gapSeconds = std::chrono::duration<double> (inside - Clock::time_point (Clock::duration (releasedAt.load()))).count();
    return result;
}

void BM_ReaderWakesWhenTheWriterLetsGo (benchmark::State& state)
{
    VxLib::PartReadWriteLock ours;
    juce::ReadWriteLock peer;

    if (handOver (ours, 7).seen != 7 || handOver (peer, 7).seen != 7)
    {
        state.SkipWithError ("a reader did not see what the writer stored");
        return;
    }

    double oursSeconds = 0.0, peerSeconds = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        oursSeconds += handOver (ours, runs).gapSeconds;
        peerSeconds += handOver (peer, runs).gapSeconds;
        ++runs;
    }

    state.counters["ours_us"] = 1.0e6 * oursSeconds / juce::jmax (1, runs);
    state.counters["peer_us"] = 1.0e6 * peerSeconds / juce::jmax (1, runs);
    state.counters["ratio"] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
    state.SetLabel ("wall time from a writer's release to the waiting reader inside, part lock vs juce::ReadWriteLock");
}
} // namespace

BENCHMARK (BM_ReaderWakesWhenTheWriterLetsGo)->Iterations (200);
