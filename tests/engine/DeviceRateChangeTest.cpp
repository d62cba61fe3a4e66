// Voices that play on while the device restarts at another rate or block size: after the
// restart they keep their pitch and speed, their filters keep their corners in hertz, their
// fades and pre-delay keep their lengths in seconds and click tracks keep their tempo, and
// the first blocks allocate nothing.

#include "PlayerTestSupport.h"
#include "VoiceTestSupport.h"
#include "support/AllocationCounter.h"

#include <cmath>

using plakoris::test::PlayerTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
const Trigger keyA = Trigger::forKey (0);

struct Restart
{
    double rateBefore;
    int blockBefore;
    double rateAfter;
    int blockAfter;
};

// Down and up in rate, a large step, and a block size alone.
const Restart restarts[] = {
    { 48000.0, 512, 44100.0, 256 },
    { 44100.0, 256, 96000.0, 1024 },
    { 48000.0, 64, 22050.0, 480 },
    { 44100.0, 512, 44100.0, 128 },
};

juce::String describe (const Restart& r)
{
    return juce::String (r.rateBefore) + " Hz / " + juce::String (r.blockBefore) + " -> " + juce::String (r.rateAfter) + " Hz / "
           + juce::String (r.blockAfter);
}

/** The frequency of a steady sine in cycles per sample, from its upward zero crossings at
    and after `from`, each placed between its two samples by linear interpolation. */
double cyclesPerSample (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    const float* data = buffer.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = juce::jmax (1, from); i < buffer.getNumSamples(); ++i)
    {
        const double a = data[i - 1], b = data[i];

        if (a < 0.0 && b >= 0.0)
        {
            last = (double) (i - 1) + a / (a - b);

            if (crossings++ == 0)
                first = last;
        }
    }

    return crossings > 1 ? (double) (crossings - 1) / (last - first) : 0.0;
}

/** The amplitude of the sine of `frequency` in `count` samples of channel 0 from `from`,
    at `rate`: its projections on a sine and a cosine, exact over whole cycles. */
double sineAmplitude (const juce::AudioBuffer<float>& buffer, int from, int count, double frequency, double rate)
{
    double s = 0.0, c = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * frequency * (from + i) / rate;
        s += buffer.getSample (0, from + i) * std::sin (phase);
        c += buffer.getSample (0, from + i) * std::cos (phase);
    }

    return 2.0 * std::sqrt (s * s + c * c) / count;
}

/** The magnitude of a second-order Butterworth filter made by the bilinear transform with
    its corner pre-warped, as juce::IIRCoefficients designs it: 1 / sqrt (1 + w^4), where w
    is the warped frequency over the warped corner (its inverse for a high-pass). */
double butterworthMagnitude (bool lowPass, double frequency, double corner, double rate)
{
    const double pi = juce::MathConstants<double>::pi;
    const double w = std::tan (pi * frequency / rate) / std::tan (pi * corner / rate);
    return 1.0 / std::sqrt (1.0 + std::pow (lowPass ? w : 1.0 / w, 4.0));
}

struct DeviceRateChangeTest : public PlayerTest
{
    /** The device (re)starts: the processor is prepared as the graph prepares it. */
    void startDevice (double rate, int blockSize)
    {
        prepare (rate, blockSize);
        currentRate = rate;
        currentBlock = blockSize;
    }

    /** `seconds` of output at the current rate in blocks of the current size; the
        processing counts its allocations into `allocations`. */
    juce::AudioBuffer<float> renderSeconds (double seconds, long long* allocations = nullptr)
    {
        const int total = (int) std::lround (seconds * currentRate);
        juce::AudioBuffer<float> out (numChannels, total);
        juce::AudioBuffer<float> block (numChannels, currentBlock);
        juce::MidiBuffer midi;
        plakoris::test::ScopedAllocationCounter counter;

        for (int done = 0; done < total;)
        {
            const int n = juce::jmin (currentBlock, total - done);
            block.setSize (numChannels, n, false, false, true);
            block.clear();
            processor->processBlock (block, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                out.copyFrom (ch, done, block, ch, 0, n);

            done += n;
        }

        if (allocations != nullptr)
            *allocations = counter.getCount();

        return out;
    }

    /** Starts the item on key A at the current rate. */
    void play (const PlayPlanAction& action)
    {
        map (keyA, action);
        press (keyA, currentRate);
    }

    /** The item alone, started on the device as it runs before the restart and played for
        `secondsBefore` (released at `releaseAt` when that is given); then the device
        restarts and this returns the first `secondsAfter`. */
    juce::AudioBuffer<float> playAcrossRestart (const PlayPlanAction& action, const Restart& r, double secondsBefore,
                                                double secondsAfter, double releaseAt = -1.0)
    {
        pool().deleteAllVoices();
        startDevice (r.rateBefore, r.blockBefore);
        play (action);

        if (releaseAt >= 0.0)
        {
            renderSeconds (releaseAt);
            pool().stopVoicesOfTrigger (keyA, false);
            renderSeconds (secondsBefore - releaseAt);
        }
        else
        {
            renderSeconds (secondsBefore);
        }

        startDevice (r.rateAfter, r.blockAfter);
        return renderSeconds (secondsAfter);
    }

    double currentRate = 0.0;
    int currentBlock = 0;
};
} // namespace

TEST_F (DeviceRateChangeTest, AVoicePlayingAcrossARestartKeepsItsPitch)
{
    const double fileRate = 48000.0, tone = 440.0;
    const int file = addFile (1, (int) (4.0 * fileRate), fileRate,
                              [&] (int, int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * tone * i / fileRate); });

    for (const auto& r : restarts)
        for (double pitch : { 1.0, 1.5 })
        {
            const auto what = describe (r) + ", pitch " + juce::String (pitch);
            pool().deleteAllVoices();
            startDevice (r.rateBefore, r.blockBefore);
            auto action = playAction (file);
            action.pitch = pitch;
            play (action);

            const auto before = renderSeconds (0.3);
            EXPECT_NEAR (cyclesPerSample (before, 0, (int) (0.05 * r.rateBefore)) * r.rateBefore, tone * pitch, 0.001 * tone * pitch)
                << what << ", before the restart";

            startDevice (r.rateAfter, r.blockAfter);
            long long allocations = -1;
            const auto after = renderSeconds (1.0, &allocations);
            ASSERT_EQ (pool().getNumVoices(), 1) << what;
            EXPECT_NEAR (cyclesPerSample (after, 0, (int) (0.05 * r.rateAfter)) * r.rateAfter, tone * pitch, 0.001 * tone * pitch)
                << what << ", after the restart";
            EXPECT_EQ (allocations, 0) << what;
        }
}

TEST_F (DeviceRateChangeTest, FadesAndPreDelayKeepTheirLengthsInSeconds)
{
    // A constant level shows the gain stage alone.
    const double fileRate = 48000.0;
    const float level = 0.5f;
    const int file = addFile (1, (int) (4.0 * fileRate), fileRate, [&] (int, int) { return level; });

    for (const auto& r : restarts)
    {
        const auto what = describe (r);
        const auto samplesAfter = [&] (double seconds) { return (int) std::lround (seconds * r.rateAfter); };

        // An attack of 0.4 s that is a quarter done at the restart is half done 0.1 s later.
        auto attack = playAction (file);
        attack.attackTime = 0.4;
        auto out = playAcrossRestart (attack, r, 0.1, 0.4);
        EXPECT_NEAR (out.getSample (0, samplesAfter (0.1)), 0.5f * level, 0.002f) << what << ", attack";
        EXPECT_NEAR (out.getSample (0, samplesAfter (0.35)), level, 1.0e-4f) << what << ", attack done";

        // A release of 0.5 s that has run 0.1 s ends 0.4 s after the restart.
        auto release = playAction (file);
        release.releaseTime = 0.5;
        out = playAcrossRestart (release, r, 0.3, 0.6, 0.2);
        EXPECT_NEAR (out.getSample (0, 0), 0.8f * level, 0.002f) << what << ", release";
        EXPECT_NEAR (plakoris::test::endOfSound (out, 0, 1.0e-5f), samplesAfter (0.4), 2) << what << ", release";

        // A pre-delay of 0.3 s, 0.1 s of which has passed, ends 0.2 s after the restart.
        auto delayed = playAction (file);
        delayed.preDelay = 0.3;
        out = playAcrossRestart (delayed, r, 0.1, 0.4);
        EXPECT_NEAR (plakoris::test::firstAbove (out, 0, 0.01f), samplesAfter (0.2), 1) << what << ", pre-delay";
    }
}

TEST_F (DeviceRateChangeTest, AClickTrackKeepsItsTempo)
{
    for (const auto& r : restarts)
    {
        const auto what = describe (r);

        // 120 beats per minute: a click every 0.5 s from the start.
        PlayPlanAction metronome (PlayPlanAction::MetronomeAction);
        metronome.metronome.bpm = 120.0;
        metronome.metronome.beat = 4;
        metronome.metronome.bar = 4;
        const auto out = playAcrossRestart (metronome, r, 0.7, 1.5);

        // The clicks at 1, 1.5 and 2 s; each sounds for less than 0.1 s.
        int from = 0;

        for (double t : { 1.0, 1.5, 2.0 })
        {
            const auto expected = (int) std::lround ((t - 0.7) * r.rateAfter);
            EXPECT_NEAR (plakoris::test::firstAbove (out, 0, 0.01f, from), expected, 2) << what << ", click at " << t << " s";
            from = expected + (int) (0.2 * r.rateAfter);
        }
    }
}

TEST_F (DeviceRateChangeTest, AFilteredVoiceKeepsItsCornerInHertz)
{
    // Two sines, one at the corner and one an octave into the stop band, each read from the
    // output of the filtered voice and of the same voice unfiltered: the ratio of the two is
    // the filter's magnitude at that frequency, whatever the resampler does to the sine.
    const double fileRate = 48000.0, corner = 1000.0;
    const double control = std::log (corner + 1.0 - 1.0 / 120.0) / std::log (192000.99166666667);

    struct Filter
    {
        const char* name;
        bool lowPass;
        double stopFrequency;
    };

    const Filter filters[] = { { "low-pass", true, 2.0 * corner }, { "high-pass", false, 0.5 * corner } };

    for (const auto& filter : filters)
    {
        const double frequencies[] = { corner, filter.stopFrequency };
        const int file = addFile (1, (int) (2.0 * fileRate), fileRate, [&] (int, int i)
        {
            return 0.25f * (float) (std::sin (juce::MathConstants<double>::twoPi * frequencies[0] * i / fileRate)
                                    + std::sin (juce::MathConstants<double>::twoPi * frequencies[1] * i / fileRate));
        });

        for (const auto& r : restarts)
        {
            const auto what = juce::String (filter.name) + ", " + describe (r);
            auto filtered = playAction (file);
            (filter.lowPass ? filtered.lowPassFrequency : filtered.highPassFrequency) = control;
            const auto reference = playAcrossRestart (playAction (file), r, 0.2, 0.4);
            const auto out = playAcrossRestart (filtered, r, 0.2, 0.4);

            // From 0.1 s after the restart, when the filter has settled, for 0.2 s: whole
            // cycles of both sines.
            const int from = (int) std::lround (0.1 * r.rateAfter), count = (int) std::lround (0.2 * r.rateAfter);

            for (const double f : frequencies)
            {
                const double gain = sineAmplitude (out, from, count, f, r.rateAfter) / sineAmplitude (reference, from, count, f, r.rateAfter);
                EXPECT_NEAR (juce::Decibels::gainToDecibels (gain),
                             juce::Decibels::gainToDecibels (butterworthMagnitude (filter.lowPass, f, corner, r.rateAfter)), 0.1)
                    << what << ", " << f << " Hz";
            }
        }
    }
}
