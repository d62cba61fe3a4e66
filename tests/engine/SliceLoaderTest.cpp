/*
 * Checks how sample audio gets from files on disk into memory, from raw byte reads up to whole
 * cached parts. Most tests write a small file whose sample values can be computed, open it through
 * a buffer, holder, worker or stream, and compare what comes back with those values. Loading is
 * driven by hand through loadParts, so each test decides how many passes run and sees the counters
 * in PoolMemoryStatus after each one. The last tests need no audio file: they feed tables of cases
 * to the pre-roll decision and to the restoring of buffers from value trees.
 */
#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "engine/pool/AudioBufferUtilities.h"
#include "engine/pool/AudioFileReaderHolder.h"
#include "engine/pool/CachedAudioBuffer.h"
#include "engine/pool/DetachedFileReader.h"
#include "engine/pool/RegularFileInputStream.h"
#include "foundation/IdentifierKeys.h"
#include "support/TestHelpers.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

using VxLib::CachedAudioBuffer;

namespace
{
// File lengths below are given in multiples of this, so that a test knows how many parts a file
// has and where each one begins.
constexpr int partSize = CachedAudioBuffer::defaultPartSize;

// GoogleTest builds a new fixture for each test, so the folder and the counters are not shared
// between tests and absolute counts can be expected.
struct SliceLoaderTest : public ::testing::Test
{
    // Returns the buffer even when opening fails: an ASSERT macro needs a function that returns
    // void, so the failure is only recorded here and the test goes on. The buffer counts into the
    // fixture's status, which outlives any buffer local to a test body.
    std::unique_ptr<CachedAudioBuffer> openBuffer (const juce::File& file, bool allPermanent = true)
    {
        auto buffer = std::make_unique<CachedAudioBuffer> (status, CachedAudioBuffer::currentTimeMs(), 1, false, 200, allPermanent);
        EXPECT_EQ (buffer->open (file.getFullPathName()), CachedAudioBuffer::opened);
        return buffer;
    }

    plakoris::test::TemporaryFolder folder;
    PoolMemoryStatus status;
};

//==============================================================================
TEST_F (SliceLoaderTest, ShortReadsInstallNothingAndAreRetried)
{
    // Both containers are cut, because the header and the byte order differ between them while the
    // outcome must be the same.
    for (auto name : { "cut.wav", "cut.aif" })
    {
        SCOPED_TRACE (name);
        // Each format gets its own counters; with the fixture's, the second round would start from
        // the first round's failures and bytes.
        PoolMemoryStatus local;
        const auto file = folder.getChildFile (name);
        plakoris::test::writeIntegerTestFile (file, 1, 600000);

        // The header still promises 600000 samples; the data ends at 400000.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Mono at 16 bits takes 2 bytes a sample, so 400000 bytes come off the end and 200000
        // samples are gone.
        const auto cut = bytes.getSize() - (size_t) 200000 * 2;
        // This has to happen before the buffer opens the file: replaceWithData writes a temporary
        // file and moves it over the old one, so a reader opened earlier would go on reading the
        // uncut data.
        file.replaceWithData (bytes.getData(), cut);

        CachedAudioBuffer buffer (local, CachedAudioBuffer::currentTimeMs(), 1, false, 200, true);
        ASSERT_EQ (buffer.open (file.getFullPathName()), CachedAudioBuffer::opened);
        ASSERT_EQ (buffer.getLengthInSamples(), 600000);
        // With no delay a failed part is due again at once, so the second loadParts call below can
        // take it up without the test sleeping.
        buffer.setLoadRetryDelay (0);

        const auto result = buffer.loadParts (nullptr, -1, VxLib::audioNeeded);

        // Parts begin at 0, 262144 and 524288. The first ends before the cut at 400000 and loads;
        // the second runs across the cut and the third lies wholly behind it, which makes two
        // failures. A part that could be read only in some of its samples is not installed.
        EXPECT_EQ (result.partsLoaded, 1);
        EXPECT_EQ (result.readFailures, 2);
        EXPECT_EQ (local.failedReadCount.load(), 2);
        EXPECT_TRUE (buffer.getPart (0)->isLoaded());
        EXPECT_EQ (local.loadedBytes.load(), buffer.getPart (0)->getBytes());

        for (int p : { 1, 2 })
        {
            auto* part = buffer.getPart (p);
            // The part's data pointer is looked at under its read lock. The lock lasts for one
            // turn of the loop, so none is held when loadParts runs again.
            const VxLib::ScopedPartReadLock lock (part->getLock());
            EXPECT_EQ (part->getData(), nullptr) << "part " << p;
            EXPECT_EQ (part->getNumFailedLoads(), 1);

            // Left alone until its retry time, then needed again.
            EXPECT_EQ (part->getLoadPriority (part->getRetryTime() - 1), VxLib::nothingNeeded);
            // The retry time itself already counts as due: one millisecond earlier the part asks
            // for nothing, at that time it asks for audio again.
            EXPECT_EQ (part->getLoadPriority (part->getRetryTime()), VxLib::audioNeeded);
        }

        // Once the file is whole again (in place: the file opened is the one read) the
        // retried parts load, exactly.
        {
            // The stream lives in its own block because its destructor flushes what it has
            // buffered; the bytes must be in the file before the next load reads it.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.setPosition ((juce::int64) cut));
            ASSERT_TRUE (out.write (static_cast<const char*> (bytes.getData()) + cut, bytes.getSize() - cut));
        }

        // Only the two failed parts are left to load, as the first is already in memory and is not
        // counted again.
        EXPECT_EQ (buffer.loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 2);

        for (int p = 0; p < 3; ++p)
        {
            auto* part = buffer.getPart (p);
            const VxLib::ScopedPartReadLock lock (part->getLock());
            ASSERT_NE (part->getData(), nullptr);

            // Every 997th sample is compared, which keeps the test quick and still touches the
            // start, middle and end of a part. The expected value is taken at the part's own start
            // plus i, so a part filled from the wrong place in the file shows up.
            for (int i = 0; i < part->numSamples; i += 997)
                ASSERT_EQ (part->getData()->getSample (0, i), plakoris::test::expectedFloat (16, 0, part->startSample + i));
        }
    }
}

TEST_F (SliceLoaderTest, AStopRequestEndsALoadWithinOneBlock)
{
    const auto file = folder.getChildFile ("long.wav");
    plakoris::test::writeIntegerTestFile (file, 2, 4 * partSize);
    auto buffer = openBuffer (file);

    // Asked before opening, before the first part and before each block: the fourth
    // question comes after the first of the part's four blocks.
    int questions = 0;
    const auto result = buffer->loadParts ([&] { return ++questions >= 4; }, -1, VxLib::audioNeeded);

    // The question that is answered with yes is the last one asked, so the count stays at 4. One
    // block had been read by then, yet no part and no bytes are counted: a part counts only once
    // it is whole.
    EXPECT_TRUE (result.interrupted);
    EXPECT_EQ (result.partsLoaded, 0);
    EXPECT_EQ (questions, 4);
    EXPECT_EQ (status.loadedBytes.load(), 0);

    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE (buffer->getPart (p)->isLoaded());

    // Nothing was marked failed: the next pass loads everything.
    EXPECT_EQ (buffer->loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 4);
}

TEST_F (SliceLoaderTest, PartLimitAndRepeatedPasses)
{
    const auto file = folder.getChildFile ("many.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 5 * partSize + 10);
    auto buffer = openBuffer (file);

    // Five full parts and a rest of 10 samples make six parts. With at most four a pass, the
    // passes load 4, then 2, then none.
    EXPECT_EQ (buffer->loadParts (nullptr, 4, VxLib::audioNeeded).partsLoaded, 4);
    EXPECT_EQ (buffer->loadParts (nullptr, 4, VxLib::audioNeeded).partsLoaded, 2);
    EXPECT_EQ (buffer->loadParts (nullptr, 4, VxLib::audioNeeded).partsLoaded, 0);
    EXPECT_EQ (buffer->getPart (5)->numSamples, 10);
    // Mono floats take 4 bytes each, and the short last part is counted by its real length: 10
    // samples add 40 bytes, not the size of a full part.
    EXPECT_EQ (status.loadedBytes.load(), (juce::int64) (5 * partSize + 10) * 4);
}

// Running out of memory must be reported in the result and in the counter, without an exception
// reaching the caller.
TEST_F (SliceLoaderTest, AllocationFailureLeavesThePartUnloaded)
{
#if ! PLAKORIS_TEST_ASAN
    GTEST_SKIP() << "needs the allocation limit of an AddressSanitizer build";
#endif
    // 16 channels: a part needs 16 MiB, more than this program may allocate at once.
    const auto file = folder.getChildFile ("wide.wav");
    plakoris::test::writeIntegerTestFile (file, 16, partSize + 100);
    auto buffer = openBuffer (file);

    // Declared outside the macro, since EXPECT_NO_THROW runs its statement in a scope of its own
    // and the result is needed afterwards.
    CachedAudioBuffer::LoadResult result;
    EXPECT_NO_THROW (result = buffer->loadParts (nullptr, -1, VxLib::audioNeeded));

    EXPECT_TRUE (result.allocationFailed);
    EXPECT_EQ (result.partsLoaded, 0);
    // One failure is counted although there are two parts. The second has only 100 samples, or
    // 6400 bytes for 16 channels, and is not loaded either: the pass ends at the first allocation
    // that fails.
    EXPECT_EQ (status.allocationFailureCount.load(), 1);
    EXPECT_EQ (status.loadedBytes.load(), 0);
    EXPECT_FALSE (buffer->getPart (0)->isLoaded());
    EXPECT_FALSE (buffer->getPart (1)->isLoaded());
}

//==============================================================================
TEST_F (SliceLoaderTest, MemoryCountersStayExactUnderConcurrentUse)
{
    // Four threads open and destroy buffers of their own on one file, all of them counting into
    // the same status. Any addition without its matching subtraction, or any lost update, leaves a
    // counter away from zero at the end.
    const auto file = folder.getChildFile ("shared.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 12 * partSize);
    const auto path = file.getFullPathName();

    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value because the loop changes t while the threads are
        // already running.
        threads.emplace_back ([&, t]
        {
            for (int n = 0; n < 150; ++n)
            {
                CachedAudioBuffer buffer (status, CachedAudioBuffer::currentTimeMs(), t, false, 200, true);
                buffer.open (path);

                // Loading is the slow step, so it happens for n = 0, 25, 50, 75, 100 and 125 only,
                // six times a thread. The other rounds just open and destroy, which puts the
                // pressure on the counts kept for a buffer as such.
                if (n % 25 == 0)
                {
                    buffer.loadParts (nullptr, 2, VxLib::audioNeeded);
                    buffer.markPermanentParts ({ 0.5 }, 2);
                    buffer.releaseLoadedAudio();
                }
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    // Read only after all threads are joined, when every buffer has been destroyed; before that
    // the counters would be in motion.
    EXPECT_EQ (status.totalBytes.load(), 0);
    EXPECT_EQ (status.permanentBytes.load(), 0);
    EXPECT_EQ (status.permanentParts.load(), 0);
    EXPECT_EQ (status.loadedBytes.load(), 0);
}

//==============================================================================
TEST_F (SliceLoaderTest, ReadFromReaderPadsNegativePositionsAndRepeatsTheLastChannel)
{
    const auto file = folder.getChildFile ("mono.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 1000);
    AudioFileReaderHolder holder (file.getFullPathName(), 4096);
    ASSERT_TRUE (holder.opened);

    // Two channels for a mono file: the second has no source of its own and must get the same
    // samples as the first.
    juce::AudioBuffer<float> out (2, 10);
    ASSERT_TRUE (VxLib::readFromReader (out, *holder.reader, 0, 10, -4));
    // A JUCE buffer remembers that it was cleared, and later operations may then skip their work.
    // The flag must not be left set once real samples are in.
    EXPECT_FALSE (out.hasBeenCleared());

    for (int i = 0; i < 10; ++i)
    {
        // Reading starts at -4, so the first four samples lie before the file and are silent, and
        // output sample 4 is file sample 0.
        const float expected = i < 4 ? 0.0f : plakoris::test::expectedFloat (16, 0, i - 4);
        EXPECT_EQ (out.getSample (0, i), expected) << i;
        EXPECT_EQ (out.getSample (1, i), expected) << i;
    }

    // Start 5 plus 10 samples would end at 15 in a buffer of 10, so the call refuses.
    EXPECT_FALSE (VxLib::readFromReader (out, *holder.reader, 5, 10, 0)) << "range beyond the destination";
}

TEST_F (SliceLoaderTest, WavSamplesReadStraightFromTheFileEqualJucesReader)
{
    // Integer and float WAV files (8 bits goes through JUCE's reader), with a metadata chunk
    // before the samples or without, read in blocks of any length at any position: the
    // holder gives exactly what JUCE's reader and the fixed-point conversion give.
    struct Format
    {
        int bits, channels;
        bool metadata;
    };

    // The seed is fixed so that a mismatch comes back on the next run with the same samples.
    juce::Random random (17);

    for (const auto format : { Format { 16, 2, false }, Format { 16, 1, true }, Format { 24, 3, false }, Format { 24, 2, true },
                               Format { 32, 2, false }, Format { 8, 2, false } })
    {
        const auto label = juce::String (format.bits) + " bits, " + juce::String (format.channels) + " channels"
                           + (format.metadata ? ", metadata" : "");
        const auto file = folder.getChildFile ("layout" + juce::String (format.bits) + "-" + juce::String (format.channels)
                                               + (format.metadata ? "m" : "") + ".wav");
        constexpr int numSamples = 70001;
        {
            juce::StringPairArray metadata;
            if (format.metadata)
                metadata = juce::WavAudioFormat::createBWAVMetadata ("a description", "an originator", "ref",
                                                                     juce::Time::getCurrentTime(), 0, "coding");
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned int) format.channels,
                                                                                  format.bits, metadata, 0));
            ASSERT_NE (writer, nullptr) << label;
            // The writer owns the stream once it has been created and deletes it itself. The order
            // matters: had creation failed, the stream would still belong to the unique_ptr.
            stream.release();
            juce::AudioBuffer<float> signal (format.channels, numSamples);
            for (int ch = 0; ch < format.channels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    signal.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            // Full scale in both directions is set by hand, as nextFloat stays below 1 and the
            // random signal can thus never reach +1. The writer goes out of scope after this,
            // which completes the header before the file is read.
            signal.setSample (0, 5, 1.0f);
            signal.setSample (0, 6, -1.0f);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, numSamples));
        }

        AudioFileReaderHolder holder (file.getFullPathName(), 4096);
        ASSERT_TRUE (holder.opened) << label;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reference (formats.createReaderFor (file));
        ASSERT_NE (reference, nullptr);

        EXPECT_EQ (holder.readsFramesDirectly(), format.bits != 8) << label;
        // Room for the destination offset of 7 plus the longest block of 9000.
        juce::AudioBuffer<float> ours (format.channels, 9007), theirs (format.channels, 9007);

        // The blocks cover the file's start, a single sample, a stretch from 4095 to 8192 that
        // reaches one sample over a multiple of 4096 at both ends, a long block further in, and
        // the last three samples.
        for (const auto& [position, count] : { std::pair { 0, 9000 }, { 1, 1 }, { 4095, 4098 }, { 60000, 9000 }, { numSamples - 3, 3 } })
        {
            ours.clear();
            ASSERT_TRUE (holder.readBlock (ours, 7, count, position)) << label << " at " << position;
            ASSERT_TRUE (VxLib::readFromReader (theirs, *reference, 7, count, position));

            for (int ch = 0; ch < format.channels; ++ch)
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (ours.getSample (ch, 7 + i), theirs.getSample (ch, 7 + i)) << label << ", channel " << ch << ", sample " << position + i;
        }
    }
}

TEST_F (SliceLoaderTest, ManyQuickReadsOnTheWorkerAllComeBack)
{
    // Reads so short that the worker is often done before the caller starts to wait: every
    // one must still come back as done (a lost hand-over would only end at the exit check).
    const auto file = folder.getChildFile ("quick.wav");
    plakoris::test::writeIntegerTestFile (file, 2, 5000);
    // Turns a hang into a failure: the reader asks the function below whether to give up, and
    // after two minutes it says yes, so the outcome is no longer done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    VxLib::DetachedFileReader reader ([deadline] { return std::chrono::steady_clock::now() > deadline; });
    ASSERT_EQ (reader.open (file.getFullPathName(), 64), VxLib::DetachedFileReader::Outcome::done);
    ASSERT_TRUE (reader.isOpen());

    auto buffer = std::make_unique<VxLib::AudioSampleBufferVx> (2, 4, 44100.0);
    std::unique_ptr<PartPeakData> noPeaks;

    // Busy threads on every core, so that the worker is often held up right after a read.
    std::atomic<bool> done { false };
    std::vector<std::thread> busy;
    // At least two threads, because hardware_concurrency may return 0 when the number is not
    // known.
    for (unsigned int t = 0; t < juce::jmax (2u, std::thread::hardware_concurrency()); ++t)
        busy.emplace_back ([&done] { while (! done.load (std::memory_order_relaxed)) {} });
    // A failed ASSERT leaves the test at once, and destroying a thread that was not joined ends
    // the program. The guard is declared after the flag and the threads, so it runs before they
    // are destroyed.
    const juce::ScopeGuard stopBusy { [&] { done.store (true); for (auto& t : busy) t.join(); } };

    for (int i = 0; i < 20000; ++i)
    {
        bool ok = false;
        // The target slot (0 to 2) and the file position (0 to 4998) go round at different
        // lengths, so an answer left over from the previous read does not match: read 5000 puts
        // file sample 1 into slot 2. The buffer goes in as its owning pointer and has to be there
        // again afterwards for the next read.
        ASSERT_EQ (reader.read (buffer, noPeaks, i % 3, 1, i % 4999, ok), VxLib::DetachedFileReader::Outcome::done) << "read " << i;
        ASSERT_TRUE (ok && buffer != nullptr) << "read " << i;
        ASSERT_EQ (buffer->getSample (1, i % 3), plakoris::test::expectedFloat (16, 1, i % 4999)) << "read " << i;
    }
}

TEST_F (SliceLoaderTest, TheFileStreamGivesTheFileBytesInAnyPatternOfReadsAndJumps)
{
    using Stream = VxLib::RegularFileInputStream;
    const auto file = folder.getChildFile ("bytes.bin");
    juce::MemoryBlock bytes ((size_t) Stream::maximumReadAhead * 3 + 777);
    juce::Random random (9);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto length = (juce::int64) bytes.getSize();

    auto stream = Stream::open (file);
    ASSERT_NE (stream, nullptr);
    std::vector<char> out ((size_t) Stream::maximumReadAhead * 2);
    juce::int64 position = 0;

    // Small reads in sequence (the read-ahead grows), large ones, and jumps back and forth.
    for (int step = 0; step < 400; ++step)
    {
        if (step % 37 == 36)
        {
            // May land up to 9 bytes behind the end, which is allowed: the position is kept as set
            // and the read there gives nothing.
            position = random.nextInt ((int) length + 10);
            ASSERT_TRUE (stream->setPosition (position));
        }

        // Mostly 1 to 6000 bytes; every fiftieth read is at least as long as the largest
        // read-ahead.
        const int size = step % 50 == 49 ? Stream::maximumReadAhead + random.nextInt (1000) : 1 + random.nextInt (6000);
        // The flag is cleared before each read, so that what is checked below belongs to this read
        // alone.
        stream->clearShortRead();
        const int got = stream->read (out.data(), size);
        // With 30 bytes left, a read of 100 gives 30; from 5 bytes behind the end the limit turns
        // -5 into 0.
        const int expected = (int) juce::jlimit ((juce::int64) 0, (juce::int64) size, length - position);

        ASSERT_EQ (got, expected) << "step " << step;
        ASSERT_EQ (std::memcmp (out.data(), static_cast<const char*> (bytes.getData()) + position, (size_t) got), 0) << "step " << step;
        EXPECT_EQ (stream->hadShortRead(), got < size) << "step " << step;
        position += got;
        ASSERT_EQ (stream->getPosition(), position);

        if (position >= length)
        {
            position = 0;
            stream->setPosition (0);
        }
    }

    // The file shrinks after opening: reads past the new end come short.
    stream = Stream::open (file);
    // This read may fill the read-ahead from the start of the file. The position tried after the
    // cut is more than two maximum read-aheads away, so its bytes cannot come from there.
    ASSERT_EQ (stream->read (out.data(), 100), 100);
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 1000), 0);
    stream->setPosition (length - 100);
    // Moving the position reads nothing and so reports nothing; the read that follows finds the
    // bytes missing.
    EXPECT_FALSE (stream->hadShortRead());
    EXPECT_EQ (stream->read (out.data(), 50), 0);
    EXPECT_TRUE (stream->hadShortRead());
}

TEST (AudioFileReaderHolder, PreRollOnlyPrimesTheSystemDecoderAfterAJump)
{
    struct Case
    {
        const char* format;
        int position, nextReadPosition;
        bool expected;
    };

    // The rows fix four conditions that must hold together: the format is one of the three read by
    // a system decoder, the position is above 4096, it is not where the previous read ended, and
    // it lies before the end at 600000.
    const Case cases[] = {
        { "CoreAudio supported file", 262144, 0, true },
        { "CoreAudio supported file", 262144, 262144, false }, // continues the previous read
        { "CoreAudio supported file", 4096, 0, false },
        { "CoreAudio supported file", 4097, 0, true },
        { "CoreAudio supported file", 600000, 0, false }, // at or beyond the end
        { "QuickTime file", 300000, 0, true },
        { "Windows Media", 300000, 0, true },
        { "WAV file", 262144, 0, false },
        { "FLAC file", 262144, 0, false },
        { "Ogg-Vorbis file", 262144, 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioFileReaderHolder::needsPreRoll (c.format, c.position, c.nextReadPosition, 600000), c.expected)
            << c.format << " at " << c.position;
}

TEST_F (SliceLoaderTest, LosslessFormatsGetNoPreRoll)
{
    const auto file = folder.getChildFile ("jump.flac");
    plakoris::test::writeIntegerTestFile (file, 1, 3 * partSize);
    AudioFileReaderHolder holder (file.getFullPathName(), 65536);
    ASSERT_TRUE (holder.opened);

    juce::AudioBuffer<float> out (1, 1000);
    // A jump straight to the third part, sample 524288, the kind of read that would prime a system
    // decoder.
    ASSERT_TRUE (holder.readBlock (out, 0, 1000, 2 * partSize));
    EXPECT_EQ (holder.preRollCount, 0);
    // The next read counts as a continuation only if it starts here, right behind the block just
    // read: 524288 + 1000 = 525288.
    EXPECT_EQ (holder.nextReadPosition, 2 * partSize + 1000);
    EXPECT_EQ (out.getSample (0, 999), plakoris::test::expectedFloat (16, 0, 2 * partSize + 999));
}

//==============================================================================
TEST (AudioBufferTree, OnlyConsistentTreesAreRestored)
{
    struct Case
    {
        juce::var channels, samples;
        size_t bytes;
        bool restored;
    };

    // The data must be exactly channels x samples x 4 bytes, so 2 x 3 needs 24. Counts may come as
    // whole numbers in any type, but they are not rounded, cut to 32 bits or read from the front
    // of a text.
    const Case cases[] = {
        { 2, 3, 24, true },
        { 2, 3, 20, false },
        { "2", "3", 24, true },              // as read back from XML
        { 0, 0, 0, true },
        { -2, -3, 24, false },               // negative counts whose product looks right
        { 65536, 16384, 0, false },          // 4 GiB: 0 in 32-bit arithmetic
        { 1, 1073741824, 0, false },         // 4 GiB again, with one channel
        { (juce::int64) 4294967298LL, 3, 24, false }, // 2 beyond 32 bits
        { 2.0, 3.0, 24, true },
        { 2.5, 3, 24, false },
        { "2x", 3, 24, false },
        { 1025, 0, 0, false },               // channels beyond the limit cost memory without data
        { juce::var(), 3, 24, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels.toString() + " x " + c.samples.toString() + ", " + juce::String ((int) c.bytes) + " bytes");
        juce::ValueTree tree ("Buffer");
        tree.setProperty (VxLib::Keys::NumChannels, c.channels, nullptr);
        tree.setProperty (VxLib::Keys::NumSamples, c.samples, nullptr);

        juce::MemoryBlock data (c.bytes, true);

        // Each byte has its own value, so that swapped or shifted channels cannot compare equal.
        for (size_t i = 0; i < c.bytes; ++i)
            static_cast<char*> (data.getData())[i] = (char) i;

        tree.setProperty (VxLib::Keys::SampleData, data, nullptr);
        auto buffer = VxLib::restoreAudioBufferFromValueTree (tree);

        ASSERT_EQ (buffer != nullptr, c.restored);

        if (buffer != nullptr && c.bytes == 24)
        {
            ASSERT_EQ (buffer->getNumChannels(), 2);
            ASSERT_EQ (buffer->getNumSamples(), 3);
            // Channels are stored one after the other: three floats of channel 0 take bytes 0 to
            // 11, so channel 1 starts at byte 12.
            EXPECT_EQ (std::memcmp (buffer->getReadPointer (1), static_cast<const char*> (data.getData()) + 12, 12), 0);
        }
    }

    EXPECT_EQ (VxLib::restoreAudioBufferFromValueTree ({}), nullptr);

    // Missing data is not the same as empty data: the 0 x 0 row above carries an empty block and
    // is restored, this tree has no block at all and is not.
    juce::ValueTree noData ("Buffer");
    noData.setProperty (VxLib::Keys::NumChannels, 1, nullptr);
    noData.setProperty (VxLib::Keys::NumSamples, 0, nullptr);
    EXPECT_EQ (VxLib::restoreAudioBufferFromValueTree (noData), nullptr);
}
} // namespace
