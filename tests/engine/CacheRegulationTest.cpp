/*
 * Checks how an audio pool keeps, evicts, requests and reloads the parts of its sound files. The
 * earlier tests drive the pool by hand: they register generated files, mark parts through cue
 * positions and the keep level, load with loadParts, then call a regulation, scan or release step
 * and inspect the parts. The last three start the pool's thread instead and wait until its effects
 * show. The fixture's status object is shared with the pool, so tests read its counters and also
 * write to it to set up a state.
 */
#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "engine/pool/AudioPool.h"
#include "support/TestHelpers.h"

#include <vector>

using VxLib::AudioPool;
using VxLib::CachedAudioPart;

namespace
{
constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;

struct CacheRegulationTest : public ::testing::Test
{
    // The pool works on the fixture's status, so a test must not run two pools side by side if it
    // checks totals. A budget of 1 byte is exceeded as soon as one part is loaded.
    std::unique_ptr<AudioPool> makePool (juce::uint32 budget, bool peakData = true, bool cacheRegulation = true)
    {
        return std::make_unique<AudioPool> (status, peakData, 200, cacheRegulation, budget, AudioPool::projectKeepSize);
    }

    // The counter gives each file of a test its own name. A failed open is reported but does not
    // end the test, and the id is returned regardless.
    int addFile (AudioPool& pool, int channels, int samples)
    {
        const auto file = folder.getChildFile ("f" + juce::String (fileCounter++) + ".wav");
        plakoris::test::writeIntegerTestFile (file, channels, samples);
        int openStatus = 0;
        const int id = pool.registerFile (file.getFullPathName(), openStatus);
        EXPECT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);
        return id;
    }

    // Dereferences without a check, so the id and the part index must exist. The reference belongs
    // to the item's current buffer.
    static CachedAudioPart& part (AudioPool& pool, int id, int index)
    {
        return *pool.getItem (id)->getBuffer().getPart (index);
    }

    // Returns the helper's result, so a caller that depends on the condition must check it.
    static bool waitFor (const std::function<bool()>& condition)
    {
        return plakoris::test::runMessageLoopUntil (condition);
    }

    // Loaded bytes agree with the parts that hold audio, and no part holds audio without peaks.
    static void expectConsistent (AudioPool& pool, PoolMemoryStatus& status)
    {
        // The total is compared after the part locks are released, so call this only while the
        // pool thread is stopped; a load in between would upset the sum. The pool must also have
        // been made with peak data on, or the peak check fails.
        juce::int64 loaded = 0;

        for (int i = 0; i < pool.getNumItems(); ++i)
        {
            auto& buffer = pool.getItemAt (i)->getBuffer();

            for (int p = 0; p < buffer.getNumParts(); ++p)
            {
                auto* part = buffer.getPart (p);
                // Data, byte count and peaks are read under one lock so that they belong to the
                // same state of the part.
                const VxLib::ScopedPartReadLock lock (part->getLock());

                if (part->getData() != nullptr)
                {
                    loaded += part->getBytes();
                    EXPECT_NE (part->getPeakData(), nullptr);
                }
            }
        }

        EXPECT_EQ (status.loadedBytes.load(), loaded);
    }

    // The folder and the status are fixture members and the pool is a local of the test body, so
    // both outlive the pool.
    plakoris::test::TemporaryFolder folder;
    PoolMemoryStatus status;
    int fileCounter = 0;
};

//==============================================================================
TEST_F (CacheRegulationTest, EvictionTakesTheLeastRecentlyUsedUnneededPartFirst)
{
    auto pool = makePool (1); // always over budget
    const int a = addFile (*pool, 1, 3 * partSize);
    const int b = addFile (*pool, 1, 3 * partSize);

    for (int id : { a, b })
        ASSERT_EQ (pool->getItem (id)->getBuffer().loadParts (nullptr, -1, VxLib::peaksWanted).partsLoaded, 3);

    // Part b/2 stays: a cue lies in it.
    pool->setItemCuePositions (b, { 2.5 / 3.0 });
    // Storing the level marks nothing by itself. The same positions are set again so that the
    // parts are marked for level 1, which leaves b/2 as the one permanent part.
    status.keepLevel.store (1);
    pool->setItemCuePositions (b, { 2.5 / 3.0 });

    // Rows are the items a and b, columns their parts. Part b/2 gets 300 like a/1 and a/2, so its
    // survival comes from the cue and not from a newer stamp.
    const int stamps[2][3] = { { 0, 300, 300 }, { 0, 200, 300 } };

    for (int p = 0; p < 3; ++p)
    {
        part (*pool, a, p).setLastUseStamp (stamps[0][p]);
        part (*pool, b, p).setLastUseStamp (stamps[1][p]);
    }

    // Never read first, then by stamp; on equal stamps the earlier item, then the earlier part.
    const std::pair<int, int> expectedOrder[] = { { a, 0 }, { b, 0 }, { b, 1 }, { a, 1 }, { a, 2 } };

    for (const auto& [id, index] : expectedOrder)
    {
        SCOPED_TRACE (juce::String (id) + "/" + juce::String (index));
        // The return value counts evictions and requests together. It is 1 here because a single
        // part goes per step and no missing part has a stamp above 0 that would earn a request.
        ASSERT_EQ (pool->regulateCache(), 1);
        EXPECT_FALSE (part (*pool, id, index).isLoaded());
        EXPECT_TRUE (part (*pool, id, index).hasPeakData()) << "eviction keeps the peak data";
        // The reset stamp matters for the next steps: a part with stamp 0 is not requested, so an
        // evicted part does not come straight back.
        EXPECT_EQ (part (*pool, id, index).getLastUseStamp(), 0);
    }

    // The pool is still over its budget with b/2 loaded, but a permanent part is not evicted to
    // get below it.
    EXPECT_EQ (pool->regulateCache(), 0);
    EXPECT_TRUE (part (*pool, b, 2).isLoaded());
    expectConsistent (*pool, status);
}

TEST_F (CacheRegulationTest, RequestsFollowTheNewestStampAndNeverAnOlderOneThanTheEvicted)
{
    auto pool = makePool (1, false);
    const int x = addFile (*pool, 1, partSize);
    const int y = addFile (*pool, 1, 4 * partSize);

    // The cue makes x/0 needed, so that a load at audioNeeded brings it in. Clearing the cues
    // afterwards leaves it loaded but open to eviction.
    pool->setItemCuePositions (x, { 0.0 });
    ASSERT_EQ (pool->getItem (x)->getBuffer().loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 1);
    pool->setItemCuePositions (x, {});
    part (*pool, x, 0).setLastUseStamp (7000);
    part (*pool, y, 0).setLastUseStamp (5000);
    part (*pool, y, 1).setLastUseStamp (6000);

    // Evicts x/0 (stamp 7000); the missing parts are older and stay unrequested.
    EXPECT_EQ (pool->regulateCache(), 1);
    EXPECT_FALSE (part (*pool, x, 0).isLoaded());
    EXPECT_FALSE (part (*pool, y, 1).isWanted());

    // Nothing left to evict: the newest stamped missing part is requested, one per step.
    EXPECT_EQ (pool->regulateCache(), 1);
    EXPECT_TRUE (part (*pool, y, 1).isWanted());
    EXPECT_EQ (pool->regulateCache(), 1);
    EXPECT_TRUE (part (*pool, y, 0).isWanted());

    // Parts never read (stamp 0) are never requested.
    EXPECT_EQ (pool->regulateCache(), 0);
    EXPECT_FALSE (part (*pool, y, 2).isWanted());
    EXPECT_EQ (pool->getItem (y)->getBuffer().getHighestLoadPriority(), VxLib::audioNeeded);
}

TEST_F (CacheRegulationTest, TheNextLoadReusesAnEvictedPartsMemory)
{
    auto pool = makePool (1, false);
    const int id = addFile (*pool, 2, 2 * partSize);
    // Level 1 with a cue at the start marks part 0 alone, so part 1 is still missing after the
    // load below.
    status.keepLevel.store (1);
    pool->setItemCuePositions (id, { 0.0 });
    pool->getItem (id)->getBuffer().loadParts (nullptr, -1, VxLib::audioNeeded);
    pool->setItemCuePositions (id, {});

    // The block ends the read lock before regulation takes the data away. The pointer is kept just
    // to compare addresses and is not read through after the eviction.
    const float* evictedMemory = nullptr;
    {
        const VxLib::ScopedPartReadLock lock (part (*pool, id, 0).getLock());
        evictedMemory = part (*pool, id, 0).getData()->getReadPointer (0);
    }

    // Stamp 10 is newer than that of the evicted part, so eviction and request happen in the same
    // step, unlike the case where the evicted part was the newer one.
    part (*pool, id, 1).setLastUseStamp (10);
    EXPECT_EQ (pool->regulateCache(), 2) << "evicts part 0, requests part 1";
    EXPECT_EQ (pool->getItem (id)->getBuffer().loadParts (nullptr, -1, VxLib::audioNeeded).partsLoaded, 1);

    const VxLib::ScopedPartReadLock lock (part (*pool, id, 1).getLock());
    EXPECT_EQ (part (*pool, id, 1).getData()->getReadPointer (0), evictedMemory);
    // Sample 7 of part 1 is file sample partSize + 7. Checking the second channel shows that the
    // reused memory was refilled for all that the new part needs, not left with part 0's audio.
    EXPECT_EQ (part (*pool, id, 1).getData()->getSample (1, 7), plakoris::test::expectedFloat (16, 1, partSize + 7));
}

TEST_F (CacheRegulationTest, WithoutRegulationEveryPartIsPermanentAndLoaded)
{
    auto pool = makePool (AudioPool::projectCacheBudget, true, false);
    const int id = addFile (*pool, 1, 3 * partSize);
    auto& buffer = pool->getItem (id)->getBuffer();

    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE (buffer.getPart (p)->isPermanent());

    // A loaded project opens its files and loads them whole.
    auto tree = pool->saveToValueTree ("AudioPool").createCopy();
    // The id survives the save and restore, but the buffer is fetched again below; the earlier
    // reference must not be used from here on.
    pool->restoreFromValueTree (tree);
    pool->relocateMissingFiles ({});
    auto& reopened = pool->getItem (id)->getBuffer();

    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE (reopened.getPart (p)->isLoaded());

    EXPECT_EQ (pool->regulateCache(), 0) << "nothing to regulate";

    // A keep level change re-marks by the cue positions alone.
    pool->getItem (id)->setCuePositions ({ 0.0 });
    status.keepLevel.store (1);
    // Three mono parts are far below a quarter of the budget, so the level rises from 1 to 2. At
    // level 2 the cue at 0.0 keeps the part it lies in and the following one, which frees part 2.
    EXPECT_EQ (pool->adaptKeepLevel(), 2);
    EXPECT_TRUE (reopened.getPart (0)->isPermanent());
    EXPECT_TRUE (reopened.getPart (1)->isPermanent());
    EXPECT_FALSE (reopened.getPart (2)->isPermanent());
}

TEST_F (CacheRegulationTest, KeepLevelMovesOneStepTowardsTheMiddleOfTheBudget)
{
    auto pool = makePool (AudioPool::projectCacheBudget);

    struct Case
    {
        juce::int64 permanentBytes;
        int level, expected;
    };

    // The budget is 524288000 bytes. Above three quarters (393216000) the level drops by one,
    // below one quarter (131072000) it rises by one, and both limits themselves count as inside.
    // The level stays within 0 and 3.
    const Case cases[] = {
        { 400000000, 3, 2 },  // 0.763 of the budget
        { 400000000, 0, 0 },
        { 100000000, 2, 3 },  // 0.19
        { 100000000, 3, 3 },  // never above the maximum
        { 300000000, 2, 2 },
        { 131072000, 1, 1 },  // exactly a quarter
        { 393216000, 1, 1 },  // exactly three quarters
    };

    for (const auto& c : cases)
    {
        // The byte count is set by hand, as the pool has no items that could produce it.
        status.permanentBytes.store (c.permanentBytes);
        status.keepLevel.store (c.level);
        EXPECT_EQ (pool->adaptKeepLevel(), c.expected) << c.permanentBytes << " at level " << c.level;
        EXPECT_EQ (status.keepLevel.load(), c.expected);
    }

    // Puts back the true value for a pool without items before the pool is destroyed.
    status.permanentBytes.store (0);
}

TEST_F (CacheRegulationTest, ScanCountsItemsStillLoading)
{
    auto pool = makePool (AudioPool::projectCacheBudget);
    pool->scanItems();
    EXPECT_EQ (status.numItems.load(), 0);
    EXPECT_EQ (status.numItemsLoading.load(), 0);
    EXPECT_EQ (status.loadState.load(), 0);

    std::vector<int> ids;

    for (int i = 0; i < 5; ++i)
        ids.push_back (addFile (*pool, 1, 1000));

    // Two items need audio (a cue part), three want their peak data.
    pool->setItemCuePositions (ids[0], { 0.0 });
    pool->setItemCuePositions (ids[1], { 0.0 });
    pool->scanItems();
    EXPECT_EQ (status.numItems.load(), 5);
    // The expected count is not simply the number of unloaded items: it is 3 here with five of
    // them, and 6 after one more cue item is added.
    EXPECT_EQ (status.numItemsLoading.load(), 3);
    EXPECT_EQ (status.loadState.load(), 2);

    pool->setItemCuePositions (addFile (*pool, 1, 1000), { 0.0 });
    pool->scanItems();
    EXPECT_EQ (status.numItemsLoading.load(), 6);

    // Loads on the test's own thread. Asking for peaksWanted also covers the items that need
    // audio, so nothing is left to load.
    for (int i = 0; i < pool->getNumItems(); ++i)
        pool->getItemAt (i)->getBuffer().loadParts (nullptr, -1, VxLib::peaksWanted);

    pool->scanItems();
    EXPECT_EQ (status.numItemsLoading.load(), 0);
    EXPECT_EQ (status.loadState.load(), 0);
}

TEST_F (CacheRegulationTest, ReleasingAllBuffersKeepsPeaksAndFlags)
{
    auto pool = makePool (AudioPool::projectCacheBudget);
    const int id = addFile (*pool, 2, 2 * partSize);
    status.keepLevel.store (1);
    pool->setItemCuePositions (id, { 0.0 });
    pool->getItem (id)->getBuffer().loadParts (nullptr, -1, VxLib::peaksWanted);
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = id;
    action.playMode = VxLib::PlayPlanAction::PlayOnce;
    pool->executePlayPlanAction (action, VxLib::Trigger::forKey (0), 44100.0);
    ASSERT_EQ (pool->getNumVoices(), 1);
    // Together with the voice check this proves there is something to release, so the zeros below
    // mean something.
    ASSERT_GT (status.loadedBytes.load(), 0);

    pool->releaseAllVoicesAndBuffers();

    EXPECT_EQ (status.loadedBytes.load(), 0);
    EXPECT_EQ (pool->getNumVoices(), 0);
    // The permanent mark describes what should be kept, not what is loaded, so it outlives the
    // audio and lets the part be loaded again.
    EXPECT_TRUE (part (*pool, id, 0).isPermanent());
    EXPECT_TRUE (part (*pool, id, 0).hasPeakData());
    EXPECT_TRUE (part (*pool, id, 1).hasPeakData());
}

//==============================================================================
TEST_F (CacheRegulationTest, PoolThreadLoadsCuePartsPeaksAndMissedParts)
{
    // Peak data is off so that part 3 is not loaded for its peaks before playback misses it.
    auto pool = makePool (AudioPool::projectCacheBudget, false);
    const int id = addFile (*pool, 2, 4 * partSize);
    pool->setItemCuePositions (id, { 0.0 });
    status.keepLevel.store (1);
    pool->setItemCuePositions (id, { 0.0 });
    pool->setThreadEnabled (true);
    pool->startPoolThread();

    EXPECT_TRUE (waitFor ([&] { return part (*pool, id, 0).isLoaded(); }));
    EXPECT_FALSE (part (*pool, id, 3).isLoaded());

    // Playback meets part 3 missing: silence and a miss now, the audio within a few passes.
    juce::AudioBuffer<float> out (1, 512);
    // The read does not wait for the file: it counts the miss, and that is what makes the thread
    // fetch part 3.
    pool->getItem (id)->getBuffer().readSamples (0, 3 * partSize, 512, out, 0, 0, true, 0);
    EXPECT_EQ (status.cacheMissCount.load(), 1);
    EXPECT_TRUE (waitFor ([&] { return part (*pool, id, 3).isLoaded(); }));

    // Reads the file's second channel this time, hence channel 1 in the expected value. The miss
    // count must stay at 1 because the part is now there.
    pool->getItem (id)->getBuffer().readSamples (1, 3 * partSize, 512, out, 0, 0, true, 0);
    EXPECT_EQ (out.getSample (0, 511), plakoris::test::expectedFloat (16, 1, 3 * partSize + 511));
    EXPECT_EQ (status.cacheMissCount.load(), 1);

    pool->stopPoolThread();
    EXPECT_FALSE (pool->isThreadRunning());
}

TEST_F (CacheRegulationTest, StoppingWaitsForTheLoadAndLeavesConsistentState)
{
    auto pool = makePool (AudioPool::projectCacheBudget);
    // Many stereo parts give the stop below a good chance of falling into the middle of the work.
    addFile (*pool, 2, 24 * partSize);
    addFile (*pool, 1, 3 * partSize);
    pool->setThreadEnabled (true);

    for (int round = 0; round < 3; ++round)
    {
        pool->startPoolThread();
        const auto before = status.loadedBytes.load();
        // Ends on the first new bytes or when nothing is left to load, since a later round may
        // have no more to do. The result is ignored because stopping must work at any point.
        waitFor ([&] { return status.loadedBytes.load() > before || pool->getLoadingProgress().empty(); });

        pool->stopPoolThread();
        EXPECT_FALSE (pool->isThreadRunning());
        expectConsistent (*pool, status);
    }

    // A stopped thread can be started again and finishes what the interrupted rounds left.
    pool->startPoolThread();
    EXPECT_TRUE (waitFor ([&] { return pool->getLoadingProgress().empty(); }));
    pool->stopPoolThread();
    expectConsistent (*pool, status);
}

TEST_F (CacheRegulationTest, AllocationFailureLowersTheKeepLevelAndTheThreadGoesOn)
{
#if ! PLAKORIS_TEST_ASAN
    // Skipping returns from the test, so the rest runs in a sanitizer build alone.
    GTEST_SKIP() << "needs the allocation limit of an AddressSanitizer build";
#endif
    // 16 channels: a full part needs 16 MiB, more than this program may allocate at once.
    auto pool = makePool (AudioPool::projectCacheBudget);
    // Part 0 is full size and cannot be allocated; part 1 holds 100 samples in 16 channels, 6400
    // bytes as floats, and can.
    const int id = addFile (*pool, 16, partSize + 100);
    pool->setItemCuePositions (id, { 0.0 });
    pool->setThreadEnabled (true);
    pool->startPoolThread();

    EXPECT_TRUE (waitFor ([&] { return status.allocationFailureCount.load() >= 1; }));
    // Waited for separately, as the level may drop a moment after the failure is counted.
    EXPECT_TRUE (waitFor ([&] { return status.keepLevel.load() < pool->getMaximumKeepLevel(); }));
    EXPECT_TRUE (pool->isThreadRunning());
    EXPECT_FALSE (part (*pool, id, 0).isLoaded());

    // The small last part is unaffected.
    EXPECT_TRUE (waitFor ([&] { return part (*pool, id, 1).hasPeakData(); }));

    pool->stopPoolThread();
    expectConsistent (*pool, status);
}
} // namespace
