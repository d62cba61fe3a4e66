/*
 * Checks the analysis windows against known values and rules, and the functions that merge a
 * multichannel buffer into one channel. getAudioWindow turns a choice number into a shared window
 * object, which fills a buffer, fills its complement or multiplies existing audio. The merge tests
 * build small buffers by hand and compare single samples, among them NaN input, cleared buffers
 * and sizes that do not match.
 */
#include <gtest/gtest.h>

#include "dsp/analysis/AudioWindow.h"
#include "dsp/analysis/ChannelMerge.h"

#include <cmath>
#include <limits>

using namespace VxLib;

namespace
{
juce::AudioBuffer<float> filled (const AudioWindow& window, int length, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    window.fill (buffer);
    return buffer;
}

// Takes one inner list for each channel. The first list sets the length, so at least one is needed
// and the others must not be longer.
juce::AudioBuffer<float> makeBuffer (std::initializer_list<std::initializer_list<float>> channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels.begin()->size());
    int c = 0;
    for (const auto& channel : channels)
    {
        int i = 0;
        for (const float x : channel)
            buffer.setSample (c, i++, x);
        ++c;
    }
    return buffer;
}
} // namespace

TEST (AudioWindow, ValuesNamesAndCorrections)
{
    const struct
    {
        int choice;
        const char* name;
        float correction;
        int length;
        std::vector<double> values;
    } rows[] = {
        { 12, "Hann", 2.0f, 5, { 0, 0.5, 1, 0.5, 0 } },
        { 13, "Hamming", 1.8518518f, 5, { 0.08, 0.54, 1, 0.54, 0.08 } },
        { 1, "Blackman", 2.3809524f, 5, { 0, 0.34, 1, 0.34, 0 } },
        // The symmetric four-term Blackman-Harris window.
        { 11, "Blackman Harris", 2.7874565f, 5, { 0.00006, 0.21747, 1.0, 0.21747, 0.00006 } },
        { 11, "Blackman Harris", 2.7874565f, 8, { 0.00006, 0.03339172, 0.3328335, 0.88936977, 0.88936977, 0.3328335, 0.03339172, 0.00006 } },
        { 20, "Rectangular", 1.0f, 4, { 1, 1, 1, 1 } },
    };

    for (const auto& row : rows)
    {
        const auto& window = getAudioWindow (row.choice);
        EXPECT_EQ (window.getName(), row.name);
        // The factor is one over the window's mean: Hann 1 / 0.5 = 2, Hamming 1 / 0.54 = 1.85185,
        // Blackman 1 / 0.42 = 2.38095. It is compared exactly, without a tolerance.
        EXPECT_EQ (window.getAmplitudeCorrection(), row.correction);

        const auto buffer = filled (window, row.length);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < row.length; ++n)
                EXPECT_NEAR (buffer.getSample (c, n), row.values[(std::size_t) n], 2e-6) << row.name << " n " << n;
    }
}

TEST (AudioWindow, CorrectionRestoresTheMeanGain)
{
    // The correction is the reciprocal of the window's average over a long block.
    for (const int choice : { 1, 11, 12, 13, 20 })
    {
        const auto& window = getAudioWindow (choice);
        // A Hann window of 4097 samples sums to 2048, which gives 2 * 2048 / 4097 = 0.99976. The
        // end points cost a little, so the block must be long for the 1e-3 tolerance to hold.
        const auto buffer = filled (window, 4097, 1);
        double sum = 0.0;
        for (int n = 0; n < 4097; ++n)
            sum += buffer.getSample (0, n);
        EXPECT_NEAR (window.getAmplitudeCorrection() * sum / 4097.0, 1.0, 1e-3) << window.getName();
    }
}

TEST (AudioWindow, ApplyComplementAndChoices)
{
    for (const int choice : { 1, 11, 12, 13, 20 })
    {
        const auto& window = getAudioWindow (choice);
        auto values = filled (window, 33);
        juce::AudioBuffer<float> complement (2, 33);
        window.fillComplement (complement);

        juce::AudioBuffer<float> applied (2, 33);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (applied.getWritePointer (c), 3.0f, 33);
        // The audio is a constant 3, so after the call it must be three times the window at the
        // same position.
        window.applyTo (applied);

        for (int c = 0; c < 2; ++c)
        {
            for (int n = 0; n < 33; ++n)
            {
                EXPECT_NEAR (values.getSample (c, n) + complement.getSample (c, n), 1.0f, 1e-6f);
                EXPECT_NEAR (applied.getSample (c, n), 3.0f * values.getSample (c, n), 1e-5f);
                EXPECT_NEAR (values.getSample (c, n), values.getSample (c, 32 - n), 1e-6f) << window.getName(); // symmetric
            }
        }
    }

    // An unknown choice falls back to window 1. Comparing addresses shows that it is the same
    // object and not an equal copy.
    for (const int other : { 0, 99, 14, -1 })
        EXPECT_EQ (&getAudioWindow (other), &getAudioWindow (1));

    // One sample: no spread, the window passes it.
    const auto single = filled (getAudioWindow (12), 1, 1);
    // The usual symmetric formula divides by the length less one, which is 0 here, so this length
    // needs care to give a finite number.
    EXPECT_TRUE (std::isfinite (single.getSample (0, 0)));
}

TEST (ChannelMerge, MaximumMinimumAndAverage)
{
    const auto source = makeBuffer ({ { -1, -2 }, { -3, 5 } });
    juce::AudioBuffer<float> out (1, 2);

    // Samples are compared by signed value across the channels: -1 and -3 give -1, -2 and 5 give
    // 5.
    mixChannelsMax (source, out);
    EXPECT_EQ (out.getSample (0, 0), -1.0f); // negative stays negative: the merge does not rectify
    EXPECT_EQ (out.getSample (0, 1), 5.0f);

    mixChannelsMin (source, out);
    EXPECT_EQ (out.getSample (0, 0), -3.0f);
    EXPECT_EQ (out.getSample (0, 1), -2.0f);

    const auto mono = makeBuffer ({ { -0.5f, 0.25f } });
    mixChannelsMax (mono, out);
    EXPECT_EQ (out.getSample (0, 0), -0.5f);
    mixChannelsMin (mono, out);
    EXPECT_EQ (out.getSample (0, 1), 0.25f);

    const auto pair = makeBuffer ({ { 1, 3 }, { 3, 5 } });
    mixChannelsAverage (pair, out);
    EXPECT_EQ (out.getSample (0, 0), 2.0f);
    EXPECT_EQ (out.getSample (0, 1), 4.0f);
}

// A comparison with NaN is false, so a plain running maximum could get stuck on one. The number
// must win whichever channel holds the NaN, and NaN in both channels gives 0 as the maximum.
TEST (ChannelMerge, NaNNeverWins)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto source = makeBuffer ({ { nan, 1, nan }, { 2, nan, nan } });
    juce::AudioBuffer<float> out (1, 3);

    mixChannelsMax (source, out);
    EXPECT_EQ (out.getSample (0, 0), 2.0f);
    EXPECT_EQ (out.getSample (0, 1), 1.0f);
    EXPECT_EQ (out.getSample (0, 2), 0.0f);

    mixChannelsMin (source, out);
    EXPECT_EQ (out.getSample (0, 0), 2.0f);
    EXPECT_EQ (out.getSample (0, 1), 1.0f);
}

TEST (ChannelMerge, AverageWritesOnlyItsChannelAndHonoursClearedBuffers)
{
    const auto pair = makeBuffer ({ { 1, 3 }, { 3, 5 } });
    // The 9s and 8s mark what must survive: the source has just two samples and the average goes
    // to channel 0, so the third sample and channel 1 keep their values.
    auto destination = makeBuffer ({ { 9, 9, 9 }, { 8, 8, 8 } });

    mixChannelsAverage (pair, destination);
    EXPECT_EQ (destination.getSample (0, 0), 2.0f);
    EXPECT_EQ (destination.getSample (0, 1), 4.0f);
    EXPECT_EQ (destination.getSample (0, 2), 9.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (destination.getSample (1, i), 8.0f);

    // In JUCE, clear() also marks the buffer as cleared. Its average must still be written as
    // zeros over the old values.
    juce::AudioBuffer<float> silent (2, 3);
    silent.clear();
    mixChannelsAverage (silent, destination);
    EXPECT_EQ (destination.getSample (0, 0), 0.0f);
    EXPECT_EQ (destination.getSample (1, 0), 8.0f);

    // A destination shorter than the source is written only as far as it reaches.
    const auto longSource = makeBuffer ({ { 1, 1, 1, 1 }, { 1, 1, 1, 1 } });
    juce::AudioBuffer<float> shortDestination (1, 2);
    mixChannelsMax (longSource, shortDestination);
    mixChannelsMin (longSource, shortDestination);
    mixChannelsAverage (longSource, shortDestination);
    EXPECT_EQ (shortDestination.getSample (0, 1), 1.0f);

    // A buffer without channels is accepted as source and as destination, and channel 1 still
    // holds its 8 afterwards.
    juce::AudioBuffer<float> none;
    mixChannelsAverage (none, destination);
    mixChannelsMax (pair, none);
    EXPECT_EQ (destination.getSample (1, 0), 8.0f);
}
