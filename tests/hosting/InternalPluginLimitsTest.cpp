/*
 * Checks hosted processors at the edges of what they accept: non-finite gains, channel counts and
 * layouts beyond their limits, and latency that a graph has to compensate. DelayingProcessor is
 * registered with a format and then runs inside a VLMAudioPluginWrapper, which has to pass on its
 * layout limits and its latency. The refusal tests also compare heap allocation counts with those
 * of an acceptable request. The latency tests send an impulse down a dry and a delayed path and
 * look at where the peaks land: aligned paths give one peak, misaligned ones two.
 */
#include "HostingTestSupport.h"

#include "hosting/AmplifierPlugin.h"
#include "hosting/PluginGraph.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace plakoris::test;
using VxLib::AmplifierPlugin;
using VxLib::VLMAudioPluginFormat;
using VxLib::VLMAudioPluginWrapper;
using NodeID = juce::AudioProcessorGraph::NodeID;
using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

namespace
{
/** Delays its input by a fixed number of samples and reports that as its latency; takes
    only stereo or mono in and out, the same on both sides. */
class DelayingProcessor : public VxLib::SimplePluginInstance
{
public:
    static constexpr const char* pluginName = "Delaying";

    explicit DelayingProcessor (int delaySamples) : SimplePluginInstance (stereoInAndOut())
    {
        setDelay (delaySamples);
    }

    // Sets the real delay and the reported latency together, so that a graph compensates exactly
    // what processBlock does. JUCE tells the processor's listeners when the reported value
    // changes. The delay must stay from 0 to below the 16384 samples of the history.
    void setDelay (int samples)
    {
        delay = samples;
        setLatencySamples (samples);
    }

    const juce::String getName() const override { return pluginName; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Both sides must match, so 1 in with 2 out is refused, and so is a main bus without
        // channels.
        const auto in = layout.getMainInputChannelSet();
        return in == layout.getMainOutputChannelSet() && (in.size() == 1 || in.size() == 2);
    }

    void prepareToPlay (double, int) override
    {
        // The channel count is remembered because processBlock may be handed a buffer with more
        // channels than the history has rows. The history keeps at least one row even with no
        // inputs.
        preparedChannels = getTotalNumInputChannels();
        history.setSize (juce::jmax (1, preparedChannels), 1 << 14);
        history.clear();
        writePosition = 0;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto size = history.getNumSamples();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < juce::jmin (preparedChannels, buffer.getNumChannels()); ++ch)
            {
                // Writing before reading makes a delay of 0 return the current sample. Adding size
                // keeps the index from going negative: position 10 with a delay of 64 reads slot
                // 16330.
                history.setSample (ch, writePosition, buffer.getSample (ch, i));
                buffer.setSample (ch, i, history.getSample (ch, (writePosition - delay + size) % size));
            }

            // Advances once per sample, after the channel loop, so that the channels share one
            // position.
            writePosition = (writePosition + 1) % size;
        }
    }

    using juce::AudioPluginInstance::processBlock;

    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        description = VLMAudioPluginFormat::makeDescription (pluginName);
    }

    int getNumParameters() override { return 0; }
    const juce::String getParameterName (int) override { return {}; }
    float getParameter (int) override { return 0.0f; }
    const juce::String getParameterText (int) override { return {}; }
    void setParameter (int, float) override {}

    int preparedChannels = 0;

private:
    int delay = 0;
    // A ring of recent input with one row per prepared channel; writePosition is the slot that the
    // next sample goes into.
    juce::AudioBuffer<float> history;
    int writePosition = 0;
};

// Creates an instance through the format with the wanted channel counts written into its
// description, which is how the request reaches the wrapper. The caller owns the result; it is
// null when no instance was made.
std::unique_ptr<VLMAudioPluginWrapper> createWrapper (VLMAudioPluginFormat& format, const juce::String& name,
                                                      int inputs, int outputs)
{
    auto description = VLMAudioPluginFormat::makeDescription (name);
    description.numInputChannels = inputs;
    description.numOutputChannels = outputs;
    auto instance = createInstance (format, description);
    return std::unique_ptr<VLMAudioPluginWrapper> (dynamic_cast<VLMAudioPluginWrapper*> (instance.release()));
}

// The factory captures the delay by value, so it stays valid after this function returns and gives
// each new processor the same delay. Amplifier and Summing can be created from the same format.
std::unique_ptr<VLMAudioPluginFormat> formatWithDelay (int delaySamples)
{
    auto format = std::make_unique<VLMAudioPluginFormat>();
    format->addProcessorType ({ DelayingProcessor::pluginName,
                                [delaySamples] { return std::make_unique<DelayingProcessor> (delaySamples); }, {} });
    return format;
}

/** Indices of the samples of channel 0 whose magnitude exceeds 0.1. */
std::vector<int> peaksOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<int> peaks;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > 0.1f)
            peaks.push_back (i);

    return peaks;
}

/** Renders one impulse at sample 0 through the graph, in blocks of the graph's size. */
juce::AudioBuffer<float> renderImpulse (juce::AudioProcessorGraph& graph, int numSamples, int blockSize)
{
    juce::AudioBuffer<float> result (2, numSamples);
    // Only channel 0 is copied from the blocks, so channel 1 stays silent.
    result.clear();
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();

        if (start == 0)
            block.setSample (0, 0, 1.0f);

        graph.processBlock (block, midi);
        // The graph gets full blocks, but the last copy is cut to what is left: 1024 samples in
        // blocks of 100 take 11 blocks, and the last one contributes 24 samples.
        result.copyFrom (0, start, block, 0, 0, juce::jmin (blockSize, numSamples - start));
    }

    return result;
}

/** input -> node -> summing <- input, summing -> output, on channel 0. */
void wireDryAndWetPaths (juce::AudioProcessorGraph& graph, NodeID input, NodeID wet, NodeID summing, NodeID output)
{
    // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and a
    // failure ends the wiring but not the calling test. The graph adds up the two sources that
    // arrive at channel 0 of the summing node.
    ASSERT_TRUE (graph.addConnection ({ { input, 0 }, { wet, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { wet, 0 }, { summing, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { input, 0 }, { summing, 0 } }));
    ASSERT_TRUE (graph.addConnection ({ { summing, 0 }, { output, 0 } }));
}
} // namespace

TEST (AmplifierPlugin, ParameterValuesAreKeptFiniteAndInRange)
{
    struct Case
    {
        float value;
        float expected;
    };

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // Non-finite values leave the gain as it was (0.5 here); others are clamped to 0..1.
    for (const auto& c : { Case { nan, 0.5f }, Case { infinity, 0.5f }, Case { -infinity, 0.5f },
                           Case { 1.5f, 1.0f }, Case { -0.25f, 0.0f }, Case { 1.0e30f, 1.0f }, Case { 0.75f, 0.75f } })
    {
        AmplifierPlugin amplifier;
        // Starting from 0.5 makes an ignored value distinguishable from one clamped to 0 or 1.
        amplifier.setParameter (1, 0.5f);
        amplifier.setParameter (1, c.value);
        EXPECT_EQ (amplifier.getParameter (1), c.expected) << c.value;

        auto buffer = juce::AudioBuffer<float> (2, 16);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 16);
        buffer.clear (0, 0, 16);
        processOnce (amplifier, buffer);
        EXPECT_TRUE (std::isfinite (buffer.getSample (1, 5))) << c.value;
        // Parameter 1 drives channel 1, and a full value of 1 means a gain of 4: an ignored NaN
        // leaves 0.25 x 4 x 0.5 = 0.5, while 1.5 is clamped and gives 1.0.
        EXPECT_FLOAT_EQ (buffer.getSample (1, 5), 0.25f * 4.0f * c.expected) << c.value;
    }
}

TEST (VLMAudioPluginWrapper, TakesOnlyChannelCountsItsProcessorSupports)
{
    struct Case
    {
        const char* name;
        int inputs, outputs;
        int expectedInputs, expectedOutputs;
    };

    auto format = formatWithDelay (0);

    // An unsupported request falls back to stereo on both sides and is not trimmed to the nearest
    // supported count: 151 inputs become 2, not 150, and 1 in with 2 out becomes 2 and 2.
    for (const auto& c : { Case { "Amplifier", 4, 4, 4, 4 },
                           Case { "Amplifier", 150, 150, 150, 150 },
                           Case { "Amplifier", 151, 2, 2, 2 },         // one channel more than it has gains
                           Case { "Summing", 200000, 200000, 2, 2 },
                           Case { "Summing", 20000000, 20000000, 2, 2 },
                           Case { "Summing", -5, 2, 2, 2 },
                           Case { "Delaying", 1, 1, 1, 1 },
                           Case { "Delaying", 4, 4, 2, 2 },            // stereo or mono only
                           Case { "Delaying", 1, 2, 2, 2 } })
    {
        // A count beyond the processor costs no more than the count it ends up with: no
        // work or memory per asked-for channel (counted as heap allocations).
        const auto allocationsFor = [&] (int inputs, int outputs)
        {
            // The counter starts before the wrapper is made, so the whole creation is counted. A
            // failed creation yields -1, which would pass the bound below; the null check after it
            // reports that case.
            const ScopedAllocationCounter allocations;
            const auto made = createWrapper (*format, c.name, inputs, outputs);
            return made != nullptr ? allocations.getCount() : -1;
        };
        const auto taken = allocationsFor (c.expectedInputs, c.expectedOutputs);
        EXPECT_LE (allocationsFor (c.inputs, c.outputs), taken + 16) << c.name << ' ' << c.inputs;

        const auto wrapper = createWrapper (*format, c.name, c.inputs, c.outputs);
        ASSERT_NE (wrapper, nullptr) << c.name << ' ' << c.inputs;
        EXPECT_EQ (wrapper->getTotalNumInputChannels(), c.expectedInputs) << c.name << ' ' << c.inputs;
        EXPECT_EQ (wrapper->getTotalNumOutputChannels(), c.expectedOutputs) << c.name << ' ' << c.inputs;

        // A layout asked for later is the inner processor's to refuse, and the inner
        // processor is given exactly the wrapper's channels.
        auto layout = wrapper->getBusesLayout();
        // 257 channels are too many for each of the three processors, including the amplifier with
        // its 150.
        layout.inputBuses.getReference (0) = layout.outputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (257);
        EXPECT_FALSE (wrapper->setBusesLayout (layout));

        wrapper->prepareToPlay (48000.0, 64);
        EXPECT_EQ (wrapper->getInnerProcessor().getTotalNumInputChannels(), wrapper->getTotalNumInputChannels()) << c.name;
        EXPECT_EQ (wrapper->getInnerProcessor().getTotalNumOutputChannels(), wrapper->getTotalNumOutputChannels()) << c.name;
        wrapper->releaseResources();
    }
}

TEST (PluginGraph, StoredChannelCountsAndLayoutsBeyondTheProcessorAreRefused)
{
    auto environment = makeTestEnvironment();
    PluginGraph graph (environment->formatManager, &environment->knownPluginList, nullptr, false);
    graph.onCreationError = [] (const juce::String&) {};

    // Node 4 asks for too much through its stored counts. Node 5 has ordinary counts but a stored
    // layout that does not fit, so both ways of requesting channels are covered.
    const auto text = R"(<FILTERGRAPH>
        <FILTER uid="4"><PLUGIN name="Amplifier" format="VLMAudioPluginFormat" category="Internal"
            manufacturer="Velmora" version="1.0" file="" uniqueId="c33d2d51" isInstrument="0"
            numInputs="20000000" numOutputs="200000"/></FILTER>
        <FILTER uid="5"><PLUGIN name="Summing" format="VLMAudioPluginFormat" category="Internal"
            manufacturer="Velmora" version="1.0" file="" uniqueId="f47f5d00" isInstrument="0"
            numInputs="2" numOutputs="2"/>
          <LAYOUT><INPUTS><BUS index="0" layout="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 120 121 122 123 124 125 126 127 128 129 130 131 132 133 134 135 136 137 138 139 140 141 142 143 144 145 146 147 148 149 150 151 152 153 154 155 156 157 158 159 160 161 162 163 164 165 166 167 168 169 170 171 172 173 174 175 176 177 178 179 180 181 182 183 184 185 186 187 188 189 190 191 192 193 194 195 196 197 198 199 200 201 202 203 204 205 206 207 208 209 210 211 212 213 214 215 216 217 218 219 220 221 222 223 224 225 226 227 228 229 230 231 232 233 234 235 236 237 238 239 240 241 242 243 244 245 246 247 248 249 250 251 252 253 254 255 256 257"/></INPUTS>
            <OUTPUTS><BUS index="0" layout="L R Ls Rs"/></OUTPUTS></LAYOUT></FILTER>
      </FILTERGRAPH>)";

    // The stored channel counts cost no more than the counts the amplifier ends up with:
    // no work or memory per stored channel (counted as heap allocations).
    const auto allocationsToRestore = [&] (const juce::String& stored)
    {
        PluginGraph fresh (environment->formatManager, &environment->knownPluginList, nullptr, false);
        fresh.onCreationError = [] (const juce::String&) {};
        // Parsing comes before the counter, so only the restore itself is measured.
        const auto xml = juce::parseXML (stored);
        const ScopedAllocationCounter allocations;
        fresh.restoreGraphFromXml (*xml);
        return allocations.getCount();
    };
    // Only node 4 contains the large counts, so node 5 and its layout cost the same in both runs.
    // The assertion after this guards the pattern: without a match the test would compare the text
    // with itself.
    const auto plain = juce::String (text).replace ("numInputs=\"20000000\" numOutputs=\"200000\"",
                                                    "numInputs=\"2\" numOutputs=\"2\"");
    ASSERT_NE (plain, juce::String (text));
    EXPECT_LE (allocationsToRestore (text), allocationsToRestore (plain) + 64);

    graph.restoreGraphFromXml (*juce::parseXML (text));

    // Refused counts or layouts must not cost the node itself, and the lookups below dereference
    // both nodes.
    ASSERT_EQ (graph.graph.getNumNodes(), 2);

    auto* amplifier = graph.graph.getNodeForId (NodeID (4))->getProcessor();
    EXPECT_EQ (amplifier->getTotalNumInputChannels(), 2);
    EXPECT_EQ (amplifier->getTotalNumOutputChannels(), 2);

    // A layout with a 257-channel input is refused as a whole.
    auto* summing = graph.graph.getNodeForId (NodeID (5))->getProcessor();
    EXPECT_EQ (summing->getTotalNumInputChannels(), 2);
    EXPECT_EQ (summing->getTotalNumOutputChannels(), 2);
}

TEST (VLMAudioPluginWrapper, GraphDelaysTheDryPathByTheInnerLatency)
{
    // input -> wrapper (64 samples late) -> summing <- input: the graph delays the dry
    // path to match, so the two copies of an impulse meet as one.
    for (const auto blockSize : { 32, 64, 100, 512 })
    {
        auto format = formatWithDelay (64);
        juce::AudioProcessorGraph graph;
        // The input and output nodes take their channel counts from the graph, so this has to come
        // before they are added and connected.
        graph.setPlayConfigDetails (2, 2, 48000.0, blockSize);

        const auto input = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
        const auto output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
        const auto wet = graph.addNode (createWrapper (*format, DelayingProcessor::pluginName, 2, 2))->nodeID;
        const auto summing = graph.addNode (createWrapper (*format, VxLib::SummingPlugin::pluginName, 2, 2))->nodeID;
        wireDryAndWetPaths (graph, input, wet, summing, output);
        graph.prepareToPlay (48000.0, blockSize);

        EXPECT_EQ (graph.getNodeForId (wet)->getProcessor()->getLatencySamples(), 64);
        EXPECT_EQ (graph.getLatencySamples(), 64);

        const auto rendered = renderImpulse (graph, 1024, blockSize);
        // Without compensation the dry copy would arrive at once, giving peaks at 0 and 64. The
        // height of 2 checked next shows that both copies of the impulse are in the one peak.
        EXPECT_EQ (peaksOf (rendered), std::vector<int> { 64 }) << blockSize;
        EXPECT_FLOAT_EQ (rendered.getSample (0, 64), 2.0f) << blockSize;
        graph.releaseResources();
    }
}

TEST (VLMAudioPluginWrapper, ALatencyChangeOfTheInnerProcessorReachesTheGraph)
{
    auto format = formatWithDelay (64);
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format, hence the release.
    formats.addFormat (format.release());
    PluginGraph pluginGraph (formats, nullptr, nullptr, false);
    auto& graph = pluginGraph.graph;
    graph.setPlayConfigDetails (2, 2, 48000.0, 128);
    // Here the graph is prepared before it has nodes, so the plugins and the later latency change
    // reach a graph that is already set up.
    graph.prepareToPlay (48000.0, 128);

    const auto wet = pluginGraph.addPlugin (VLMAudioPluginFormat::makeDescription (DelayingProcessor::pluginName), {});
    const auto summing = pluginGraph.addPlugin (VLMAudioPluginFormat::makeDescription (VxLib::SummingPlugin::pluginName), {});
    // addPlugin returns the node's id at once, but the node appears only while the message loop
    // runs, so wiring has to wait for both.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 2; }));

    const auto input = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
    const auto output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
    wireDryAndWetPaths (graph, input, wet, summing, output);
    EXPECT_EQ (peaksOf (renderImpulse (graph, 512, 128)), std::vector<int> { 64 });

    // The processor changes its latency while running (as on an oversampling change).
    auto& wrapper = dynamic_cast<VLMAudioPluginWrapper&> (*graph.getNodeForId (wet)->getProcessor());
    // The change is made on the inner processor alone; the wrapper has to pick it up and pass it
    // on, and the wait below covers both stages.
    dynamic_cast<DelayingProcessor&> (wrapper.getInnerProcessor()).setDelay (100);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return wrapper.getLatencySamples() == 100 && graph.getLatencySamples() == 100; }));
    runMessageLoopFor (20);

    // Had the dry path kept its old compensation, there would be two peaks, at 64 and 100.
    EXPECT_EQ (peaksOf (renderImpulse (graph, 512, 128)), std::vector<int> { 100 });
    graph.releaseResources();
}
