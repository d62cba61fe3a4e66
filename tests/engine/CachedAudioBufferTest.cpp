/*
 * Runs CachedAudioBuffer against real audio files written to a temporary folder and compares the
 * samples it returns, its part flags and the shared memory counters with values worked out by
 * hand. Most tests take the same path: write a file, open it, choose which parts are kept or
 * requested, call loadParts, then read through readSamples or look at the parts under their locks.
 * Buffers report into one PoolMemoryStatus per test, so a test can also check that destroying a
 * buffer gives back what it counted. The last three tests add threads that hold or swap a part
 * while another one reads or evicts it, and steer them by atomic flags instead of sleeps.
 */
#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "PartMemoryTestSupport.h"
#include "engine/pool/AudioFileReaderHolder.h"
#include "engine/pool/CachedAudioBuffer.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <future>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>

using VxLib::CachedAudioBuffer;
using VxLib::CachedAudioPart;

namespace
{
// 262144 samples per channel. The expected numbers below follow from it: 600000 samples are 2 *
// 262144 + 75712, so three parts, the last one short.
constexpr int partSize = CachedAudioBuffer::defaultPartSize;

// GoogleTest builds a new fixture for each test, so the counters start afresh every time. Buffers
// are locals of the test bodies and are destroyed before the fixture's members, which keeps the
// status they refer to alive long enough.
struct CachedAudioBufferTest : public ::testing::Test
{
    // With allPermanent every part is marked to be kept, so one loadParts call brings in the whole
    // file. Tests that pass false choose the parts themselves, by cue positions or requests.
    std::unique_ptr<CachedAudioBuffer> makeBuffer (bool allPermanent = true, bool peakData = false)
    {
        // 200 is the number of samples one peak covers; the peak counts expected further down
        // (1311 for a full part) rest on it.
        return std::make_unique<CachedAudioBuffer> (status, CachedAudioBuffer::currentTimeMs(), 1, peakData, 200, allPermanent);
    }

    juce::File writeFile (const juce::String& name, int channels, int samples, int bits = 16)
    {
        auto file = folder.getChildFile (name);
        plakoris::test::writeIntegerTestFile (file, channels, samples, bits);
        return file;
    }

    // Collects the indices of the permanent parts as a set, so a test can compare the whole
    // pattern at once and also notice a part that is marked but should not be.
    std::set<int> permanentParts (const CachedAudioBuffer& buffer)
    {
        std::set<int> result;

        for (int i = 0; i < buffer.getNumParts(); ++i)
            if (buffer.getPart (i)->isPermanent())
                result.insert (i);

        return result;
    }

    // Every sample of every loaded part equals the value written, exactly.
    void expectBitExact (const CachedAudioBuffer& buffer, int bits)
    {
        for (int p = 0; p < buffer.getNumParts(); ++p)
        {
            auto* part = buffer.getPart (p);
            // The read lock is held while the data pointer is in use, since a writer may swap or
            // take the audio out under the write lock.
            const VxLib::ScopedPartReadLock lock (part->getLock());
            auto* data = part->getData();
            // A failing ASSERT leaves only this helper, not the test that called it; the failure
            // is still recorded.
            ASSERT_NE (data, nullptr) << "part " << p;
            ASSERT_EQ (data->getNumSamples(), part->numSamples);

            // expectedFloat counts from the start of the file, so the part's startSample is added
            // to the index inside the part.
            for (int ch = 0; ch < data->getNumChannels(); ++ch)
                for (int i = 0; i < part->numSamples; ++i)
                    ASSERT_EQ (data->getSample (ch, i), plakoris::test::expectedFloat (bits, ch, part->startSample + i))
                        << "part " << p << " channel " << ch << " sample " << i;
        }
    }

    plakoris::test::TemporaryFolder folder;
    PoolMemoryStatus status;
};

//==============================================================================
TEST_F (CachedAudioBufferTest, FilesAreCutIntoPartsOf262144Samples)
{
    struct Case
    {
        int length, fullParts, remainder;
        std::vector<int> partSizes;
    };

    // 524288 is exactly two parts and must not yield an empty third one; 1000 samples give a
    // single short part; an empty file opens successfully with no parts at all.
    const Case cases[] = {
        { 600000, 2, 75712, { partSize, partSize, 75712 } },
        { 524288, 2, 0, { partSize, partSize } },
        { 1000, 0, 1000, { 1000 } },
        { 0, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        const auto file = writeFile ("len" + juce::String (c.length) + ".wav", 2, c.length);
        auto buffer = makeBuffer();

        ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
        EXPECT_EQ (buffer->getLengthInSamples(), c.length);
        EXPECT_EQ (buffer->getNumFullParts(), c.fullParts);
        EXPECT_EQ (buffer->getRemainder(), c.remainder);
        ASSERT_EQ (buffer->getNumParts(), (int) c.partSizes.size());

        juce::int64 bytes = 0;

        for (int i = 0; i < buffer->getNumParts(); ++i)
        {
            EXPECT_EQ (buffer->getPart (i)->startSample, i * partSize);
            EXPECT_EQ (buffer->getPart (i)->numSamples, c.partSizes[(size_t) i]);
            // Two channels of four-byte floats: 600000 samples come to 4800000 bytes.
            bytes += 2 * c.partSizes[(size_t) i] * 4;
        }

        // Nothing has been loaded yet: these counters already hold the full size of the parts
        // after opening. As all parts are permanent, both totals agree.
        EXPECT_EQ (status.totalBytes.load(), bytes);
        EXPECT_EQ (status.permanentBytes.load(), bytes);
        EXPECT_EQ (status.permanentParts.load(), buffer->getNumParts());

        // The next case uses the same status, so anything left behind here would also spoil its
        // numbers.
        buffer.reset();
        EXPECT_EQ (status.totalBytes.load(), 0);
        EXPECT_EQ (status.permanentBytes.load(), 0);
        EXPECT_EQ (status.permanentParts.load(), 0);
    }
}

TEST_F (CachedAudioBufferTest, OpenResults)
{
    const auto wav = writeFile ("a.wav", 1, 1000);
    const auto text = folder.getChildFile ("notes.wav");
    // The name says WAV but the content does not, so the refusal has to come from looking into the
    // file.
    text.replaceWithText ("just some words, not audio");
    const auto mp3 = folder.getChildFile ("noise.mp3");
    mp3.replaceWithText (juce::String::repeatedString ("garbage ", 500));
    // One channel above the limit, the smallest count that must be refused.
    const auto tooManyChannels = writeFile ("wide.wav", AudioFileReaderHolder::maxChannels + 1, 100);

    struct Case
    {
        juce::String path;
        int expected;
    };

    // An empty path, a folder and a device all count as not found, even where something exists at
    // that path. The unsupported-format result is kept for regular files that can't be used as
    // audio.
    const Case cases[] = {
        { {}, CachedAudioBuffer::fileNotFound },
        { folder.getChildFile ("missing.wav").getFullPathName(), CachedAudioBuffer::fileNotFound },
        { folder.get().getFullPathName(), CachedAudioBuffer::fileNotFound },
        { "a.wav", CachedAudioBuffer::fileNotFound }, // relative: never resolved against the working folder
        { "/dev/null", CachedAudioBuffer::fileNotFound },
        { text.getFullPathName(), CachedAudioBuffer::formatNotSupported },
        { mp3.getFullPathName(), CachedAudioBuffer::formatNotSupported },
        { tooManyChannels.getFullPathName(), CachedAudioBuffer::formatNotSupported },
        { wav.getFullPathName(), CachedAudioBuffer::opened },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto buffer = makeBuffer();
        EXPECT_EQ (buffer->open (c.path), c.expected);
        // A refused file must leave no parts behind; the 1000 samples of the good one fit into one
        // part.
        EXPECT_EQ (buffer->getNumParts(), c.expected == CachedAudioBuffer::opened ? 1 : 0);

        // After a failed open the buffer reports 44100, no longer the 1.0 of a buffer on which
        // open was never called, as checked below.
        if (c.expected != CachedAudioBuffer::opened)
            EXPECT_EQ (buffer->getSampleRate(), 44100.0);
    }

    // A buffer that has parts stays as it is.
    const auto other = writeFile ("b.wav", 2, 600000);
    auto buffer = makeBuffer();
    EXPECT_EQ (buffer->getSampleRate(), 1.0);
    ASSERT_EQ (buffer->open (wav.getFullPathName()), CachedAudioBuffer::opened);
    // The second file differs in length, channels and part count, so each of the checks after this
    // would show if any of its properties had leaked into the open buffer.
    EXPECT_EQ (buffer->open (other.getFullPathName()), CachedAudioBuffer::alreadyOpen);
    EXPECT_EQ (buffer->getLengthInSamples(), 1000);
    EXPECT_EQ (buffer->getNumChannels(), 1);
    EXPECT_EQ (buffer->getNumParts(), 1);
    EXPECT_EQ (buffer->getFilePath(), wav.getFullPathName());
}

TEST_F (CachedAudioBufferTest, OnlyRegularFilesAreOpenedFifosNeverBlock)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    // 0600 lets the test's own user read and write the pipe, so a refusal can't be put down to
    // missing permissions.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a FIFO without a writer would wait for ever; it must be refused at once.
    auto result = std::async (std::launch::async, [&] { return makeBuffer()->open (fifo.getFullPathName()); });

    // The open runs on another thread so that a blocked call turns into a test failure after a
    // bounded wait and does not hang the whole run.
    if (result.wait_for (std::chrono::milliseconds (plakoris::test::hangBoundMs)) != std::future_status::ready)
    {
        // Opening the pipe from the writing side lets the stuck open return. This has to come
        // before FAIL leaves the test, because the destructor of a future from std::async waits
        // for its task.
        juce::FileOutputStream unblock (fifo);
        result.wait();
        FAIL() << "opening a FIFO blocked";
    }

    EXPECT_EQ (result.get(), CachedAudioBuffer::fileNotFound);
}

//==============================================================================
TEST_F (CachedAudioBufferTest, LosslessFormatsLoadBitExactAcrossParts)
{
    struct Case
    {
        const char* name;
        int channels, bits;
        const char* formatName;
    };

    // Both bit depths fit a float's 24-bit significand without rounding, which is why the samples
    // can be compared for equality. The upper-case extensions check that letter case does not
    // matter when a format is picked.
    const Case cases[] = {
        { "s16.wav", 2, 16, "WAV file" },
        { "m24.BWF", 1, 24, "WAV file" },
        { "s16.aif", 2, 16, "AIFF file" },
        { "m24.aiff", 1, 24, "AIFF file" },
        { "s16.flac", 2, 16, "FLAC file" },
        { "m24.FLAC", 1, 24, "FLAC file" },
    };

    // Part memory from the heap and mapped from the system (where the build has it).
    for (bool mapped : { false, true })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + juce::String (mapped ? ", mapped memory" : ", heap memory"));
        // Declared before the buffer, so that the buffer is destroyed first even if an ASSERT
        // returns early, and its parts are released while the chosen kind of memory is still in
        // force.
        const PartMemoryWhileInScope memory (mapped);
        const auto file = writeFile (c.name, c.channels, 600000, c.bits);
        EXPECT_EQ (AudioFileReaderHolder (file.getFullPathName(), 4096).formatName, c.formatName);

        auto buffer = makeBuffer();
        ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
        const auto result = buffer->loadParts (nullptr, -1, VxLib::audioNeeded);

        EXPECT_TRUE (result.fileOpened);
        EXPECT_EQ (result.partsLoaded, 3);
        // Loaded bytes cover all three parts: 4800000 for the stereo files and 2400000 for the
        // mono ones.
        EXPECT_EQ (status.loadedBytes.load(), (juce::int64) c.channels * 600000 * 4);
        expectBitExact (*buffer, c.bits);

        // A read that spans two parts joins them seamlessly.
        juce::AudioBuffer<float> out (1, 100);
        // The read starts 44 samples before the boundary, so 44 samples come from part 0 and 56
        // from part 1. It takes the file's last channel into channel 0 of the output, which would
        // show mixed-up channel indices.
        buffer->readSamples (c.channels - 1, partSize - 44, 100, out, 0, 0, true, 0);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (out.getSample (0, i), plakoris::test::expectedFloat (c.bits, c.channels - 1, partSize - 44 + i));

        buffer.reset();
        EXPECT_EQ (status.loadedBytes.load(), 0);
    }
}

TEST_F (CachedAudioBufferTest, OggVorbisLoadsWithinCodecTolerance)
{
    const double rate = 44100.0;
    // Channel 0 carries 441 Hz and channel 1 carries 882 Hz, so swapped channels could not pass
    // the error limits.
    const auto signal = [rate] (int ch, int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (441.0 * (ch + 1)) * i / rate); };
    const auto file = folder.getChildFile ("tone.ogg");
    plakoris::test::writeFloatTestFile (file, 2, 600000, rate, signal);

    auto buffer = makeBuffer();
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
    EXPECT_EQ (buffer->getLengthInSamples(), 600000);
    EXPECT_EQ (buffer->getNumChannels(), 2);
    EXPECT_EQ (buffer->getSampleRate(), rate);
    EXPECT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 3);

    juce::AudioBuffer<float> out (1, 600000);

    for (int ch = 0; ch < 2; ++ch)
    {
        buffer->readSamples (ch, 0, 600000, out, 0, 0, true, 0);
        // The squared error is summed for an average over the whole file, and the largest single
        // error is kept beside it.
        double errorEnergy = 0.0, maxError = 0.0;

        for (int i = 0; i < 600000; ++i)
        {
            const double error = out.getSample (0, i) - signal (ch, i);
            errorEnergy += error * error;
            maxError = std::max (maxError, std::abs (error));
        }

        // A pure tone at the highest quality: the error stays 30 dB below the signal.
        EXPECT_LT (std::sqrt (errorEnergy / 600000.0), 0.5 / std::sqrt (2.0) * 0.0316) << "channel " << ch;
        // The average hides short faults: one sample off by 0.5 adds only about 0.0006 to the RMS
        // over 600000 samples. This limit catches such a click, for example at a part boundary.
        EXPECT_LT (maxError, 0.05) << "channel " << ch;
    }

    // A missing part would have been read as silence, so this confirms that all the samples
    // compared came from loaded audio.
    EXPECT_EQ (status.cacheMissCount.load(), 0);
}

TEST_F (CachedAudioBufferTest, MissingPartReadsAsSilenceCountsAMissAndIsStamped)
{
    const auto file = writeFile ("miss.wav", 1, 5 * partSize);
    auto buffer = makeBuffer (false);
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);

    // The cue lies at 0.3 of five parts, that is 1.5 parts in and so in the middle of part 1. Keep
    // level 1 keeps that part alone, and part 0 stays unloaded for the read below.
    buffer->markPermanentParts ({ 1.5 / 5.0 }, 1);
    ASSERT_EQ (permanentParts (*buffer), std::set<int> ({ 1 }));
    ASSERT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 1);

    juce::AudioBuffer<float> out (1, 100);
    out.clear();
    out.setNotClear();
    // A stale value in the destination: a replacing read has to overwrite it with silence and not
    // merely skip the missing part.
    out.setSample (0, 0, 99.0f);
    // The read touches parts 0 and 1; the final argument 2 extends the stamping to parts 2 and 3.
    buffer->readSamples (0, partSize - 44, 100, out, 0, 0, true, 2);

    for (int i = 0; i < 44; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);

    for (int i = 44; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), plakoris::test::expectedFloat (16, 0, partSize - 44 + i));

    // The 44 silent samples count as one miss, not one per sample.
    EXPECT_EQ (status.cacheMissCount.load(), 1);

    // The parts read and the two after them carry the read's stamp; the rest none.
    const auto stamp = buffer->getPart (0)->getLastUseStamp();
    EXPECT_GT (stamp, 0);

    // Part 4 is the only one outside the range and keeps its initial stamp of 0.
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ (buffer->getPart (p)->getLastUseStamp(), p <= 3 ? stamp : 0) << "part " << p;

    // Adding leaves the destination's samples where the part is missing.
    juce::AudioBuffer<float> sum (1, 100);
    sum.clear();
    sum.setNotClear();
    juce::FloatVectorOperations::fill (sum.getWritePointer (0), 1.0f, 100);
    buffer->readSamples (0, partSize - 44, 100, sum, 0, 0, false, 0);
    EXPECT_EQ (sum.getSample (0, 0), 1.0f);
    // Output sample 50 is file sample 262150, the seventh sample of the loaded part 1, so it is
    // added to the 1.0 already there.
    EXPECT_EQ (sum.getSample (0, 50), 1.0f + plakoris::test::expectedFloat (16, 0, partSize - 44 + 50));
    EXPECT_EQ (status.cacheMissCount.load(), 2);
}

//==============================================================================
TEST_F (CachedAudioBufferTest, CuePositionsKeepTheirPartAndKeepLevelMinusOneAfter)
{
    struct Case
    {
        int length;
        juce::Array<double> cues;
        int keepLevel;
        std::set<int> expected;
    };

    // 1000000 samples make four parts. Position 0.5 is sample 500000, in part 1, and level 3 keeps
    // parts 1, 2 and 3. Level 0 still keeps the cue's own part. Position 1.0 is the end of the
    // file and belongs to no part. In the longer file the cues fall in parts 1 and 2, and their
    // ranges 1 to 3 and 2 to 4 merge. Positions outside the file and NaN mark nothing.
    const Case cases[] = {
        { 1000000, { 0.5 }, 3, { 1, 2, 3 } },
        { 1000000, { 0.5 }, 1, { 1 } },
        { 1000000, { 0.5 }, 0, { 1 } },
        { 1000000, { 1.0 }, 3, {} },
        { 1000000, {}, 3, {} },
        { 1000000, { 0.0 }, 2, { 0, 1 } },
        { 1400000, { 300000.0 / 1400000.0, 600000.0 / 1400000.0 }, 3, { 1, 2, 3, 4 } },
        { 1400000, { -0.5, 2.0, std::nan ("") }, 3, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " level " + juce::String (c.keepLevel));
        const auto file = folder.getChildFile ("cue" + juce::String (c.length) + ".wav");

        // The file name depends only on the length, so cases of equal length share one file.
        if (! file.existsAsFile())
            plakoris::test::writeIntegerTestFile (file, 1, c.length);

        // Every part starts permanent: marking must also take parts out.
        auto buffer = makeBuffer (true);
        ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
        buffer->markPermanentParts (c.cues, c.keepLevel);

        EXPECT_EQ (permanentParts (*buffer), c.expected);
        EXPECT_EQ (status.permanentParts.load(), (int) c.expected.size());

        juce::int64 bytes = 0;

        // Sums the sizes of the expected parts, since the last part of a file is shorter than the
        // others.
        for (auto p : c.expected)
            bytes += buffer->getPart (p)->getBytes();

        EXPECT_EQ (status.permanentBytes.load(), bytes);
    }
}

//==============================================================================
TEST_F (CachedAudioBufferTest, PeakDataIsBuiltWithEveryLoadAndCounted)
{
    // 300000 samples are one full part and one of 37856.
    const auto file = writeFile ("peaks.wav", 2, 300000);
    auto buffer = makeBuffer (false, true);
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
    EXPECT_EQ (buffer->getHighestLoadPriority(), VxLib::peaksWanted);

    // Peak data is built only from priority 1 on; a priority-2 pass finds nothing to do.
    EXPECT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 0);
    EXPECT_EQ (buffer->loadParts (nullptr, -1, VxLib::peaksWanted).partsLoaded, 2);
    EXPECT_EQ (buffer->getNumPartsWithPeakData(), 2);
    EXPECT_EQ (buffer->getHighestLoadPriority(), VxLib::nothingNeeded);

    // 1311 peaks per channel for a full part, 190 for the last one of 37856 samples.
    EXPECT_EQ (status.peakBytes.load(), 2 * (1311 + 190) * 8);

    auto* last = buffer->getPart (1);
    {
        // The inner block ends the lock before the buffer is reset, because the lock belongs to a
        // part that the reset destroys.
        const VxLib::ScopedPartReadLock lock (last->getLock());
        auto* peaks = last->getPeakData();
        ASSERT_NE (peaks, nullptr);
        ASSERT_EQ (peaks->getNumPeaks (1), 190);

        // Both start at the opposite end of the sample range, so the first sample compared
        // replaces them.
        float lo = 1.0f, hi = -1.0f;

        // The last peak covers what is left after 189 full ones: samples 37800 to 37855, only 56
        // of them. Reading past the part's end or dropping the rest would change its values.
        for (int i = 189 * 200; i < 37856; ++i)
        {
            lo = std::min (lo, plakoris::test::expectedFloat (16, 1, partSize + i));
            hi = std::max (hi, plakoris::test::expectedFloat (16, 1, partSize + i));
        }

        EXPECT_EQ (peaks->getPeaks (1)[189].minimum, lo);
        EXPECT_EQ (peaks->getPeaks (1)[189].maximum, hi);
    }

    buffer.reset();
    EXPECT_EQ (status.peakBytes.load(), 0);
}

TEST_F (CachedAudioBufferTest, ReleasingAudioKeepsFlagsStampsAndPeaks)
{
    const auto file = writeFile ("release.wav", 1, 600000);
    auto buffer = makeBuffer (true, true);
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
    buffer->loadParts (nullptr, -1, VxLib::audioNeeded);
    // A recognisable stamp, to tell one that was kept from one that was reset or renewed.
    buffer->getPart (1)->setLastUseStamp (1234);
    ASSERT_GT (status.loadedBytes.load(), 0);

    buffer->releaseLoadedAudio();

    EXPECT_EQ (status.loadedBytes.load(), 0);

    for (int p = 0; p < 3; ++p)
    {
        EXPECT_FALSE (buffer->getPart (p)->isLoaded());
        EXPECT_TRUE (buffer->getPart (p)->isPermanent());
        EXPECT_TRUE (buffer->getPart (p)->hasPeakData());
    }

    EXPECT_EQ (buffer->getPart (1)->getLastUseStamp(), 1234);
    // The parts are still permanent but have no audio, so the buffer asks for audio again although
    // its peaks are complete.
    EXPECT_EQ (buffer->getHighestLoadPriority(), VxLib::audioNeeded);
}
} // namespace

//==============================================================================
// A writer preempted while it holds a part (installing new audio, evicting) costs playback
// nothing: the read sees the audio published before the writer's swap, or after it, never
// silence for a part that is loaded. The writer is held by flags, not by time.
TEST_F (CachedAudioBufferTest, AWriterHeldInsideItsSwapLeavesPlaybackTheLoadedAudio)
{
    // The moment at which the writer stops while holding the write lock. It decides what playback
    // must get from part 1: the file's audio, the new audio or silence.
    enum class Writer
    {
        heldBeforeItsSwap,
        heldAfterInstallingNewAudio,
        heldAfterTakingTheAudioOut
    };

    struct Case
    {
        const char* name;
        Writer writer;
        bool replace;
    };

    const Case cases[] = {
        { "held before its swap, copying", Writer::heldBeforeItsSwap, true },
        { "held before its swap, adding", Writer::heldBeforeItsSwap, false },
        { "held after installing new audio", Writer::heldAfterInstallingNewAudio, true },
        { "held after taking the audio out", Writer::heldAfterTakingTheAudioOut, true },
    };

    constexpr float installedValue = 0.25f;
    constexpr float addedTo = 1.0f;
    constexpr int numSamples = 512;
    // 200 samples come from part 0, which nobody holds, and 312 from part 1.
    constexpr int start = partSize - 200; // across parts 0 and 1; the writer holds part 1
    const auto file = writeFile ("held.wav", 1, 2 * partSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto buffer = makeBuffer (true);
        ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
        ASSERT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 2);
        auto& part = *buffer->getPart (1);

        auto newAudio = std::make_unique<VxLib::AudioSampleBufferVx> (1, part.numSamples, 44100.0);
        juce::FloatVectorOperations::fill (newAudio->getWritePointer (0), installedValue, part.numSamples);

        std::atomic<bool> inside { false }, release { false };
        std::thread writer ([&]
        {
            // Both are declared before the lock and so are destroyed after it: the audio taken out
            // or replaced is freed once the part is unlocked.
            std::unique_ptr<VxLib::AudioSampleBufferVx> taken;
            CachedAudioPart::Replaced replaced;
            const VxLib::ScopedPartWriteLock lock (part.getLock());

            if (c.writer == Writer::heldAfterInstallingNewAudio)
                replaced = part.install (std::move (newAudio), nullptr);
            else if (c.writer == Writer::heldAfterTakingTheAudioOut)
                taken = part.takeData();

            // Set only after the swap, if there is one, so the reading thread starts when the part
            // is in exactly the state the case names.
            inside.store (true);

            while (! release.load())
                std::this_thread::yield();
        });

        // The writer is let go however the test ends.
        struct Release
        {
            std::atomic<bool>& flag;
            std::thread& thread;
            ~Release() { flag.store (true); thread.join(); }
        } letGo { release, writer };

        while (! inside.load())
            std::this_thread::yield();

        juce::AudioBuffer<float> out (1, numSamples);
        juce::FloatVectorOperations::fill (out.getWritePointer (0), addedTo, numSamples);
        // The status is shared by all cases, so only the difference counts.
        const int missesBefore = status.cacheMissCount.load();
        // The writer keeps its write lock until this thread lets it go, so a read that waited for
        // the lock would not return. Getting past this line is part of the test.
        buffer->readSamples (0, start, numSamples, out, 0, 0, c.replace, 0);

        for (int i = 0; i < numSamples; ++i)
        {
            const int sample = start + i;
            float expected = plakoris::test::expectedFloat (16, 0, sample);

            if (sample >= partSize && c.writer == Writer::heldAfterInstallingNewAudio)
                expected = installedValue;
            else if (sample >= partSize && c.writer == Writer::heldAfterTakingTheAudioOut)
                expected = 0.0f;

            if (! c.replace)
                expected += addedTo;

            ASSERT_EQ (out.getSample (0, i), expected) << "file sample " << sample;
        }

        // Only audio that was taken out counts as a miss; a held lock alone must not.
        const int missesExpected = c.writer == Writer::heldAfterTakingTheAudioOut ? 1 : 0;
        EXPECT_EQ (status.cacheMissCount.load() - missesBefore, missesExpected);
    }
}

// Eviction looks at a part's flags before it takes any lock: a part that may not go
// (permanent, wanted, not loaded) is left at once even while a view paints it, and the
// painting goes on undisturbed. A part that may go waits for the view as before.
TEST_F (CachedAudioBufferTest, EvictionLeavesAPartThatMayNotGoWithoutTakingItsLock)
{
    const auto file = writeFile ("evict.wav", 1, 4 * partSize);
    auto buffer = makeBuffer (false);
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);

    // 0.1 of four parts lies in part 0, which becomes permanent. With the two requests below,
    // parts 0 to 2 are loaded and part 3 stays empty.
    buffer->markPermanentParts ({ 0.1 }, 1);
    ASSERT_TRUE (buffer->requestPart (*buffer->getPart (1)));
    ASSERT_TRUE (buffer->requestPart (*buffer->getPart (2)));
    ASSERT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 3);
    // Sets the flag anew after loading. Part 1 was requested in the same way and may be evicted at
    // the end, so a fulfilled request does not protect a part by itself.
    buffer->getPart (2)->setWanted (true);

    struct Case
    {
        const char* name;
        int part;
    };

    const Case cases[] = {
        { "permanent", 0 },
        { "wanted again", 2 },
        { "not loaded", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& part = *buffer->getPart (c.part);
        ASSERT_FALSE (CachedAudioBuffer::mayEvict (part));

        std::atomic<bool> painting { false }, release { false };
        // Stands in for a view that is painting: it holds the read lock until told to stop, so an
        // eviction that wanted the write lock would have to wait.
        std::thread view ([&]
        {
            const VxLib::ScopedPartReadLock lock (part.getLock());
            painting.store (true);

            while (! release.load())
                std::this_thread::yield();
        });

        while (! painting.load())
            std::this_thread::yield();

        // Runs on its own thread so that the wait can be given a limit.
        auto eviction = std::async (std::launch::async, [&] { return buffer->evictPart (part); });
        const bool returned = eviction.wait_for (std::chrono::milliseconds (plakoris::test::hangBoundMs)) == std::future_status::ready;
        // The view is let go before the result is judged. An eviction that did wait can then
        // finish, and the get below returns in either case.
        release.store (true);
        view.join();

        EXPECT_TRUE (returned) << "the eviction waited for the painting view";
        EXPECT_FALSE (eviction.get());
    }

    // The counterpart: a loaded part that is neither permanent nor wanted does go, and its stamp
    // returns to 0.
    auto& mayGo = *buffer->getPart (1);
    ASSERT_TRUE (CachedAudioBuffer::mayEvict (mayGo));
    EXPECT_TRUE (buffer->evictPart (mayGo));
    EXPECT_FALSE (mayGo.isLoaded());
    EXPECT_EQ (mayGo.getLastUseStamp(), 0);
}

// Playback reads a part over and over while a writer swaps new audio in and takes it out,
// refilling the memory of the audio it replaced or took out, as the loader does with the
// memory of evicted parts. Each installed audio holds one value throughout: a block that
// mixes two values was copied from memory being refilled, which the writer may do only once
// no read holds it.
TEST_F (CachedAudioBufferTest, PlaybackNeverReadsAudioWhileItsMemoryIsReused)
{
    // Whole-part reads take long enough that a swap mostly finds one in progress.
    constexpr int blockSize = 65536;
    // The loop runs until both minimums are met, so a slow reader still gets enough reads against
    // the swaps.
    constexpr int minSwaps = 3000;
    constexpr int minReads = 3000;
    const auto file = writeFile ("reuse.wav", 1, blockSize);
    auto buffer = makeBuffer (true);
    // loadParts is not called here, so the part starts empty and all its audio comes from the
    // writer loop.
    ASSERT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
    auto& part = *buffer->getPart (0);

    std::atomic<bool> writerDone { false };
    std::atomic<int> reads { 0 }, mixedBlocks { 0 }, blocksWithAudio { 0 };

    std::thread reader ([&]
    {
        juce::AudioBuffer<float> out (1, blockSize);

        while (! writerDone.load())
        {
            buffer->readSamples (0, 0, blockSize, out, 0, 0, true, 0);
            // Equal minimum and maximum mean the whole block holds one value. Zero is the silence
            // read while the part is empty, as installed values start at 1.
            const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (0), blockSize);

            if (range.getStart() != range.getEnd())
                mixedBlocks.fetch_add (1);
            else if (range.getStart() != 0.0f)
                blocksWithAudio.fetch_add (1);

            reads.fetch_add (1);
        }
    });

    // Two buffers take turns: the part holds one or none, the writer refills the others.
    std::vector<std::unique_ptr<VxLib::AudioSampleBufferVx>> spares;

    for (int i = 0; i < 2; ++i)
        spares.push_back (std::make_unique<VxLib::AudioSampleBufferVx> (1, part.numSamples, 44100.0));

    for (int i = 1; i <= minSwaps || reads.load() < minReads; ++i)
    {
        // A spare is always there: of the two buffers the part holds at most one. After swap 1 one
        // is left, swap 2 uses it and gets the replaced one back, and swap 3 also takes the
        // installed one out, so both are spare again.
        auto audio = std::move (spares.back());
        spares.pop_back();
        // Refilled without any lock, which is only right if the part's write lock made sure that
        // no read was still using this memory when it was handed back.
        juce::FloatVectorOperations::fill (audio->getWritePointer (0), (float) i, part.numSamples);

        {
            const VxLib::ScopedPartWriteLock lock (part.getLock());
            auto replaced = part.install (std::move (audio), nullptr);

            if (replaced.data != nullptr)
                spares.push_back (std::move (replaced.data));
        }

        // Every third swap leaves the part empty until the next one, so reads also meet the change
        // from audio to nothing.
        if (i % 3 == 0)
        {
            const VxLib::ScopedPartWriteLock lock (part.getLock());
            spares.push_back (part.takeData());
        }
    }

    writerDone.store (true);
    reader.join();
    EXPECT_EQ (mixedBlocks.load(), 0);
    // Without this the test could pass on silence alone, having compared no installed audio.
    EXPECT_GT (blocksWithAudio.load(), 0);
}
