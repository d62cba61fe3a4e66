#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace plakoris::test
{
/** An in-process processor for the window tests, with the shape a test asks for: stereo
    buses that may be added, removed, disabled or refused, named programs and float
    parameters. It has no editor of its own. */
class WindowTestProcessor : public juce::AudioProcessor
{
public:
    struct Shape
    {
        int inputBuses = 1, outputBuses = 1;
        bool canAddInputs = true, canAddOutputs = true, canRemoveInputs = true, canRemoveOutputs = true;
        bool busesCanBeDisabled = true;
        int maxChannels = 8;
        bool refuseLayoutChanges = false;  // from now on only the current layout is supported
        juce::StringArray programNames;
        juce::StringArray parameterNames;
    };

    explicit WindowTestProcessor (const Shape& shape);

    const juce::String getName() const override { return "Window Test"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override { ++releases; }
    /** Counts the blocks, and those whose channel count is not the node's (the wider of its
        input and output channel counts, as the graph gives it). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return shape.programNames.size(); }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return shape.programNames[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool canAddBus (bool isInput) const override { return isInput ? shape.canAddInputs : shape.canAddOutputs; }
    bool canRemoveBus (bool isInput) const override { return isInput ? shape.canRemoveInputs : shape.canRemoveOutputs; }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    Shape shape;
    /** Runs inside prepareToPlay when set. */
    std::function<void()> onPrepare;
    std::atomic<int> blocks { 0 }, mismatchedBlocks { 0 };
    int prepares = 0, releases = 0;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;

private:
    static BusesProperties makeBuses (const Shape& shape);
};
} // namespace plakoris::test
