// Click tracks: onsets on the material's grid for tempo, note value, bar and offset, high
// and low claves with their gains, pre-delay and pitch, and the built-in sounds.

#include "VoiceTestSupport.h"
#include "engine/voices/MetroNomeClick.h"

#include <cmath>

using plakoris::test::VoiceTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
const Trigger keyA = Trigger::forKey (0);

struct GridCase
{
    double bpm;
    int beat, bar;
    double offset, volume;
};

struct ClickTrackTest : public VoiceTest
{
    static PlayPlanAction metronomeItem (const GridCase& grid)
    {
        PlayPlanAction action (PlayPlanAction::MetronomeAction);
        action.metronome.bpm = grid.bpm;
        action.metronome.beat = grid.beat;
        action.metronome.bar = grid.bar;
        action.metronome.offset = grid.offset;
        action.metronome.volume = grid.volume;
        return action;
    }

    /** The clicks of the grid in `numSamples` output samples at the material's time (at
        the rate the sounds are stored, so every click is the sound sample for sample),
        starting `start` samples in and running `speed` times as fast. */
    static juce::AudioBuffer<float> expectedClicks (const GridCase& grid, int numSamples, int start = 0, double speed = 1.0)
    {
        const double rate = VxLib::MetroNomeClick::soundSampleRate;
        const double period = 60.0 / grid.bpm / (grid.beat * 0.25);
        const auto gain = (float) std::pow (10.0, grid.volume / 20.0);
        juce::AudioBuffer<float> expected (1, numSamples);
        expected.clear();

        for (int j = 0;; ++j)
        {
            // The first sample at or after the click's time.
            const int onset = start + (int) std::ceil ((grid.offset + j * period) * rate / speed - 1.0e-9);

            if (onset >= numSamples)
                break;

            const bool high = j % grid.bar == 0;
            const auto& sound = high ? (const VxLib::MetroNomeClick&) VxLib::ClaveHighClick::getInstance()
                                     : (const VxLib::MetroNomeClick&) VxLib::ClaveLowClick::getInstance();
            const float clickGain = high ? gain : gain * 0.7f;
            const int length = juce::jmin (sound.getBuffer().getNumSamples(), numSamples - onset);
            expected.addFrom (0, onset, sound.getBuffer(), 0, 0, length, clickGain);
        }

        return expected;
    }

    static void expectSame (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& expected, const juce::String& what)
    {
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (0, i), expected.getSample (0, i), 1.0e-6f) << what << " sample " << i;
    }
};

const double soundRate = VxLib::MetroNomeClick::soundSampleRate;
} // namespace

TEST_F (ClickTrackTest, TheBuiltInSoundsAreShortClaveStrikes)
{
    for (const VxLib::MetroNomeClick* sound : { (const VxLib::MetroNomeClick*) &VxLib::ClaveHighClick::getInstance(),
                                                (const VxLib::MetroNomeClick*) &VxLib::ClaveLowClick::getInstance() })
    {
        const auto& buffer = sound->getBuffer();
        EXPECT_EQ (buffer.getNumChannels(), 1);
        EXPECT_EQ (buffer.getNumSamples(), 8820);
        EXPECT_EQ (sound->getSampleRate(), 22050.0);
        EXPECT_GT (std::abs (buffer.getSample (0, 0)), 0.5f) << "the strike is on the first sample";
        EXPECT_LE (buffer.getMagnitude (0, 0, 8820), 1.0f);
        EXPECT_EQ (buffer.getMagnitude (0, 2000, 6820), 0.0f) << "silent after 90 ms";
    }

    // Zero crossings give the pitch: about 2.5 kHz and 2 kHz.
    const auto crossings = [] (const juce::AudioBuffer<float>& b)
    {
        int count = 0;

        for (int i = 1; i < 1000; ++i)
            if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
                ++count;

        return count;
    };

    EXPECT_NEAR (crossings (VxLib::ClaveHighClick::getInstance().getBuffer()) / 2.0 / (1000.0 / soundRate), 2500.0, 60.0);
    EXPECT_NEAR (crossings (VxLib::ClaveLowClick::getInstance().getBuffer()) / 2.0 / (1000.0 / soundRate), 2000.0, 60.0);
}

TEST_F (ClickTrackTest, ClicksFallOnTheGridOfTempoNoteValueBarAndOffset)
{
    const GridCase cases[] = {
        { 120.0, 4, 4, 0.0, 0.0 },    // every 0.5 s, high every 2 s
        { 120.0, 8, 4, 0.0, 0.0 },    // every 0.25 s, a bar of 1 s
        { 120.0, 4, 4, 0.25, 0.0 },   // high on 0.25, 2.25 s; the click at -0.25 s does not sound
        { 96.0, 4, 3, 0.125, -6.0 },  // every 0.625 s from 0.125 s, bars of three, quieter
    };

    for (const auto& grid : cases)
        for (const auto& blocks : { std::vector<int> { 512 }, plakoris::test::randomBlockSizes (71, 64, 2000) })
        {
            pool->deleteAllVoices();
            execute (metronomeItem (grid), keyA, soundRate);
            auto out = render (2, (int) (4.5 * soundRate), soundRate, blocks);
            expectSame (out, expectedClicks (grid, out.getNumSamples()),
                        juce::String (grid.bpm) + " bpm, beat " + juce::String (grid.beat) + ", offset " + juce::String (grid.offset));

            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "the default click routing feeds both outputs";
        }
}

TEST_F (ClickTrackTest, OnsetsAreExactAtOtherOutputRates)
{
    const GridCase grid { 120.0, 4, 4, 0.25, 0.0 };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        pool->deleteAllVoices();
        execute (metronomeItem (grid), keyA, rate);
        auto out = render (1, (int) (3.0 * rate), rate, plakoris::test::randomBlockSizes (81, 64, 3000));

        int from = 0;

        for (double t = 0.25; t < 3.0; t += 0.5)
        {
            const int expected = (int) (t * rate);
            EXPECT_EQ (plakoris::test::firstAbove (out, 0, 0.01f, from), expected) << "rate " << rate << " click at " << t << " s";
            from = expected + (int) (0.25 * rate);
        }
    }
}

TEST_F (ClickTrackTest, AFileVoiceClicksOnItsMaterialAfterItsPreDelayAndAtItsPitch)
{
    const int file = addFile (1, (int) (9 * soundRate), soundRate, [] (int, int) { return 0.5f; });
    const GridCase grid { 120.0, 4, 4, 0.0, 0.0 };

    struct Case
    {
        double preDelay, pitch;
        int firstOnset;
    };

    // The grid starts with the material: after the pre-delay (0.3 s = 6615 samples, which ends
    // inside a block), and at pitch 2 its clicks come twice as fast.
    for (const auto& c : { Case { 0.3, 1.0, 6615 }, Case { 0.0, 2.0, 0 }, Case { 0.0, 1.0, 0 } })
    {
        pool->deleteAllVoices();
        auto action = playAction (file, PlayPlanAction::LoopToggle);
        action.volumeIsMinusInfinity = true; // only the clicks are heard
        action.preDelay = c.preDelay;
        action.pitch = c.pitch;
        action.metronome = metronomeItem (grid).metronome;
        execute (action, keyA, soundRate);

        auto out = render (1, (int) (4.2 * soundRate), soundRate);
        expectSame (out, expectedClicks (grid, out.getNumSamples(), c.firstOnset, c.pitch),
                    "pre-delay " + juce::String (c.preDelay) + ", pitch " + juce::String (c.pitch));
    }
}

TEST_F (ClickTrackTest, AMetronomeVoiceClicksFromItsStartWhateverItsPreDelay)
{
    const GridCase grid { 120.0, 4, 4, 0.0, 0.0 };
    auto action = metronomeItem (grid);
    action.preDelay = 0.3;
    execute (action, keyA, soundRate);
    auto out = render (1, (int) (2.5 * soundRate), soundRate);
    expectSame (out, expectedClicks (grid, out.getNumSamples()), "metronome with pre-delay");
}

TEST_F (ClickTrackTest, SilentClicksStillPlayAndTheRoutingAndEditsReachThem)
{
    auto action = metronomeItem ({ 120.0, 4, 4, 0.0, 0.0 });
    action.metronome.volumeIsMinusInfinity = true;
    action.metronome.mixConfig = VxLib::ChannelMixerArray<float> (0);
    action.metronome.mixConfig.setGain (0, 1, 1.0f);
    execute (action, keyA, soundRate);

    // A click sounds for 90 ms (1984 samples at the sound's rate): it is still there here.
    auto out = render (2, 1024, soundRate);
    EXPECT_EQ (out.getMagnitude (0, 0, 1024), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 1024), 0.0f);
    EXPECT_EQ (pool->getNumVoices(), 2) << "the metronome and its silent click";
    out = render (2, 1024, soundRate);
    EXPECT_EQ (out.getMagnitude (0, 0, 1024), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 1024), 0.0f);

    // Edits of the click track take effect from the next block: louder, routed to output 1.
    pool->setVoiceClickVolume (keyA, 0.0, false);
    out = render (2, (int) soundRate, soundRate);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (plakoris::test::firstAbove (out, 1, 0.01f), (int) (0.5 * soundRate) - 2048);

    pool->setVoiceClickOn (keyA, false);
    out = render (2, (int) soundRate, soundRate);
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f) << "the last click ended, no new one";
}
