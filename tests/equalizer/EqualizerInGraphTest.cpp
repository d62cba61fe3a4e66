// The equalizer inside a plug-in graph, created through the internal plug-in format:
// rendering, its state saved and restored with the graph node, and older states converted.

#include "EqualizerTestSupport.h"
#include "equalizer/EqualizerProcessorType.h"
#include "foundation/ValueTreeStream.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Sends a 1 kHz sine through a JUCE graph of audio input, equalizer and audio output, and judges
// the equalizer by the level that comes out. One helper builds and prepares such a graph,
// optionally from saved node state, so that a state taken from one graph can be tried in another.
// The test sets one band, checks its gain by ear of the RMS, restores it elsewhere, and finally
// strips the version from the saved state to see older gains converted. The processor type must be
// registered with the format before a graph is built.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// The graph owns the equalizer's node; the wrapper pointer beside it only observes and stays valid
// as long as the graph keeps that node.
struct EqualizerGraph
{
    explicit EqualizerGraph (VxLib::VLMAudioPluginFormat& format, const juce::MemoryBlock* nodeState = nullptr)
    {
        juce::String error;
        auto description = VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal");
        auto instance = format.createInstanceFromDescription (description, rate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        // Taken before the instance is moved into the graph, after which the local pointer is
        // empty.
        wrapper = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (instance.get());

        // State is restored before the node joins the graph and is prepared, as when a host loads
        // a session.
        if (nodeState != nullptr)
            instance->setStateInformation (nodeState->getData(), (int) nodeState->getSize());

        // Comes before the input and output nodes are added, because they take their channel
        // counts from the graph; the stereo connections below need two channels.
        graph.setPlayConfigDetails (2, 2, rate, blockSize);
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        const auto input = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
        const auto output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
        node = graph.addNode (std::move (instance))->nodeID;

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (graph.addConnection ({ { input, c }, { node, c } }));
            EXPECT_TRUE (graph.addConnection ({ { node, c }, { output, c } }));
        }

        graph.prepareToPlay (rate, blockSize);
        // Lets messages posted during the setup be handled before the first block is rendered.
        plakoris::test::runMessageLoopFor (50);
    }

    ~EqualizerGraph() { graph.releaseResources(); }

    // Needs a non-null wrapper, and throws std::bad_cast if the inner processor is of another
    // type.
    EqualizerPlugin& equalizer() const { return dynamic_cast<EqualizerPlugin&> (wrapper->getInnerProcessor()); }

    /** RMS gain of a 1 kHz sine through the graph, measured after it settled. */
    double gainAt1kHz()
    {
        const auto signal = plakoris::test::sine (1000.0, rate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int measured = 0;

        for (int block = 0; block < 60; ++block)
        {
            // The sample position runs on across blocks, so the sine has no jumps at block
            // borders.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, signal (c, block * blockSize + i));

            graph.processBlock (buffer, midi);

            // Skips the first 40 blocks, 400 ms, while filters and smoothing settle. The other 20
            // hold 9600 samples, exactly 200 cycles of 1 kHz, so no partial cycle distorts the
            // RMS.
            if (block >= 40)
            {
                for (int i = 0; i < blockSize; ++i)
                    sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);

                measured += blockSize;
            }
        }

        // Divides by the RMS of a sine with amplitude 1, so an unchanged signal gives 1.0 and +12
        // dB about 3.98.
        return std::sqrt (sum / measured) / std::sqrt (0.5);
    }

    juce::MemoryBlock nodeState() const
    {
        juce::MemoryBlock state;
        wrapper->getStateInformation (state);
        return state;
    }

    juce::AudioProcessorGraph graph;
    VxLib::VLMAudioPluginWrapper* wrapper = nullptr;
    NodeID node;
};

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (EqualizerInGraph, RendersSavesAndRestoresThroughTheInternalFormat)
{
    VxLib::VLMAudioPluginFormat format;
    format.addProcessorType (VxLib::makeEqualizerProcessorType());

    EqualizerGraph first (format);
    ASSERT_NE (first.wrapper, nullptr);
    EXPECT_EQ (first.wrapper->getName(), "Tovenna Equalizer");
    EXPECT_NEAR (decibels (first.gainAt1kHz()), 0.0, 0.1) << "the default layout is flat at 1 kHz";

    auto& equalizer = first.equalizer();
    // Removes the default layout, so the level measured next comes from one band alone.
    equalizer.clearBands();
    auto& band = equalizer.getBand (7);
    band.setType (10);
    band.setPlainValue (BandSlot::frequency, 1000.0);
    band.setPlainValue (BandSlot::q, 1.0);
    band.setPlainValue (BandSlot::gain, 12.0);
    // The sine sits on the band's centre frequency, where a bell reaches its full gain.
    EXPECT_NEAR (decibels (first.gainAt1kHz()), 12.0, 0.1);

    // Saved with the node and restored into another graph.
    const auto saved = first.nodeState();
    EqualizerGraph second (format, &saved);
    EXPECT_NEAR (second.equalizer().getBand (7).getParameters().gain, 12.0, 1.0e-3);
    EXPECT_NEAR (decibels (second.gainAt1kHz()), 12.0, 0.1);

    // The same node state from before "formatVersion": the gains are halved.
    auto parameters = VxLib::ValueTreeStream::read (saved.getData(), saved.getSize());
    // The node state is nested: the outer tree holds the processor's own state as a binary block.
    // This pointer refers into the outer tree, so it must be read before the property is replaced.
    const auto* block = parameters.getProperty ("state").getBinaryData();
    ASSERT_NE (block, nullptr);
    auto processorState = VxLib::ValueTreeStream::read (block->getData(), block->getSize());
    // Without this check the removal could do nothing, and the conversion would go untested.
    ASSERT_TRUE (processorState.hasProperty ("formatVersion"));
    processorState.removeProperty ("formatVersion", nullptr);
    parameters.setProperty ("state", VxLib::ValueTreeStream::write (processorState), nullptr);
    const auto old = VxLib::ValueTreeStream::write (parameters);

    EqualizerGraph third (format, &old);
    // With no version present, the stored 12 dB is read as 6 dB, both in the parameter and in the
    // sound.
    EXPECT_NEAR (third.equalizer().getBand (7).getParameters().gain, 6.0, 1.0e-3);
    EXPECT_NEAR (decibels (third.gainAt1kHz()), 6.0, 0.1);
}
