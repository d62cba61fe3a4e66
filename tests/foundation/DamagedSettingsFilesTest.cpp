/*
 * Checks that a damaged settings file is moved to a free name beside it, so that no earlier copy
 * is lost.
 */
#include <gtest/gtest.h>

#include "foundation/DamagedSettingsFiles.h"
#include "support/TestHelpers.h"

using plakoris::test::TemporaryFolder;
namespace DamagedSettingsFiles = VxLib::DamagedSettingsFiles;

TEST (DamagedSettingsFiles, MovedAsideKeepingEveryEarlierCopy)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");

    for (int round = 1; round <= 3; ++round)
    {
        ASSERT_TRUE (file.replaceWithText ("damaged " + juce::String (round)));
        const auto copy = DamagedSettingsFiles::keepAside (file);
        // Round 1 expects the bare ".damaged", rounds 2 and 3 add "-2" and "-3".
        EXPECT_EQ (copy.getFileName(), "Plakoris.settings.damaged" + (round > 1 ? "-" + juce::String (round) : juce::String()));
        EXPECT_FALSE (file.exists());
    }

    // Read only after the last round, so a move that overwrote an earlier copy would show.
    for (int round = 1; round <= 3; ++round)
        EXPECT_EQ (folder.getChildFile ("Plakoris.settings.damaged" + (round > 1 ? "-" + juce::String (round) : juce::String())).loadFileAsString(),
                   "damaged " + juce::String (round));

    // With no file to move, the result is an empty File.
    EXPECT_EQ (DamagedSettingsFiles::keepAside (folder.getChildFile ("missing")), juce::File());
}
