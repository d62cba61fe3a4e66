/*
 * Checks one-time initialisation under a race, and what the IppLayer functions report about
 * version and CPU. raceTwoThreads lines up two threads, lets both make the same call and counts
 * who ran the initialisation and who returned too early. slowRoutine leaves its traces in two
 * global atomics, which have to be reset before each trial.
 */
#include <gtest/gtest.h>

#include "foundation/IppLayer.h"
#include "foundation/OnceOnlyInitialisation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
std::atomic<int> routineCalls { 0 };
std::atomic<bool> routineFinished { false };

void slowRoutine()
{
    routineCalls.fetch_add (1);
    // Keeps the routine running while the other thread arrives.
    std::this_thread::sleep_for (std::chrono::microseconds (200));
    // Set last, so a caller that returns while the routine is still running finds it false.
    routineFinished.store (true);
}

/** Starts two threads that call `call` as close to the same moment as possible and
    count the callers for which `isDone` is false right after their call returned.
    Returns how many of the calls reported that they ran the initialisation. */
template <typename Call, typename IsDone>
int raceTwoThreads (Call call, IsDone isDone, std::atomic<int>& callersSeeingUnfinished)
{
    std::atomic<int> ready { 0 };
    std::atomic<int> ranCount { 0 };

    auto body = [&]
    {
        ready.fetch_add (1);
        // Spins instead of blocking, so that both threads leave the loop almost together once the
        // second has arrived.
        while (ready.load() < 2) {}

        if (call())
            ranCount.fetch_add (1);

        // Checked for both callers: the one that did not run the routine must have waited for the
        // other.
        if (! isDone())
            callersSeeingUnfinished.fetch_add (1);
    };

    std::thread first (body), second (body);
    first.join();
    second.join();
    return ranCount.load();
}
} // namespace

TEST (OnceOnlyInitialisation, ConcurrentFirstCallersInitialiseOnceAndBothSeeItDone)
{
    // Repeated because a single race may happen to run one thread after the other.
    for (int trial = 0; trial < 100; ++trial)
    {
        routineCalls = 0;
        routineFinished = false;
        // A new object for each trial, since an initialised one would not call the routine again.
        auto once = std::make_unique<VxLib::OnceOnlyInitialisation> (slowRoutine);
        std::atomic<int> unfinished { 0 };

        const auto ran = raceTwoThreads ([&once] { return once->ensureInitialised(); },
                                         [] { return routineFinished.load(); },
                                         unfinished);

        ASSERT_EQ (routineCalls.load(), 1) << "trial " << trial;
        ASSERT_EQ (ran, 1) << "trial " << trial;
        ASSERT_EQ (unfinished.load(), 0) << "a caller went on before the routine had finished";
        ASSERT_TRUE (once->isInitialised());

        EXPECT_FALSE (once->ensureInitialised());
        EXPECT_EQ (routineCalls.load(), 1);
    }
}

TEST (IppLayer, ProcessWideInitialisationRunsOnce)
{
    // The process-wide state cannot be assumed fresh: an earlier test or a repeated run may have
    // set it, and then neither thread reports having run the initialisation.
    const bool alreadyInitialised = VxLib::isIppInitialised();
    std::atomic<int> unfinished { 0 };

    const auto ran = raceTwoThreads ([] { return VxLib::ensureIppInitialised(); },
                                     [] { return VxLib::isIppInitialised(); },
                                     unfinished);

    EXPECT_EQ (ran, alreadyInitialised ? 0 : 1);
    EXPECT_EQ (unfinished.load(), 0);
    EXPECT_TRUE (VxLib::isIppInitialised());
    EXPECT_FALSE (VxLib::ensureIppInitialised());
}

TEST (IppLayer, ReportsVersionAndCpuFeatures)
{
    EXPECT_EQ (VxLib::ippInit(), VxLib::IppStatus::noErr);

    const auto* version = VxLib::ippGetLibVersion();
    ASSERT_NE (version, nullptr);
    // This is how FFTW 3 begins its own version string.
    EXPECT_TRUE (juce::String (version->version).startsWith ("fftw-3"));
    EXPECT_TRUE (juce::String (version->name).isNotEmpty());

   #if JUCE_INTEL && JUCE_64BIT
    // Every x86-64 CPU has SSE2.
    EXPECT_NE (VxLib::ippGetCpuFeatures() & VxLib::IppCpuFeature::sse2, 0u);
   #endif
    EXPECT_EQ (VxLib::ippGetCpuFeatures(), VxLib::ippGetCpuFeatures());
}
