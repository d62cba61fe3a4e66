// The reader threads of a loading pass: every file of a batch is loaded once, by one
// thread, side by side, at the loading priority, and nothing runs after the call returns.

#include <gtest/gtest.h>

#include "engine/pool/PoolReaderThreads.h"
#include "foundation/ThreadPriority.h"
#include "support/TestHelpers.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using VxLib::PoolReaderThreads;

namespace
{
// What the loading callback notes about one file, for checking after the run.
struct FileRecord
{
    int calls = 0;
    std::thread::id thread;
    int niceness = 0;
};
} // namespace

TEST (PoolReaderThreads, EveryFileIsLoadedOnceSideBySideOnBackgroundThreads)
{
    constexpr int maxThreads = 3;
    constexpr size_t numFiles = 12;
    // The number of threads the run should use: at most 3, fewer on a smaller machine. Two cores
    // give 2, and hardware_concurrency may return 0 for unknown, which becomes 1.
    const int threads = juce::jlimit (1, maxThreads, (int) std::thread::hardware_concurrency());
    const auto caller = std::this_thread::get_id();
    const int callerNiceness = VxLib::getCallingThreadNiceness();

    std::mutex lock;
    std::vector<FileRecord> records (numFiles);
    std::atomic<int> firstFilesEntered { 0 };
    std::atomic<bool> allThreadsMet { true };

    PoolReaderThreads::run (numFiles, maxThreads, nullptr, [&] (size_t index)
    {
        // The first files wait for one another: each is then on a thread of its own.
        if (index < (size_t) threads)
        {
            // With three threads, files 0, 1 and 2 each wait until the count is 3. A thread that
            // loaded them one after another would be stuck in the first, and the wait would fail.
            firstFilesEntered.fetch_add (1);

            if (! plakoris::test::waitUntil ([&] { return firstFilesEntered.load() >= threads; }))
                allThreadsMet.store (false);
        }

        // Guards the records while the threads write; the checks after the run read them without
        // it.
        const std::lock_guard<std::mutex> l (lock);
        auto& record = records[index];
        ++record.calls;
        record.thread = std::this_thread::get_id();
        record.niceness = VxLib::getCallingThreadNiceness();
    });

    EXPECT_TRUE (allThreadsMet) << "the first files were not loaded side by side";
    std::set<std::thread::id> seen;

    for (size_t i = 0; i < numFiles; ++i)
    {
        const auto& record = records[i];
        EXPECT_EQ (record.calls, 1) << "file " << i;
        seen.insert (record.thread);

        // The calling thread may load files too and keeps its own priority, so it is exempt. A
        // higher niceness means a lower priority, hence the "at least".
        if (record.thread != caller)
            EXPECT_GE (record.niceness, VxLib::PoolReaderThreads::loadingNiceness) << "file " << i << " was read at normal priority";
    }

    EXPECT_EQ ((int) seen.size(), threads);
    EXPECT_EQ (VxLib::getCallingThreadNiceness(), callerNiceness) << "the calling thread keeps its priority";
}

TEST (PoolReaderThreads, AStopLeavesTheRestUntakenAndNoThreadRunsAfterTheCall)
{
    constexpr size_t numFiles = 40;
    std::atomic<int> loaded { 0 }, inside { 0 };
    std::atomic<bool> stop { false }, ranAfterReturn { false }, returned { false };

    PoolReaderThreads::run (numFiles, 4, [&] { return stop.load(); }, [&] (size_t)
    {
        inside.fetch_add (1);

        // fetch_add returns the value before the addition, so the fifth file sees 4 + 1 = 5 and
        // asks for the stop. Other threads may already be inside a file then, so the final count
        // can exceed 5 but must stay below 40.
        if (loaded.fetch_add (1) + 1 >= 5)
            stop.store (true);

        std::this_thread::yield();

        // Set only after run has come back, so a callback that sees it has outlived the call.
        if (returned.load())
            ranAfterReturn.store (true);

        inside.fetch_sub (1);
    });

    returned.store (true);
    EXPECT_EQ (inside.load(), 0);
    EXPECT_FALSE (ranAfterReturn.load());
    EXPECT_GE (loaded.load(), 5);
    EXPECT_LT (loaded.load(), (int) numFiles) << "files were taken after the stop";

    int calls = 0;
    // An empty batch must return without calling the loader; the stop function may be null.
    PoolReaderThreads::run (0, 4, nullptr, [&] (size_t) { ++calls; });
    EXPECT_EQ (calls, 0);
}
