/*
 * Checks the two channel processors: the amplifier, with one gain parameter per channel, and the
 * summing plug-in. Most tests keep a copy of a known ramp, process the buffer in place and compare
 * the two sample by sample. Others cover the parameter limits and the state block, including
 * damaged state, which must leave the gains alone or be clamped. The last test runs the summing
 * plug-in inside a real graph, because there several connections meet at one input channel.
 */
#include "support/AllocationCounter.h"
#include "HostingTestSupport.h"

#include "hosting/AmplifierPlugin.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using VxLib::AmplifierPlugin;
using VxLib::SummingPlugin;

namespace
{
// Repeats every 50 samples and scales with the channel number, so swapped or mixed channels show
// up: sample 0 is -0.025 on channel 0 and -0.05 on channel 1.
juce::AudioBuffer<float> ramp (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 0.001f * (float) ((i % 50) - 25) * (float) (ch + 1));

    return buffer;
}
} // namespace

TEST (AmplifierPlugin, StartsAtUnityGainOnEveryChannel)
{
    AmplifierPlugin amplifier;
    amplifier.setPlayConfigDetails (8, 8, 48000.0, 256);
    const auto input = ramp (8, 256);
    auto buffer = input;

    processOnce (amplifier, buffer);

    // Compared exactly, since a multiplier of 1 must not alter a single bit.
    for (int ch = 0; ch < 8; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (AmplifierPlugin, MultipliesEachChannelByFourTimesItsParameter)
{
    struct Case
    {
        float parameter;
        float multiplier;
    };

    // The parameter range 0 to 1 maps to a gain of 0 to 4, so unity sits at 0.25 and 0.125 gives 4
    // * 0.125 = 0.5.
    for (const auto& c : { Case { 0.25f, 1.0f }, Case { 0.5f, 2.0f }, Case { 0.125f, 0.5f }, Case { 0.0f, 0.0f }, Case { 1.0f, 4.0f } })
    {
        AmplifierPlugin amplifier;
        amplifier.setPlayConfigDetails (2, 2, 48000.0, 128);
        amplifier.setParameter (1, c.parameter);
        const auto input = ramp (2, 128);
        auto buffer = input;

        processOnce (amplifier, buffer);

        for (int i = 0; i < 128; ++i)
        {
            // Channel 0 keeps its default, which shows that parameter 1 reaches channel 1 alone.
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), c.multiplier * input.getSample (1, i)) << c.parameter;
        }
    }
}

TEST (AmplifierPlugin, ProcessingAllocatesNothing)
{
    AmplifierPlugin amplifier;
    amplifier.setPlayConfigDetails (4, 4, 48000.0, 512);
    amplifier.prepareToPlay (48000.0, 512);
    amplifier.setParameter (2, 0.5f);
    auto buffer = ramp (4, 512);
    juce::MidiBuffer midi;

    // Counting starts only now, so that preparing the plug-in and building the buffers are not
    // included.
    ScopedAllocationCounter counter;
    amplifier.processBlock (buffer, midi);
    EXPECT_EQ (counter.getCount(), 0);
}

TEST (AmplifierPlugin, NamesAndShowsItsIndexedParameters)
{
    AmplifierPlugin amplifier;
    EXPECT_EQ (amplifier.getNumParameters(), 150);
    EXPECT_EQ (amplifier.getParameterName (0), "Gain Channel 0");
    EXPECT_EQ (amplifier.getParameterName (149), "Gain Channel 149");
    EXPECT_EQ (amplifier.getParameterText (0), "x1");

    amplifier.setParameter (3, 0.125f);
    EXPECT_EQ (amplifier.getParameterText (3), "x0.5");

    // Both indices lie just outside 0 to 149. Writing to them must be ignored, and the loop below
    // checks that no neighbouring gain was hit instead.
    amplifier.setParameter (150, 0.9f);
    amplifier.setParameter (-1, 0.9f);

    for (int i = 0; i < 150; ++i)
        if (i != 3)
            ASSERT_EQ (amplifier.getParameter (i), 0.25f);

    EXPECT_EQ (amplifier.getParameter (150), 0.0f);
    EXPECT_EQ (amplifier.getParameterText (150), "x0");
}

TEST (AmplifierPlugin, KeepsItsGainsInItsState)
{
    AmplifierPlugin a, b;

    // Steps through 0, 0.125 and so on up to 1. Neighbouring gains differ, so a shifted index
    // would be noticed, and eighths are exact in a float, so the values can be compared for
    // equality.
    for (int i = 0; i < 150; ++i)
        a.setParameter (i, (float) (i % 9) / 8.0f);

    juce::MemoryBlock state;
    a.getStateInformation (state);
    b.setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 150; ++i)
        ASSERT_EQ (b.getParameter (i), a.getParameter (i)) << i;
}

TEST (AmplifierPlugin, DamagedStateChangesNothingOrIsClamped)
{
    AmplifierPlugin reference;
    juce::MemoryBlock good;
    reference.getStateInformation (good);

    // Returns a copy of the good state with the little-endian gain count in bytes 4 to 7 replaced;
    // the values after it stay as they were.
    const auto withCount = [&good] (int count)
    {
        auto block = good;
        const auto value = juce::ByteOrder::swapIfBigEndian ((juce::uint32) count);
        block.copyFrom (&value, 4, 4);
        return block;
    };

    // Covers an empty block, a cut inside the 8-byte header, a last value one byte short, and
    // counts that are too large or negative. With 1 << 30, four bytes per value make 2^32, which
    // wraps to 0 in 32-bit arithmetic.
    for (const auto& damaged : { juce::MemoryBlock(), juce::MemoryBlock (good.getData(), 7),
                                 juce::MemoryBlock (good.getData(), good.getSize() - 1),
                                 withCount (151), withCount (-5), withCount (1 << 30) })
    {
        AmplifierPlugin amplifier;
        // Differs from the 0.25 stored in the good state, so a partly applied block would be seen.
        amplifier.setParameter (0, 0.75f);
        amplifier.setStateInformation (damaged.getData(), (int) damaged.getSize());
        EXPECT_EQ (amplifier.getParameter (0), 0.75f);
    }

    // Values beyond the parameter range, or not numbers, do not reach the audio.
    juce::MemoryOutputStream out;
    // Keeps the valid header, so that this block is accepted and its 150 values are read one by
    // one.
    out.write (good.getData(), 8);
    out.writeFloat (std::numeric_limits<float>::quiet_NaN());
    out.writeFloat (1.0e9f);
    out.writeFloat (-3.0f);

    for (int i = 3; i < 150; ++i)
        out.writeFloat (0.25f);

    AmplifierPlugin amplifier;
    amplifier.setStateInformation (out.getData(), (int) out.getDataSize());
    // Not-a-number ends at the default of 0.25, 1.0e9 is limited to 1 and -3 to 0.
    EXPECT_EQ (amplifier.getParameter (0), 0.25f);
    EXPECT_EQ (amplifier.getParameter (1), 1.0f);
    EXPECT_EQ (amplifier.getParameter (2), 0.0f);
}

TEST (AmplifierAndSumming, OutputSilenceWithoutInputChannels)
{
    AmplifierPlugin amplifier;
    SummingPlugin summing;

    for (juce::AudioProcessor* processor : { (juce::AudioProcessor*) &amplifier, (juce::AudioProcessor*) &summing })
    {
        processor->setPlayConfigDetails (0, 2, 48000.0, 64);
        ASSERT_EQ (processor->getTotalNumInputChannels(), 0);
        // Starts with a signal in both channels, so silence afterwards means that the processor
        // cleared them.
        auto buffer = ramp (2, 64);
        processOnce (*processor, buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << processor->getName();
    }
}

TEST (SummingPlugin, AddsTheSourcesOfAnInputChannelInAGraph)
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    juce::AudioProcessorGraph graph;
    graph.setPlayConfigDetails (2, 2, 48000.0, 256);

    const auto input = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
    const auto output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
    const auto summing = graph.addNode (std::make_unique<SummingPlugin>())->nodeID;

    // Both graph inputs go to channel 0 of the summing plug-in and nothing goes to its channel 1.
    // Output 0 must therefore carry the sum, for sample 0 -0.025 + -0.05 = -0.075, and output 1
    // stays silent.
    ASSERT_TRUE (graph.addConnection ({ { input, 0 }, { summing, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { input, 1 }, { summing, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { summing, 0 }, { output, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { summing, 1 }, { output, 1 } }));
    graph.prepareToPlay (48000.0, 256);

    const auto in = ramp (2, 256);
    auto buffer = in;
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), in.getSample (0, i) + in.getSample (1, i));
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);
    }
}
