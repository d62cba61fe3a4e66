#include <gtest/gtest.h>

#include "foundation/StoredFileWriter.h"
#include "support/TestHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace plakoris::test;
namespace StoredFileWriter = VxLib::StoredFileWriter;
using Link = StoredFileWriter::Link;

namespace
{
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/** Every entry of the folder, hidden ones too. */
juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));

    names.sort (false);
    return names;
}

void makeLink (const char* destination, const juce::File& link)
{
    ASSERT_EQ (::symlink (destination, link.getFullPathName().toRawUTF8()), 0);
}

TEST (StoredFileWriter, WritesThroughALinkAndTheLinkStays)
{
    TemporaryFolder folder;
    const auto real = folder.getChildFile ("synced/real.plakor");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto link = folder.getChildFile ("show.plakor");
    makeLink ("synced/real.plakor", link);
    const auto chained = folder.getChildFile ("chained.plakor");
    makeLink ("show.plakor", chained);

    ASSERT_TRUE (StoredFileWriter::replaceWithText (chained, "new").wasOk());

    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (chained.isSymbolicLink());
    EXPECT_EQ (entriesOf (folder.get()), juce::StringArray ("chained.plakor", "show.plakor", "synced", "synced/real.plakor"));

    // A link to nothing yet: the file is made where it points.
    const auto dangling = folder.getChildFile ("later.plakor");
    makeLink ("synced/later.plakor", dangling);
    ASSERT_TRUE (StoredFileWriter::replaceWithText (dangling, "first").wasOk());
    EXPECT_EQ (folder.getChildFile ("synced/later.plakor").loadFileAsString(), "first");
    EXPECT_TRUE (dangling.isSymbolicLink());
}

TEST (StoredFileWriter, ReplacesALinkItselfWhenToldTo)
{
    TemporaryFolder folder;
    const auto outside = folder.getChildFile ("user.preset");
    ASSERT_TRUE (outside.replaceWithText ("the user's"));
    const auto link = folder.getChildFile ("factory.preset");
    makeLink ("user.preset", link);

    ASSERT_TRUE (StoredFileWriter::replaceWithText (link, "factory", Link::replaced).wasOk());

    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "factory");
    EXPECT_EQ (outside.loadFileAsString(), "the user's");
}

TEST (StoredFileWriter, KeepsTheModeOfTheReplacedFileAndMakesNewFilesAsAsked)
{
    TemporaryFolder folder;
    const auto previousMask = ::umask (022);

    for (const mode_t mode : { 0600, 0640, 0604, 0755 })
    {
        const auto file = folder.getChildFile ("kept" + juce::String (mode) + ".plakor");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (StoredFileWriter::replaceWithText (file, "new").wasOk());
        EXPECT_EQ (permissionsOf (file), mode) << std::oct << mode;
        EXPECT_EQ (file.loadFileAsString(), "new");
    }

    const auto fresh = folder.getChildFile ("fresh.plakor");
    ASSERT_TRUE (StoredFileWriter::replaceWithText (fresh, "x").wasOk());
    EXPECT_EQ (permissionsOf (fresh), (mode_t) 0644);

    const auto privateFresh = folder.getChildFile ("Plakoris.settings");
    ASSERT_TRUE (StoredFileWriter::replaceWithText (privateFresh, "x", Link::followed, 0600).wasOk());
    EXPECT_EQ (permissionsOf (privateFresh), (mode_t) 0600);

    ::umask (previousMask);
}

struct FailingTarget
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
};

class StoredFileWriterFailureTest : public ::testing::TestWithParam<FailingTarget>
{
};

TEST_P (StoredFileWriterFailureTest, SaysWhyNamesTheFileAndLeavesEverythingAsItWas)
{
    TemporaryFolder folder;
    const auto target = GetParam().make (folder.get());
    const auto before = entriesOf (folder.get());

    const auto result = StoredFileWriter::replaceWithText (target, "new");

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFileName())) << result.getErrorMessage();
    EXPECT_EQ (entriesOf (folder.get()), before);
}

INSTANTIATE_TEST_SUITE_P (Targets, StoredFileWriterFailureTest, ::testing::Values (
    FailingTarget { "AFolderInThePlace", [] (const juce::File& folder)
    {
        const auto taken = folder.getChildFile ("taken.plakor");
        taken.getChildFile ("keep").create();
        return taken;
    } },
    FailingTarget { "AMissingFolder", [] (const juce::File& folder) { return folder.getChildFile ("missing/p.plakor"); } },
    FailingTarget { "LinksInACircle", [] (const juce::File& folder)
    {
        const auto a = folder.getChildFile ("a.plakor");
        ::symlink ("b.plakor", a.getFullPathName().toRawUTF8());
        ::symlink ("a.plakor", folder.getChildFile ("b.plakor").getFullPathName().toRawUTF8());
        return a;
    } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
