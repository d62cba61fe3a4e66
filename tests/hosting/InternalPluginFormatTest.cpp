/*
 * Exercises the processors that InternalPluginFormat can create: which names it accepts, how it
 * describes them, which channel layouts they take and what audio they render. The helpers build a
 * description from a bare name and ask a new format for the instance. The synth rendering tests
 * compare samples with a sine computed from the absolute sample index, which also exposes errors
 * at block borders. The reverb test compares the plugin with a juce::Reverb fed the same impulse.
 * A processor is prepared before it renders.
 */
#include "HostingTestSupport.h"

#include "hosting/InternalPluginFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace plakoris::test;

namespace
{
juce::PluginDescription named (const juce::String& name)
{
    // Name and format name are all the lookup gets here; fields such as uniqueId and
    // fileOrIdentifier keep their defaults.
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = InternalPluginFormat::formatName;
    return description;
}

std::unique_ptr<juce::AudioPluginInstance> create (const juce::String& name, juce::String* error = nullptr)
{
    // The format lives only for this call, so the returned instance outlives it. Passing an error
    // string lets a test read why the result is null.
    InternalPluginFormat format;
    return createInstance (format, named (name), error);
}
} // namespace

TEST (InternalPluginFormat, CreatesItsProcessorsByExactName)
{
    InternalPluginFormat format;

    for (auto& name : { format.audioInputDescription.name, format.audioOutputDescription.name,
                        format.midiInputDescription.name, juce::String ("Sine Wave Synth"), juce::String ("Reverb") })
    {
        const auto instance = create (name);
        ASSERT_NE (instance, nullptr) << name;
        EXPECT_EQ (instance->getName(), name);
    }

    // Near misses must fail as well: another case, a trailing space, a suffix after a colon, and
    // the empty name.
    for (auto& name : { "sine wave synth", "Sine Wave Synth ", "reverb", "Reverb:state", "" })
    {
        juce::String error;
        EXPECT_EQ (create (name, &error), nullptr) << name;
        EXPECT_EQ (error, "Invalid internal plugin name");
    }
}

TEST (InternalPluginFormat, DescribesTheExamplesAndTheDeviceNodes)
{
    struct Expected
    {
        const char* name;
        const char* category;
        int inputs, outputs;
        bool instrument, midi;
    };

    for (const auto& e : { Expected { "Reverb", "Effect", 2, 2, false, false },
                           Expected { "Sine Wave Synth", "Synth", 0, 2, true, true } })
    {
        const auto instance = create (e.name);
        ASSERT_NE (instance, nullptr);
        const auto description = instance->getPluginDescription();
        EXPECT_EQ (description.category, e.category);
        EXPECT_EQ (description.numInputChannels, e.inputs);
        EXPECT_EQ (description.numOutputChannels, e.outputs);
        EXPECT_EQ (description.isInstrument, e.instrument);
        EXPECT_EQ (description.pluginFormatName, "Internal");
        EXPECT_EQ (description.fileOrIdentifier, juce::String (e.name) + ":");
        EXPECT_EQ (description.uniqueId, juce::String (e.name).hashCode());
        EXPECT_EQ (instance->acceptsMidi(), e.midi);
        EXPECT_FALSE (instance->hasEditor());
    }

    InternalPluginFormat format;

    for (auto* description : { &format.audioInputDescription, &format.audioOutputDescription, &format.midiInputDescription })
    {
        EXPECT_EQ (description->pluginFormatName, "Internal");
        EXPECT_EQ (description->category, "I/O devices");
    }

    EXPECT_FALSE (format.canScanForPlugins());
}

TEST (InternalPluginFormat, ExamplesAcceptOnlyTheirOwnStereoLayout)
{
    const auto reverb = create ("Reverb");
    ASSERT_NE (reverb, nullptr);

    auto layout = reverb->getBusesLayout();
    EXPECT_TRUE (reverb->checkBusesLayoutSupported (layout));

    // Only the input side becomes mono, giving 1 in and 2 out. The refused call must leave the old
    // layout in place, hence the 2 channels read afterwards.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (reverb->setBusesLayout (layout));
    EXPECT_EQ (reverb->getMainBusNumInputChannels(), 2);
}

//==============================================================================
struct RenderCase
{
    double sampleRate;
    std::vector<int> blockSizes;
};

class SineWaveSynthRendering : public ::testing::TestWithParam<RenderCase>
{
protected:
    /** Renders `length` samples in the case's block sizes (cycling), a note-on of note 69
        with velocity 1 at sample 0 and, when noteOffAt >= 0, a note-off at that sample. */
    std::vector<std::vector<float>> render (int length, int noteOffAt)
    {
        const auto& c = GetParam();
        const auto synth = create ("Sine Wave Synth");
        // The largest size of the cycle is announced, because processBlock must not receive more
        // samples than prepareToPlay was told.
        synth->prepareToPlay (c.sampleRate, *std::max_element (c.blockSizes.begin(), c.blockSizes.end()));

        std::vector<std::vector<float>> output (2);
        int position = 0;

        for (size_t block = 0; position < length; ++block)
        {
            // The last block is cut so that the total is exactly length: for 4800 samples in
            // blocks of 1, 64 and 480, eight cycles give 4360, then come 1, 64 and a final 375.
            const auto size = juce::jmin (c.blockSizes[block % c.blockSizes.size()], length - position);
            juce::AudioBuffer<float> buffer (2, size);
            juce::MidiBuffer midi;

            if (position == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);

            // The event offset is relative to the block: with 512-sample blocks, sample 1000 falls
            // into the second block at offset 488. A noteOffAt of -1 never matches, as position is
            // at least 0.
            if (noteOffAt >= position && noteOffAt < position + size)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), noteOffAt - position);

            synth->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                output[(size_t) ch].insert (output[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + size);

            position += size;
        }

        return output;
    }
};

TEST_P (SineWaveSynthRendering, Note69IsA440HzSineOfPeak012OnEveryChannel)
{
    const auto sampleRate = GetParam().sampleRate;
    const auto length = (int) sampleRate / 10;
    const auto output = render (length, -1);

    for (auto& channel : output)
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (channel[(size_t) i], 0.12 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate), 2.0e-5)
                << "sample " << i;
}

TEST_P (SineWaveSynthRendering, ReleaseTailsOffBy099PerSampleAndStops)
{
    const auto sampleRate = GetParam().sampleRate;
    const int noteOff = 1000;
    // The extra 2000 samples hold a tail of 528 (the log ratio below is about 527.2, rounded up)
    // and 1472 samples that must be silent.
    const auto output = render (noteOff + 2000, noteOff);

    // The tail multiplies by 0.99 after each sample and ends at or below 0.005.
    const auto tailLength = (int) std::ceil (std::log (0.005) / std::log (0.99));
    double tail = 1.0;

    // k samples after the note-off the factor is 0.99 to the power k, so sample 1000 still has
    // full level. The phase of the sine runs on from sample 0.
    for (int i = noteOff; i < noteOff + tailLength; ++i)
    {
        const auto expected = 0.12 * tail * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        ASSERT_NEAR (output[0][(size_t) i], expected, 2.0e-5) << "sample " << i;
        tail *= 0.99;
    }

    for (int i = noteOff + tailLength; i < (int) output[0].size(); ++i)
        ASSERT_EQ (output[1][(size_t) i], 0.0f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SineWaveSynthRendering,
                          ::testing::Values (RenderCase { 44100.0, { 512 } },
                                             RenderCase { 48000.0, { 1, 64, 480 } },
                                             RenderCase { 96000.0, { 13, 1024, 7, 333 } }));

TEST (SineWaveSynth, PlaysEightNotesAtOnce)
{
    const auto synth = create ("Sine Wave Synth");
    synth->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int note = 60; note < 69; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

    synth->processBlock (buffer, midi);

    // Nine notes of 0.15 x 0.8: at most eight sound, so the peak stays below 8 x 0.12.
    EXPECT_LE (buffer.getMagnitude (0, 0, 256), 8 * 0.12f + 1.0e-4f);
    // One note alone peaks at 0.12, so a higher peak shows that several sound together.
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.12f);
}

TEST (ReverbPlugin, ProcessesMonoAndTheFirstStereoPairOnly)
{
    const auto reverb = create ("Reverb");
    reverb->prepareToPlay (48000.0, 512);

    // The reference keeps its default parameters and starts empty, so the sample-exact match below
    // needs the plugin to behave the same.
    juce::Reverb reference;
    reference.setSampleRate (48000.0);

    juce::AudioBuffer<float> buffer (4, 512);
    juce::AudioBuffer<float> expected (2, 512);

    // All four channels carry the impulse, so silence in channels 2 and 3 afterwards shows that
    // they were cleared and not merely left alone.
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, i == 0 ? 1.0f : 0.0f);

    expected.makeCopyOf (buffer);
    expected.setSize (2, 512, true);
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), 512);

    juce::MidiBuffer midi;
    reverb->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i));

    EXPECT_EQ (buffer.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 512), 0.0f);

    juce::AudioBuffer<float> mono (1, 512);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    // Drops the tail of the stereo run so that it cannot colour the mono result.
    reverb->reset();
    reverb->processBlock (mono, midi);
    EXPECT_NE (mono.getSample (0, 0), 1.0f);
}
