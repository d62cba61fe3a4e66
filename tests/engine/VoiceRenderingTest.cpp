// Rendering and mixing voices offline through the pool: exact playback, gain, pan law,
// routing, pre-delay, envelopes, end points, pitch, loops, filters, live volume ramps,
// audio-input voices and the real-time contract.

#include "VoiceTestSupport.h"
#include "engine/voices/VoiceBiquad.h"
#include "engine/voices/VoiceFilterSource.h"
#include "support/AllocationCounter.h"

#include <cmath>

using plakoris::test::VoiceTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
const Trigger keyA = Trigger::forKey (0);

struct VoiceRenderingTest : public VoiceTest
{
};

// An output rate and the block sizes a render is cut into. A single number stands for equal blocks
// throughout.
struct RateAndBlocks
{
    double rate;
    std::vector<int> blocks;
};

// The pairs range from single-sample blocks to random sizes, since a voice's output must not
// depend on where the block borders fall.
std::vector<RateAndBlocks> ratesAndBlocks()
{
    return { { 44100.0, { 512 } }, { 48000.0, { 64 } }, { 96000.0, { 1024 } }, { 22050.0, { 1 } },
             { 44100.0, plakoris::test::randomBlockSizes (5) }, { 48000.0, plakoris::test::randomBlockSizes (6, 64, 3000) } };
}
} // namespace

TEST_F (VoiceRenderingTest, AVoicePlaysTheFilesSamplesExactly)
{
    for (const auto& setting : ratesAndBlocks())
    {
        pool->deleteAllVoices();
        juce::AudioBuffer<float> file;
        // The file gets the same rate as the output, so at the default pitch nothing is resampled
        // and the samples can be compared for exact equality.
        const int id = addNoiseFile (2, 3000, setting.rate, &file);
        execute (playAction (id), keyA, setting.rate);
        // 600 samples more than the file holds, to show silence after its end.
        auto out = render (2, 3600, setting.rate, setting.blocks);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (out.getSample (ch, i), file.getSample (ch, i)) << "rate " << setting.rate << " sample " << i;

            EXPECT_EQ (out.getMagnitude (ch, 3000, 600), 0.0f);
        }

        EXPECT_EQ (pool->getNumVoices(), 0) << "a played voice leaves the list";
    }
}

TEST_F (VoiceRenderingTest, VolumeInDecibelsGivesTheLinearGain)
{
    juce::AudioBuffer<float> file;
    const int id = addNoiseFile (1, 1000, 44100.0, &file);

    for (double decibels : { -6.0, -20.0, 6.0, -100.0 })
    {
        pool->deleteAllVoices();
        auto action = playAction (id);
        action.volume = decibels;
        // One straight route to output 0 leaves the volume as the only thing that scales the
        // samples.
        action.routing = VxLib::ChannelMixerArray<float> (1);
        execute (action, keyA);
        auto out = render (1, 1000, 44100.0);
        // The comparison below is exact, so the voice has to round as this line does: the power in
        // double, one conversion to float, then one multiplication per sample. -20 dB gives 0.1, 6
        // dB about 1.995.
        const auto gain = (float) std::pow (10.0, decibels / 20.0);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out.getSample (0, i), file.getSample (0, i) * gain) << decibels << " dB";
    }

    pool->deleteAllVoices();
    // The flag silences the voice by itself; the volume in decibels stays at its default.
    auto silent = playAction (id);
    silent.volumeIsMinusInfinity = true;
    execute (silent, keyA);
    EXPECT_EQ (render (2, 1000, 44100.0).getMagnitude (0, 1000), 0.0f);
}

TEST_F (VoiceRenderingTest, PanIsALinearBalanceOnTheFirstTwoOutputs)
{
    juce::AudioBuffer<float> mono, stereo;
    const int monoId = addNoiseFile (1, 800, 44100.0, &mono);
    const int stereoId = addNoiseFile (2, 800, 44100.0, &stereo);

    for (double pan : { 0.0, 0.5, -0.5, 1.0, -1.0, 0.25 })
    {
        // Panning only lowers the side it moves away from, and the centre leaves both sides at 1.
        // Pan 0.25 gives left 0.75 and right 1; pan -0.5 gives left 1 and right 0.5.
        const float left = pan > 0 ? (float) (1.0 - pan) : 1.0f;
        const float right = pan < 0 ? (float) (1.0 + pan) : 1.0f;

        auto monoAction = playAction (monoId);
        // With a default-constructed matrix the single file channel reaches both outputs, so one
        // mono file shows both gains.
        monoAction.routing = VxLib::ChannelMixerArray<float>();
        monoAction.pan = pan;
        execute (monoAction, keyA);
        auto monoOut = render (2, 800, 44100.0);

        // The key can be used again without a clean-up, because each render is as long as its file
        // and the voice before has played out.
        auto stereoAction = playAction (stereoId);
        stereoAction.pan = pan;
        execute (stereoAction, keyA);
        auto stereoOut = render (2, 800, 44100.0);

        for (int i = 0; i < 800; ++i)
        {
            ASSERT_EQ (monoOut.getSample (0, i), mono.getSample (0, i) * left) << "pan " << pan;
            ASSERT_EQ (monoOut.getSample (1, i), mono.getSample (0, i) * right) << "pan " << pan;
            ASSERT_EQ (stereoOut.getSample (0, i), stereo.getSample (0, i) * left) << "pan " << pan;
            ASSERT_EQ (stereoOut.getSample (1, i), stereo.getSample (1, i) * right) << "pan " << pan;
        }
    }
}

TEST_F (VoiceRenderingTest, TheRoutingMatrixMapsFileChannelsToOutputs)
{
    juce::AudioBuffer<float> mono, stereo;
    const int monoId = addNoiseFile (1, 500, 44100.0, &mono);
    const int stereoId = addNoiseFile (2, 500, 44100.0, &stereo);

    // The row is a channel of the file and the column an output.
    struct Cell
    {
        int row, column;
        float gain;
    };

    struct Case
    {
        int fileId;
        const juce::AudioBuffer<float>* file;
        int outputs;
        std::vector<Cell> cells;
    };

    const std::vector<Case> cases {
        { monoId, &mono, 4, { { 0, 0, 0.5f }, { 0, 2, -1.0f }, { 0, 3, 2.0f } } },
        { stereoId, &stereo, 2, { { 0, 1, 1.0f }, { 1, 0, 1.0f } } },
        { stereoId, &stereo, 6, { { 0, 4, 1.0f }, { 1, 5, 0.25f }, { 1, 0, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        auto action = playAction (c.fileId);
        // Starts from a matrix without routes, so the cells set below are the only ones.
        action.routing = VxLib::ChannelMixerArray<float> (0);

        for (const auto& cell : c.cells)
            action.routing.setGain (cell.row, cell.column, cell.gain);

        execute (action, keyA);
        auto out = render (c.outputs, 500, 44100.0);

        // Outputs that no cell names are checked as well and must be silent. In the last case
        // output 0 carries the file's second channel, output 4 its first, output 5 a quarter of
        // its second, and outputs 1 to 3 nothing.
        for (int o = 0; o < c.outputs; ++o)
            for (int i = 0; i < 500; ++i)
            {
                float expected = 0.0f;

                for (const auto& cell : c.cells)
                    if (cell.column == o)
                        expected += c.file->getSample (cell.row, i) * cell.gain;

                ASSERT_FLOAT_EQ (out.getSample (o, i), expected) << "output " << o << " of " << c.outputs;
            }
    }
}

TEST_F (VoiceRenderingTest, PreDelayIsExactInSamplesOverAnyBlocks)
{
    struct Case
    {
        double rate, preDelay;
        int expectedStart;
        std::vector<int> blocks;
    };

    // Each start is rate times pre-delay, and most fall inside a block. 441 samples in blocks of
    // 100 end 41 samples into the fifth block; 96 samples in blocks of 7 end 5 samples into the
    // fourteenth.
    for (const auto& c : { Case { 48000.0, 0.1, 4800, { 512 } }, Case { 44100.0, 0.01, 441, { 100 } },
                           Case { 44100.0, 0.5, 22050, plakoris::test::randomBlockSizes (9) },
                           Case { 96000.0, 0.001, 96, { 7 } } })
    {
        juce::AudioBuffer<float> file;
        // The ramp falls from 0.5 to about 0.2. It never touches zero, so the first sample stands
        // out from the silence, and its neighbours all differ, so a start one sample off is
        // noticed.
        const int id = addFile (1, 600, c.rate, [] (int, int i) { return 0.5f - 0.0005f * (float) i; }, &file);
        auto action = playAction (id);
        action.preDelay = c.preDelay;
        action.routing = VxLib::ChannelMixerArray<float> (1);
        execute (action, keyA, c.rate);
        auto out = render (1, c.expectedStart + 700, c.rate, c.blocks);

        EXPECT_EQ (out.getMagnitude (0, 0, c.expectedStart), 0.0f);

        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (out.getSample (0, c.expectedStart + i), file.getSample (0, i)) << "pre-delay " << c.preDelay;
    }
}

TEST_F (VoiceRenderingTest, AttackAndReleaseRampsHaveTheirLengths)
{
    const int id = addFile (1, 44100, 44100.0, [] (int, int) { return 0.5f; });

    for (const auto& blocks : { std::vector<int> { 512 }, plakoris::test::randomBlockSizes (21) })
    {
        auto action = playAction (id, PlayPlanAction::PlayOnceWhileHeld);
        action.routing = VxLib::ChannelMixerArray<float> (1);
        action.attackTime = 0.01;  // 441 samples
        action.releaseTime = 0.02; // 882 samples
        execute (action, keyA);

        auto out = render (1, 2000, 44100.0, blocks);

        // The attack begins at gain 0 on the first sample and reaches 1 at sample 441; sample 220
        // is at about 0.249.
        for (int i = 0; i < 441; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, i), 0.5f * (float) i / 441.0f);

        for (int i = 441; i < 2000; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.5f);

        // The key goes up: the release starts with the next block.
        pool->stopVoicesOfTrigger (keyA, false);
        // The voice has read 2000 of 44100 samples, so this fade comes from the key release and
        // not from the end of the file. It takes 882 samples and leaves 118 silent ones.
        auto tail = render (1, 1000, 44100.0, blocks);

        for (int i = 0; i < 882; ++i)
            ASSERT_FLOAT_EQ (tail.getSample (0, i), 0.5f * (1.0f - (float) i / 882.0f));

        EXPECT_EQ (tail.getMagnitude (0, 882, 118), 0.0f);
        EXPECT_EQ (pool->getNumVoices(), 0);
    }
}

TEST_F (VoiceRenderingTest, TheReleaseStartsAtTheEndPointAlsoWhenPitched)
{
    juce::AudioBuffer<float> file;
    const int id = addNoiseFile (1, 4000, 44100.0, &file);
    // The end position is a share of the file's length: 0.5 x 4000 samples.
    const int fileEnd = 2000; // end position 0.5

    for (const auto& blocks : { std::vector<int> { 512 }, plakoris::test::randomBlockSizes (31) })
    {
        auto action = playAction (id);
        action.routing = VxLib::ChannelMixerArray<float> (1);
        action.endPosition = 0.5;
        action.releaseTime = 0.01; // 441 samples
        execute (action, keyA);
        auto out = render (1, 4200, 44100.0, blocks);

        for (int i = 0; i < fileEnd; ++i)
            ASSERT_EQ (out.getSample (0, i), file.getSample (0, i));

        // The voice reads on past the end point, through file samples 2000 to 2440, while the ramp
        // takes it down. The end position marks where the release begins, not where reading stops.
        for (int i = 0; i < 441; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, fileEnd + i), file.getSample (0, fileEnd + i) * (1.0f - (float) i / 441.0f));

        EXPECT_EQ (out.getMagnitude (0, fileEnd + 441, 4200 - fileEnd - 441), 0.0f);
    }

    // At pitch 2 the material reaches the end point after half as many output samples.
    const int constantId = addFile (1, 8000, 44100.0, [] (int, int) { return 0.5f; });
    auto pitched = playAction (constantId);
    pitched.routing = VxLib::ChannelMixerArray<float> (1);
    pitched.endPosition = 0.5; // material sample 4000, output sample 2000
    pitched.releaseTime = 0.01;
    pitched.pitch = 2.0;
    execute (pitched, keyA);
    auto out = render (1, 4000, 44100.0);

    EXPECT_NEAR (out.getSample (0, 1999), 0.5f, 1.0e-3f);

    // The release keeps its length in output samples whatever the pitch: 441 samples from output
    // sample 2000, although the voice reads the file twice as fast meanwhile. The tolerance leaves
    // room for resampling.
    for (int j = 0; j < 441; j += 20)
        EXPECT_NEAR (out.getSample (0, 2000 + j), 0.5f * (1.0f - (float) j / 441.0f), 1.0e-3f) << j;

    EXPECT_EQ (out.getMagnitude (0, 2441, 1559), 0.0f);
}

TEST_F (VoiceRenderingTest, PitchChangesTheSpeed)
{
    const int id = addNoiseFile (1, 4000, 44100.0);

    for (double pitch : { 2.0, 0.5, 1.5 })
    {
        auto action = playAction (id);
        action.routing = VxLib::ChannelMixerArray<float> (1);
        action.pitch = pitch;
        execute (action, keyA);
        auto out = render (1, 9000, 44100.0, plakoris::test::randomBlockSizes (41));

        // The expected lengths are 2000, 8000 and about 2667 samples, all within the 9000
        // rendered. Resampling may blur the end a little, hence the ten samples of tolerance.
        EXPECT_NEAR (plakoris::test::endOfSound (out, 0, 1.0e-4f), 4000.0 / pitch, 10.0) << "pitch " << pitch;
        EXPECT_EQ (pool->getNumVoices(), 0);
    }
}

TEST_F (VoiceRenderingTest, LoopsPlayAroundTheirPointsWithoutAJumpAtTheSeam)
{
    // A sine whose period does not divide the loop: a hard seam jumps, a cross-fade does not.
    const double rate = 44100.0;
    const int id = addFile (1, 20000, rate, [] (int, int i) { return 0.5f * (float) std::sin (0.05 * i); });

    // The largest difference between neighbouring samples in the range, which is how a jump at the
    // seam shows.
    const auto largestStep = [] (const juce::AudioBuffer<float>& out, int from, int to)
    {
        float step = 0.0f;

        for (int i = from + 1; i < to; ++i)
            step = juce::jmax (step, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));

        return step;
    };

    // The steepest step of the sine itself: amplitude 0.5 times 0.05 radians per sample is 0.025,
    // with one per cent to spare.
    const float naturalStep = 0.5f * 0.05f * 1.01f;

    for (double crossFade : { 0.0, 0.02 })
        for (bool constantPower : { false, true })
        {
            auto action = playAction (id, PlayPlanAction::LoopWhileHeld);
            action.routing = VxLib::ChannelMixerArray<float> (1);
            action.startPosition = 0.25;
            // The loop runs from sample 5000 to 5938. Its 938 samples hold about 7.46 periods, so
            // the sine goes from roughly 0.5 at the end to -0.485 at the start, a jump of nearly 1
            // against a natural step of 0.025.
            action.endPosition = 0.2969; // the sine's phase at the end is far from that at the start
            action.xFadeTime = crossFade;
            action.xFadeConstantPower = constantPower;
            execute (action, keyA);
            auto out = render (1, 8000, rate, plakoris::test::randomBlockSizes (51));
            const float step = largestStep (out, 1, 8000);

            // Constant-power gains add up to more than 1 in the middle of the fade, about 1.41 at
            // most, so similar material gets louder and steeper there. That is why this curve has
            // the wider limit.
            if (crossFade > 0.0)
                EXPECT_LT (step, naturalStep * (constantPower ? 1.6f : 1.1f)) << "cross-faded seam";
            else
                EXPECT_GT (step, 4.0f * naturalStep) << "a hard seam shows";

            // A loop has no end of its own and would sound on into the next combination.
            pool->removeVoicesOfTrigger (keyA);
        }
}

TEST_F (VoiceRenderingTest, TheSinglePassChainRendersAsTheChainStageByStage)
{
    if (! VxLib::VoiceBiquad::fusedMultiplyAddAvailable())
        GTEST_SKIP() << "this processor has no fused multiply-add: every chain renders stage by stage";

    // Where the processor allows, resampling and both filters run in one pass; without fused
    // multiply-adds every stage runs on its own with plain arithmetic. Both must give the
    // same samples but for rounding, whatever is switched on.
    struct Setting
    {
        // The two rates and the pitch together decide how fast the file is read. For the second
        // setting that is 44100 / 48000, about 0.92 file samples per output sample.
        int channels;
        double fileRate, outputRate, pitch, highPass, lowPass;
        bool loop;
    };

    const Setting settings[] = {
        { 2, 48000.0, 48000.0, 1.07, 0.25, 0.8, true },   // every stage at work, input low-pass
        { 2, 44100.0, 48000.0, 1.0, 0.3, 0.75, false },   // slower reading: output low-pass, then both filters
        { 1, 44100.0, 44100.0, 0.63, 0.0, 0.7, false },   // output low-pass and the low-pass only
        { 3, 48000.0, 44100.0, 2.5, 0.2, 1.0, true },     // a pair and a single channel, high-pass only
        { 2, 48000.0, 48000.0, 1.3, 0.0, 1.0, false },    // resampling alone
        { 2, 48000.0, 48000.0, 1.0, 0.28, 0.78, true },   // no resampling: the filters alone
        { 1, 96000.0, 48000.0, 1.00005, 0.1, 0.9, false } // a ratio so close to one that no resampler filter runs
    };

    for (const auto& setting : settings)
    {
        const int id = addNoiseFile (setting.channels, 30000, setting.fileRate);
        // Both passes use the same block sizes, so the arithmetic is the only difference between
        // their outputs.
        const auto blocks = plakoris::test::randomBlockSizes (setting.channels * 7 + (int) setting.pitch);
        juce::AudioBuffer<float> outputs[2];

        for (int singlePass = 0; singlePass < 2; ++singlePass)
        {
            // Set before the voice is started: index 0 renders stage by stage, index 1 in a single
            // pass.
            VxLib::VoiceBiquad::setFusedMultiplyAddEnabled (singlePass == 1);
            auto action = playAction (id, setting.loop ? PlayPlanAction::LoopWhileHeld : PlayPlanAction::PlayOnce);
            action.routing = straightRouting (setting.channels);
            action.pitch = setting.pitch;
            action.highPassFrequency = setting.highPass;
            action.lowPassFrequency = setting.lowPass;
            action.pan = 0.3;
            action.attackTime = 0.002;
            action.startPosition = 0.1;
            action.endPosition = 0.8;
            action.xFadeTime = setting.loop ? 0.01 : -1.0;
            action.xFadeConstantPower = true;
            execute (action, keyA, setting.outputRate);
            // Long enough for the items that play once to finish as well. The slowest reads 21000
            // file samples at pitch 0.63 and ends near output sample 33333.
            outputs[singlePass] = render (setting.channels, 40000, setting.outputRate, blocks);
            pool->deleteAllVoices();
        }

        // The switch belongs to the class and not to a voice, so it has to be turned on again for
        // later settings and tests. This comes before the assertions, since a failing ASSERT
        // leaves the test at once.
        VxLib::VoiceBiquad::setFusedMultiplyAddEnabled (true);
        const auto label = juce::String (setting.channels) + " channels, pitch " + juce::String (setting.pitch) + ", rates "
                           + juce::String (setting.fileRate) + "/" + juce::String (setting.outputRate);

        for (int ch = 0; ch < setting.channels; ++ch)
        {
            // Two silent outputs would agree as well, so this first makes sure that there is sound
            // to compare.
            EXPECT_GT (outputs[0].getRMSLevel (ch, 1000, 20000), 0.01f) << label;

            for (int i = 0; i < 40000; ++i)
                ASSERT_NEAR (outputs[1].getSample (ch, i), outputs[0].getSample (ch, i), 2.0e-6f)
                    << label << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST_F (VoiceRenderingTest, AVoicesLowPassAttenuatesAsDesigned)
{
    const double rate = 48000.0, control = 0.6;
    const double corner = VxLib::VoiceFilterSource::getCornerFrequency (control, rate);
    // Two octaves above the corner the attenuation is strong, yet still large enough to measure.
    const double frequency = 4.0 * corner;
    const int id = addFile (1, 48000, rate, [&] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate); });

    auto action = playAction (id);
    action.routing = VxLib::ChannelMixerArray<float> (1);
    action.lowPassFrequency = control;
    execute (action, keyA, rate);
    auto out = render (1, 40000, rate);

    // A digital filter made with the bilinear transform bends the frequency axis, so the distance
    // from the corner is a ratio of tangents and not simply 4.
    const double warped = std::tan (juce::MathConstants<double>::pi * frequency / rate) / std::tan (juce::MathConstants<double>::pi * corner / rate);
    // The response of a second-order Butterworth low-pass. Without the bending, a ratio of 4 would
    // give 1 / sqrt (257), about 0.062; the bending lowers it further.
    const double designed = 1.0 / std::sqrt (1.0 + std::pow (warped, 4.0));
    // The first 20000 samples are left out so that the filter has settled. A sine's RMS level
    // times sqrt (2) is its amplitude, and dividing by the file's 0.5 gives the filter's gain.
    const double measured = out.getRMSLevel (0, 20000, 20000) * std::sqrt (2.0) / 0.5;
    EXPECT_NEAR (measured, designed, 0.01 * designed + 0.001);
}

TEST_F (VoiceRenderingTest, ALiveVolumeEditRampsOverTheNextBlock)
{
    const int id = addFile (1, 44100, 44100.0, [] (int, int) { return 0.5f; });
    auto action = playAction (id, PlayPlanAction::LoopToggle);
    action.routing = VxLib::ChannelMixerArray<float> (1);
    execute (action, keyA);
    // One block at the full gain first, so that the ramp has a gain to start from.
    render (1, 512, 44100.0);

    // This call takes a linear gain, unlike the action's volume, which is in decibels.
    pool->setVoiceVolume (keyA, 0.5f);
    auto ramp = render (1, 512, 44100.0);
    auto flat = render (1, 512, 44100.0);

    for (int i = 0; i < 512; ++i)
    {
        // The ramp starts at the old gain and would reach the new one on the first sample after
        // the block: sample 256 is 0.5 x 0.75 = 0.375. The next block holds the target exactly,
        // 0.5 x 0.5.
        ASSERT_NEAR (ramp.getSample (0, i), 0.5f * (1.0f + (float) i * (0.5f - 1.0f) / 512.0f), 1.0e-6f);
        ASSERT_EQ (flat.getSample (0, i), 0.25f);
    }

    // Two edits before a block: one ramp from the gain before the first to the second.
    pool->setVoiceVolume (keyA, 0.25f);
    pool->setVoiceVolume (keyA, 0.125f);
    // The ramp is as long as the block, now 1000 samples. It goes straight from gain 0.5 to 0.125
    // without stopping at 0.25: sample 500 is 0.5 x 0.3125 = 0.15625.
    ramp = render (1, 1000, 44100.0, { 1000 });

    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (ramp.getSample (0, i), 0.5f * (0.5f + (float) i * (0.125f - 0.5f) / 1000.0f), 1.0e-6f);
}

TEST_F (VoiceRenderingTest, AudioInputVoicesPassTheInputThroughTheirPositiveRoutes)
{
    PlayPlanAction action (PlayPlanAction::AudioInAction);
    action.playMode = PlayPlanAction::LoopToggle;
    // For an input voice the rows are input channels and the columns outputs. The matrix starts
    // empty, so input 2 has no route.
    action.routing = VxLib::ChannelMixerArray<float> (0);
    action.routing.setGain (0, 1, 0.5f);
    action.routing.setGain (1, 0, -1.0f); // ignored: an input is only ever added
    action.routing.setGain (1, 2, 1.0f);
    execute (action, keyA);

    juce::AudioBuffer<float> block (3, 256), captured (3, 256);
    captured.clear();

    // The channels start at 0.1, 0.2 and 0.3 and rise alike, so a sample taken from the wrong
    // input or the wrong position is noticed.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, (float) (ch + 1) * 0.1f + (float) i * 0.001f);

    // The block carries the input first and the output later, so the comparison needs a copy of
    // its own. For the same reason the capture has to come before the block is cleared.
    const auto input = block;
    pool->captureAudioInput (block, captured);
    block.clear();
    pool->mixAudioInput (captured, block);

    // Input 1 is the second input channel to reach an output: pan 0 leaves it unchanged.
    for (int i = 0; i < 256; ++i)
    {
        // The sole route to output 0 has a negative gain, so nothing may arrive there. At sample
        // 100 output 1 is 0.2 x 0.5 = 0.1 and output 2 is 0.3.
        ASSERT_EQ (block.getSample (0, i), 0.0f);
        ASSERT_FLOAT_EQ (block.getSample (1, i), input.getSample (0, i) * 0.5f);
        ASSERT_FLOAT_EQ (block.getSample (2, i), input.getSample (1, i));
    }

    EXPECT_EQ (captured.getMagnitude (2, 0, 256), 0.0f) << "an input no route uses is not captured";
}

TEST_F (VoiceRenderingTest, RenderingAllocatesNothing)
{
    const int stereo = addNoiseFile (2, 30000, 48000.0);
    const int mono = addNoiseFile (1, 30000, 44100.0);

    // This voice has resampling, both filters, a cross-faded loop and metronome clicks at work
    // together, so that an allocation in one of these stages is counted.
    auto looped = playAction (stereo, PlayPlanAction::LoopToggle);
    looped.pitch = 1.3;
    looped.highPassFrequency = 0.3;
    looped.lowPassFrequency = 0.8;
    looped.xFadeTime = 0.05;
    looped.xFadeConstantPower = true;
    looped.startPosition = 0.2;
    looped.endPosition = 0.4;
    looped.metronome.on = true;
    looped.metronome.bpm = 600.0;
    execute (looped, keyA, 48000.0);

    // Adds the stages the loop does not have: pre-delay, attack and a release at the end point. At
    // 48000 Hz the pre-delay is 2400 samples and the release 4800.
    auto once = playAction (mono, PlayPlanAction::PlayOnce);
    once.preDelay = 0.05;
    once.attackTime = 0.01;
    once.releaseTime = 0.1;
    once.endPosition = 0.3;
    once.pan = -0.3;
    execute (once, Trigger::forKey (1), 48000.0);

    PlayPlanAction metronome (PlayPlanAction::MetronomeAction);
    metronome.metronome.bpm = 480.0;
    metronome.metronome.beat = 8;
    execute (metronome, Trigger::forKey (2), 48000.0);

    // Allocated before counting starts and large enough for the longest block.
    juce::AudioBuffer<float> output (8, 4096);
    const auto blocks = plakoris::test::randomBlockSizes (61, 200, 4096);
    // The first block is rendered outside the count. The pan and volume edits after it are still
    // pending, so applying them falls inside the count.
    pool->renderVoices (output, 48000.0);
    pool->setVoicePan (keyA, 0.4);
    pool->setVoiceVolume (keyA, 0.7f);

    {
        const plakoris::test::ScopedAllocationCounter counter;

        for (int n : blocks)
        {
            // Refers to the first n samples of the large buffer instead of owning memory; JUCE
            // keeps this few channel pointers inside the object, so the wrapper itself does not
            // allocate.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 8, 0, n);
            block.clear();
            pool->renderVoices (block, 48000.0);
        }

        EXPECT_EQ (counter.getCount(), 0);
    }

    // The clicks must really have been played: dropping them would be an easy way to avoid
    // allocating.
    EXPECT_EQ (pool->getDroppedClickCount(), 0);
    // The loop and the metronome do not end by themselves, so both must still be there, which
    // shows that the counted blocks had voices to render.
    EXPECT_GE (pool->getNumVoices(), 2);
}
