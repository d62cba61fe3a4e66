/*
 * Tests the deletion of a whole queue and its undo while the queue's sound is rendered. The
 * fixture builds an editor with two queues, maps tone files to their entries and to one key, and
 * renders blocks through the processor, on the test's own thread or, in the last test, on a
 * separate one. The first queue is deleted through the queue component's menu handler; the tests
 * then compare rendered samples exactly and watch how long the pool keeps the deleted queue's
 * file.
 */
#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "engine/project/ProjectAudioPoolAdapter.h"

#include <atomic>
#include <thread>

using namespace plakoris::test;
using VxLib::Trigger;
using VxLib::PlayPlanAction;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 256;

/** Two queues and the keyboard with files of their own, rendered through the player. */
struct DeletePlaylist : public QueueTest
{
    DeletePlaylist()
    {
        makeEditor (1400, 800);
        addQueues (2);
        deleted = queue (0).getListId();
        kept = queue (1).getListId();

        deletedFile = addToneFile ("deleted.wav", 1, 44100);
        keptFile = addToneFile ("kept.wav", 1, 44100);
        keyFile = addToneFile ("key.wav", 1, 44100);
        // Waits until no file is still loading, so that the renders compared later do not depend
        // on loading speed.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return pool().getLoadingProgress().empty(); }));

        // Three entries share one file here and two share another below; the tests expect these
        // counts after deletion and undo.
        for (int p : { 0, 1, 2 })
            map (Trigger::forQueueItem (deleted, p), item (deletedFile), juce::Colours::red);

        for (int p : { 0, 1 })
            map (Trigger::forQueueItem (kept, p), item (keptFile), juce::Colours::green);

        map (key, item (keyFile), juce::Colours::blue);

        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->prepareToPlay (rate, block);
    }

    static PlayPlanAction item (int file, int playMode = PlayPlanAction::LoopToggle)
    {
        PlayPlanAction action (PlayPlanAction::PlaySampleAction);
        action.codeNum = file;
        action.playMode = playMode;
        action.routing = VxLib::ChannelMixerArray<float> (1);
        return action;
    }

    juce::AudioBuffer<float> renderBlock()
    {
        juce::AudioBuffer<float> buffer (2, block);
        // A new AudioBuffer does not clear its samples, so without this the block could start with
        // garbage.
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return buffer;
    }

    /** Blocks of the trigger's item from its start; `between` runs before block 4. */
    juce::AudioBuffer<float> render (const Trigger& trigger, int blocks, const std::function<void()>& between = {})
    {
        // Ends what still sounds, so the output holds only the voice started here, from its
        // beginning.
        pool().deleteAllVoices();
        // The action is read from the mapping on every call, so a render after an undo plays the
        // restored entry and not a copy kept by the test.
        const auto entry = project().getKeyMapping().getActionForTrigger (trigger);
        project().getAudioPool().executePlayPlanAction (entry.action, entry.trigger, rate);
        juce::AudioBuffer<float> out (1, blocks * block);

        for (int b = 0; b < blocks; ++b)
        {
            // Four blocks, 1024 samples, have been rendered by then, so the voice is well under
            // way. With four blocks or fewer the callback does not run at all.
            if (b == 4 && between)
                between();

            out.copyFrom (0, b * block, renderBlock(), 0, 0, block);
        }

        return out;
    }

    void deleteFirstQueue()
    {
        markPanels();
        // Passes the chosen item straight to the handler, without opening a menu.
        QueueComponent::optionsMenuFinished (QueueComponent::deletePlaylistItem, &panel (0));
        EXPECT_TRUE (waitForRebuild());
    }

    /** An edit on another key that purges the pool, in its own undo step. */
    void purgingEdit (int i)
    {
        // Lives until the end of the function, so each call makes one undo step of its own.
        const Project::ScopedUndo undo (project(), "change volume");
        auto action = item (keyFile);
        // A different volume for each i makes every call a real change: i = 1 gives -1, i = 2
        // gives -2.
        action.volume = -(double) i;
        map (key, action, juce::Colours::blue);
    }

    int deleted = 0, kept = 0;
    int deletedFile = 0, keptFile = 0, keyFile = 0;
    const Trigger key { Trigger::KeyTrigger, 105 };
};

TEST_F (DeletePlaylist, OnlyThatQueuesEntriesGoAndUndoBringsThemBackPlaying)
{
    struct Case
    {
        const char* name;
        int laterSteps;
    };

    // Undone at once in a project without earlier steps, and once the step is the oldest kept.
    for (const auto& c : { Case { "undone at once", 0 }, Case { "undone as the oldest step", 9 } })
    {
        SCOPED_TRACE (c.name);
        render (Trigger::forQueueItem (deleted, 1), 2); // warms the pool up
        const auto reference = render (Trigger::forQueueItem (deleted, 1), 6);
        // Silence would compare equal to silence, so the reference has to be audible for the
        // comparison below to mean anything.
        ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.1f);
        const int stepsBefore = project().getNumUndoSteps();

        deleteFirstQueue();

        ASSERT_EQ (project().getQueues().size(), 1);
        EXPECT_EQ (queue (0).getListId(), kept);
        EXPECT_EQ (editor->topComponent->queuePanels.size(), 1);
        EXPECT_TRUE (entriesOf (deleted).empty());
        EXPECT_EQ (entriesOf (kept).size(), 2u);
        EXPECT_NE (project().getKeyMapping().findActionForTrigger (key), nullptr);
        EXPECT_EQ (project().getNumUndoSteps(), stepsBefore + 1);
        EXPECT_EQ (project().getUndoDescription(), "delete playlist");

        for (int i = 1; i <= c.laterSteps; ++i)
            purgingEdit (i);

        // If the history had overflowed, the deletion's step would have been dropped and no undo
        // could bring the queue back.
        ASSERT_LE (project().getNumUndoSteps(), Project::maxUndoSteps);

        // Undoes the later edits first and the deletion last: with 9 later steps, ten undos.
        for (int i = 0; i <= c.laterSteps; ++i)
            project().undo();

        ASSERT_EQ (project().getQueues().size(), 2);
        EXPECT_EQ (project().getQueues()[0]->getListId(), deleted);
        EXPECT_EQ (entriesOf (deleted).size(), 3u);
        EXPECT_TRUE (pool().containsItem (deletedFile)) << "the undo step kept the file";

        const auto again = render (Trigger::forQueueItem (deleted, 1), 6);

        // Samples are compared for exact equality, since the restored entry plays the same file
        // from the same start.
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (0, i), reference.getSample (0, i)) << i;

        // The project tells the application, which has the editor rebuild its queue area.
        editor->rebuildQueueArea();
        ASSERT_EQ (editor->topComponent->queuePanels.size(), 2);
        EXPECT_EQ (panel (0).getQueueId(), deleted);
        EXPECT_EQ (panel (0).getEntries()[1]->getAudioItemId(), deletedFile);
    }
}

TEST_F (DeletePlaylist, AVoiceOfADeletedEntryPlaysOnWithoutABreak)
{
    const auto entry = Trigger::forQueueItem (deleted, 0);
    render (entry, 2); // warms the pool up
    const auto reference = render (entry, 12);

    // Deleted between blocks, and the undo history then forgets the step: the file stays
    // while its voice sounds.
    const auto across = render (entry, 12, [&]
    {
        deleteFirstQueue();

        // The step a push drops still counts until the next push.
        for (int i = 1; i <= Project::maxUndoSteps + 1; ++i)
            purgingEdit (i);

        // The mapping no longer counts the file as used, so it is the sounding voice that keeps it
        // in the pool.
        EXPECT_FALSE (project().getKeyMapping().collectUsedPoolItemIds (true).contains (deletedFile));
        EXPECT_TRUE (pool().containsItem (deletedFile));
    });

    // Covers the 8 blocks after the deletion, samples 1024 to 3071, to make sure there is sound
    // where a break could occur.
    EXPECT_GT (reference.getMagnitude (0, 4 * block, 8 * block), 0.1f);

    for (int i = 0; i < reference.getNumSamples(); ++i)
        ASSERT_EQ (across.getSample (0, i), reference.getSample (0, i)) << i;

    // Once the voice has ended, the file nobody uses goes.
    pool().deleteAllVoices();
    // The file is removed some time after its last voice, so the message loop runs until it is
    // gone.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! pool().containsItem (deletedFile); }));
    EXPECT_TRUE (pool().containsItem (keptFile));
}

TEST_F (DeletePlaylist, RenderingNeverWaitsForTheMappingWhileTheQueueGoes)
{
    std::atomic<int> blocks { 0 };
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            ++blocks;
            // A block of 256 samples lasts about 5.8 ms at 44100 Hz, so with this short pause
            // blocks can follow one another faster than in real time.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    project().getAudioPool().executePlayPlanAction (item (deletedFile), Trigger::forQueueItem (deleted, 0), rate);

    // While the deletion holds the mapping's writer lock, the player renders on.
    bool renderedWhileLocked = false;
    auto& mapping = project().getKeyMapping();
    // Runs within the deletion and holds it up until 20 more blocks have been rendered. If
    // rendering waited for the mapping's lock, the count would stand still; the deadline of 30
    // seconds then ends the wait, and the test fails instead of hanging.
    mapping.setEntriesChangedCallback ([&]
    {
        pool().refillReadyVoices();
        const int start = blocks.load();
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (blocks.load() < start + 20 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // The callback may run more than once; one run that saw 20 blocks is enough.
        renderedWhileLocked = renderedWhileLocked || blocks.load() >= start + 20;
    });

    deleteFirstQueue();
    pool().setKeyMapping (&mapping);
    // The thread uses local variables by reference, so it is stopped and joined before they go out
    // of scope.
    running = false;
    audio.join();

    EXPECT_TRUE (renderedWhileLocked);
    EXPECT_TRUE (entriesOf (deleted).empty());
}
} // namespace
