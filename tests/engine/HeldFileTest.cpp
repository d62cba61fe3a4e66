// A show's files changing under it: a playing file renamed away, removed or replaced under
// its name plays on as it was opened; a file that cannot be read any more is reported at
// once, its voice fades out before the missing audio and in again when the audio returns.

#include "EngineTestFiles.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/HeldAudioFile.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using VxLib::AudioPool;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** A regulated pool (parts loaded as playback asks for them) with its thread running, one
    mono file of `numParts` parts with a cue at its start, and a voice rendered block by
    block; the file position of the voice is the number of samples rendered. */
struct HeldFileTest : public ::testing::Test
{
    static constexpr int numParts = 8;
    static constexpr int length = numParts * partSize;

    void openFile()
    {
        int openStatus = 0;
        id = pool->registerFile (file.getFullPathName(), openStatus);
        ASSERT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);
        pool->setItemCuePositions (id, { 0.0 });
        buffer().setLoadRetryDelay (10);
        pool->setThreadEnabled (true);
        pool->startPoolThread();
    }

    ~HeldFileTest() override
    {
        pool->stopPoolThread();
        pool.reset();
    }

    VxLib::CachedAudioBuffer& buffer() { return pool->getItem (id)->getBuffer(); }

    void startVoice()
    {
        ASSERT_TRUE (plakoris::test::waitUntil ([&] { return buffer().isSampleLoaded (0); }));
        PlayPlanAction action (PlayPlanAction::PlaySampleAction);
        action.codeNum = id;
        action.playMode = PlayPlanAction::PlayOnce;
        action.routing = VxLib::ChannelMixerArray<float> (1);
        pool->executePlayPlanAction (action, Trigger::forKey (5), rate);
        output.setSize (1, length + blockSize);
        output.clear();
    }

    /** Renders up to file position `end`; with `waitForAudio`, each block waits until the
        audio it plays is in memory, as playback in real time would find it (false when it
        never came). */
    bool renderTo (int end, bool waitForAudio)
    {
        while (position < end && pool->getNumVoices() > 0)
        {
            const int n = juce::jmin (blockSize, end - position);

            if (waitForAudio && ! plakoris::test::waitUntil ([&] { return buffer().isSampleLoaded (juce::jmin (length - 1, position + n)); }))
            {
                ADD_FAILURE() << "the part at " << position + n << " never came";
                return false;
            }

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 1, position, n);
            pool->renderVoices (block, rate);
            position += n;
        }

        return true;
    }

    /** The largest change from one output sample to the next in [from, to). */
    float largestStep (int from, int to) const
    {
        float largest = 0.0f;

        for (int i = juce::jmax (1, from); i < to; ++i)
            largest = juce::jmax (largest, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));

        return largest;
    }

    PoolMemoryStatus status;
    plakoris::test::TemporaryFolder folder;
    std::unique_ptr<AudioPool> pool = std::make_unique<AudioPool> (status, false, 200, true, AudioPool::projectCacheBudget,
                                                                   AudioPool::projectKeepSize);
    juce::File file = folder.getChildFile ("song.wav");
    int id = -1;
    int position = 0;
    juce::AudioBuffer<float> output;
};

//==============================================================================
struct FileChange
{
    const char* what;
    std::function<void (const juce::File& file, const juce::File& folder)> apply;
};

const std::vector<FileChange> fileChanges {
    { "renamed away", [] (const juce::File& file, const juce::File& folder) { ASSERT_TRUE (file.moveFileTo (folder.getChildFile ("renamed.wav"))); } },
    { "removed", [] (const juce::File& file, const juce::File&) { ASSERT_TRUE (file.deleteFile()); } },
    { "replaced by another file of its name",
      [] (const juce::File& file, const juce::File& folder)
      {
          // An export of the same length written next to it and renamed over it.
          const auto exported = folder.getChildFile ("export.tmp.wav");
          plakoris::test::writeFloatTestFile (exported, 1, HeldFileTest::length, rate, [] (int, int i) { return 0.25f * std::sin (0.01f * (float) i); });
          ASSERT_EQ (std::rename (exported.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
      } },
};

TEST_F (HeldFileTest, APlayingFileRenamedRemovedOrReplacedPlaysItsOriginalAudioToTheEnd)
{
    for (const auto& change : fileChanges)
    {
        SCOPED_TRACE (change.what);
        pool = std::make_unique<AudioPool> (status, false, 200, true, AudioPool::projectCacheBudget, AudioPool::projectKeepSize);
        position = 0;
        plakoris::test::writeIntegerTestFile (file, 1, length);
        openFile();
        startVoice();
        const auto failedReads = status.failedReadCount.load();

        // Within the first part (the later parts are read after the change).
        ASSERT_TRUE (renderTo (4 * blockSize, true));
        ASSERT_FALSE (buffer().isSampleLoaded (5 * partSize));
        change.apply (file, folder.get());
        EXPECT_TRUE (renderTo (length, true));

        int firstDifference = -1;

        for (int i = 0; i < length && firstDifference < 0; ++i)
            if (std::abs (output.getSample (0, i) - plakoris::test::expectedFloat (16, 0, i)) > 1.0e-6f)
                firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << "the output left the original at sample " << firstDifference;
        EXPECT_EQ (status.failedReadCount.load(), failedReads);
        EXPECT_TRUE (pool->getUnreadableFiles().empty());

        pool->stopPoolThread();
        file.deleteFile();
        folder.getChildFile ("renamed.wav").deleteFile();
    }
}

TEST_F (HeldFileTest, AFileThatCannotBeReadIsReportedAndItsVoiceFadesOutAndBackIn)
{
    // A constant level: any step in the output is the voice's own level changing.
    constexpr float level = 0.5f;
    plakoris::test::writeFloatTestFile (file, 1, length, rate, [] (int, int) { return level; });
    openFile();

    std::vector<VxLib::AudioPool::FileIssue> told;
    int timesTold = 0;
    pool->onFilesUnreadable = [&] (const std::vector<VxLib::AudioPool::FileIssue>& unreadable)
    {
        told = unreadable;
        ++timesTold;
    };

    startVoice();
    ASSERT_TRUE (renderTo (4 * blockSize, true));

    // Truncated in place from part 4 on (24-bit frames, the data last in the file): the
    // file is still open, its end is gone.
    const auto fullSize = file.getSize();
    const auto cut = (juce::int64) (numParts - 4) * partSize * 3;
    juce::MemoryBlock tail;
    {
        juce::FileInputStream in (file);
        ASSERT_TRUE (in.openedOk());
        in.setPosition (fullSize - cut);
        in.readIntoMemoryBlock (tail);
    }
    ASSERT_EQ ((juce::int64) tail.getSize(), cut);
    ASSERT_TRUE (file.getSize() > cut);
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (fullSize - cut)), 0);

    // Playback reaches the missing part: the pool finds it cannot read it and says so.
    ASSERT_TRUE (renderTo (4 * partSize - 8 * blockSize, true));
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return timesTold > 0; }));
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].uniqueId, id);
    EXPECT_EQ (told[0].fileNameAbsolute, file.getFullPathName());
    EXPECT_EQ (told[0].openStatus, VxLib::AudioPoolItem::fileUnreadable);

    // Into the gap: silent, and the voice's key is told so.
    const int gapStart = 4 * partSize;
    renderTo (gapStart + 40 * blockSize, false);
    EXPECT_EQ (output.getMagnitude (0, gapStart, 40 * blockSize), 0.0f);
    const auto voices = pool->getPlayingVoicesInfo();
    ASSERT_EQ (voices.size(), 1u);
    EXPECT_TRUE (voices[0].sourceMissing);
    EXPECT_EQ (voices[0].attackProgress, 0.0f);

    // The end comes back (the same file, written in place): the voice sounds again.
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (fullSize - cut));
        ASSERT_TRUE (out.write (tail.getData(), tail.getSize()));
    }

    const int back = position;
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return buffer().isSampleLoaded (back); }));
    ASSERT_TRUE (renderTo (back + 20 * blockSize, true));
    EXPECT_NEAR (output.getSample (0, position - 1), level, 1.0e-6f) << "the voice sounds at its level again";
    EXPECT_FALSE (pool->getPlayingVoicesInfo()[0].sourceMissing);

    // Neither the cut nor the return is a step: the level moves as a fade of 5 ms moves it.
    const float fadeStep = level / (float) (0.005 * rate);
    EXPECT_LE (largestStep (1, position), fadeStep * 1.01f);
    EXPECT_LT (output.getSample (0, gapStart - 1), fadeStep * 1.01f) << "faded out before the missing audio";
    EXPECT_NEAR (output.getSample (0, gapStart - (int) (0.005 * rate) - 1), level, 1.0e-6f) << "at its level until the fade";
    EXPECT_TRUE (plakoris::test::waitUntil ([&] { return pool->getUnreadableFiles().empty(); })) << "readable again";
    EXPECT_EQ (timesTold, 1);
}

TEST (HeldAudioFile, BeyondTheOpenFileLimitAFileIsReopenedOnlyWhileItIsTheSameFile)
{
    plakoris::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("take.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 1000);

    VxLib::HeldAudioFile::setHeldOpenLimitForTesting (0);
    const auto held = VxLib::HeldAudioFile::open (file.getFullPathName());
    VxLib::HeldAudioFile::setHeldOpenLimitForTesting (-1);
    ASSERT_NE (held, nullptr);
    EXPECT_FALSE (held->isKeptOpen());
    EXPECT_NE (held->openStream(), nullptr) << "unchanged, it is read again by its name";

    // The same name, another file: never read.
    const auto other = folder.getChildFile ("other.wav");
    plakoris::test::writeIntegerTestFile (other, 1, 1000);
    ASSERT_EQ (std::rename (other.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (held->openStream(), nullptr);

    // Kept open, the file that was opened is read whatever its name became.
    const auto kept = VxLib::HeldAudioFile::open (file.getFullPathName());
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (kept->isKeptOpen());
    ASSERT_TRUE (file.deleteFile());
    auto stream = kept->openStream();
    ASSERT_NE (stream, nullptr);
    EXPECT_GT (stream->getTotalLength(), 2000);
}
} // namespace
