// Playback that never drops out: parts are read ahead at every keep level, a key pressed
// right after a load sounds from its first sample, notes start ready-made voices without
// allocating, the audio input is captured and mixed in one pass, the message thread never
// allocates under the pool lock, a hanging read never holds up a stop, and fast click
// tracks lose no clicks.

#include "EngineTestFiles.h"
#include "PlayerTestSupport.h"
#include "VoiceTestSupport.h"
#include "engine/pool/DetachedFileReader.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using plakoris::test::PlayerTest;
using plakoris::test::ScopedAllocationCounter;
using plakoris::test::VoiceTest;
using VxLib::AudioPool;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;

std::atomic<bool> readHeld { false }, releaseHeldRead { false };

/** A file access of the pool's loaders, in the order the gate saw them. */
struct FileAccess
{
    juce::String path;
    int filePosition = VxLib::DetachedFileReader::openingAccess;
};

std::mutex accessesLock;
std::vector<FileAccess> accesses;

/** A file access gate for the pool's loaders that notes every access and holds it until
    released. */
void holdFileAccess (const juce::String& path, int filePosition)
{
    {
        const std::lock_guard<std::mutex> l (accessesLock);
        accesses.push_back ({ path, filePosition });
    }

    readHeld.store (true);

    while (! releaseHeldRead.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

/** While it lives, no file access of the pool's loaders gets through until release(); each
    is noted in order. */
struct HeldFileAccess
{
    HeldFileAccess()
    {
        readHeld.store (false);
        releaseHeldRead.store (false);
        takeAccesses();
        VxLib::DetachedFileReader::setAccessGateForTesting (holdFileAccess);
    }

    ~HeldFileAccess()
    {
        release();
        VxLib::DetachedFileReader::setAccessGateForTesting (nullptr);
    }

    void release() { releaseHeldRead.store (true); }

    static std::vector<FileAccess> takeAccesses()
    {
        const std::lock_guard<std::mutex> l (accessesLock);
        return std::exchange (accesses, {});
    }

    static std::vector<FileAccess> copyAccesses()
    {
        const std::lock_guard<std::mutex> l (accessesLock);
        return accesses;
    }
};

/** Renders blocks no faster than a device would ask for them. */
struct RealTimePace
{
    explicit RealTimePace (double sampleRate) : rate (sampleRate) {}

    void waitForBlock (int numSamples)
    {
        rendered += numSamples;
        std::this_thread::sleep_until (start + std::chrono::microseconds ((juce::int64) (1.0e6 * (double) rendered / rate)));
    }

    const double rate;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    juce::int64 rendered = 0;
};

/** Runs a change on the test's thread each time the audio thread has left a section of the
    pool lock, while the audio thread waits for it. */
struct SectionInterleaver : AudioPool::AudioSectionObserver
{
    void audioSectionLeft() override
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (finished)
            return;

        requested = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! requested || finished; });
    }

    /** Serves the audio thread's requests until finish() is called. */
    void serve (const std::function<void()>& change)
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            changed.wait (lock, [this] { return requested || finished; });

            if (finished)
                return;

            lock.unlock();
            change();
            lock.lock();
            requested = false;
            changed.notify_all();
        }
    }

    void finish()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false, finished = false;
};
} // namespace

//==============================================================================
TEST (PlaybackContinuity, ALongFilePlayedInRealTimeAtKeepLevelZeroNeverMissesAPart)
{
    // A mono file of three parts, one cue at its start: the permanent part takes between a
    // quarter and three quarters of the budget, so the keep level stays where it is put.
    PoolMemoryStatus status;
    plakoris::test::TemporaryFolder folder;
    const auto budget = (juce::uint32) (3.5 * 1048576.0);
    AudioPool pool (status, false, 200, true, budget, AudioPool::projectKeepSize);
    status.keepLevel.store (0);

    const auto file = folder.getChildFile ("long.wav");
    plakoris::test::writeIntegerTestFile (file, 1, 3 * partSize);
    int openStatus = 0;
    const int id = pool.registerFile (file.getFullPathName(), openStatus);
    ASSERT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);
    pool.setItemCuePositions (id, { 0.0 });

    auto& buffer = pool.getItem (id)->getBuffer();
    pool.setThreadEnabled (true);
    pool.startPoolThread();
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return buffer.getPart (0)->isLoaded(); }));
    ASSERT_EQ (status.keepLevel.load(), 0);
    status.cacheMissCount.store (0);

    // Five times the speed: a part lasts 1.2 s, the pool thread's passes 150 ms (a request
    // is loaded within two of them, which leaves room for a busy machine).
    PlayPlanAction action (PlayPlanAction::PlaySampleAction);
    action.codeNum = id;
    action.playMode = PlayPlanAction::PlayOnce;
    action.pitch = 5.0;
    action.routing = VxLib::ChannelMixerArray<float> (1);
    const double rate = 44100.0;
    pool.executePlayPlanAction (action, Trigger::forKey (0), rate);

    RealTimePace pace (rate);
    juce::AudioBuffer<float> block (1, 512);

    for (int b = 0; b < 400 && pool.getNumVoices() > 0; ++b)
    {
        block.clear();
        pool.renderVoices (block, rate);
        pace.waitForBlock (block.getNumSamples());
    }

    pool.stopPoolThread();
    EXPECT_GE (pace.rendered, 3 * partSize / 5) << "the file played to its end";
    EXPECT_EQ (pool.getNumVoices(), 0) << "the file played to its end";
    EXPECT_EQ (status.keepLevel.load(), 0);
    EXPECT_EQ (status.cacheMissCount.load(), 0);
}

//==============================================================================
struct PlayerContinuityTest : public PlayerTest
{
    static PlayPlanAction withNote (PlayPlanAction action, int note)
    {
        action.midiNote.on = true;
        action.midiNote.channelNumber = -1;
        action.midiNote.noteNumber = note;
        return action;
    }
};

// How soon the part comes is measured by the benchmark of the first part after a load
// (bench/engine_project.cpp); here, the order: the voice asks for its part before the pool
// has read anything, waits, and then sounds the file from its first sample.
TEST_F (PlayerContinuityTest, AKeyPressedRightAfterAProjectLoadSoundsItsFirstSamples)
{
    const double rate = 44100.0;
    prepare (rate, 512);

    // The master volume has ramped up: the voice's samples come out unchanged.
    for (int b = 0; b < 2; ++b)
        processBlock (512);

    // Another key's file, which the load also gives the pool to read: listed first and
    // longer than a part, so that reading the files in the pool's list order would read all
    // of it before the pressed key's.
    const int otherId = addNoiseFile (numChannels, 3 * partSize, rate);
    map (Trigger::forKey (1), playAction (otherId));
    juce::AudioBuffer<float> fileSamples;
    const int id = addNoiseFile (numChannels, 30000, rate, &fileSamples);
    map (Trigger::forKey (0), playAction (id));

    const auto projectFile = folder.getChildFile ("cold.plakor");
    ASSERT_TRUE (container->saveDocument (projectFile).wasOk());
    newProject();

    // Nothing the pool's loaders read gets through until the key has asked.
    HeldFileAccess held;
    ASSERT_TRUE (container->loadDocument (projectFile).wasOk());
    press (Trigger::forKey (0), rate);

    const auto firstBlock = processBlock (512);
    auto& part = *pool().getItem (id)->getBuffer().getPart (0);
    const auto pressedPath = pool().getItem (id)->getBuffer().getFilePath();
    const auto otherPath = pool().getItem (otherId)->getBuffer().getFilePath();
    EXPECT_EQ (firstBlock.getMagnitude (0, 512), 0.0f) << "the voice waits for its first part";
    ASSERT_FALSE (part.isLoaded()) << "read before the key was pressed";
    EXPECT_TRUE (part.isNeededNow()) << "the voice asked for its first part";

    // The voice's wait counts in blocks of material, and none is rendered meanwhile.
    held.release();
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return part.isLoaded(); }));

    juce::AudioBuffer<float> out (numChannels, 16 * 512);

    for (int b = 0; b < 16; ++b)
    {
        const auto block = processBlock (512, (b + 1) * 512);

        for (int ch = 0; ch < numChannels; ++ch)
            out.copyFrom (ch, b * 512, block, ch, 0, 512);
    }

    const int first = plakoris::test::firstAbove (out, 0, 0.0f);
    ASSERT_GE (first, 0) << "the key sounded";
    ASSERT_LT (first, 512) << "it sounded in the block after its part came";

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (ch, first + i), fileSamples.getSample (ch, i)) << "channel " << ch << " sample " << i;

    // The order of the reads: the pressed key's first part before anything of the other
    // file past its own first part (which the passes read ahead once the parts at the cues
    // are in).
    const auto isPressedFirstPart = [&] (const FileAccess& a) { return a.path == pressedPath && a.filePosition == 0; };
    const auto isOtherLaterPart = [&] (const FileAccess& a) { return a.path == otherPath && a.filePosition >= partSize; };
    ASSERT_TRUE (plakoris::test::waitUntil ([&]
    {
        const auto seen = HeldFileAccess::copyAccesses();
        return std::any_of (seen.begin(), seen.end(), isOtherLaterPart);
    })) << "the other file's later parts were never read";

    const auto order = HeldFileAccess::copyAccesses();
    std::string listed;

    for (const auto& a : order)
        listed += (a.path == pressedPath ? "pressed@" : a.path == otherPath ? "other@" : "?@")
                  + (a.filePosition == VxLib::DetachedFileReader::openingAccess ? std::string ("open")
                                                                                 : std::to_string (a.filePosition))
                  + " ";

    const auto pressedRead = std::find_if (order.begin(), order.end(), isPressedFirstPart);
    ASSERT_NE (pressedRead, order.end()) << "the pressed key's first part was never read: " << listed;
    EXPECT_EQ (std::count_if (order.begin(), order.end(), isPressedFirstPart), 1) << listed;
    EXPECT_LT (pressedRead - order.begin(), std::find_if (order.begin(), order.end(), isOtherLaterPart) - order.begin())
        << "the other file was read ahead before the pressed key's first part: " << listed;
}

TEST_F (PlayerContinuityTest, ABlockOfMappedNoteOnsWithATriggerGroupAllocatesAndFreesNothing)
{
    const double rate = 48000.0;
    prepare (rate, 256);

    auto grouped = playAction (addNoiseFile (numChannels, 20000, rate));
    grouped.triggerGroup = 3;
    map (Trigger::forKey (0), withNote (grouped, 60));

    auto member = playAction (addNoiseFile (1, 20000, rate));
    member.triggerGroup = 3;
    map (Trigger::forKey (1), member);

    map (Trigger::forKey (2), withNote (playAction (addNoiseFile (numChannels, 20000, rate), PlayPlanAction::LoopWhileHeld), 62));

    auto metronome = PlayPlanAction (PlayPlanAction::MetronomeAction);
    metronome.metronome.on = false; // no clicks: the count below is of the started voices
    map (Trigger::forKey (3), withNote (metronome, 64));

    processBlock (256);

    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    for (const int note : { 60, 62, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    juce::AudioBuffer<float> block (numChannels, 256);
    block.clear();

    {
        const ScopedAllocationCounter counter;
        processor->processBlock (block, midi);
        EXPECT_EQ (counter.getCount(), 0);
        EXPECT_EQ (counter.getFreeCount(), 0);
    }

    EXPECT_EQ (pool().getNumVoices(), 4) << "both group members, the loop and the metronome";
    EXPECT_EQ (pool().getKeptStartCount(), 0);
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);

    // The ready voices are built again, off the audio thread.
    pool().refillReadyVoices();
    EXPECT_EQ (pool().getNumReadyVoices(), 4 * AudioPool::readyVoicesPerEntry);
}

TEST_F (PlayerContinuityTest, ANoteWithoutAReadyVoiceIsKeptAndStartsAfterTheRefill)
{
    const double rate = 44100.0;
    prepare (rate, 128);
    map (Trigger::forKey (0), withNote (playAction (addNoiseFile (1, 20000, rate)), 60));

    for (int press = 0; press <= AudioPool::readyVoicesPerEntry; ++press)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1);
        processBlock (128, midi);
    }

    EXPECT_EQ (pool().getNumVoices(), AudioPool::readyVoicesPerEntry);
    EXPECT_EQ (pool().getKeptStartCount(), 1) << "the third note found no ready voice";

    pool().refillReadyVoices();
    processBlock (128);
    EXPECT_EQ (pool().getNumVoices(), AudioPool::readyVoicesPerEntry + 1) << "it started in the first block after the refill";
}

TEST_F (PlayerContinuityTest, OnlyEntriesANoteCanStartHoldReadyVoicesAndAQueueStepSoundsWithoutOne)
{
    const double rate = 48000.0;
    prepare (rate, 256);
    const int file = addNoiseFile (1, 20000, rate);
    const int queue = project().createQueue ("Show");

    // A show's queue, whose entries only queue steps on the message thread start.
    constexpr int numCues = 300;

    for (int p = 0; p < numCues; ++p)
        map (Trigger::forQueueItem (queue, p), playAction (file));

    // What the audio thread can start: an entry on a note and the member of its trigger
    // group. Keys without a note, or with their note switched off, it cannot.
    auto noted = withNote (playAction (file), 60);
    noted.triggerGroup = 5;
    map (Trigger::forKey (0), noted);
    auto member = playAction (file);
    member.triggerGroup = 5;
    map (Trigger::forKey (1), member);
    map (Trigger::forKey (2), playAction (file));
    auto switchedOff = withNote (playAction (file), 61);
    switchedOff.midiNote.on = false;
    map (Trigger::forKey (3), switchedOff);

    pool().refillReadyVoices();
    EXPECT_EQ (pool().getNumReadyVoices(), 2 * AudioPool::readyVoicesPerEntry);

    // The device comes back at another rate: the same voices, built for it.
    prepare (44100.0, 256);
    processBlock (256);
    pool().refillReadyVoices();
    EXPECT_EQ (pool().getNumReadyVoices(), 2 * AudioPool::readyVoicesPerEntry);

    // A step far down the queue sounds in the next block, its voice built as it starts.
    project().findQueue (queue)->getPosition().set (numCues - 50);
    project().triggerQueue (queue, 44100.0);
    ASSERT_EQ (pool().getNumVoices(), 1);
    EXPECT_GT (processBlock (256).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (project().findQueue (queue)->getCurrentPosition(), numCues - 49);

    // The note still starts its two entries on their ready voices, allocating nothing.
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    juce::AudioBuffer<float> block (numChannels, 256);
    block.clear();

    {
        const ScopedAllocationCounter counter;
        processor->processBlock (block, midi);
        EXPECT_EQ (counter.getAllocationsAndFrees(), 0);
    }

    EXPECT_EQ (pool().getNumVoices(), 3);
    EXPECT_EQ (pool().getKeptStartCount(), 0);
}

TEST_F (PlayerContinuityTest, EveryEntryOfANoteIsExecutedHoweverManyThereAre)
{
    // More entries on one note than any fixed list would hold: none may be dropped.
    const double rate = 44100.0;
    prepare (rate, 128);
    auto metronome = withNote (PlayPlanAction (PlayPlanAction::MetronomeAction), 70);
    metronome.metronome.on = false;
    constexpr int numEntries = 1500;

    // Loaded in one go, as a project load does.
    VxLib::TriggerActionMapping many (nullptr);

    for (int i = 0; i < numEntries; ++i)
        many.setActionForTrigger (Trigger (Trigger::KeyTrigger, 1000 + i), metronome, juce::Colours::aquamarine);

    project().getKeyMapping().restoreFromValueTree (many.saveToValueTree ("KeyMapping"));
    ASSERT_EQ (project().getKeyMapping().getNumEntries(), numEntries);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, 0.8f), 0);
    processBlock (128, midi);

    EXPECT_EQ (pool().getNumVoices(), numEntries);
    EXPECT_EQ (pool().getKeptStartCount() + pool().getDroppedStartCount(), 0);
}

TEST_F (PlayerContinuityTest, ZeroInputGivesExactlyZeroOutputWhileInputVoicesAreToggledAndRerouted)
{
    const double rate = 48000.0;
    prepare (rate, 64);
    map (Trigger::forKey (0), audioInAction (PlayPlanAction::LoopToggle));
    const auto entry = project().getKeyMapping().findActionForTrigger (Trigger::forKey (0));

    // The input buffer holds a loud signal from earlier blocks.
    pool().executeEntry (entry, rate);

    for (int b = 0; b < 4; ++b)
        processBlock (64, b * 64);

    pool().executeEntry (entry, rate);
    processBlock (64);
    ASSERT_EQ (pool().getNumVoices(), 0);

    // Every time the audio thread leaves a section of the pool lock, it waits while this
    // thread toggles the input voice and swaps its routing: a start or a re-route lands
    // exactly between any two sections of a block, every block.
    SectionInterleaver interleaver;
    pool().setAudioSectionObserver (&interleaver);
    int loudBlocks = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (numChannels, 64);
        juce::MidiBuffer midi;

        for (int b = 0; b < 200; ++b)
        {
            block.clear();
            processor->processBlock (block, midi);

            if (block.getMagnitude (0, 64) != 0.0f)
                ++loudBlocks;
        }

        interleaver.finish();
    });

    VxLib::ChannelMixerArray<float> first (0), second (0);
    first.setGain (0, 0, 1.0f);
    second.setGain (1, 1, 1.0f);
    int changes = 0;

    interleaver.serve ([&]
    {
        pool().executeEntry (entry, rate);
        pool().setVoiceChannelMatrix (entry->trigger, changes++ % 2 == 0 ? first : second);
    });

    audio.join();
    pool().setAudioSectionObserver (nullptr);
    EXPECT_GE (changes, 200);
    EXPECT_EQ (loudBlocks, 0);
}

//==============================================================================
namespace
{
/** Counts what the message thread allocates and frees while it holds the pool lock. */
struct AllocationsUnderPoolLock : AudioPool::LockSectionObserver
{
    void lockEntered() override
    {
        if (depth++ == 0)
            counter.emplace();
    }

    void lockLeft() override
    {
        if (--depth == 0)
        {
            total += counter->getAllocationsAndFrees();
            ++sections;
            counter.reset();
        }
    }

    int depth = 0;
    std::optional<ScopedAllocationCounter> counter;
    long long total = 0;
    int sections = 0;
};
} // namespace

TEST_F (PlayerContinuityTest, TheMessageThreadNeverAllocatesWhileItHoldsThePoolLock)
{
    const double rate = 44100.0;
    prepare (rate, 128);
    AllocationsUnderPoolLock observer;
    pool().setLockSectionObserver (&observer);

    const int id = addNoiseFile (numChannels, 300000, rate);
    auto action = playAction (id);
    action.metronome.on = true;
    map (Trigger::forKey (0), action);
    map (Trigger::forKey (1), playAction (addNoiseFile (1, 1000, rate), PlayPlanAction::LoopWhileHeld));

    // Toggles, a mute group and the stop actions take the lock in the execution itself.
    auto toggle = playAction (id, PlayPlanAction::LoopToggle);
    toggle.muteGroup = 3;
    map (Trigger::forKey (2), toggle);
    auto stopAll = playAction (id);
    stopAll.atype = PlayPlanAction::StopAllFadeOutAction;
    map (Trigger::forKey (3), stopAll);
    stopAll.atype = PlayPlanAction::StopAllNowAction;
    map (Trigger::forKey (4), stopAll);

    for (int i = 0; i < 3; ++i)
        press (Trigger::forKey (i % 2), rate);

    processBlock (128);

    for (const int key : { 2, 2, 2, 3 })
        press (Trigger::forKey (key), rate);

    pool().stopVoicesOfTrigger (Trigger::forKey (1), true);
    pool().fadeOutAllVoices (0.1);
    pool().fadeOutQueueVoices (1);
    juce::ignoreUnused (pool().getNumVoices(), pool().getNumReadyVoices(), pool().getUniqueIdCounter(),
                        pool().getItemNumChannels (id), pool().getItemSampleRate (id), pool().getItemLengthInSamples (id),
                        pool().getItemAbsolutePath (id));
    EXPECT_TRUE (pool().redirectItem (id, pool().getItemAbsolutePath (id)));

    for (int i = 0; i < 3; ++i)
        press (Trigger::forKey (i % 2), rate);

    processBlock (128);
    press (Trigger::forKey (4), rate);

    for (int i = 0; i < 3; ++i)
        press (Trigger::forKey (i % 2), rate);

    processBlock (128);

    VxLib::ChannelMixerArray<float> matrix (numChannels);
    matrix.setGain (0, 1, 0.5f);
    pool().setVoiceChannelMatrix (Trigger::forKey (0), matrix);
    pool().setVoiceClickChannelMatrix (Trigger::forKey (0), matrix);
    pool().setVoiceVolume (Trigger::forKey (0), 0.5f);
    pool().setVoicePitch (Trigger::forKey (0), 1.5);
    juce::ignoreUnused (pool().getPlayingVoicesInfo(), pool().getFileIssues(), pool().getLoadingProgress(),
                        pool().getItemFileName (id), pool().hasKeptVoice (Trigger::forKey (1)));
    pool().setItemCuePositions (id, { 0.0, 0.5 });
    pool().updateRelativePaths (folder.get().getFullPathName());
    pool().relocateMissingFiles (folder.get().getFullPathName());
    pool().refillReadyVoices();
    pool().removeVoicesOfTrigger (Trigger::forKey (1));
    project().getKeyMapping().removeActionOfTrigger (Trigger::forKey (1)); // drops its file
    pool().deleteAllVoices();
    pool().releaseAllVoicesAndBuffers();

    pool().setLockSectionObserver (nullptr);
    EXPECT_GT (observer.sections, 20);
    EXPECT_EQ (observer.total, 0);
}

//==============================================================================
namespace
{
/** A pool of its own with one registered mono file of 30000 samples; `openStatus` tells
    whether it opened. */
struct PoolOfOneFile
{
    PoolOfOneFile (bool peakData, const char* fileName)
        : pool (status, peakData, 200, true, AudioPool::projectCacheBudget, AudioPool::projectKeepSize),
          file (folder.getChildFile (fileName))
    {
        plakoris::test::writeIntegerTestFile (file, 1, 30000);
        id = pool.registerFile (file.getFullPathName(), openStatus);
    }

    PoolMemoryStatus status;
    plakoris::test::TemporaryFolder folder;
    AudioPool pool;
    const juce::File file;
    int openStatus = 0;
    int id = -1;
};

/** Counts the message thread's sections under the pool lock. */
struct PoolLockSections : AudioPool::LockSectionObserver
{
    void lockEntered() override { ++entered; }
    void lockLeft() override {}

    int entered = 0;
};
} // namespace

// The editor asks for the loading progress several times a second while files load. The
// walk takes every buffer's lock, which the pool thread holds in its scans: under the pool
// lock, the audio thread would wait for the pool thread.
TEST (PlaybackContinuity, TheLoadingProgressLeavesThePoolLockToTheAudioThread)
{
    PoolOfOneFile one (true, "loading.wav");
    auto& pool = one.pool;
    ASSERT_EQ (one.openStatus, VxLib::AudioPoolItem::fileOpened);

    PoolLockSections sections;
    pool.setLockSectionObserver (&sections);
    const auto progress = pool.getLoadingProgress();
    pool.setLockSectionObserver (nullptr);

    // The file's peak data may be loaded already or not: the walk is the same.
    EXPECT_LE (progress.size(), (size_t) 1);
    EXPECT_TRUE (progress.empty() || progress[0].uniqueId == one.id);
    EXPECT_EQ (sections.entered, 0);
}

//==============================================================================
TEST (PlaybackContinuity, StoppingThePoolThreadDuringAHangingReadReturnsWhileTheReadStillHangs)
{
    PoolOfOneFile one (false, "share.wav");
    auto& pool = one.pool;
    const int id = one.id;
    ASSERT_EQ (one.openStatus, VxLib::AudioPoolItem::fileOpened);
    pool.setItemCuePositions (id, { 0.0 });

    int told = 0;
    pool.onFileAccessAbandoned = [&told] (const juce::String& message)
    {
        ++told;
        EXPECT_TRUE (message.contains ("share.wav"));
    };

    // Every file access of the loader now hangs, as on a network share that went away.
    readHeld.store (false);
    releaseHeldRead.store (false);
    VxLib::DetachedFileReader::setAccessGateForTesting (holdFileAccess);

    // Unhung at last whatever happens, so that a stop that waits for the read cannot hang
    // the test program; the read still hanging when the stop returns is what is checked.
    std::thread safety ([]
    {
        for (int i = 0; i < 12000 && ! releaseHeldRead.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        releaseHeldRead.store (true);
    });

    pool.setThreadEnabled (true);
    pool.startPoolThread();
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([] { return readHeld.load(); }));

    pool.stopPoolThread();
    EXPECT_FALSE (releaseHeldRead.load()) << "the stop waited for the hanging read";
    EXPECT_FALSE (pool.isThreadRunning());
    EXPECT_EQ (pool.getAbandonedFileAccessCount(), 1);
    EXPECT_EQ (told, 1);

    // Once more: the user has been told already.
    readHeld.store (false);
    pool.startPoolThread();
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([] { return readHeld.load(); }));
    pool.stopPoolThread();
    EXPECT_EQ (told, 1);

    // The hanging reads return at last; what they read is never installed.
    releaseHeldRead.store (true);
    VxLib::DetachedFileReader::setAccessGateForTesting (nullptr);
    safety.join();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (pool.getItem (id)->getBuffer().getPart (0)->isLoaded());
    EXPECT_EQ (one.status.loadedBytes.load(), 0);
}

//==============================================================================
struct ClickContinuityTest : public VoiceTest
{
};

TEST_F (ClickContinuityTest, EightClickTracksInSixteenthsAt300BpmDropNoClick)
{
    const double rate = 44100.0;

    for (int track = 0; track < 8; ++track)
    {
        PlayPlanAction action (PlayPlanAction::MetronomeAction);
        action.metronome.on = true;
        action.metronome.bpm = 300.0;
        action.metronome.beat = 16;
        action.metronome.bar = 4;
        action.metronome.offset = 0.003 * track;
        execute (action, Trigger::forKey (track), rate);
    }

    const auto out = render (2, (int) (4.0 * rate), rate, { 512 });
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (pool->getDroppedClickCount(), 0);
}
