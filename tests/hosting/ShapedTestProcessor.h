#pragma once

#include "hosting/BuiltInPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace plakoris::test
{
/** The outline of a test processor: its name, the channel counts of its input and output
    buses, MIDI in and out, an editor and a bypass parameter. */
struct ProcessorShape
{
    juce::String name = "Shape";
    std::vector<int> inputBuses;
    std::vector<int> outputBuses;
    bool midiIn = false;
    bool midiOut = false;
    bool editor = false;
    bool bypassParameter = false;
};

/** An in-process processor of a given shape that does nothing to the sound. Buses are named
    "Input", "Input 2", ... and "Output", "Output 2", ...; a bus of n channels has the
    canonical layout for n (stereo for 2), any count is accepted later. It counts its state
    reads and writes. */
class ShapedTestProcessor : public VxLib::SimplePluginInstance
{
public:
    explicit ShapedTestProcessor (const ProcessorShape& shapeToUse)
        : VxLib::SimplePluginInstance (makeBuses (shapeToUse)), shape (shapeToUse)
    {
        if (shape.bypassParameter)
        {
            bypass = new juce::AudioParameterBool ("bypass", "Bypass", false);
            static_cast<juce::AudioProcessor*> (this)->addParameter (bypass);
        }
    }

    static BusesProperties makeBuses (const ProcessorShape& shape)
    {
        BusesProperties buses;

        auto busName = [] (const char* kind, size_t index)
        {
            return index == 0 ? juce::String (kind) : juce::String (kind) + " " + juce::String ((int) index + 1);
        };

        for (size_t i = 0; i < shape.inputBuses.size(); ++i)
            buses.addBus (true, busName ("Input", i), juce::AudioChannelSet::canonicalChannelSet (shape.inputBuses[i]), true);

        for (size_t i = 0; i < shape.outputBuses.size(); ++i)
            buses.addBus (false, busName ("Output", i), juce::AudioChannelSet::canonicalChannelSet (shape.outputBuses[i]), true);

        return buses;
    }

    const juce::String getName() const override { return shape.name; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    bool acceptsMidi() const override { return shape.midiIn; }
    bool producesMidi() const override { return shape.midiOut; }
    bool hasEditor() const override { return shape.editor; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }
    bool canAddBus (bool) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }

    void getStateInformation (juce::MemoryBlock& block) override
    {
        ++stateWrites;
        block.append ("state", 5);
    }

    void setStateInformation (const void* data, int size) override
    {
        ++stateReads;
        lastStateRead = juce::String::fromUTF8 (static_cast<const char*> (data), size);
    }

    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        description.name = shape.name;
        description.pluginFormatName = "ShapedTest";
        description.fileOrIdentifier = shape.name;
        description.numInputChannels = getTotalNumInputChannels();
        description.numOutputChannels = getTotalNumOutputChannels();
    }

    const ProcessorShape shape;
    juce::AudioParameterBool* bypass = nullptr;
    int stateWrites = 0, stateReads = 0;
    juce::String lastStateRead;
};
} // namespace plakoris::test
