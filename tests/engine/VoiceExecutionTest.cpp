// Executing items in the pool: play modes, toggles, mute and trigger groups, stop commands,
// voices without a chain, and actions from another thread while the audio thread renders.

#include "VoiceTestSupport.h"
#include "model/TriggerActionMapping.h"

#include <future>
#include <thread>

using plakoris::test::VoiceTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
struct VoiceExecutionTest : public VoiceTest
{
    VoiceExecutionTest()
    {
        longFile = addFile (1, 100000, 44100.0, [] (int, int) { return 0.5f; });
    }

    // Returns a fresh action per call, so a test can change its release time, routing or trigger
    // group without touching the items of other keys.
    PlayPlanAction item (int playMode, int muteGroup = PlayPlanAction::noGroup) const
    {
        auto action = playAction (longFile, playMode);
        action.muteGroup = muteGroup;
        return action;
    }

    /** The editor's key release: hold-type play modes release their voices. */
    void releaseKey (const PlayPlanAction& action, const Trigger& trigger)
    {
        // For PlayOnce and the toggles the condition is false and letting go of the key changes
        // nothing. For the held modes the stop is a release: with a release time the voice fades,
        // with 0 it is gone after the next block.
        if (PlayPlanAction::stopsOnKeyRelease (action.playMode))
            pool->stopVoicesOfTrigger (trigger, false);
    }

    int voicesOf (const Trigger& trigger)
    {
        // Counted from the pool's own list, so a voice waiting in its pre-delay or still releasing
        // counts just like a sounding one.
        int count = 0;

        for (const auto& info : pool->getPlayingVoicesInfo())
            if (info.trigger == trigger)
                ++count;

        return count;
    }

    void renderBlock() { render (2, 512, 44100.0); }

    int longFile = -1;
};

const Trigger keyA = Trigger::forKey (0);
const Trigger keyB = Trigger::forKey (1);
const Trigger keyC = Trigger::forKey (2);
} // namespace

TEST_F (VoiceExecutionTest, PlayModesDecideWhatPressReleaseAndPressAgainDo)
{
    // Expected voice counts in the order of the steps. PlayOnce reads 1, 1, 2, 0: the key release
    // leaves its voice alone, the second press adds another beside it, and both run out with the
    // file. LoopToggle reads 1, 1, 0, 0, because its second press stops the voice instead.
    struct Case
    {
        int playMode;
        int afterPress, afterRelease, afterPressAgain, afterFileEnd;
    };

    // Voices of the key after each step and one rendered block (release time 0).
    const Case cases[] = {
        { PlayPlanAction::NoPlayMode,        0, 0, 0, 0 },
        { PlayPlanAction::PlayOnce,          1, 1, 2, 0 },
        { PlayPlanAction::PlayOnceWhileHeld, 1, 0, 1, 0 },
        { PlayPlanAction::LoopWhileHeld,     1, 0, 1, 1 },
        { PlayPlanAction::LoopToggle,        1, 1, 0, 0 },
        { PlayPlanAction::PlayOnceToggle,    1, 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // A LoopWhileHeld case ends with a voice still sounding, which would otherwise be counted
        // in the next case under the same key.
        pool->deleteAllVoices();
        const auto action = item (c.playMode);

        execute (action, keyA);
        renderBlock();
        EXPECT_EQ (voicesOf (keyA), c.afterPress) << "play mode " << c.playMode;

        releaseKey (action, keyA);
        renderBlock();
        EXPECT_EQ (voicesOf (keyA), c.afterRelease) << "play mode " << c.playMode;

        // By now the held modes have lost their first voice and start anew, while a toggle still
        // finds its voice and stops it.
        execute (action, keyA);
        renderBlock();
        EXPECT_EQ (voicesOf (keyA), c.afterPressAgain) << "play mode " << c.playMode;

        // Beyond the end of the file only loops still sound.
        render (1, 100000, 44100.0, { 4096 });
        // The second press has rendered 512 of its 100000 samples before this render of another
        // 100000, so a voice that plays once is certain to have passed the end.
        EXPECT_EQ (voicesOf (keyA), c.afterFileEnd) << "play mode " << c.playMode;
    }
}

TEST_F (VoiceExecutionTest, ATogglePressedWhileItsVoiceReleasesDoesNotStartAnother)
{
    auto action = item (PlayPlanAction::LoopToggle);
    // One second is 44100 samples, so the voice is still releasing after the 512-sample blocks
    // rendered below.
    action.releaseTime = 1.0;
    execute (action, keyA);
    renderBlock();
    execute (action, keyA);
    renderBlock();
    ASSERT_EQ (voicesOf (keyA), 1) << "releasing";

    // A toggle has to treat a releasing voice as its own. If it looked for unreleased voices only,
    // this third press would start a second voice and the count would be 2.
    execute (action, keyA);
    renderBlock();
    EXPECT_EQ (voicesOf (keyA), 1) << "the releasing voice is found and released again";
    EXPECT_GT (pool->getPlayingVoicesInfo()[0].releaseProgress, 0.0f);
}

TEST_F (VoiceExecutionTest, MuteGroupsReleaseTheOtherVoicesOfTheirGroup)
{
    execute (item (PlayPlanAction::PlayOnce, 2), keyA);
    execute (item (PlayPlanAction::PlayOnce, 3), keyC);
    renderBlock();
    // The press in group 2 must reach keyA's voice, which shares the group under another trigger,
    // but not keyC's voice in group 3.
    execute (item (PlayPlanAction::PlayOnce, 2), keyB);
    renderBlock();

    EXPECT_EQ (voicesOf (keyA), 0) << "same group: released";
    EXPECT_EQ (voicesOf (keyB), 1);
    EXPECT_EQ (voicesOf (keyC), 1) << "other group";

    // A play mode of 0 only mutes its group.
    execute (item (PlayPlanAction::NoPlayMode, 3), keyA);
    renderBlock();
    EXPECT_EQ (voicesOf (keyC), 0);
    EXPECT_EQ (voicesOf (keyA), 0);
}

TEST_F (VoiceExecutionTest, GroupNumbersBelowOneAreNoGroup)
{
    // If one of these numbers were taken for a real group, keyB's press would release keyA's
    // voice.
    for (int group : { 0, -1, -7 })
    {
        pool->deleteAllVoices();
        execute (item (PlayPlanAction::PlayOnce, group), keyA);
        execute (item (PlayPlanAction::PlayOnce, group), keyB);
        renderBlock();
        EXPECT_EQ (voicesOf (keyA), 1) << "group " << group;
        EXPECT_EQ (voicesOf (keyB), 1) << "group " << group;
    }
}

TEST_F (VoiceExecutionTest, AToggleInAMuteGroupStopsItsOwnVoiceAndStartsNothing)
{
    // The second press meets its own voice twice, as the toggle's voice and as a member of the
    // mute group. If muting hid the voice from the toggle, the press would start a new one and the
    // pool would end with 1 voice.
    const auto action = item (PlayPlanAction::PlayOnceToggle, 4);
    execute (action, keyA);
    renderBlock();
    execute (action, keyA);
    renderBlock();
    EXPECT_EQ (pool->getNumVoices(), 0);
}

TEST_F (VoiceExecutionTest, ATriggerGroupExecutesEveryEntryOfTheGroupWithItsOwnTrigger)
{
    VxLib::TriggerActionMapping mapping (pool.get());
    auto a = item (PlayPlanAction::PlayOnce);
    a.triggerGroup = 1;
    auto b = a;
    // Copied from the first action, so it belongs to trigger group 1 as well; its type alone sets
    // it apart.
    auto queueStep = a;
    queueStep.atype = PlayPlanAction::TriggerQueueAction;
    auto c = item (PlayPlanAction::PlayOnce);

    mapping.setActionForTrigger (keyA, a, juce::Colours::red);
    mapping.setActionForTrigger (keyB, b, juce::Colours::red);
    mapping.setActionForTrigger (Trigger::forKey (5), queueStep, juce::Colours::red);
    mapping.setActionForTrigger (keyC, c, juce::Colours::red);

    // The list gets the mapping's entry count, 4, which is enough for a group of any size in this
    // mapping.
    VxLib::TriggerActionList list (mapping.getNumEntries());
    pool->executeWithTriggerGroup (mapping, *mapping.findActionForTrigger (keyA), 44100.0, list);
    EXPECT_EQ (list.size(), 3) << "the queue entry is left to the caller";
    EXPECT_EQ (voicesOf (keyA), 1);
    EXPECT_EQ (voicesOf (keyB), 1);
    EXPECT_EQ (voicesOf (keyC), 0);
    EXPECT_EQ (pool->getNumVoices(), 2);

    // The same list is used again. The ungrouped keyC adds one voice, 2 to 3; entries left over
    // from the first call would have started two more and made it 5.
    pool->executeWithTriggerGroup (mapping, *mapping.findActionForTrigger (keyC), 44100.0, list);
    EXPECT_EQ (voicesOf (keyC), 1);
    EXPECT_EQ (pool->getNumVoices(), 3);
}

TEST_F (VoiceExecutionTest, StopAllNowDeletesEveryVoiceAtOnce)
{
    execute (item (PlayPlanAction::PlayOnce), keyA);
    execute (PlayPlanAction (PlayPlanAction::MetronomeAction), keyB);
    ASSERT_EQ (pool->getNumVoices(), 2);

    // No block is rendered before the count, so the voices have to be deleted within the call
    // itself.
    execute (PlayPlanAction (PlayPlanAction::StopAllNowAction), keyC);
    EXPECT_EQ (pool->getNumVoices(), 0);
}

TEST_F (VoiceExecutionTest, StopAllFadeOutReleasesSoundingVoicesAndDropsWaitingOnes)
{
    auto sounding = item (PlayPlanAction::LoopToggle);
    sounding.routing = VxLib::ChannelMixerArray<float> (1);
    auto waiting = item (PlayPlanAction::PlayOnce);
    // Ten seconds is far longer than what is rendered here, so this voice never gets to sound.
    waiting.preDelay = 10.0;
    execute (sounding, keyA);
    execute (waiting, keyB);
    PlayPlanAction silentMetronome (PlayPlanAction::MetronomeAction);
    // A metronome without audible clicks is still a voice to be stopped, but leaves the output to
    // the loop's fade, which is compared sample by sample.
    silentMetronome.metronome.volumeIsMinusInfinity = true;
    execute (silentMetronome, keyC);
    renderBlock();
    ASSERT_EQ (voicesOf (keyA) + voicesOf (keyB) + voicesOf (keyC), 3);

    PlayPlanAction fadeOut (PlayPlanAction::StopAllFadeOutAction);
    // The command brings its own fade length, 441 samples at 44100 Hz, and the sounding item's
    // release time does not matter.
    fadeOut.releaseTime = 0.01;
    execute (fadeOut, Trigger::forKey (9));
    EXPECT_EQ (voicesOf (keyB), 0) << "a voice in its pre-delay goes at once";

    auto out = render (1, 1000, 44100.0);

    // The ramp starts at full level and falls linearly: sample 0 is 0.5, sample 220 about 0.25,
    // and sample 441 would be 0.
    for (int i = 0; i < 441; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), 0.5f * (1.0f - (float) i / 441.0f));

    EXPECT_EQ (out.getMagnitude (0, 441, 559), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 0) << "the metronome voice went at the end of the block";

    // With release time 0 every voice is silent at once.
    execute (sounding, keyA);
    renderBlock();
    fadeOut.releaseTime = 0.0;
    execute (fadeOut, Trigger::forKey (9));
    EXPECT_EQ (render (1, 512, 44100.0).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 0);
}

TEST_F (VoiceExecutionTest, AFadeOutContinuesARunningReleaseAtItsRelativePoint)
{
    auto action = item (PlayPlanAction::PlayOnceWhileHeld);
    action.routing = VxLib::ChannelMixerArray<float> (1);
    action.releaseTime = 2.0;
    execute (action, keyA);
    renderBlock();
    pool->stopVoicesOfTrigger (keyA, false);
    render (1, 44100, 44100.0, { 4410 }); // one second into the two-second release

    PlayPlanAction fadeOut (PlayPlanAction::StopAllFadeOutAction);
    fadeOut.releaseTime = 1.0;
    execute (fadeOut, keyB);
    // The half-finished release goes on at half level. Sample 11025 is half way through what
    // remains: 0.25 x 0.5 = 0.125. The voice has then read 512 + 44100 + 22050 = 66662 samples, so
    // the end of the file plays no part in the fade.
    auto out = render (1, 22100, 44100.0, { 4410 });

    // From half way through the new one-second release: 0.5 x 0.5 down to 0 in 22050 samples.
    EXPECT_NEAR (out.getSample (0, 0), 0.25f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (0, 11025), 0.125f, 1.0e-4f);
    EXPECT_EQ (out.getMagnitude (0, 22050, 50), 0.0f);
}

TEST_F (VoiceExecutionTest, ActionsThatPlayNothingLeaveTheVoicesAlone)
{
    execute (item (PlayPlanAction::PlayOnce), keyA);

    for (int type : { 0, 5, 19, 21, 30, -1 })
    {
        // Apart from its type the action is a complete PlayOnce item, so the type alone must keep
        // it from starting a voice.
        auto action = item (PlayPlanAction::PlayOnce);
        action.atype = type;
        execute (action, keyB);
    }

    EXPECT_EQ (pool->getNumVoices(), 1);
}

TEST_F (VoiceExecutionTest, AnItemWithoutAnOpenFileIsAVoiceWithoutSound)
{
    // The id belongs to no file added here. The voice is created all the same, because the toggle
    // needs it to know that the item is on.
    auto missing = playAction (999, PlayPlanAction::PlayOnceToggle);
    execute (missing, keyA);
    EXPECT_EQ (pool->getNumVoices(), 1);
    EXPECT_EQ (render (2, 2048, 44100.0).getMagnitude (0, 2048), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 1) << "it stays until it is stopped";

    execute (missing, keyA);
    renderBlock();
    EXPECT_EQ (pool->getNumVoices(), 0) << "the toggle stopped it";
}

TEST_F (VoiceExecutionTest, ActionsFromOtherThreadsWhileTheAudioThreadRenders)
{
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);

        // Rendering without a pause makes the blocks overlap with as many of the other threads'
        // calls as possible.
        while (running.load())
        {
            block.clear();
            pool->renderVoices (block, 44100.0);
        }
    });

    // A second thread as MIDI notes would: it starts voices away from the message thread.
    std::thread midi ([&]
    {
        // Keys 40 to 44 are apart from keys 0 to 6 of the loop below, so the two threads share the
        // pool's voice list but not their triggers.
        for (int i = 0; i < 200; ++i)
            pool->executePlayPlanAction (item (PlayPlanAction::PlayOnceToggle), Trigger::forKey (40 + i % 5), 44100.0);
    });

    for (int i = 0; i < 300; ++i)
    {
        // The steps run through play modes, groups, keys and edits at different periods, so the
        // combinations vary. For i = 7: PlayOnce in group 2 on key 0, then pitch 1.5 and a matrix
        // made with 2.
        auto action = item (i % 2 == 0 ? PlayPlanAction::LoopToggle : PlayPlanAction::PlayOnce, 1 + i % 3);
        action.metronome.on = i % 4 == 0;
        execute (action, Trigger::forKey (i % 7));
        pool->setVoicePitch (Trigger::forKey (i % 7), 0.5 + (i % 5) * 0.5);
        pool->setVoiceChannelMatrix (Trigger::forKey (i % 7), VxLib::ChannelMixerArray<float> (1 + i % 3));

        if (i % 50 == 0)
            pool->getPlayingVoicesInfo();
    }

    // The MIDI thread must be finished before the stop command, or a later note could start a
    // voice that the final count finds. The audio thread keeps rendering, so the voices are
    // deleted while it runs.
    midi.join();
    execute (PlayPlanAction (PlayPlanAction::StopAllNowAction), keyA);
    running = false;
    audio.join();
    EXPECT_EQ (pool->getNumVoices(), 0);
}

//==============================================================================
namespace
{
/** Hands the mapping's clean-up to the pool and checks, meanwhile, that the mapping's
    lookups (the audio thread's MIDI path) are not held up. */
struct WatchingRemover : public VxLib::AudioPoolItemRemover
{
    void removeUnusedItems (const juce::Array<int>& ids) override
    {
        // The lookups need a thread of their own: the question is whether another thread can read
        // the mapping while the mapping is still inside its clean-up call.
        auto lookup = std::async (std::launch::async, [this]
        {
            VxLib::TriggerActionList list (16);
            mapping->getActionsForMidiNote (list, 60, 1);
            return mapping->findActionForTrigger (keyA) != nullptr;
        });

        // The wait has a bound, so a lookup that is held up is recorded as false in the flag the
        // test checks.
        lookupFinished = lookup.wait_for (std::chrono::milliseconds (plakoris::test::hangBoundMs)) == std::future_status::ready;
        // The real clean-up still happens, so the pool's item counts can be checked too.
        pool->removeUnusedItems (ids);
        ++calls;
    }

    VxLib::AudioPool* pool = nullptr;
    VxLib::TriggerActionMapping* mapping = nullptr;
    bool lookupFinished = false;
    int calls = 0;
};
} // namespace

TEST_F (VoiceExecutionTest, RemovingUnusedFilesDoesNotHoldUpTheMappingsLookups)
{
    WatchingRemover remover;
    VxLib::TriggerActionMapping mapping (&remover);
    // The mapping takes the remover in its constructor and the remover needs the mapping, so the
    // pointers are filled in afterwards, before the first edit that could start a clean-up. The
    // remover is declared first and so outlives the mapping.
    remover.pool = pool.get();
    remover.mapping = &mapping;

    const int other = addNoiseFile (1, 1000, 44100.0);
    pool->setThreadEnabled (true);
    pool->startPoolThread();

    mapping.setActionForTrigger (keyA, item (PlayPlanAction::LoopToggle), juce::Colours::red);
    mapping.setActionForTrigger (keyB, playAction (other), juce::Colours::red);
    execute (playAction (other, PlayPlanAction::LoopToggle), keyB);
    ASSERT_EQ (pool->getNumItems(), 2);

    // With keyB's entry gone no entry names the second file, and the mapping asks for the clean-up
    // during this call. The looping voice still uses the file, so the pool keeps it.
    mapping.removeActionOfTrigger (keyB);
    EXPECT_EQ (remover.calls, 1);
    EXPECT_TRUE (remover.lookupFinished) << "a lookup waited for the pool's clean-up";
    EXPECT_EQ (pool->getNumItems(), 2) << "the file stays while its voice sounds";
    EXPECT_EQ (voicesOf (keyB), 1);

    // Now neither an entry nor a voice uses the file, and the next clean-up drops it. Only the
    // long file, which keyA's entry names, remains.
    pool->removeVoicesOfTrigger (keyB);
    mapping.removeUnusedPoolItems();
    EXPECT_EQ (remover.calls, 2);
    EXPECT_EQ (pool->getNumItems(), 1);

    pool->setThreadEnabled (false);
    pool->stopPoolThread();
}

TEST_F (VoiceExecutionTest, EntriesExecutedWhileTheMappingIsEditedAreWhole)
{
    // The item editor changes an entry while another thread executes it: every execution
    // sees either the entry before or after an edit, never half of one.
    VxLib::TriggerActionMapping mapping (pool.get());
    auto action = item (PlayPlanAction::PlayOnceToggle);
    mapping.setActionForTrigger (keyA, action, juce::Colours::red);

    std::atomic<bool> running { true };
    std::atomic<int> torn { 0 };
    std::thread reader ([&]
    {
        while (running.load())
        {
            auto entry = mapping.findActionForTrigger (keyA);
            const PlayPlanAction copy = entry->action;

            // The edits keep pan equal to volume / 100 and the pre-delay equal to the volume, so a
            // mixture of two edits breaks one of the equalities. Comparing doubles exactly is
            // right here, since both sides come from the same division.
            if (copy.pan != copy.volume / 100.0 || copy.preDelay != copy.volume)
                ++torn;

            pool->executePlayPlanAction (copy, entry->trigger, 44100.0);
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // The three fields are set within one callback, which makes them a single edit to a
        // reader. For i = 7 they become -7, -0.07 and -7.
        mapping.editActionForTrigger (keyA, [i] (VxLib::TriggerAction& entry)
        {
            entry.action.volume = -(double) (i % 50);
            entry.action.pan = entry.action.volume / 100.0;
            entry.action.preDelay = entry.action.volume;
        });
    }

    running = false;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}
