// The parameter log trims its oldest lines while writers on other threads go on adding
// records: every take keeps the newest lines it had, in place, and adds exactly what was
// written since, so across all the trims nothing is lost, repeated or reordered.
#include "WindowTestProcessor.h"

#include "hosting/views/PluginWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace plakoris::test;

TEST (PluginDebugLogTrimming, TakesCrossingTheTrimKeepTheNewestLinesAndLoseNothing)
{
    WindowTestProcessor::Shape shape;
    shape.parameterNames = { "A", "B", "C", "D" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);

    constexpr int writers = 4;
    constexpr int perWriter = 4000;   // values i / 10000: each its own four-decimal text
    // Bursts between two takes: each take passes the line count at which the log trims.
    constexpr int burst = 50;
    static_assert (writers * burst > PluginDebugWindow::maxLinesBeforeTrim - PluginDebugWindow::linesAfterTrim);
    // A writer starts its next burst once a take has happened and no more than this many
    // records wait to be taken, so what waits never fills the ring (nothing is lost to it).
    // Counting takes alone is not enough: a writer held between claiming a slot and filling
    // it stops every take short of that slot while the others go on writing.
    constexpr int mostWaiting = writers * burst;
    static_assert (mostWaiting + writers * burst < PluginDebugWindow::ringCapacity);

    std::atomic<int> takes { 0 }, finished { 0 }, written { 0 }, added { 0 };
    std::atomic<bool> abandon { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < writers; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < perWriter && ! abandon.load(); ++i)
            {
                log.parameterValueChanged (t, (float) i / 10000.0f);
                written.fetch_add (1);

                if ((i + 1) % burst == 0)
                {
                    for (const int seen = takes.load(); takes.load() == seen && ! abandon.load();)
                        std::this_thread::yield();

                    while (written.load() - added.load() > mostWaiting && ! abandon.load())
                        std::this_thread::yield();
                }
            }

            finished.fetch_add (1);
        });

    auto previous = log.getLogLines(); // a fresh log may hold a line of its own
    int trimsWhileWriting = 0;

    const auto takeAndCheck = [&]
    {
        const bool writing = finished.load() < writers;
        log.takePendingRecords();
        takes.fetch_add (1);
        const auto& lines = log.getLogLines();

        if (lines == previous)
            return;

        const bool trimmed = previous.size() > PluginDebugWindow::maxLinesBeforeTrim;
        const int kept = trimmed ? PluginDebugWindow::linesAfterTrim : previous.size();
        ASSERT_GT (lines.size(), kept);

        for (int i = 0; i < kept; ++i)
            ASSERT_EQ (lines[i], previous[previous.size() - kept + i]) << "line " << i << " of the kept ones";

        for (int i = kept; i < lines.size(); ++i)
            ASSERT_FALSE (lines[i].contains ("not logged")) << lines[i];

        added += lines.size() - kept;
        trimsWhileWriting += trimmed && writing ? 1 : 0;
        previous = lines;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) hangBoundMs;

    while (finished.load() < writers && ! abandon.load())
    {
        takeAndCheck();
        abandon = abandon.load() || testing::Test::HasFatalFailure() || juce::Time::getMillisecondCounter() >= end;
    }

    for (auto& thread : threads)
        thread.join();

    ASSERT_FALSE (testing::Test::HasFatalFailure());
    ASSERT_FALSE (abandon.load()) << "the writers did not finish within the hang bound";
    takeAndCheck();

    EXPECT_EQ (added.load(), writers * perWriter) << "records lost or repeated";
    EXPECT_GT (trimsWhileWriting, 10);

    // What is left of each writer: its newest records, one after the other, in its order.
    for (int t = 0; t < writers; ++t)
    {
        const auto prefix = "parameter change \"" + shape.parameterNames[t] + "\"";
        int last = -1;

        for (const auto& line : log.getLogLines())
        {
            EXPECT_FALSE (line.contains ("not logged")) << line;

            if (! line.startsWith (prefix))
                continue;

            const auto value = juce::roundToInt (line.fromLastOccurrenceOf ("(", false, false).getDoubleValue() * 10000.0);

            if (last >= 0)
                EXPECT_EQ (value, last + 1) << line;

            last = value;
        }
    }
}
