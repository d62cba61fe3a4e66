#pragma once

#include "dsp/oversampling/AudioBufferBackup.h"
#include "equalizer/BandParameterScale.h"
#include "equalizer/BandRouting.h"
#include "equalizer/FilterTypeTable.h"
#include "foundation/PluginProperties.h"
#include "foundation/Settings.h"
#include "processor/AudioProcessorParameterDB.h"
#include "processor/CircularFIFO.h"
#include "processor/VXAudioProcessor.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace VxLib
{
class SpectrumAnalyzerConfiguration;
class SpectrumAnalyzerThread;

/** The built-in 50-band equalizer.

    Each band (Filter) keeps the plain values of its 16 host parameters and hands filter
    kernels to the audio thread through its kernel processor: a change of type, order or
    bypass (or any change of a high order that must not glide) builds a new kernel, which the
    audio thread pre-rolls and cross-fades to; any other change leaves a marker, and the
    running kernel glides to the new values.

    Host parameters: 0 a placeholder, 1 .. 800 the band slots (OldStylePluginParameterWrapper,
    index 16 x band + slot + 1), 801 "Output Gain".

    Threads and locks (in this order, never waiting for an earlier one while holding a later
    one): callback lock, prepare lock, band lock, FIFO and pool locks.
    - Any thread may set host parameters; the band update runs under the band's lock and
      hands kernels over without the callback lock.
    - Jobs (the resets, the plain-value setter) run with the callback lock held; a reset
      job only hands its reset to the message thread, which runs it under the band locks.
    - The audio thread runs each band's kernel processor under the callback lock.
    - prepareToPlay takes the callback lock before the base takes its prepare lock.
    - State writing and reading hold the state lock, then the configuration's settingsLock
      or the analyser configuration's lock (never both at once).
    - requestChangeMessage: any thread; the throttle's timer and the change message run on
      the message thread.

    Owned objects: the analyser configuration outlives the analyser thread; the shared
    product settings, skin store and background delete queue live while any equalizer does. */
class EqualizerPlugin : public VXAudioProcessor,
                        public EqualizerFilterTypes,
                        private juce::Timer,
                        private juce::ChangeListener
{
public:
    class Filter;
    class GainQLink;
    class OldStylePluginParameterWrapper;
    class ResetJob;
    class FadeInWithNewKernelsJob;
    class SetParameterAsOriginalValueNotifyingHostJob;

    /** Settings saved with the processor's state (tree "Configuration"): the gain/Q link
        modes ("GainQLink" + band) and the editor's keys. Each access holds settingsLock. */
    class Configuration : public Settings
    {
    public:
        Configuration();

        /** "ShowPhase": the curve draws the phase; false when absent. */
        bool getShowPhase() const;
        /** "ShowSlider": the parameter sliders show their rotary knobs; true when absent. */
        bool getShowSlider() const;
    };

    /** The settings that survive preset changes; the base stores them in every state. */
    class PresetIndepenent : public Settings
    {
    public:
        PresetIndepenent();
    };

    /** The product settings file shared by every equalizer of the process. */
    class EqualizerPluginAppProperties : public PluginProperties
    {
    public:
        EqualizerPluginAppProperties();

        /** The skin state the file holds under "Appearance" as far as this process knows
            (read at a restore, or written; see EqualizerSkins). Message thread. */
        juce::ValueTree knownAppearance;
    };

    static constexpr int numBands = BandSlot::numBands;
    static constexpr int placeholderParameterIndex = 0;
    static constexpr int outputGainParameterIndex = 801;
    static constexpr int numHostParameters = 802;
    /** Channels the signal scan looks at. */
    static constexpr int maxScannedChannels = 64;
    static constexpr const char* presetFolderName = "Tovenna Equalizer Presets";
    static constexpr const char* factoryPresetFolderName = "Factory Presets";
    static constexpr const char* presetExtension = "TovennaEqualizerPreset";

    /** Gain/Q link modes. */
    enum GainQLinkMode
    {
        noLink = 1,
        proportional = 2,
        inverse = 3
    };

    EqualizerPlugin();
    ~EqualizerPlugin() override;

    //==============================================================================
    /** Band 0 .. 49. */
    Filter& getBand (int band) const;

    /** The "Default" reset: every band cleared, then a bypassed 70 Hz low cut, four bells
        and a high shelf. Runs wherever it is called; the settings menu queues it as a
        ResetJob. */
    void setDefaultBands();

    /** Runs the resets whose jobs the audio thread has reached since the last call, in the
        order it reached them: their designs and kernels are built and the old ones freed
        here, not on the audio thread; then the fade-in a reset asked for is queued, to start
        once the new kernels have taken over (FadeInWithNewKernelsJob). Message thread; a
        timer calls it while reset jobs are queued. */
    void runReachedResetsOnMessageThread();

    /** Whether the message thread still polls for reached resets (jobs queued or reached
        and not yet run). Message thread. */
    bool isWaitingForResets() const;

    /** The "No Filters" reset: every band cleared, every link mode 1. */
    void clearBands();

    static int getGainQLinkMode (Configuration& configuration, int band);
    static void setGainQLinkMode (Configuration& configuration, int band, int mode);

    /** The plain value behind a host parameter, read under the band lock (see the slot
        table); 0 for index 0, above 800 and for unused slots. Bypass reads 1 for an active
        band. */
    float getBandParameter (int index) const;

    /** Sets the parameter's host value and tells the host's listeners. */
    void setParameterNotifyingHost (int index, float hostValue);

    /** One step of Q (or, without a Q, of the bandwidth, the other way) with a host gesture:
        upwards always narrows the band. */
    void stepBandWidth (int band, bool upwards, float step);

    static juce::String getMsModeName (int value);

    /** Writes the analyser's current display range into the product settings as the range
        equalizers created from now on start with; the running ones keep theirs. Message
        thread. */
    static void storeDisplayRangeAsDefault (EqualizerPlugin& processor);

    /** Asks for a change message to the editor (every parameter change ends with one),
        at most one per 50 .. 250 ms (longer while the editor reports a high load): a
        request inside the interval is sent by the timer when the interval is over. Any
        thread. */
    void requestChangeMessage();

    /** The editor's drawing load (its spectrum display's share), which slows the throttle. */
    void setEditorLoad (float load) noexcept { editorLoad.store (load); }

    /** The ordered factory presets (embedded state streams and "remove__" markers). */
    FactoryPresetList getFactoryPresets() override;

    /** "Input Channels:N\nOutput Channels:N\nUsed Channels:" and X or - per channel. */
    juce::String getChannelInfoText() const;

    SpectrumAnalyzerConfiguration& getAnalyzerConfiguration() noexcept { return *analyzerConfiguration; }
    SpectrumAnalyzerThread& getAnalyzerThread() noexcept { return *analyzerThread; }
    PluginProperties& getAppProperties() noexcept { return *appProperties; }

    /** Stores a copy of the processor's analyser settings in the product settings
        ("AnalyzerDefaultSettingsData"), where equalizers created from now on start from them;
        the running ones keep theirs. Message thread. */
    static void storeAnalyzerDefaultSettings (EqualizerPlugin& processor);

    /** Audio thread readers, for tests and the editor's statistics. */
    int getNumActiveBands() const noexcept { return numActiveBands.load(); }
    int getUsedChannelCount() const noexcept { return usedChannelCount.load(); }

    /** Makes the audio thread recount the active bands at its next block. */
    void markBandsChanged() noexcept { bandsChanged.exchange (1); }

    Configuration& getConfiguration() noexcept { return configuration; }
    AudioProcessorParameterDB& getOutputGainParameter() noexcept { return *outputGain; }
    /** The value parameter `index` had right after construction (the default layout). */
    float getDefaultParameterValue (int index) const noexcept;
    float getPlaceholderValue() const noexcept { return placeholderValue.load(); }
    void setPlaceholderValue (float value) noexcept { placeholderValue.store (value); }

    /** Set by any thread (exchange); consumed by the audio thread (compare and exchange). */
    std::atomic<int> bandsChanged { 0 };

    //==============================================================================
    // juce::AudioProcessor and VXAudioProcessor.
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlockIntern (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void prepareToPlayIntern (double sampleRate, int blockSize) override;
    void releaseResourcesIntern() override {}
    void processorConfigurationChanged() override;
    int getNumProcessingChannels() override { return juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels()); }

    void addToState (juce::ValueTree& root) override;
    void restoreFromState (const juce::ValueTree& root, bool isPresetLoad) override;
    bool restoresOversamplingFromState() override { return false; }
    SkinDbClientDescription getSkinClientDescription() override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    const juce::String getName() const override { return "Tovenna Equalizer"; }
    juce::String getProductName() const override { return "TovennaEQ"; }
    juce::String getVersionString() const override { return "1.6.026"; }
    juce::String getAdditionalInfoText() override { return getChannelInfoText(); }
    bool layoutAccepted (const BusesLayout&) const override { return true; }
    bool allowsMonoToStereo() const override { return false; }
    PluginProperties* getPluginProperties() override { return &appProperties.get(); }
    bool storesGuiSize() const override { return false; }
    Settings* getSettings() override { return &presetIndependentSettings; }
    bool isOpenGLEnabledByDefault() const override { return false; }
    juce::String getFileAccessBaseFolder() override { return {}; }
    juce::Identifier getFileAccessIdentifier() override { return "ContentDirectory"; }

    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    /** JUCE's generic editor over the host parameters. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { markBandsChanged(); }
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    const juce::String getInputChannelName (int index) const override { return juce::String (index); }
    const juce::String getOutputChannelName (int index) const override { return juce::String (index); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

private:
    class AudioPath;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void sendChangeMessageNow();
    void resetOutputGainSmoothing();
    float getOutputGainTarget() const noexcept;
    void restoreAnalyzerDefaults();
    void installFactoryPresets();

    /** Fills the kernel pool and the design pools of the Default reset's types, so that a
        reset takes its objects from pools. */
    static void warmPools();
    static BusesProperties stereoBuses();

    void setBandDefaults (int band, int type, double frequency, bool bypassed);

    class ReachedResetTimer;

    /** ResetJob: a job for the reset was made (any thread) / reached (under the callback
        lock, without waiting or allocating). */
    void resetJobQueued();
    void resetJobReachedFromAudioThread (bool toDefaultBands, float fadeInSeconds) noexcept;

    /** Audio thread, at the start of every block: starts an armed fade-in once no band's
        kernel processor is busy, counting the block against the longest wait. */
    void startArmedFadeInOnceKernelsSettled (int numSamples) noexcept;

    PresetIndepenent presetIndependentSettings;
    juce::SharedResourcePointer<EqualizerPluginAppProperties> appProperties;
    juce::CriticalSection processLock;
    Configuration configuration;
    std::array<std::unique_ptr<Filter>, numBands> bands;
    AudioProcessorParameterDB* outputGain = nullptr;
    std::atomic<float> placeholderValue { 0.0f };

    // Processing: written by prepare and the audio thread.
    double preparedSampleRate = 44100.0;
    AudioBufferBackup<float> dryBuffer, spareBuffer;
    std::atomic<int> numActiveBands { 0 };
    std::atomic<int> usedChannelCount { 0 };
    std::array<std::atomic<bool>, maxScannedChannels> channelHasSignal {};
    std::array<BandRouting, numBands> routings;

    // Resets the audio thread has reached, for the message thread. Every job runs under the
    // callback lock, so the writer side needs no lock of its own; the reader holds
    // reachedResetsLock while it takes and runs them.
    struct ReachedReset
    {
        bool toDefaultBands = false;
        float fadeInSeconds = 0.0f;
    };

    CircularFIFO<ReachedReset, juce::DummyCriticalSection, juce::DummyCriticalSection> reachedResets { jobFifoCapacity + 2 };
    juce::CriticalSection reachedResetsLock;
    const std::shared_ptr<std::atomic<int>> resetJobsWaiting = std::make_shared<std::atomic<int>> (0);
    std::unique_ptr<ReachedResetTimer> reachedResetTimer;
    // The fade-in a FadeInWithNewKernelsJob armed (none at 0) and the samples it may still
    // wait for the kernels; under the callback lock.
    float armedFadeInSeconds = 0.0f;
    int armedFadeInWaitLeft = 0;
    float currentOutputGain = 1.0f, previousOutputGainTarget = 1.0f, outputGainCoefficient = 0.0f;

    std::unique_ptr<SpectrumAnalyzerConfiguration> analyzerConfiguration;
    std::unique_ptr<SpectrumAnalyzerThread> analyzerThread;

    std::vector<float> defaultParameterValues;

    std::atomic<float> editorLoad { 0.0f };
    std::atomic<juce::int64> lastChangeMessageTime { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualizerPlugin)
};
} // namespace VxLib
