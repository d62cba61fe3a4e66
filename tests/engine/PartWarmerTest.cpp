// The part warmer keeps the pages of the parts playback reads next warm: the parts stamped
// within its window and the cue parts, while loaded; it runs with the pool thread and
// reads through the parts' published audio, so writers replace and free the audio beside it.

#include <gtest/gtest.h>

#include "engine/pool/AudioPool.h"
#include "engine/pool/CachedAudioPart.h"
#include "engine/pool/PartWarmer.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "foundation/AudioMemoryLock.h"
#include "PartMemoryTestSupport.h"
#include "support/AudioTestFiles.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <memory>
#include <thread>

using VxLib::AudioPool;
using VxLib::CachedAudioBuffer;
using VxLib::CachedAudioPart;
using VxLib::PartWarmer;

namespace
{
constexpr int partSamples = 70000;

/** Parts made meanwhile take heap memory, never locked: the warmer passes over locked
    parts, and builds without AddressSanitizer lock mapped part memory where they may. */
struct HeapPartMemory : PartMemoryWhileInScope
{
    HeapPartMemory() : PartMemoryWhileInScope (false) {}
};

/** A part of two channels, its audio installed or not. */
struct Part
{
    explicit Part (bool loaded)
    {
        if (loaded)
            install();
    }

    ~Part()
    {
        const VxLib::ScopedPartWriteLock wl (part.getLock());
        part.takeData();
    }

    void install()
    {
        auto audio = std::make_unique<VxLib::AudioSampleBufferVx> (2, partSamples, 48000.0);
        audio->clear();
        std::unique_ptr<VxLib::AudioSampleBufferVx> earlier;

        {
            const VxLib::ScopedPartWriteLock wl (part.getLock());
            earlier = std::move (part.install (std::move (audio), nullptr).data);
        }
    }

    void takeOut()
    {
        std::unique_ptr<VxLib::AudioSampleBufferVx> earlier;
        const VxLib::ScopedPartWriteLock wl (part.getLock());
        earlier = part.takeData();
    }

    PoolMemoryStatus status;
    CachedAudioPart part { status, 0, 2, partSamples, 48000.0, false, 200 };
};
} // namespace

TEST (PartWarmer, APassWarmsTheLoadedPartsUsedLatelyAndTheCuePartsInItsCueTurn)
{
    const HeapPartMemory heap;
    constexpr juce::int64 now = 100000;

    struct Case
    {
        const char* name;
        bool loaded;
        juce::int64 stamp;
        bool cue;
        bool dueInAPlainPass, dueInACuePass;
    };

    const Case cases[] = {
        { "read just now", true, now, false, true, true },
        { "read at the edge of the window", true, now - PartWarmer::recentUseMs, false, true, true },
        { "read before the window", true, now - PartWarmer::recentUseMs - 1, false, false, false },
        { "never read", true, 0, false, false, false },
        { "a cue part never read", true, 0, true, false, true },
        { "a cue part read just now", true, now, true, true, true },
        { "read just now but not loaded", false, now, false, false, false },
        { "a cue part not loaded", false, 0, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Part part (c.loaded);
        part.part.setLastUseStamp (c.stamp);
        part.part.setCueStart (c.cue);

        EXPECT_EQ (PartWarmer::isDue (part.part, now, false), c.dueInAPlainPass);
        EXPECT_EQ (PartWarmer::isDue (part.part, now, true), c.dueInACuePass);
        EXPECT_EQ (PartWarmer::warmPart (part.part), c.loaded);
    }
}

TEST (PartWarmer, WarmingReadsBesideAWriterThatReplacesAndFreesTheAudio)
{
    const HeapPartMemory heap;
    Part part (true);
    std::atomic<bool> done { false };
    std::atomic<int> warmed { 0 }, unloaded { 0 };

    std::thread warmer ([&] {
        while (! done.load())
            (PartWarmer::warmPart (part.part) ? warmed : unloaded).fetch_add (1);
    });

    // Each swap frees the audio the warmer may have read a moment before; the sanitizers
    // see any read of freed memory.
    for (int i = 0; i < 200 || warmed.load() == 0 || unloaded.load() == 0; ++i)
    {
        if (i % 3 == 2)
            part.takeOut();
        else
            part.install();

        if (i > 200000)
            break;
    }

    done.store (true);
    warmer.join();
    EXPECT_GT (warmed.load(), 0);
    EXPECT_GT (unloaded.load(), 0);
}

TEST (PartWarmer, ThePoolWarmsThePartsAVoiceReadsWhileItsThreadRuns)
{
    const HeapPartMemory heap;
    const plakoris::test::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("warm.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 3 * CachedAudioBuffer::defaultPartSize);

    PoolMemoryStatus status;
    AudioPool pool (status, false, 200, true, AudioPool::projectCacheBudget, AudioPool::projectKeepSize);
    int openStatus = 0;
    const int id = pool.registerFile (file.getFullPathName(), openStatus);
    ASSERT_GE (id, 0);
    auto& buffer = pool.getItem (id)->getBuffer();

    // Loaded as asked for, with no cue part: only playback's stamps make a part due.
    for (int p = 0; p < buffer.getNumParts(); ++p)
        buffer.requestPart (*buffer.getPart (p));

    ASSERT_EQ (buffer.loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 3);

    pool.setThreadEnabled (true);
    pool.startPoolThread();

    // Playback reads the middle part, as a voice does every block.
    juce::AudioBuffer<float> block (1, 256);
    const auto warmedBefore = pool.getPartWarmer().getPartsWarmed();
    const bool warmed = plakoris::test::waitUntil ([&] {
        buffer.readSamples (0, CachedAudioBuffer::defaultPartSize + 1000, 256, block, 0, 0, true, 0);
        return pool.getPartWarmer().getPartsWarmed() > warmedBefore;
    });

    pool.stopPoolThread();
    EXPECT_TRUE (warmed);
}

TEST (PartWarmer, ThePoolsWarmerRunsOnlyWhereAPartMayBeLeftUnlocked)
{
    // Where every part is locked as it is made, none can be paged out, and the warmer's
    // passes only cost; where a part may stay unlocked (heap memory, locking off, a limit)
    // the warmer serves it.
    PoolMemoryStatus status;
    AudioPool pool (status, false, 200, true, AudioPool::projectCacheBudget, AudioPool::projectKeepSize);
    pool.setThreadEnabled (true);
    const PartMemoryWhileInScope restoreMapping (VxLib::PartMemory::isMappedFromSystem());

    struct RestoreLocking
    {
        ~RestoreLocking() { VxLib::AudioMemoryLock::setEnabled (true); }
    } restoreLocking;

    struct Case
    {
        const char* name;
        bool mapped, locking;
    };

    for (const auto& c : { Case { "mapped parts, locking on", true, true }, Case { "mapped parts, locking off", true, false },
                           Case { "heap parts, locking on", false, true } })
    {
        SCOPED_TRACE (c.name);
        VxLib::PartMemory::setMappedFromSystem (c.mapped);
        VxLib::AudioMemoryLock::setEnabled (c.locking);
        const bool everyPartLocked = c.mapped && c.locking && VxLib::AudioMemoryLock::mayLockWithoutLimit();
        pool.startPoolThread();
        EXPECT_EQ (pool.getPartWarmer().isRunning(), ! everyPartLocked);
        pool.stopPoolThread();
        EXPECT_FALSE (pool.getPartWarmer().isRunning());
    }
}

TEST (PartWarmer, APartWhoseMemoryIsLockedIsNotWarmed)
{
    // Locked memory is never paged out: reading it ten times a second only costs.
    const HeapPartMemory heap;

    struct Case
    {
        const char* name;
        bool mapped, warmed;
    };

    const Case cases[] = {
        { "heap memory", false, true },
        { "mapped memory, its range locked", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VxLib::PartMemory::setMappedFromSystem (c.mapped);
        Part part (true);

        {
            const VxLib::PublishedPartAudio::Reading reading (part.part.getPlaybackAudio());
            ASSERT_NE (reading.get(), nullptr);
            ASSERT_EQ (reading.get()->isLocked(), ! c.warmed);
        }

        EXPECT_EQ (PartWarmer::warmPart (part.part), c.warmed);
    }
}
