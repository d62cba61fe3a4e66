// Edits of playing voices: limits, which voices an edit reaches, releases and restarts of
// kept voices, play-position moves, queue fades, trigger moves and the status snapshot.

#include "VoiceTestSupport.h"

#include <cmath>

using plakoris::test::VoiceTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
const Trigger keyA = Trigger::forKey (0);
const Trigger keyB = Trigger::forKey (1);
// At pitch 1 the output plays one file sample per output sample, because the test files are
// written at this same rate. Expected values can therefore be given as exact file positions.
constexpr double rate = 10000.0; // times in whole samples

// Each test edits the pool between renders, and each render carries on from where the last one
// stopped. The number of samples rendered so far therefore fixes the file position at which an
// edit arrives.
struct LiveEditTest : public VoiceTest
{
    LiveEditTest()
    {
        // Any output other than 0.5 per voice comes from a gain, never from the audio itself. The
        // length turns positions, which are fractions of the file, into samples: 0.02 is sample
        // 2000.
        constantFile = addFile (1, 100000, rate, [] (int, int) { return 0.5f; });
    }

    PlayPlanAction item (int playMode = PlayPlanAction::LoopToggle) const
    {
        auto action = playAction (constantFile, playMode);
        // One channel, to match the buffer of renderMono(). The pan test replaces this because it
        // needs a left and a right output.
        action.routing = VxLib::ChannelMixerArray<float> (1);
        return action;
    }

    juce::AudioBuffer<float> renderMono (int numSamples, int block = 1000) { return render (1, numSamples, rate, { block }); }

    std::vector<VxLib::AudioPool::PlayingVoiceInfo> infos() { return pool->getPlayingVoicesInfo(); }

    int constantFile = -1;
};
} // namespace

TEST_F (LiveEditTest, PanIsLimitedAndRampsOverTheNextBlock)
{
    auto action = item();
    action.routing = VxLib::ChannelMixerArray<float>();
    execute (action, keyA, rate);
    render (2, 1000, rate, { 1000 });

    pool->setVoicePan (keyA, 1.5);
    auto ramp = render (2, 1000, rate, { 1000 });
    auto after = render (2, 1000, rate, { 1000 });

    for (int i = 0; i < 1000; ++i)
    {
        // The ramp starts from the old gain, so sample 0 is still 0.5 and sample 500 is 0.25. Zero
        // is reached only with the first sample of the following block.
        ASSERT_NEAR (ramp.getSample (0, i), 0.5f * (1.0f - (float) i / 1000.0f), 1.0e-6f) << "left fades to silence";
        ASSERT_EQ (ramp.getSample (1, i), 0.5f);
        ASSERT_EQ (after.getSample (0, i), 0.0f) << "pan 1.5 is pan 1";
        ASSERT_EQ (after.getSample (1, i), 0.5f);
    }
}

TEST_F (LiveEditTest, PitchIsLimitedAndChangesTheSpeedFromTheNextBlock)
{
    struct Case
    {
        double pitch, expectedPitch;
    };

    for (const auto& c : { Case { 30.0, 20.0 }, Case { 0.0, (double) 0.01f }, Case { 3.0, 3.0 } })
    {
        // infos()[0] below must be this case's voice, not one left playing by the case before.
        pool->deleteAllVoices();
        execute (item(), keyA, rate);
        renderMono (1000);
        pool->setVoicePitch (keyA, c.pitch);
        const float before = infos()[0].progress;
        renderMono (2000);
        // Progress is a fraction of the whole file, so the factor turns it into file samples.
        // Pitch 30 held to 20 advances 2000 * 20 = 40000, from 1000 to 41000, which stays short of
        // the loop's wrap.
        const float advanced = (infos()[0].progress - before) * 100000.0f;
        EXPECT_NEAR (advanced, 2000.0 * c.expectedPitch, 3.0) << "pitch " << c.pitch;
    }
}

TEST_F (LiveEditTest, EndPointEditsMoveTheRelease)
{
    auto action = item (PlayPlanAction::PlayOnce);
    action.endPosition = 0.02; // sample 2000
    action.releaseTime = 0.01; // 100 samples
    execute (action, keyA, rate);
    renderMono (1000);
    // Playback is at sample 1000, still ahead of the old end at 2000, so the edit comes in time to
    // cancel that release.
    pool->setVoiceEndPosition (keyA, 1.2);
    auto out = renderMono (3000);
    EXPECT_EQ (out.getSample (0, 2999), 0.5f) << "end 1.2 is the end of the file: no release at 2000";

    pool->setVoiceEndPosition (keyA, 0.045); // sample 4500, 500 samples on
    out = renderMono (1000);
    EXPECT_EQ (out.getSample (0, 499), 0.5f);
    // The release begins at the end point and plays on past it: 50 of its 100 samples have run
    // here, which leaves half the level. From index 600 it is over.
    EXPECT_NEAR (out.getSample (0, 550), 0.25f, 1.0e-6f);
    EXPECT_EQ (out.getMagnitude (0, 600, 400), 0.0f);
}

TEST_F (LiveEditTest, AReleaseEditContinuesARunningReleaseAndStopsNothing)
{
    auto action = item (PlayPlanAction::PlayOnceWhileHeld);
    action.releaseTime = 1.0; // 10000 samples
    execute (action, keyA, rate);
    PlayPlanAction metronome (PlayPlanAction::MetronomeAction);
    // Switched off, the metronome adds nothing to the output, so the levels below belong to key A
    // alone, yet it still counts as a voice.
    metronome.metronome.on = false;
    execute (metronome, keyB, rate);
    renderMono (1000);

    pool->stopVoicesOfTrigger (keyA, false);
    renderMono (3000);
    // The edit keeps the fraction already released, 30 percent, and not the elapsed time, so the
    // level does not jump. The remaining 3500 samples explain the silence checked from index 3500.
    pool->setVoiceRelease (keyA, 0.5); // 3000 of 10000 becomes 1500 of 5000
    pool->setVoiceRelease (keyB, 0.5);
    auto out = renderMono (4000);

    EXPECT_NEAR (out.getSample (0, 0), 0.5f * (1.0f - 1500.0f / 5000.0f), 1.0e-6f);
    EXPECT_EQ (out.getMagnitude (0, 3500, 500), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 1) << "the voice without a chain keeps playing";
}

TEST_F (LiveEditTest, AnAttackEditWaitsForTheNextRestart)
{
    auto action = item();
    execute (action, keyA, rate);
    renderMono (1000);
    pool->setVoiceAttack (keyA, 0.1);
    // A linear attack of 1000 samples would peak at 999/1000 of the level, so a magnitude of
    // exactly 0.5 shows that none ran in this block.
    EXPECT_EQ (renderMono (1000).getMagnitude (0, 1000), 0.5f);
    EXPECT_EQ (renderMono (1000).getSample (0, 0), 0.5f) << "a voice in sustain does not attack again";
}

TEST_F (LiveEditTest, KeptVoicesAreSilentUntilRestarted)
{
    auto action = item (PlayPlanAction::PlayOnceToggle);
    action.releaseTime = 0.01;
    action.attackTime = 0.0;
    execute (action, keyA, rate);
    renderMono (1000);

    // With true the voice stays in the pool after its release, silent, ready for a restart. With
    // false, as in the release test above, it is gone once the release ends.
    pool->stopVoicesOfTrigger (keyA, true);
    EXPECT_FALSE (pool->hasKeptVoice (keyA)) << "still releasing";
    renderMono (1000);
    EXPECT_TRUE (pool->hasKeptVoice (keyA));
    EXPECT_EQ (renderMono (1000).getMagnitude (0, 1000), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 1) << "kept in the list";

    pool->retriggerReleasingVoices (keyA);
    // The restart clears the kept state at once, before any block is rendered.
    EXPECT_FALSE (pool->hasKeptVoice (keyA));
    EXPECT_EQ (renderMono (1000).getSample (0, 0), 0.5f) << "without an attack straight into sustain";

    // With an attack, a restart ramps up again; even a voice that is still releasing.
    pool->setVoiceAttack (keyA, 0.01);
    pool->stopVoicesOfTrigger (keyA, true);
    // Half of the 100-sample release, so the voice is still sounding when it is restarted.
    renderMono (50);
    pool->retriggerReleasingVoices (keyA);
    auto out = renderMono (200);

    // The new attack counts from zero and not from the level the release had reached: sample 0 is
    // silent and sample 50 is at 0.25.
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), 0.5f * (float) i / 100.0f);

    pool->removeVoicesOfTrigger (keyA);
    EXPECT_EQ (pool->getNumVoices(), 0);
}

TEST_F (LiveEditTest, RemovingTheVoicesOfATriggerCutsThemAtOnce)
{
    auto action = item();
    action.attackTime = 1.0;
    execute (action, keyA, rate);
    execute (action, keyB, rate);
    renderMono (100);
    pool->removeVoicesOfTrigger (keyA);
    // No block is rendered between the removal and this check, so the voice has to leave the list
    // in the call itself.
    EXPECT_EQ (pool->getNumVoices(), 1);
    EXPECT_EQ (infos()[0].trigger, keyB);
}

TEST_F (LiveEditTest, EditsReachTheVoicesOfTheTriggerOnly)
{
    execute (item(), keyA, rate);
    execute (item(), keyB, rate);
    renderMono (500);

    pool->changeVoiceTrigger (keyA, Trigger::forKey (7));
    // Key A has no voice left after the move, so this volume must reach nothing. If it still
    // silenced the moved voice, the sum below would be 0.5 instead of 0.75.
    pool->setVoiceVolume (keyA, 0.0f);
    pool->setVoiceVolume (Trigger::forKey (7), 0.5f);
    renderMono (500);
    EXPECT_EQ (renderMono (500).getSample (0, 0), 0.5f * 0.5f + 0.5f) << "the moved voice follows its new trigger";
}

TEST_F (LiveEditTest, QueueFadeOutsReleaseTheVoicesOfOneQueue)
{
    // A queue owns the trigger numbers from its index times 10000 up to the next multiple, so
    // queue 7 is 70000 to 79999. The key trigger has a number in that range but another type, and
    // must be left alone.
    const Trigger inQueue (Trigger::QueueItemTrigger, 70000), lastOfQueue (Trigger::QueueItemTrigger, 79999),
        nextQueue (Trigger::QueueItemTrigger, 80000), aKey (Trigger::KeyTrigger, 70001);

    for (const auto& trigger : { inQueue, lastOfQueue, nextQueue, aKey })
        execute (item(), trigger, rate);

    renderMono (100);
    pool->fadeOutQueueVoices (7);
    renderMono (100);

    std::vector<Trigger> remaining;

    for (const auto& info : infos())
        remaining.push_back (info.trigger);

    // The comparison includes the order: the snapshot lists the voices in the order they were
    // started.
    EXPECT_EQ (remaining, (std::vector<Trigger> { nextQueue, aKey }));
}

TEST_F (LiveEditTest, MovingThePlayPositionOfOneVoice)
{
    juce::AudioBuffer<float> file;
    const int noise = addNoiseFile (1, 20000, rate, &file);
    auto action = playAction (noise, PlayPlanAction::LoopToggle);
    action.routing = VxLib::ChannelMixerArray<float> (1);
    execute (action, keyA, rate);
    renderMono (1000);

    const auto serial = infos()[0].serial;
    pool->setVoicePlayPosition (serial + 1, 0.1);
    // This edit addresses a single voice by its serial, not by its trigger. The next block starts
    // exactly at 0.5 * 20000 = sample 10000, with no fade from the old position.
    pool->setVoicePlayPosition (serial, 0.5);
    auto out = renderMono (1000);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), file.getSample (0, 10000 + i));
}

TEST_F (LiveEditTest, LoopPointAndCrossFadeEditsTakeEffectAtTheNextSegment)
{
    // Noise instead of the constant level, so that the output shows which file position is being
    // played.
    juce::AudioBuffer<float> file;
    const int noise = addNoiseFile (1, 20000, rate, &file);
    auto action = playAction (noise, PlayPlanAction::LoopWhileHeld);
    action.routing = VxLib::ChannelMixerArray<float> (1);
    action.endPosition = 0.1; // loop 0..2000
    execute (action, keyA, rate);
    renderMono (500);

    pool->setVoiceStartPosition (keyA, 0.05);            // loop 1000..2000 after the wrap
    pool->setVoiceCrossFadeTime (keyA, 0.02);            // 200 samples
    pool->setVoiceCrossFadeConstantPower (keyA, false);
    auto out = renderMono (2500);

    // The loop still ends at file sample 2000 and the fade takes the 200 samples before it, so the
    // old audio runs alone up to 1800, which is output index 1300.
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ (out.getSample (0, i), file.getSample (0, 500 + i)) << "up to the fade zone";

    for (int i = 0; i < 200; ++i)
    {
        const float x = (float) i / 200.0f;
        // The incoming audio is taken from the 200 samples before the new start, 800 to 1000, so
        // it arrives at the loop start just as the fade ends. The linear gains add up to 1.
        ASSERT_NEAR (out.getSample (0, 1300 + i), file.getSample (0, 1800 + i) * (1.0f - x) + file.getSample (0, 800 + i) * x, 1.0e-4f);
    }

    // Only 800 samples, since the next fade zone begins at file sample 1800 again.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ (out.getSample (0, 1500 + i), file.getSample (0, 1000 + i)) << "the new start";
}

TEST_F (LiveEditTest, TheSnapshotDescribesEveryVoice)
{
    auto action = item (PlayPlanAction::PlayOnce);
    action.attackTime = 0.2;   // 2000 samples
    action.startPosition = 0.1;
    action.endPosition = 0.9;
    execute (action, keyA, rate);
    PlayPlanAction metronome (PlayPlanAction::MetronomeAction);
    metronome.metronome.volumeIsMinusInfinity = true;
    execute (metronome, keyB, rate);
    renderMono (500);

    const auto list = infos();
    ASSERT_GE (list.size(), 2u);
    const auto& file = list[0];
    EXPECT_EQ (file.itemId, constantFile);
    EXPECT_EQ (file.trigger, keyA);
    // Progress is measured over the whole file, not between start and end: playback began at
    // sample 10000 and has run 500, giving 0.105. The length is likewise that of the whole file.
    EXPECT_NEAR (file.progress, (10000.0f + 500.0f) / 100000.0f, 3.0e-5f);
    EXPECT_EQ (file.startPosition, 0.1);
    EXPECT_EQ (file.endPosition, 0.9);
    EXPECT_FLOAT_EQ (file.lengthSeconds, 10.0f);
    // 500 of the 2000 attack samples have been rendered.
    EXPECT_FLOAT_EQ (file.attackProgress, 0.25f);
    EXPECT_EQ (file.releaseProgress, 0.0f);

    const auto& clicks = list[1];
    // A metronome has no pool item, and its progress runs within the current click interval.
    // Having no attack to run, it reports the attack as complete.
    EXPECT_EQ (clicks.itemId, -1);
    EXPECT_FLOAT_EQ (clicks.progress, 500.0f / 5000.0f) << "half a second per click at 120 bpm";
    EXPECT_EQ (clicks.attackProgress, 1.0f);
    EXPECT_GT (clicks.serial, file.serial);
}
