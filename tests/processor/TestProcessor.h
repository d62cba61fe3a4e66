/*
 * Stands in for a real plug-in processor: the base calls the overrides here, which count the calls
 * and answer from public fields that a test sets. Audio enters through processLocked, which takes
 * the callback lock before processBlock, and the sub-blocks that reach processBlockIntern advance
 * samplesProcessed. Recorded MIDI positions and the entries of RecordingJob are both taken from
 * that running total, so they lie on one time line and can be compared directly.
 */
#pragma once

// A small concrete processor on the processor base, for the tests and the fuzz target.

#include "foundation/Settings.h"
#include "processor/AudioProcessorParameterDB.h"
#include "processor/VXAudioProcessor.h"

#include <vector>

namespace plakoris::test
{
/** A parameter without an ID: stored by its index. */
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    // Matches the start value of the member below, so a new parameter reads as its default; change
    // both together.
    float getDefaultValue() const override { return 0.25f; }
    juce::String getName (int) const override { return "Plain"; }
    juce::String getLabel() const override { return {}; }
    // Text without a number gives 0, as getFloatValue does.
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    float value = 0.25f;
};

/** Passes audio through and records what the base hands it. */
class TestProcessor : public VxLib::VXAudioProcessor
{
public:
    using BusesProperties = juce::AudioProcessor::BusesProperties;

    static BusesProperties stereo()
    {
        return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo());
    }

    explicit TestProcessor (const BusesProperties& buses = stereo())
        : VXAudioProcessor (buses)
    {
        // addParameter takes ownership, so the raw pointers stay valid as long as the processor
        // does and must not be deleted here. The order of the four calls matters too: plain has no
        // ID and is stored by its index, so a parameter inserted before it would move it.
        addParameter (gain = new juce::AudioParameterFloat ("gain", "Gain", 0.0f, 1.0f, 0.5f));
        addParameter (outputGain = new VxLib::AudioProcessorParameterDB ("Output Gain", -120.0, 24.0, 0.0));
        addParameter (plain = new PlainParameter());
        addParameter (bypass = new juce::AudioParameterBool ("bypass", "Bypass", false));
        // Has to follow the creation above, as the pointer is null until then.
        setBypassParameter (bypass);
    }

    ~TestProcessor() override
    {
        // Runs in this destructor body because the members and overrides of this class still exist
        // here; in a base destructor they would be gone.
        notifyDeletionListeners();
    }

    // Audio.
    void processBlockIntern (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Event positions count from the start of the sub-block, and samplesProcessed is not
        // advanced until below. After 512 samples, an event at 10 is recorded as 522.
        for (const auto event : midi)
            midiPositions.push_back (samplesProcessed + event.samplePosition);

        if (runsThroughOversampler)
        {
            // Up and down again without touching the raised-rate block, as an oversampled
            // processor does around its own processing.
            auto& oversampler = getOversamplingManager<float>();
            const auto raised = oversampler.upsample (buffer, buffer.getNumChannels(), buffer.getNumSamples());
            // The length is that of the original buffer, not of the raised block; only the channel
            // count comes from the raised block.
            oversampler.downsample (buffer, (int) raised.getNumChannels(), buffer.getNumSamples());
        }

        samplesProcessed += buffer.getNumSamples();
        ++subBlocks;
    }

    void prepareToPlayIntern (double, int) override
    {
        ++prepares;

        // Calling an empty std::function throws, so the hook is optional. It runs after the count
        // has gone up.
        if (onPrepare)
            onPrepare();
    }
    void releaseResourcesIntern() override { ++releases; }
    void processorConfigurationChanged() override { ++configurationChanges; }
    int getAdditionalLatency (double) override { return additionalLatency; }
    int getMidiDelaySamples() override { return midiDelay; }
    float getProcessingGain() override { return processingGain; }
    bool restoresOversamplingFromState() override { return oversamplingInState; }

    // Description.
    const juce::String getName() const override { return "Test Processor"; }
    juce::String getProductName() const override { return "TestProduct"; }
    juce::String getVersionString() const override { return version; }
    juce::String getAdditionalInfoText() override { return {}; }
    bool layoutAccepted (const BusesLayout&) const override { return true; }
    bool allowsMonoToStereo() const override { return monoToStereo; }
    VxLib::PluginProperties* getPluginProperties() override { return pluginProperties; }
    bool storesGuiSize() const override { return false; }
    VxLib::Settings* getSettings() override { return &settings; }
    juce::String getFileAccessBaseFolder() override { return {}; }
    juce::Identifier getFileAccessIdentifier() override { return "ContentDirectory"; }
    bool shouldRestoreParameter (juce::AudioProcessorParameter& parameter, bool isPresetLoad) override
    {
        // Only a preset load leaves plain as it is; any other restore includes it.
        return ! (isPresetLoad && &parameter == plain);
    }

    // Own data at the end of the state.
    void addToState (juce::ValueTree& root) override
    {
        root.appendChild (juce::ValueTree ("TestData").setProperty ("content", content, nullptr), nullptr);
    }

    void restoreFromState (const juce::ValueTree& root, bool) override
    {
        // A state without this child leaves content unchanged, while a child without the property
        // makes it empty.
        if (const auto data = root.getChildWithName ("TestData"); data.isValid())
            content = data["content"].toString();
    }

    // The rest of juce::AudioProcessor.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void setBypassed (bool bypassed)
    {
        // setValue is not public in AudioParameterBool, so the call goes through the base class.
        static_cast<juce::AudioProcessorParameter*> (bypass)->setValue (bypassed ? 1.0f : 0.0f);
    }

    /** Runs one block the way the plug-in wrapper does: with the callback lock held. */
    template <typename SampleType>
    void processLocked (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
    {
        const juce::ScopedLock sl (getCallbackLock());
        processBlock (buffer, midi);
    }

    template <typename SampleType>
    void processLocked (juce::AudioBuffer<SampleType>& buffer)
    {
        // An empty MIDI buffer for tests that send no events.
        juce::MidiBuffer midi;
        processLocked (buffer, midi);
    }

    juce::AudioProcessorParameter* gain = nullptr; // a juce::AudioParameterFloat with an ID
    VxLib::AudioProcessorParameterDB* outputGain = nullptr;
    PlainParameter* plain = nullptr;
    juce::AudioParameterBool* bypass = nullptr;

    VxLib::Settings settings { "PresetIndependentState" };
    // Not owned: the test that sets it keeps it alive.
    VxLib::PluginProperties* pluginProperties = nullptr;
    juce::String content;
    juce::String version { "1.6.026" };

    std::function<void()> onPrepare;
    int additionalLatency = 0;
    int midiDelay = 0;
    float processingGain = 1.0f;
    bool monoToStereo = false;
    bool runsThroughOversampler = false;
    bool oversamplingInState = true;

    // Runs on across prepares and releases; nothing here resets it.
    juce::int64 samplesProcessed = 0;
    int subBlocks = 0, prepares = 0, releases = 0, configurationChanges = 0;
    std::vector<juce::int64> midiPositions;
};

/** A job that records how many samples the processor had processed when it executed. */
class RecordingJob : public VxLib::VXAudioProcessor::Job
{
public:
    // Keeps references, so the processor and the log must outlive the job. The countdown is
    // inherited and therefore set in the body, not in the initialiser list.
    RecordingJob (const TestProcessor& p, int samplesToWait, std::vector<juce::int64>& log)
        : processor (p), executions (log)
    {
        countdown = samplesToWait;
    }

    // A sub-block counts only once processBlockIntern has finished it.
    void execute() override { executions.push_back (processor.samplesProcessed); }

private:
    const TestProcessor& processor;
    std::vector<juce::int64>& executions;
};
} // namespace plakoris::test
