#include "foundation/SystemOpener.h"
#include "support/RecordingOpener.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plakoris::test;

TEST (SystemOpener, EachTargetArrivesAsTheOneArgument)
{
    RecordingOpener opener;

    struct Row
    {
        juce::String target;
        bool started;
    };

    const Row rows[] = {
        { "https://example.invalid/update?app=Plakoris&v=1 2", true },
        { "/tmp/a folder/with \"quotes\" and $(date) `id`", true },
        { "", false },                   // nothing to open
        { "--help", false },             // would be read as an option
        { "-x /tmp", false },
    };

    // The launches run side by side: each must arrive whole, as the one argument.
    std::vector<juce::StringArray> expected;

    for (auto& row : rows)
    {
        EXPECT_EQ (VxLib::openWithSystemHandler (row.target), row.started) << row.target;

        if (row.started)
            expected.push_back ({ row.target });
    }

    ASSERT_TRUE (opener.waitForRuns ((int) expected.size()));
    auto runs = opener.getRuns();
    const auto byFirstArgument = [] (const juce::StringArray& a, const juce::StringArray& b) { return a[0] < b[0]; };
    std::sort (runs.begin(), runs.end(), byFirstArgument);
    std::sort (expected.begin(), expected.end(), byFirstArgument);
    EXPECT_EQ (runs, expected);

    // A folder given as a file goes as its full path.
    TemporaryFolder temp;
    EXPECT_TRUE (VxLib::openWithSystemHandler (temp.get()));
    ASSERT_TRUE (opener.waitForRuns ((int) expected.size() + 1));
    EXPECT_EQ (opener.getRuns().back(), juce::StringArray { temp.get().getFullPathName() });
}

TEST (SystemOpener, AWatchedHandOverTellsOnlyWhenNothingTookTheTarget)
{
    const struct
    {
        const char* what;
        juce::String opener;
        juce::String target;
        bool failed;
    } cases[] = {
        { "the handler opened it", "exit 0", "https://example.invalid/manual", false },
        { "no program for the target (no browser)", "exit 3", "https://example.invalid/manual", true },
        { "the handler failed", "exit 4", "https://example.invalid/manual", true },
        { "no handler on the PATH", "", "https://example.invalid/manual", true },
        { "a target the handler would read as an option", "exit 0", "--help", true },
        { "nothing to open", "exit 0", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandInOpener opener (c.opener);
        int failures = 0;
        VxLib::WatchedSystemHandler launch (c.target, [&failures] { ++failures; });

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! launch.isWatching(); }));
        EXPECT_EQ (failures, c.failed ? 1 : 0);
    }
}

TEST (SystemOpener, AHandlerStillRunningWhenTheWatchEndsTookTheTarget)
{
    // A browser started in the foreground runs until it is closed, and may then end with
    // any status: what it does after the watch is not a failure to open.
    // Each notes its end, and ends by itself should its folder go first. (The PATH the
    // program is given holds only the stand-in.)
    StandInOpener opener ("PATH=/usr/bin:/bin\n"
                          "d=\"$(dirname \"$0\")\"\n"
                          "while [ ! -e \"$d/closed\" ] && [ -d \"$d\" ]; do sleep 0.05; done\n"
                          "echo ended >> \"$d/ended\"\nexit 1");
    int failures = 0;

    {
        VxLib::WatchedSystemHandler launch ("https://example.invalid/manual", [&failures] { ++failures; }, 0);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! launch.isWatching(); }));
    }

    EXPECT_EQ (failures, 0);

    // Dropping an undecided watch calls nothing either.
    {
        VxLib::WatchedSystemHandler launch ("https://example.invalid/manual", [&failures] { ++failures; });
        EXPECT_TRUE (launch.isWatching());
    }

    EXPECT_EQ (failures, 0);

    // Both browsers are closed, and have ended before the test leaves.
    EXPECT_TRUE (opener.getChildFile ("closed").replaceWithText ({}));
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        juce::StringArray ended;
        ended.addLines (opener.getChildFile ("ended").loadFileAsString());
        ended.removeEmptyStrings();
        return ended.size() == 2;
    })) << "a stand-in browser did not end";
}
