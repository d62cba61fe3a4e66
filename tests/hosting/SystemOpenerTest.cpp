#include "HostViewTestSupport.h"

#include "foundation/SystemOpener.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plakoris::test;

TEST (SystemOpener, EachTargetArrivesAsTheOneArgument)
{
    TemporaryFolder temp;
    const auto record = temp.getChildFile ("arguments.txt");
    writeExecutableScript (temp.getChildFile ("bin/xdg-open"),
                           "printf '%s|' \"$#\" \"$@\" >> \"$PLAKORIS_OPENER_RECORD\"; echo >> \"$PLAKORIS_OPENER_RECORD\"");
    ScopedEnvironmentVariable path ("PATH", temp.getChildFile ("bin").getFullPathName() + ":" + juce::String (std::getenv ("PATH")));
    ScopedEnvironmentVariable recordTo ("PLAKORIS_OPENER_RECORD", record.getFullPathName());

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

    juce::StringArray expected;

    for (auto& row : rows)
    {
        EXPECT_EQ (VxLib::openWithSystemHandler (row.target), row.started) << row.target;

        if (row.started)
            expected.add ("1|" + row.target + "|");
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return juce::StringArray::fromLines (record.loadFileAsString().trim()).size() == 2; }, 60000));
    auto lines = juce::StringArray::fromLines (record.loadFileAsString().trim());
    lines.sort (false);
    expected.sort (false);
    EXPECT_EQ (lines, expected);

    // A folder given as a file goes as its full path.
    record.deleteFile();
    EXPECT_TRUE (VxLib::openWithSystemHandler (temp.get()));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return record.loadFileAsString().isNotEmpty(); }, 60000));
    EXPECT_EQ (record.loadFileAsString().trim(), "1|" + temp.get().getFullPathName() + "|");
}
