// The preset folder's worker: what it delivers, and how its end waits for its thread.

#include "chrome/PresetFolderScanner.h"
#include "support/SleepRecorder.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using plakoris::test::runMessageLoopUntil;

TEST (PresetFolderScanner, DeliversTheListAndItsEndLooksForTheThreadInShortSteps)
{
    plakoris::test::TemporaryFolder folder;

    for (auto* name : { "a.preset", "group/b.preset", "c.other" })
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }

    std::optional<VxLib::PresetFiles::ScanResult> delivered;
    auto scanner = std::make_unique<VxLib::PresetFolderScanner> ([&] (VxLib::PresetFiles::ScanResult r) { delivered = std::move (r); });
    scanner->request (folder.get(), "preset");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered.has_value(); }));
    EXPECT_EQ (delivered->entries.size(), 2);

    // The scanner goes with an editor, inside a teardown step that may take 1 ms: the
    // toolkit's stop would look again only after 2 ms.
    plakoris::test::SleepRecorder sleeps;
    scanner.reset();
    EXPECT_LT (sleeps.longestMicroseconds(), 2000) << sleeps.count() << " sleeps";
}
