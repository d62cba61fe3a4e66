#pragma once

#include "hosting/BuiltInPlugins.h"

#include <functional>
#include <memory>

namespace VxLib
{
/** The plug-in format of the maker's own processors ("VLMAudioPluginFormat"): it creates
    the processor that a description names and wraps it in a VLMAudioPluginWrapper, the
    graph node's processor.

    The amplifier and the summing node are known from the start; further processors (the
    equalizer) are added with addProcessorType by whoever owns them. The format never
    scans: its plug-ins become known through descriptions only.

    Message thread only; creation completes before createPluginInstance returns.
*/
class VLMAudioPluginFormat : public BuiltInPluginFormat
{
public:
    static constexpr const char* formatName = "VLMAudioPluginFormat";
    static constexpr const char* invalidNameError = "Invalid internal plugin name";

    /** One processor the format can create, found by the description's name. */
    struct ProcessorType
    {
        juce::String name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> create;

        /** Optional: converts the processor after a state without a positive
            "formatVersion" was restored into it (states older than versioning). */
        std::function<void (juce::AudioProcessor&)> convertUnversionedState;
    };

    VLMAudioPluginFormat();

    /** Adds a processor type; one with the same name is replaced. */
    void addProcessorType (ProcessorType type);

    /** The description of an internal processor: category "Internal", maker "Velmora",
        version "1.0", the name's hash as unique id, stereo in and out. */
    static juce::PluginDescription makeDescription (const juce::String& name,
                                                    const juce::String& fileOrIdentifier = {});

    juce::String getName() const override { return formatName; }

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback) override;

    std::vector<ProcessorType> types;
};

class VLMAudioProcessorEditorWrapper;

/** The graph node around one internal processor ("inner"): forwards the processor calls,
    stores the inner processor's parameters and state, and wraps its editor.

    The wrapper takes only bus layouts the inner processor supports, and reports the inner
    processor's latency as its own (set on prepare, and again whenever the inner processor
    announces a change), so that a graph can delay the paths that meet it.

    Threads: processBlock runs on the audio thread and holds the inner processor's
    callback lock for the call, so message-thread code holding that lock never overlaps a
    block. The inner processor may announce a latency change on any thread; the wrapper
    takes it over on the message thread. Everything else runs on the message thread. The
    inner processor lives exactly as long as the wrapper.
*/
class VLMAudioPluginWrapper : public juce::AudioPluginInstance,
                              private juce::AudioProcessorListener,
                              private juce::AsyncUpdater
{
public:
    VLMAudioPluginWrapper (std::unique_ptr<juce::AudioProcessor> inner,
                           std::function<void (juce::AudioProcessor&)> convertUnversionedState = {});
    ~VLMAudioPluginWrapper() override;

    juce::AudioProcessor& getInnerProcessor() const noexcept { return *innerProcessor; }

    const juce::String getName() const override { return innerProcessor->getName(); }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override { innerProcessor->releaseResources(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return innerProcessor->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return innerProcessor->acceptsMidi(); }
    bool producesMidi() const override { return innerProcessor->producesMidi(); }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return innerProcessor->hasEditor(); }
    int getNumPrograms() override { return innerProcessor->getNumPrograms(); }
    int getCurrentProgram() override { return innerProcessor->getCurrentProgram(); }
    void setCurrentProgram (int index) override { innerProcessor->setCurrentProgram (index); }
    const juce::String getProgramName (int index) override { return innerProcessor->getProgramName (index); }
    void changeProgramName (int index, const juce::String& name) override { innerProcessor->changeProgramName (index, name); }
    void getCurrentProgramStateInformation (juce::MemoryBlock& destination) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** Gives the wrapper (and so its inner processor) a main input and output of these
        channel counts and no other buses; false, changing nothing, when the inner
        processor does not support them. */
    bool setMainChannelCounts (int numInputs, int numOutputs);

private:
    void convertIfUnversioned (const juce::ValueTree& parameters);
    void configureInnerProcessor (double sampleRate, int blockSize);
    void takeOverInnerLatency();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details) override;
    void handleAsyncUpdate() override;

    std::unique_ptr<juce::AudioProcessor> innerProcessor;
    std::function<void (juce::AudioProcessor&)> convertUnversionedState;
    juce::Component::SafePointer<VLMAudioProcessorEditorWrapper> lastEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLMAudioPluginWrapper)
};

/** The window content around an inner processor's editor; follows the inner editor's
    size. Its processor is the wrapper, so that the wrapper forgets it when it is deleted.
    Message thread only. */
class VLMAudioProcessorEditorWrapper : public juce::AudioProcessorEditor,
                                       private juce::ComponentListener
{
public:
    VLMAudioProcessorEditorWrapper (VLMAudioPluginWrapper& owner, std::unique_ptr<juce::AudioProcessorEditor> inner);
    ~VLMAudioProcessorEditorWrapper() override;

    /** Deletes the inner editor; this component stays, empty, until its owner deletes it. */
    void deleteInnerEditor();

    juce::AudioProcessorEditor* getInnerEditor() const noexcept { return innerEditor.get(); }

    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    std::unique_ptr<juce::AudioProcessorEditor> innerEditor;
};
} // namespace VxLib
