/*
 * Checks that stored files are read whole up to a size limit and that pipes, devices, folders and
 * oversized files are refused with a message. The parametrised test makes one such thing in a
 * temporary folder, reads it in a child process and gets a single string back, which the parent
 * checks for the path and for the word listed under the case's name. The other tests run in this
 * process, on regular files, links and paths that must not open.
 */
#include <gtest/gtest.h>

#include "foundation/StoredFileReader.h"
#include "foundation/XmlText.h"
#include "support/AllocationCounter.h"
#include "support/ForkedChild.h"
#include "support/SpecialFiles.h"
#include "support/TestHelpers.h"

#include <map>

#include <fcntl.h>

using namespace plakoris::test;
namespace StoredFileReader = VxLib::StoredFileReader;

namespace
{
// The word "1 MB" expected for OverTheLimit depends on this value, so the two change together.
constexpr juce::int64 limit = 1024 * 1024;

// What the message says each thing is, beside the file's path.
const std::map<std::string, juce::String> expectedWords {
    { "FifoWithoutWriter", "pipe" },
    { "LinkToDevZero", "device" },
    { "LinkToDevUrandom", "device" },
    { "Folder", "folder" },
    { "OverTheLimit", "larger than 1 MB" },
};

class StoredFileReaderSpecialTest : public ::testing::TestWithParam<SpecialFile>
{
};

// In a child under an allocation limit: a reader that waits or reads without end fails
// the test instead of holding it up or filling the machine.
TEST_P (StoredFileReaderSpecialTest, RefusesWithAMessageNamingTheFileAndWhatItIs)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("state.xml");
    ASSERT_TRUE (GetParam().make (file, limit));

    const auto outcome = runInChild ([&]
    {
        // Both outputs start with old content, so a reader that fails without clearing them is
        // noticed.
        juce::MemoryBlock bytes ("old", 3);
        juce::String text ("old");
        const ScopedAllocationLimit memoryLimit (8 * limit);
        const auto result = StoredFileReader::read (file, limit, bytes);
        const auto textResult = VxLib::XmlText::loadFile (file, text, limit);

        // This answer holds no path, so the parent's check for the file's name fails on it, as it
        // does on "two messages".
        if (result.wasOk() || textResult.wasOk() || ! bytes.isEmpty() || text.isNotEmpty())
            return juce::String ("read");

        return result.getErrorMessage() == textResult.getErrorMessage() ? result.getErrorMessage() : "two messages";
    });

    ASSERT_TRUE (outcome.finished) << "the reader still waited at the hang bound";
    ASSERT_EQ (outcome.exitCode, 0) << "the reader grew its memory without bound";
    EXPECT_TRUE (outcome.report.contains (file.getFullPathName())) << outcome.report;
    // The lookup by name throws for a case without an entry, so a new special file needs its word
    // in the table.
    EXPECT_TRUE (outcome.report.contains (expectedWords.at (GetParam().name))) << outcome.report;
}

INSTANTIATE_TEST_SUITE_P (Things, StoredFileReaderSpecialTest, ::testing::ValuesIn (getSpecialFiles()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StoredFileReader, ReadsARegularFileUpToTheLimitThroughLinks)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("full.bin");
    juce::MemoryBlock content ((size_t) limit);

    // 7 is odd, so the bytes run through all 256 values before repeating, zero included.
    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) (i * 7);

    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
    ASSERT_TRUE (file.createSymbolicLink (folder.getChildFile ("link.bin"), false));

    for (const auto& name : { "full.bin", "link.bin" })
    {
        juce::MemoryBlock bytes;
        // The file is exactly as long as the limit, which is therefore still allowed.
        EXPECT_TRUE (StoredFileReader::read (folder.getChildFile (name), limit, bytes).wasOk()) << name;
        EXPECT_EQ (bytes, content) << name;
    }

    juce::MemoryBlock bytes;
    const auto tooSmall = StoredFileReader::read (file, limit - 1, bytes);
    EXPECT_TRUE (tooSmall.failed());
    EXPECT_TRUE (bytes.isEmpty());

    const auto missing = StoredFileReader::read (folder.getChildFile ("missing.bin"), limit, bytes);
    EXPECT_TRUE (missing.getErrorMessage().contains ("does not exist")) << missing.getErrorMessage();

    const auto empty = folder.getChildFile ("empty.bin");
    ASSERT_TRUE (empty.create().wasOk());
    // An empty file is a success with an empty block, so only the result tells it from a failure.
    EXPECT_TRUE (StoredFileReader::read (empty, limit, bytes).wasOk());
    EXPECT_TRUE (bytes.isEmpty());
}

TEST (StoredFileReader, OpensRegularFilesOnlyAndReadsThemBlocking)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("a.txt");
    ASSERT_TRUE (file.replaceWithText ("abc"));

    auto opened = StoredFileReader::open (file);
    ASSERT_TRUE (opened.isOpen());
    EXPECT_EQ (opened.getSize(), 3);
    // Were fcntl to fail with -1, the masked bit would be set and the check would fail too.
    EXPECT_EQ (::fcntl (opened.getDescriptor(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE (opened.getProblem().isEmpty());

    EXPECT_FALSE (StoredFileReader::open (folder.get()).isOpen());
    EXPECT_FALSE (StoredFileReader::open (juce::File()).isOpen());
    EXPECT_TRUE (StoredFileReader::isRegularFile (file.getFullPathName()));
    EXPECT_FALSE (StoredFileReader::isRegularFile (folder.get().getFullPathName()));
    // It exists but is a character device, so existence alone is not enough.
    EXPECT_FALSE (StoredFileReader::isRegularFile ("/dev/zero"));
}
} // namespace
