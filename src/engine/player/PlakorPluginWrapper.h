#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MainProcessor;

/** The player as a node of a project's graph: a light plug-in instance that owns nothing
    and forwards to the one MainProcessor, so that every project's graph can hold the
    player although the processor outlives the projects.

    Several wrappers may exist at once (while one project replaces another); the one
    prepared last drives the processor, the others output silence (see MainProcessor).

    Threads: the graph calls it as it would call the processor - preparation, release,
    creation and deletion on the message thread, processBlock on the audio thread (real-time
    safe, as MainProcessor's). The processor must outlive every wrapper.
*/
class PlakorPluginWrapper : public juce::AudioPluginInstance
{
public:
    static constexpr const char* category = "I/O devices";
    static constexpr const char* manufacturer = "Velmora";
    static constexpr const char* version = "1.0";

    /** Buses with the processor's input and output channel counts. */
    explicit PlakorPluginWrapper (MainProcessor& processor);
    ~PlakorPluginWrapper() override;

    MainProcessor& getProcessor() const noexcept { return processor; }

    const juce::String getName() const override;

    /** The processor takes this node's channel counts, rate and block size and is prepared;
        this node then drives it. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** The player's editor is the main window's content, not a graph editor. */
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** Only the layout the processor was made with (the graph's enableAllBuses keeps it). */
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** Name, id (the name's hash), category, format, maker, version and the internal
        channel counts; other fields keep their values. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

private:
    static BusesProperties busesFor (const MainProcessor& processor);

    MainProcessor& processor;
    const int numInputs, numOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlakorPluginWrapper)
};
