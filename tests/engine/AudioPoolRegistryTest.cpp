/*
 * Checks how AudioPool keeps its list of files: the ids and statuses it hands out, lookups, the
 * round trip through a ValueTree, removal while voices sound, loading progress, and opening files
 * without the pool lock. The tests write real files into a temporary folder and read the pool's
 * effect on memory from a shared PoolMemoryStatus. Several follow the same path: register files,
 * save the tree, restore it, then call relocateMissingFiles(), because restoring alone opens
 * nothing.
 */
#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolKeys.h"
#include "support/TestHelpers.h"

#include <future>
#include <sys/stat.h>

using VxLib::AudioPool;
using VxLib::AudioPoolItem;

namespace
{
// The pools report into status, and each test holds its pools as locals, so they are gone before
// status and the folder are.
struct AudioPoolRegistryTest : public ::testing::Test
{
    std::unique_ptr<AudioPool> makePool (bool cacheRegulation = true)
    {
        return std::make_unique<AudioPool> (status, true, 200, cacheRegulation, AudioPool::projectCacheBudget, AudioPool::projectKeepSize);
    }

    juce::File writeFile (const juce::String& relativePath, int channels = 1, int samples = 1000, double rate = 44100.0)
    {
        // The parent folder is made first, so a test can name a path such as "x/kick.wav" without
        // preparing "x".
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        plakoris::test::writeIntegerTestFile (file, channels, samples, 16, rate);
        return file;
    }

    plakoris::test::TemporaryFolder folder;
    PoolMemoryStatus status;
};

TEST_F (AudioPoolRegistryTest, ConstructionSetsTheMaximumKeepLevel)
{
    auto pool = makePool();
    EXPECT_EQ (pool->getMaximumKeepLevel(), 3);
    EXPECT_EQ (status.keepLevel.load(), 3);
    EXPECT_EQ (pool->getThreadName(), "AudioPoolBackgroundThread");
    // Construction alone starts no background thread.
    EXPECT_FALSE (pool->isThreadRunning());
}

TEST_F (AudioPoolRegistryTest, RegisteringHandsOutIdsAndStatuses)
{
    auto pool = makePool();
    const auto kick = writeFile ("x/kick.wav").getFullPathName();
    const auto snare = writeFile ("x/snare.wav").getFullPathName();
    const auto text = folder.getChildFile ("x/readme.wav");
    text.replaceWithText ("not audio");

    struct Step
    {
        juce::String path;
        int id, status;
    };

    // The steps run in this order on one pool, and each call uses up an id, whether it succeeds or
    // not. Kick gets 1, its repeat uses up 2 but returns 1, snare gets 3, the four refused paths
    // use up 4 to 7, and the hat gets 8.
    const Step steps[] = {
        { kick, 1, AudioPoolItem::fileOpened },
        { kick, 1, AudioPoolItem::alreadyRegistered },
        { snare, 3, AudioPoolItem::fileOpened },                                           // the repeat used up id 2
        { folder.getChildFile ("x").getFullPathName(), -1, AudioPoolItem::fileNotFound },  // a folder
        { folder.getChildFile ("x/gone.wav").getFullPathName(), -1, AudioPoolItem::fileNotFound },
        { text.getFullPathName(), -1, AudioPoolItem::formatNotSupported },
        { "/dev/zero", -1, AudioPoolItem::fileNotFound },                                  // a device
        { writeFile ("x/hat.aif").getFullPathName(), 8, AudioPoolItem::fileOpened },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.path);
        // Set to a value no step expects, so a call that leaves the status unwritten fails the
        // check.
        int openStatus = -99;
        EXPECT_EQ (pool->registerFile (step.path, openStatus), step.id);
        EXPECT_EQ (openStatus, step.status);
    }

    // Only kick, snare and hat became items, while the counter also counted the repeat and the
    // four refusals.
    EXPECT_EQ (pool->getNumItems(), 3);
    EXPECT_EQ (pool->getUniqueIdCounter(), 8);

    // The list holds items that opened well too, in the order of registration, so index 1 is the
    // snare. Its relative path is empty because updateRelativePaths() was not called.
    const auto issues = pool->getFileIssues();
    ASSERT_EQ (issues.size(), 3u);
    EXPECT_EQ (issues[1].uniqueId, 3);
    EXPECT_EQ (issues[1].fileNameAbsolute, snare);
    EXPECT_EQ (issues[1].fileNameRelative, juce::String());
    EXPECT_EQ (issues[1].openStatus, AudioPoolItem::fileOpened);
}

TEST_F (AudioPoolRegistryTest, AFifoIsRefusedWithoutBlocking)
{
    auto pool = makePool();
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    int openStatus = 0;
    // Opening a FIFO for reading can block until a writer opens it, so the call runs on a thread
    // of its own and the test waits for it with a bound.
    auto result = std::async (std::launch::async, [&] { return pool->registerFile (fifo.getFullPathName(), openStatus); });

    if (result.wait_for (std::chrono::milliseconds (plakoris::test::hangBoundMs)) != std::future_status::ready)
    {
        // Opening the other end releases a reader blocked in its open. Without that the test would
        // hang even after failing, since the future of std::async waits for its task when
        // destroyed.
        juce::FileOutputStream unblock (fifo);
        result.wait();
        FAIL() << "registering a FIFO blocked";
    }

    EXPECT_EQ (result.get(), -1);
    EXPECT_EQ (openStatus, AudioPoolItem::fileNotFound);
}

TEST_F (AudioPoolRegistryTest, Lookups)
{
    auto pool = makePool();
    int openStatus = 0;
    const int id = pool->registerFile (writeFile ("x/kick.wav", 2, 1234, 48000.0).getFullPathName(), openStatus);

    EXPECT_EQ (pool->getItemFileName (id), "kick");
    EXPECT_EQ (pool->getItemNumChannels (id), 2);
    EXPECT_EQ (pool->getItemSampleRate (id), 48000.0);
    EXPECT_EQ (pool->getItemLengthInSamples (id), 1234);
    EXPECT_TRUE (pool->containsItem (id));
    EXPECT_EQ (pool->getItem (id)->uniqueID, id);

    // An unknown id gives a fixed fallback from each getter instead of an error; only
    // containsItem() and getItem() tell it clearly from a real item.
    EXPECT_EQ (pool->getItemFileName (99), "not_found");
    EXPECT_EQ (pool->getItemNumChannels (99), -1);
    EXPECT_EQ (pool->getItemSampleRate (99), 44100.0);
    EXPECT_EQ (pool->getItemLengthInSamples (99), 0);
    EXPECT_FALSE (pool->containsItem (99));
    EXPECT_EQ (pool->getItem (99), nullptr);

    // Restored items: one with no paths at all, one never opened.
    juce::ValueTree tree (VxLib::PoolKeys::AudioPool);
    juce::ValueTree list (VxLib::PoolKeys::AudioPoolItemList);
    juce::ValueTree empty (VxLib::PoolKeys::AudioPoolItem);
    // Only the id is set, so this item exists but has no name to show: its name is empty, not
    // "not_found".
    empty.setProperty (VxLib::PoolKeys::uniqueID, 4, nullptr);
    juce::ValueTree relative (VxLib::PoolKeys::AudioPoolItem);
    relative.setProperty (VxLib::PoolKeys::uniqueID, 5, nullptr);
    relative.setProperty (VxLib::PoolKeys::fileNameRelative, "../samples/snare.drum.wav", nullptr);
    list.appendChild (empty, nullptr);
    list.appendChild (relative, nullptr);
    tree.appendChild (list, nullptr);
    pool->restoreFromValueTree (tree);

    EXPECT_EQ (pool->getItemFileName (4), juce::String());
    // Only the last extension is cut off: "snare.drum.wav" becomes "snare.drum". The name comes
    // from the relative path, as no absolute one is stored.
    EXPECT_EQ (pool->getItemFileName (5), "snare.drum");
    // An item whose file was never tried reports a rate of 1.0; after the failed open below it
    // reports 44100.0, the same as an unknown id.
    EXPECT_EQ (pool->getItemSampleRate (5), 1.0);
    EXPECT_EQ (pool->getItemLengthInSamples (5), 0);
    EXPECT_EQ (pool->getItemNumChannels (5), 0);

    pool->relocateMissingFiles ({});
    EXPECT_EQ (pool->getItemSampleRate (5), 44100.0) << "after a failed open";
    EXPECT_EQ (pool->getItem (5)->openStatus, AudioPoolItem::fileNotFound);
}

TEST_F (AudioPoolRegistryTest, StoreAndRestoreKeepOrderIdsAndCounter)
{
    auto first = makePool();
    int openStatus = 0;

    // Nine files take the ids 1 to 9 in turn, so "b" is 2, "e" is 5 and "i" is 9.
    for (auto name : { "a", "b", "c", "d", "e", "f", "g", "h", "i" })
        first->registerFile (writeFile (juce::String ("s/") + name + ".wav", 2, 700).getFullPathName(), openStatus);

    // The argument lists the ids to keep, not those to remove, and its order does not change the
    // order of the items.
    first->removeUnusedItems ({ 5, 2, 9 });
    ASSERT_EQ (first->getNumItems(), 3);

    // Stored as 2, 5, 9 (registration order); reorder the stored list to 5, 2, 9.
    auto tree = first->saveToValueTree (VxLib::PoolKeys::AudioPool).createCopy();
    auto list = tree.getChildWithName (VxLib::PoolKeys::AudioPoolItemList);
    list.moveChild (1, 0, nullptr);

    // Child 0 is now item 5. Length, channels and rate are stored with the item, so they can be
    // read from the tree without opening the file.
    EXPECT_EQ ((int) list.getChild (0).getProperty (VxLib::PoolKeys::storedFileLengthInSamples), 700);
    EXPECT_EQ ((int) list.getChild (0).getProperty (VxLib::PoolKeys::storedFileNumChannels), 2);
    EXPECT_EQ ((double) list.getChild (0).getProperty (VxLib::PoolKeys::storedFileSampleRate), 44100.0);

    auto second = makePool();
    second->restoreFromValueTree (tree);
    ASSERT_EQ (second->getNumItems(), 3);
    // The order comes from the list in the tree and not from sorting the ids.
    EXPECT_EQ (second->getItemAt (0)->uniqueID, 5);
    EXPECT_EQ (second->getItemAt (1)->uniqueID, 2);
    EXPECT_EQ (second->getItemAt (2)->uniqueID, 9);
    EXPECT_EQ (second->getItemAt (0)->openStatus, AudioPoolItem::notTried);
    // The counter goes on from 9, so the file registered below gets 10 and no restored id is
    // handed out twice.
    EXPECT_EQ (second->getUniqueIdCounter(), 9);

    second->relocateMissingFiles ({});
    EXPECT_EQ (second->getItemAt (2)->openStatus, AudioPoolItem::fileOpened);
    EXPECT_EQ (second->registerFile (writeFile ("s/new.wav").getFullPathName(), openStatus), 10);

    // A tree without a list restores an empty pool.
    second->restoreFromValueTree (juce::ValueTree (VxLib::PoolKeys::AudioPool));
    // Restoring replaces what the pool held, and the counter starts again at 0.
    EXPECT_EQ (second->getNumItems(), 0);
    EXPECT_EQ (second->getUniqueIdCounter(), 0);
    EXPECT_EQ (openStatus, AudioPoolItem::fileOpened);
}

TEST_F (AudioPoolRegistryTest, RelativePathsFollowMovedFolders)
{
    const auto oldRoot = folder.getChildFile ("a");
    const auto kick = writeFile ("a/samples/kick.wav");
    oldRoot.getChildFile ("proj").createDirectory();

    juce::ValueTree stored;

    {
        auto pool = makePool();
        int openStatus = 0;
        ASSERT_EQ (pool->registerFile (kick.getFullPathName(), openStatus), 1);
        // Relative paths are worked out from the project folder given here: from "a/proj", the
        // file "a/samples/kick.wav" is "../samples/kick.wav".
        pool->updateRelativePaths (oldRoot.getChildFile ("proj").getFullPathName());
        EXPECT_EQ (pool->getItem (1)->fileNameRelative, "../samples/kick.wav");
        stored = pool->saveToValueTree (VxLib::PoolKeys::AudioPool).createCopy();
    }

    const auto newRoot = folder.getChildFile ("b");
    // The stored absolute path below "a" now leads nowhere, so the file can only be found through
    // the relative path and the new project folder "b/proj".
    ASSERT_TRUE (oldRoot.moveFileTo (newRoot));

    auto pool = makePool();
    pool->restoreFromValueTree (stored);
    pool->relocateMissingFiles (newRoot.getChildFile ("proj").getFullPathName());

    auto* item = pool->getItem (1);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->openStatus, AudioPoolItem::fileOpened);
    // The expected path goes through juce::File too, so that both sides have the ".." written the
    // same way.
    EXPECT_EQ (item->fileNameAbsolute, juce::File (newRoot.getFullPathName() + "/proj/../samples/kick.wav").getFullPathName());
    EXPECT_EQ (item->getBuffer().getLengthInSamples(), 1000);
    EXPECT_EQ (pool->getFileIssues()[0].openStatus, AudioPoolItem::fileOpened);
}

TEST_F (AudioPoolRegistryTest, RemovingUnusedItemsWaitsUntilTheirVoicesHaveEnded)
{
    auto pool = makePool();
    int openStatus = 0;
    pool->registerFile (writeFile ("k.wav").getFullPathName(), openStatus);
    pool->registerFile (writeFile ("s.wav").getFullPathName(), openStatus);
    // Starts three voices: item 1 on key 2, item 2 on key 3, and for -1 a metronome voice on key 0
    // that belongs to no file.
    for (int id : { 1, 2, -1 })
    {
        VxLib::PlayPlanAction action (id > 0 ? VxLib::PlayPlanAction::PlaySampleAction : VxLib::PlayPlanAction::MetronomeAction);
        action.codeNum = id;
        action.playMode = VxLib::PlayPlanAction::PlayOnce;
        pool->executePlayPlanAction (action, VxLib::Trigger::forKey (id + 1), 44100.0);
    }

    ASSERT_GT (status.totalBytes.load(), 0);

    // Item 1 is unused but still sounds: it stays, and so does its voice.
    pool->removeUnusedItems ({ 2 });
    EXPECT_EQ (pool->getNumItems(), 2);
    EXPECT_EQ (pool->getNumVoices(), 3);
    EXPECT_EQ (pool->getItemsKeptForVoices(), juce::Array<int> { 1 });

    // Key 2 is the trigger of item 1 (id + 1). With its voice gone, a second call with the same
    // list removes the item.
    pool->removeVoicesOfTrigger (VxLib::Trigger::forKey (2));
    pool->removeUnusedItems ({ 2 });
    EXPECT_EQ (pool->getNumItems(), 1);
    EXPECT_EQ (pool->getItem (1), nullptr);
    EXPECT_EQ (pool->getNumVoices(), 2);

    pool->removeVoicesOfTrigger (VxLib::Trigger::forKey (3));
    pool->removeUnusedItems ({});
    EXPECT_EQ (pool->getNumItems(), 0);
    EXPECT_EQ (pool->getNumVoices(), 1) << "a voice without a file stays";
    // With the last item gone its buffer memory is given back, although the metronome voice is
    // still there.
    EXPECT_EQ (status.totalBytes.load(), 0);
}

TEST_F (AudioPoolRegistryTest, LoadingProgressListsItemsWithoutAllPeaks)
{
    auto pool = makePool();
    int openStatus = 0;
    // Exactly four parts long, so loading three of them gives a fraction of 3 / 4 = 0.75.
    const int partial = pool->registerFile (writeFile ("four.wav", 1, 4 * VxLib::CachedAudioBuffer::defaultPartSize).getFullPathName(), openStatus);
    const int complete = pool->registerFile (writeFile ("one.wav").getFullPathName(), openStatus);

    pool->getItem (partial)->getBuffer().loadParts (nullptr, 3, VxLib::peaksWanted);
    pool->getItem (complete)->getBuffer().loadParts (nullptr, -1, VxLib::peaksWanted);

    auto snapshot = pool->saveToValueTree (VxLib::PoolKeys::AudioPool).createCopy();
    juce::ValueTree unopened (VxLib::PoolKeys::AudioPoolItem);
    // It has an id but no path, so it cannot be opened and stays in the progress list at 0.
    unopened.setProperty (VxLib::PoolKeys::uniqueID, 7, nullptr);
    snapshot.getChildWithName (VxLib::PoolKeys::AudioPoolItemList).appendChild (unopened, nullptr);

    auto other = makePool();
    other->restoreFromValueTree (snapshot);
    other->relocateMissingFiles ({});
    // The restored pool has buffers of its own, so the peaks are loaded again here.
    other->getItem (partial)->getBuffer().loadParts (nullptr, 3, VxLib::peaksWanted);
    other->getItem (complete)->getBuffer().loadParts (nullptr, -1, VxLib::peaksWanted);

    const auto progress = other->getLoadingProgress();
    // The fully loaded item is left out; the other two keep the order of the list.
    ASSERT_EQ (progress.size(), 2u);
    EXPECT_EQ (progress[0].uniqueId, partial);
    EXPECT_EQ (progress[0].fraction, 0.75f);
    EXPECT_EQ (progress[1].uniqueId, 7);
    EXPECT_EQ (progress[1].fraction, 0.0f);
}

//==============================================================================
// The audio thread takes the pool lock every block: opening files must not hold it.
TEST_F (AudioPoolRegistryTest, FilesAreOpenedWithoutThePoolLock)
{
    auto pool = makePool();
    const auto kick = writeFile ("k.wav", 1, 600000);

    // Round 0 registers a new file; round 1 opens the same file again as a restored item that has
    // not been tried.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "registerFile" : "relocateMissingFiles");
        const auto totalBefore = status.totalBytes.load();
        // Declared outside the block below: the future of std::async waits in its destructor,
        // which inside the block would run with the lock still held.
        std::future<void> work;

        {
            // Held as the audio thread would hold it while rendering a (very long) block.
            const VxLib::AudioPool::AudioThreadLock audioThreadHolds (*pool);
            std::promise<void> started;

            work = std::async (std::launch::async, [&]
            {
                started.set_value();
                int openStatus = 0;

                if (round == 0)
                    pool->registerFile (kick.getFullPathName(), openStatus);
                else
                    pool->relocateMissingFiles ({});
            });

            // Waiting for the worker to run first keeps a slow thread start out of the time
            // allowed for opening the file.
            started.get_future().wait();

            // The header is read and the parts are made while the lock is still held.
            const bool openedMeanwhile = plakoris::test::runMessageLoopUntil ([&] { return status.totalBytes.load() > totalBefore; });
            EXPECT_TRUE (openedMeanwhile);
        }

        // Waits only after the block has released the lock, so a worker that needs it to finish
        // can go on.
        work.wait();

        if (round == 0)
        {
            ASSERT_EQ (pool->getNumItems(), 1);

            // Make the item unopened again for the second round.
            auto tree = pool->saveToValueTree (VxLib::PoolKeys::AudioPool).createCopy();
            pool->restoreFromValueTree (tree);
            // The restored item holds no buffer memory, so any growth in round 1 comes from
            // relocateMissingFiles().
            ASSERT_EQ (status.totalBytes.load(), 0);
        }
        else
        {
            EXPECT_EQ (pool->getItem (1)->openStatus, AudioPoolItem::fileOpened);
        }
    }
}
} // namespace
