// The player's processor rendering a project directly (no graph): the master volume ramp,
// silence under a held project lock, MIDI notes, MIDI learn, queue steps from MIDI, the
// render reserve, preparation against rendering and the real-time contract.

#include "PlayerTestSupport.h"
#include "VoiceTestSupport.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <thread>

using plakoris::test::LockHolder;
using plakoris::test::PlayerTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
// Feeds a known input signal or noise files through the processor block by block and compares the
// output sample by sample with a computed expectation. Tests prepare first, then map or execute
// actions, and usually render one block that is not checked, because the master gain ramps from 0
// to 1 in it; later blocks can then be compared at a fixed gain. The sample position passed with
// each block selects the matching stretch of the input signal, so it has to advance with the
// blocks rendered. The tests also read voice counts, pending MIDI events and reserve states to
// tell a delayed note from a lost one.
struct MainProcessorTest : public PlayerTest
{
    /** Routes `inputs` x the known input signal to every output and checks the block. */
    void expectInputTimes (const juce::AudioBuffer<float>& out, int firstInputSample, float factor, const char* what)
    {
        // A failed ASSERT leaves only this helper, so the calling test carries on with its next
        // statement. The float comparison leaves no room for a master ramp: call this only for
        // blocks at gain 1.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), factor * inputSample (ch, firstInputSample + i)) << what << " sample " << i;
    }

    // Takes the action by value, so one prepared action can be mapped under several notes. Channel
    // -1 matches notes on every channel, as the note on channel 5 shows further down; other values
    // restrict the item to that channel.
    static PlayPlanAction withNote (PlayPlanAction action, int channel, int note)
    {
        action.midiNote.on = true;
        action.midiNote.channelNumber = channel;
        action.midiNote.noteNumber = note;
        return action;
    }

    // All messages get the same sample position, and MidiBuffer keeps events at equal positions in
    // the order they were added.
    static juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages, int position = 0)
    {
        juce::MidiBuffer midi;

        for (const auto& m : messages)
            midi.addEvent (m, position);

        return midi;
    }
};

// A block list is used cyclically: block b has the size blocks[b % blocks.size()], so a single
// entry means a constant block size.
struct RateAndBlocks
{
    double rate;
    std::vector<int> blocks;
};

std::vector<RateAndBlocks> ratesAndBlocks()
{
    return { { 44100.0, { 512 } }, { 48000.0, { 64 } }, { 96000.0, { 1024 } }, { 22050.0, { 1 } },
             { 44100.0, plakoris::test::randomBlockSizes (11, 16, 700) } };
}

// The list must not be empty, as the result of max_element is dereferenced. Preparing with the
// maximum keeps every later block within the announced size.
int maxOf (const std::vector<int>& sizes)
{
    return *std::max_element (sizes.begin(), sizes.end());
}

// Silence overrides the decibels, so { 0.0, true } gives 0 and not 1. Otherwise -6 dB gives about
// 0.501, 3 dB about 1.413 and -20 dB 0.1.
float gainOf (double decibels, bool silent)
{
    return silent ? 0.0f : (float) std::pow (10.0, decibels / 20.0);
}
} // namespace

//==============================================================================
TEST_F (MainProcessorTest, MasterVolumeRampsLinearlyFromTheOldToTheNewGainAcrossExactlyOneBlock)
{
    struct Volume
    {
        double decibels;
        bool silent;
    };

    // A repeated entry checks that the gain stays constant once its ramp has ended. The list also
    // ramps into silence, out of it to above unity, and directly from one ramp into the next.
    const std::vector<Volume> volumes { { 0.0, false }, { 0.0, false }, { -6.0, false }, { -6.0, false }, { 0.0, true },
                                        { 0.0, true }, { 3.0, false }, { -20.0, false }, { 0.0, false } };
    float previous = 0.0f; // a new processor starts its first ramp at 0

    for (const auto& setting : ratesAndBlocks())
    {
        // The previous gain is deliberately not reset here. The list ends at 0 dB, so from the
        // second setting on block 0 is expected at a steady 1: the processor has to carry its last
        // gain over a new project and a new prepare.
        newProject();
        prepare (setting.rate, maxOf (setting.blocks));
        pool().executePlayPlanAction (audioInAction(), Trigger::forKey (0), setting.rate);
        int position = 0;

        for (size_t b = 0; b < volumes.size(); ++b)
        {
            project().setMasterVolume (volumes[b].decibels, volumes[b].silent);
            const float gain = gainOf (volumes[b].decibels, volumes[b].silent);
            const int n = setting.blocks[b % setting.blocks.size()];
            const auto out = processBlock (n, position);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    // Sample 0 still has the old gain and the last sample is one step short of the
                    // new one, which the next block starts with. From 1 to 0.501 in 512 samples,
                    // sample 256 gets about 0.751. With blocks of one sample i is always 0, so a
                    // change is heard one block later.
                    const float ramp = previous + (float) i * (gain - previous) / (float) n;
                    const float expected = inputSample (ch, position + i) * (gain == previous ? gain : ramp);
                    ASSERT_NEAR (out.getSample (ch, i), expected, 1.0e-6f) << "rate " << setting.rate << " block " << b << " sample " << i;
                }
            }

            previous = gain;
            position += n;
        }
    }
}

TEST_F (MainProcessorTest, RendersSilenceWhileAnotherThreadHoldsTheProjectLockAndKeepsItsNotes)
{
    prepare (48000.0, 512);
    map (Trigger::forKey (1), withNote (audioInAction(), -1, 64));
    pool().executePlayPlanAction (audioInAction(), Trigger::forKey (0), 48000.0);
    // Uses up the ramp from 0 to 1, so that the next block can be compared at factor 1.
    processBlock (512, 0);
    expectInputTimes (processBlock (512, 512), 512, 1.0f, "playing");

    {
        LockHolder holder (projectServices->projectLock);
        // Set while the lock is held: the two silent blocks must not use up the ramp to the new
        // gain, which is checked after the release.
        project().setMasterVolume (-6.0, false);

        auto noteOn = midiOf ({ juce::MidiMessage::noteOn (1, 64, 0.8f) }, 17);
        EXPECT_EQ (processBlock (512, noteOn, 1024).getMagnitude (0, 512), 0.0f);
        EXPECT_EQ (processBlock (512, 1536).getMagnitude (0, 512), 0.0f);
        // Still one event after a second silent block, so the note is neither dropped nor queued
        // again.
        EXPECT_EQ (processor->getNumPendingMidiEvents(), 1);
        EXPECT_EQ (pool().getNumVoices(), 1) << "the note waits for the lock";
    }

    // The ramp starts where the last rendered block ended; the kept note plays a second
    // pass-through from the first rendered block on.
    const auto out = processBlock (512, 2048);
    const float gain = gainOf (-6.0, false);

    // Factor 2 stands for the old voice plus the one started by the kept note, both passing the
    // same input. At sample 256 the input is scaled by about 2 * 0.751 = 1.501.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (out.getSample (ch, i), 2.0f * inputSample (ch, 2048 + i) * (1.0f + (float) i * (gain - 1.0f) / 512.0f), 1.0e-6f);

    EXPECT_EQ (processor->getNumPendingMidiEvents(), 0);
    EXPECT_EQ (pool().getNumVoices(), 2);
}

//==============================================================================
TEST_F (MainProcessorTest, NoteOnExecutesTheMappedItemsAndNoteOffReleasesHeldOnes)
{
    const double rate = 44100.0;
    prepare (rate, 256);
    map (Trigger::forKey (0), withNote (audioInAction (PlayPlanAction::PlayOnceWhileHeld), -1, 60));
    map (Trigger::forKey (1), withNote (audioInAction (PlayPlanAction::PlayOnceWhileHeld), 2, 62));

    // Two items on one note and in one trigger group: each is executed once.
    auto grouped = withNote (audioInAction (PlayPlanAction::PlayOnceWhileHeld), -1, 65);
    // With the group, the note reaches each item both directly and through the other one.
    // Executing them on both ways would give more than the two voices, and the factor of 2,
    // checked below.
    grouped.triggerGroup = 3;
    map (Trigger::forKey (2), grouped);
    map (Trigger::forKey (3), grouped);

    processBlock (256, 0);
    EXPECT_EQ (processBlock (256, 256).getMagnitude (0, 256), 0.0f);

    // The event lies at sample 100, yet the output is expected from sample 0: notes act at the
    // start of the block that brings them.
    auto noteOn = midiOf ({ juce::MidiMessage::noteOn (5, 60, 0.5f) }, 100);
    expectInputTimes (processBlock (256, noteOn, 512), 512, 1.0f, "any-channel item, from the block start");

    // The factor stays 1 because the held note 60 is still sounding; a voice from the channel-2
    // item would make it 2.
    auto otherChannel = midiOf ({ juce::MidiMessage::noteOn (1, 62, 0.5f) });
    expectInputTimes (processBlock (256, otherChannel, 768), 768, 1.0f, "channel-2 item ignores channel 1");
    EXPECT_EQ (pool().getNumVoices(), 1);

    auto noteOff = midiOf ({ juce::MidiMessage::noteOff (5, 60) });
    // The output of the block with the note-off is left unchecked; silence is required only from
    // the following one.
    processBlock (256, noteOff, 1024);
    EXPECT_EQ (processBlock (256, 1280).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (pool().getNumVoices(), 0);

    auto groupNote = midiOf ({ juce::MidiMessage::noteOn (1, 65, 0.5f) });
    expectInputTimes (processBlock (256, groupNote, 1536), 1536, 2.0f, "trigger group");
    EXPECT_EQ (pool().getNumVoices(), 2);

    // Any event counts as MIDI activity for a quarter of a second.
    auto controller = midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 100) });
    processBlock (256, controller, 1792);
    // The block that brings the event leaves the countdown at its full 11025 samples; the next
    // block without events takes off its own 256, leaving 10769.
    EXPECT_EQ (processor->getMidiActivityCountdown(), 44100 / 4);
    processBlock (256, 2048);
    EXPECT_EQ (processor->getMidiActivityCountdown(), 44100 / 4 - 256);
}

TEST_F (MainProcessorTest, MidiLearnCapturesTheNextNoteInsteadOfPlayingIt)
{
    prepare (44100.0, 256);
    // The learned note is mapped as well, so a learn that let it through would show up as a voice
    // and as sound.
    map (Trigger::forKey (0), withNote (audioInAction (PlayPlanAction::PlayOnceWhileHeld), -1, 60));
    processBlock (256, 0);

    processor->startMidiLearn();
    auto noteOn = midiOf ({ juce::MidiMessage::noteOn (3, 60, 0.5f) });
    EXPECT_EQ (processBlock (256, noteOn, 256).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processor->learnedNote.load(), 60);
    EXPECT_EQ (processor->learnedChannel.load(), 3);
    EXPECT_EQ (pool().getNumVoices(), 0);

    auto noteOff = midiOf ({ juce::MidiMessage::noteOff (3, 60) });
    processBlock (256, noteOff, 512);

    // Later notes play even before the editor has taken the values and ended the learn.
    auto again = midiOf ({ juce::MidiMessage::noteOn (4, 60, 0.5f) });
    expectInputTimes (processBlock (256, again, 768), 768, 1.0f, "after the learn");
    // The second note came on channel 4; the captured values must still be those of the first one.
    EXPECT_EQ (processor->learnedNote.load(), 60);
    EXPECT_EQ (processor->learnedChannel.load(), 3);
}

TEST_F (MainProcessorTest, TriggerQueueNotesAreSteppedOnTheMessageThreadWithoutWaitingForTheProject)
{
    prepare (44100.0, 256);
    const int queueId = project().createQueue ("Q");
    map (Trigger::forQueueItem (queueId, 0), audioInAction());
    map (Trigger::forQueueItem (queueId, 1), audioInAction());

    PlayPlanAction stepQueue (PlayPlanAction::TriggerQueueAction);
    stepQueue.triggerQueueID = queueId;
    map (Trigger::forKey (0), withNote (stepQueue, -1, 70));

    {
        // Holds the project's own mutex, which stepping a queue needs. If the audio callback
        // stepped the queue itself, it would have to wait here.
        LockHolder holder (project().getLock());
        auto noteOn = midiOf ({ juce::MidiMessage::noteOn (1, 70, 0.5f) });
        processBlock (256, noteOn, 0);
        EXPECT_TRUE (holder.isHolding()) << "the block was rendered while the project mutex was held";
    }

    EXPECT_EQ (project().findQueue (queueId)->getCurrentPosition(), 0) << "not before the message thread runs it";

    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([this, queueId]
    {
        // The condition is polled while the message loop runs, and the lock keeps the read of the
        // position apart from a step in progress.
        const juce::ScopedLock sl (project().getLock());
        return project().findQueue (queueId)->getCurrentPosition() == 1;
    }));
    EXPECT_EQ (pool().getNumVoices(), 1);
    expectInputTimes (processBlock (256, 256), 256, 1.0f, "the queue's first entry");
}

//==============================================================================
TEST_F (MainProcessorTest, TheRenderReservePlaysBackWhatWasPreRenderedAsOneContinuousStream)
{
    for (const auto& setting : { RateAndBlocks { 48000.0, { 512 } },
                                 RateAndBlocks { 44100.0, plakoris::test::randomBlockSizes (21, 64, 900) } })
    {
        newProject();
        prepare (setting.rate, maxOf (setting.blocks));
        juce::AudioBuffer<float> file;
        const int length = (int) (3.0 * setting.rate);
        map (Trigger::forKey (0), playAction (addNoiseFile (numChannels, length, setting.rate, &file)));
        processBlock (setting.blocks[0]); // the master ramp starts at 1 from here on

        press (Trigger::forKey (0), setting.rate);
        processor->requestPreRender();

        juce::AudioBuffer<float> out (numChannels, length);
        std::vector<RenderReserve::State> states;
        int done = 0;

        for (size_t b = 0; done < length; ++b)
        {
            // The last block is cut to what is left: 144000 samples at 48000 Hz make 281 blocks of
            // 512 and one of 128.
            const int n = juce::jmin (setting.blocks[b % setting.blocks.size()], length - done);
            const auto block = processBlock (n, done);

            for (int ch = 0; ch < numChannels; ++ch)
                out.copyFrom (ch, done, block, ch, 0, n);

            // Read after the callback, so states[b] is what callback b left behind.
            states.push_back (processor->getRenderReserveState());
            done += n;
        }

        // Exact equality, because the changes from filling to playing out and back to live
        // rendering must not repeat, skip or alter a single sample.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out.getSample (ch, i), file.getSample (ch, i)) << "rate " << setting.rate << " sample " << i;

        // Without this the comparison above could pass with a reserve that was never filled.
        ASSERT_NE (std::find (states.begin(), states.end(), RenderReserve::State::full), states.end());

        if (setting.blocks.size() == 1)
        {
            // 96000 samples of reserve, 1024 more per callback while filling: the 94th
            // callback finds it full, and its 47616 samples play out in 93 callbacks.
            const auto count = [&states] (RenderReserve::State s) { return std::count (states.begin(), states.end(), s); };
            EXPECT_EQ (count (RenderReserve::State::filling), 93);
            EXPECT_EQ (states[93], RenderReserve::State::full);
            // One less than the 93 callbacks that play it out: the last of them, index 185,
            // empties the reserve and already leaves it ready, so full is seen at indices 93 to
            // 184.
            EXPECT_EQ (count (RenderReserve::State::full), 92);
            EXPECT_EQ (states[185], RenderReserve::State::ready);
        }
    }
}

TEST_F (MainProcessorTest, NotesArrivingWhileTheReservePlaysAreKeptAndActOnceLiveRenderingResumes)
{
    const double rate = 48000.0;
    prepare (rate, 512);
    juce::AudioBuffer<float> first, second;
    // Longer than the 200 * 512 = 102400 samples rendered, so the first file sounds throughout and
    // the second one is simply added to it.
    map (Trigger::forKey (0), playAction (addNoiseFile (numChannels, 200000, rate, &first)));
    map (Trigger::forKey (1), withNote (playAction (addNoiseFile (numChannels, 4000, rate, &second)), -1, 72));
    processBlock (512);
    press (Trigger::forKey (0), rate);
    processor->requestPreRender();

    int position = 0;
    int liveStart = -1;
    juce::AudioBuffer<float> out (numChannels, 200 * 512);

    for (int b = 0; b < 200; ++b)
    {
        const bool full = processor->getRenderReserveState() == RenderReserve::State::full;
        const bool sendNote = b == 120;
        // Callback 120 lies between the 94th callback and the end of the reserve; a note sent
        // outside that stretch would act at once and prove nothing.
        ASSERT_TRUE (! sendNote || full);

        auto midi = sendNote ? midiOf ({ juce::MidiMessage::noteOn (1, 72, 0.5f) }) : juce::MidiBuffer();
        const auto block = processBlock (512, midi, position);

        if (sendNote)
        {
            EXPECT_EQ (processor->getNumPendingMidiEvents(), 1);
            EXPECT_EQ (pool().getNumVoices(), 1);
        }

        // The count is also 0 before the note is sent, hence the condition b > 120. The position
        // has not been advanced yet, so it is the start of the block that took the note.
        if (liveStart < 0 && b > 120 && processor->getNumPendingMidiEvents() == 0)
            liveStart = position;

        for (int ch = 0; ch < numChannels; ++ch)
            out.copyFrom (ch, position, block, ch, 0, 512);

        position += 512;
    }

    // The reserve ran out at callback 186 (see the continuous-stream test); the note acts
    // at the start of the first live block.
    ASSERT_EQ (liveStart, 186 * 512);
    EXPECT_EQ (processor->getDroppedMidiEventCount(), 0);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // The second file covers samples 95232 to 99231, which ends before the 102400
            // rendered, so it is checked in full.
            const bool secondPlays = i >= liveStart && i - liveStart < second.getNumSamples();
            const float expected = first.getSample (ch, i) + (secondPlays ? second.getSample (ch, i - liveStart) : 0.0f);
            ASSERT_EQ (out.getSample (ch, i), expected) << "sample " << i;
        }
}

//==============================================================================
TEST_F (MainProcessorTest, PreparingNeverRacesRendering)
{
    const double rate = 44100.0;
    // Its address serves as the driver's identity: preparing and rendering both pass the same one.
    int driver = 0;
    processor->prepareForDriver (&driver, numChannels, numChannels, rate, 512);
    pool().executePlayPlanAction (audioInAction(), Trigger::forKey (0), rate);
    // Brings the master gain to 1, so each block rendered by the thread should equal its input
    // exactly.
    processBlock (256);

    std::atomic<bool> stop { false };
    std::atomic<int> silentBlocks { 0 }, renderedBlocks { 0 }, wrongBlocks { 0 };

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // Refilled on every pass because the block is processed in place and holds the output
            // afterwards.
            juce::AudioBuffer<float> block (numChannels, 256);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, inputSample (ch, i));

            processor->processBlockFromDriver (&driver, block, midi);

            // A block has to be either wholly silent or the unchanged input; anything between
            // means it was rendered against a half-finished preparation.
            if (block.getMagnitude (0, 256) == 0.0f)
                ++silentBlocks;
            else if (block.getSample (0, 255) == inputSample (0, 255) && block.getSample (1, 0) == inputSample (1, 0))
                ++renderedBlocks;
            else
                ++wrongBlocks;
        }
    });

    // At least 300 preparations, then more until the audio thread got 20 blocks through, with a
    // cap so that the loop ends in any case. Both sizes are at least the 256 samples the thread
    // renders.
    for (int i = 0; i < 100000 && (i < 300 || renderedBlocks.load() < 20); ++i)
        processor->prepareForDriver (&driver, numChannels, numChannels, rate, (i % 2) == 0 ? 256 : 1024);

    stop.store (true);
    // Joined before the counters are read and before the locals the thread captured by reference
    // go away.
    audio.join();
    EXPECT_EQ (wrongBlocks.load(), 0);
    EXPECT_GT (renderedBlocks.load(), 0);
}

TEST_F (MainProcessorTest, RenderingAndKeepingNotesAllocateNothingAfterPrepare)
{
    const double rate = 44100.0;
    prepare (rate, 512);
    // Four seconds are 176400 samples. The test renders fewer than 90000 of them, reserve
    // included, so the first voice cannot end by itself and change the voice count at the end.
    const int id = addNoiseFile (numChannels, (int) rate * 4, rate);
    map (Trigger::forKey (0), withNote (playAction (id, PlayPlanAction::PlayOnceWhileHeld), -1, 60));
    map (Trigger::forKey (1), withNote (playAction (id, PlayPlanAction::LoopWhileHeld), -1, 61));
    press (Trigger::forKey (0), rate);
    auto hold = midiOf ({ juce::MidiMessage::noteOn (1, 61, 0.5f) });
    processBlock (512, hold);
    ASSERT_EQ (pool().getNumVoices(), 2);

    juce::AudioBuffer<float> block (numChannels, 512);
    // Besides the notes a device sends controllers and long system exclusive messages.
    const std::vector<juce::uint8> sysExData (100, 0x21);
    auto controllers = midiOf ({ juce::MidiMessage::controllerEvent (1, 7, 90), juce::MidiMessage::pitchWheel (1, 9000),
                                 juce::MidiMessage::createSysExMessage (sysExData.data(), (int) sysExData.size()) });
    // A note-on with velocity 0 is a note-off in MIDI, so this releases the loop held by note 61.
    auto release = midiOf ({ juce::MidiMessage::noteOn (1, 61, 0.0f) });
    auto keptNote = midiOf ({ juce::MidiMessage::noteOn (1, 60, 0.5f) });
    processor->requestPreRender();

    // Starts only once the buffers and messages exist, because building them allocates.
    plakoris::test::ScopedAllocationCounter counter;

    // The reserve fills for 86 callbacks and plays out from callback 87 to 172.
    for (int b = 0; b < 150; ++b)
    {
        block.clear();
        // Bound by reference, as copying a MidiBuffer would allocate and be counted. The release
        // comes while the reserve is still filling and acts; the note at callback 100 comes while
        // it plays out and is kept.
        auto& midi = b == 3 ? release : (b == 100 ? keptNote : controllers);
        processor->processBlock (block, midi);
    }

    EXPECT_EQ (counter.getCount(), 0);
    // The controller, pitch wheel and system exclusive messages sent in the same stretch do not
    // count as pending; only the note is kept.
    EXPECT_EQ (processor->getNumPendingMidiEvents(), 1) << "the note-on came while the reserve was full";
    EXPECT_EQ (pool().getNumVoices(), 1) << "the note-off released the held loop";
}
