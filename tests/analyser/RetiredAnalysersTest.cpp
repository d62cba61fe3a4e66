// The retirement of analysers: deletions in order on a thread of their own, and an end that
// waits for them only so long.

#include "analyser/RetiredAnalysers.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using plakoris::test::waitUntil;
using VxLib::RetiredAnalysers;

namespace
{
/** What the deletions did, in order, and on which thread. */
struct Record
{
    void note (int deletion)
    {
        const std::lock_guard<std::mutex> l (mutex);
        order.push_back (deletion);
        threads.push_back (std::this_thread::get_id());
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return order.size();
    }

    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
};

struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        messages.add (message);
    }

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return messages;
    }

    std::mutex mutex;
    juce::StringArray messages;
};
} // namespace

TEST (RetiredAnalysers, DeletionsRunInOrderOnTheRetirementThreadAndTheEndWaitsForThem)
{
    Record record;
    CapturedLog log;
    {
        RetiredAnalysers retirement (plakoris::test::hangBoundMs);

        for (int i = 0; i < 5; ++i)
            retirement.queue ([&record, i] { record.note (i); });
    }

    EXPECT_EQ (record.order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    ASSERT_EQ (record.threads.size(), 5u);
    EXPECT_NE (record.threads[0], std::this_thread::get_id());
    EXPECT_TRUE (log.get().isEmpty()) << log.get().joinIntoString ("\n");
}

TEST (RetiredAnalysers, ABlockThatNeverEndsHoldsTheEndOnlyForItsBoundAndWhatItLeftIsLogged)
{
    Record record;
    std::atomic<bool> started { false }, released { false };
    CapturedLog log;
    {
        RetiredAnalysers retirement (50);
        retirement.queue ([&]
        {
            started = true;
            // A block that does not end while the retirement ends: it ends with the test.
            while (! released)
                std::this_thread::yield();

            record.note (0);
        });
        retirement.queue ([&record] { record.note (1); });
        retirement.queue ([&record] { record.note (2); });
        ASSERT_TRUE (waitUntil ([&] { return started.load(); }));
    }

    // The end came back with the block still running.
    EXPECT_EQ (record.size(), 0u);
    ASSERT_EQ (log.get().size(), 1);
    EXPECT_TRUE (log.get()[0].contains ("a deletion still running and 2 queued")) << log.get()[0];

    // Let go, not dropped: should the block end, the rest still runs.
    released = true;
    EXPECT_TRUE (waitUntil ([&] { return record.size() == 3; }));
    EXPECT_EQ (record.order, (std::vector<int> { 0, 1, 2 }));
}

TEST (RetiredAnalysers, FinishWithATimeoutTellsWhatItLeftAndADeletionAfterItRunsAtOnce)
{
    Record record;
    std::atomic<bool> started { false }, released { false };
    RetiredAnalysers retirement (plakoris::test::hangBoundMs);

    retirement.queue ([&]
    {
        started = true;
        while (! released)
            std::this_thread::yield();

        record.note (0);
    });
    ASSERT_TRUE (waitUntil ([&] { return started.load(); }));

    const auto left = retirement.finish (10);
    EXPECT_TRUE (left.running);
    EXPECT_EQ (left.queued, 0);

    retirement.queue ([&record] { record.note (7); });
    ASSERT_EQ (record.threads.size(), 1u);
    EXPECT_EQ (record.threads[0], std::this_thread::get_id());

    released = true;
    EXPECT_TRUE (waitUntil ([&] { return record.size() == 2; }));
    EXPECT_EQ (record.order, (std::vector<int> { 7, 0 }));
}
