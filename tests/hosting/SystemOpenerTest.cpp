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
