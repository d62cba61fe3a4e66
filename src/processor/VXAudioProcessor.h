#pragma once

#include "dsp/analysis/Recycler.h"
#include "foundation/DeletionBroadcaster.h"
#include "foundation/InheritablePool.h"
#include "processor/AudioRingBuffer.h"
#include "processor/AuxSend.h"
#include "processor/CircularFIFO.h"
#include "processor/Diagnostics.h"
#include "processor/LevelRamps.h"
#include "processor/OversamplingHandOver.h"
#include "processor/ProcessorKeys.h"
#include "skins/SkinStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VxLib
{
class PluginProperties;
class Settings;
class VersionCheckerNonModal;

/** Display names of a processor's channels, for editors that label them. */
class ChannelNamesCallback
{
public:
    virtual ~ChannelNamesCallback() = default;
    virtual juce::String getInputChannelDisplayName (int index, bool shortForm) const = 0;
    virtual juce::String getOutputChannelDisplayName (int index, bool shortForm) const = 0;
};

/** Where a processor keeps files of its own. */
class FileAccessCallback
{
public:
    struct Description
    {
        juce::String text;
        juce::String wildcard;
    };

    virtual ~FileAccessCallback() = default;
    virtual juce::String getFileAccessBaseFolder() = 0;
    virtual juce::Identifier getFileAccessIdentifier() = 0;
    virtual Description getFileAccessDescription() { return {}; }
};

/** One factory preset of a processor: its file name (without extension) and its state
    stream. Names that begin with "remove__" only mark an earlier revision: they take part
    in the list's fingerprint but are never written as files. */
struct FactoryPreset
{
    juce::String name;
    juce::MemoryBlock data;
};

using FactoryPresetList = juce::Array<FactoryPreset>;

/** The base of the maker's internal audio processors.

    It wraps the subclass's processing (processBlockIntern) in: a job queue that hands
    changes from the message thread to the audio thread at exact sample positions;
    level fades around every switch; suspend sections; latency reporting with a
    bypass delay line and a gain ramp; a MIDI delay; the feed of an aux send; the
    binary state with A/B slot, default state and permanent data; and the diagnostics
    text.

    Threads and locks:
    - The audio thread runs processBlock / processBlockBypassed while the caller holds
      the callback lock. These take no blocking lock: the prepare lock and the aux
      send's lock are only tried (a block that cannot have the prepare lock is output
      as silence), notices are posted with a try-lock, and executed jobs are handed
      back to be deleted elsewhere. Nothing allocates at the prepared channel count
      and block size, except a re-prepare after the host changed the channel layout
      without preparing again.
    - Message thread: jobs (addJob, runPendingJobs), fadeOut / fadeIn (which sleep for
      the fade), suspend sections, A/B, default state, state writing and reading,
      gestures, notices. loadStateFromFile also runs on a preset-loading thread.
    - State writing and reading (host, project save, presets, A/B, default state) hold
      the state lock, so a state written while another loads is one or the other, never
      a mix. The audio thread never takes it.
    - "QueueControlThread" runs queued jobs while no audio flows and deletes executed ones.
    - Lock order: state lock, then suspend lock, then callback lock, then prepare lock,
      then message lock; the permanent-data and settings locks inside the state lock.
*/
class VXAudioProcessor : public juce::AudioProcessor,
                         public DeletionBroadcaster,
                         public ChannelNamesCallback,
                         public FileAccessCallback
{
    // The process-wide FFT-object pools are held for the processor's whole life: acquired
    // before any other member, released after all of them.
    juce::SharedResourcePointer<Recycler<IPP::FFT_R_32>> realFftPool;
    juce::SharedResourcePointer<Recycler<IPP::FFT_C_32fc>> complexFftPool;
    juce::SharedResourcePointer<Recycler<HalfBandFilterFrequencyDomainPerm>> halfBandFilterPool;

public:
    //==============================================================================
    /** A unit of work queued on the message thread and executed on the audio thread
        (or, while no audio runs, by the control thread) with the callback lock held. */
    class Job
    {
    public:
        virtual ~Job() = default;
        virtual void execute() = 0;

        /** Samples still to be processed before the job executes; 0 or less means at
            the start of the next sub-block. */
        int countdown = 0;
    };

    /** Starts a level fade; up to five deleted fade jobs are kept for reuse. */
    class FadeLevelJob : public Job,
                         public InheritablePool<FadeLevelJob, 5, BasicPool>
    {
    public:
        FadeLevelJob (VXAudioProcessor& processorToFade, float targetLevel, float durationSeconds);
        void execute() override;

        VXAudioProcessor& processor;
        const float target;
        const float seconds;
    };

    /** Silences the processor while the caller reconfigures it. Sections nest; the
        outermost one fades out before it suspends and in after it resumes (withFade,
        and only on the message thread). */
    class ScopedSuspendSection
    {
    public:
        ScopedSuspendSection (VXAudioProcessor& processor, bool withFade);
        ~ScopedSuspendSection();

    private:
        VXAudioProcessor& processor;
        const bool withFade;
        JUCE_DECLARE_NON_COPYABLE (ScopedSuspendSection)
    };

    /** What all processors of the process share: created by the first, deleted by the last. */
    struct Shared : public juce::ChangeBroadcaster
    {
        std::atomic<int> openEditorCount { 0 };
    std::atomic<bool> openGLDisabledNotice { false };
        bool flag = false;
    };

    using JobFIFO = CircularFIFOOwned<Job*, juce::CriticalSection, juce::DummyCriticalSection>;

    static constexpr int jobFifoCapacity = 100;
    static constexpr float suspendFadeSeconds = 0.2f;

    //==============================================================================
    explicit VXAudioProcessor (const BusesProperties& buses);
    ~VXAudioProcessor() override;

    //==============================================================================
    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Whether an Audio Unit host should process in high resolution; stored in the state. */
    virtual bool getForceAudioUnitHighResolution() const { return forceHighResolution; }

    //==============================================================================
    // The subclass's hooks, with the base's defaults.
    virtual juce::String getAboutBoxText() { return {}; }
    virtual void fillInPluginDescription (juce::PluginDescription&) const {}
    virtual float getProcessingGain() { return 1.0f; }
    virtual bool restoresOversamplingFromState() { return true; }
    /** The skin client whose colours the processor's editor paints with; none by default. */
    virtual SkinDbClientDescription getSkinClientDescription() { return {}; }
    virtual void addToState (juce::ValueTree& root) {}
    virtual void restoreFromState (const juce::ValueTree& root, bool isPresetLoad) {}
    virtual bool shouldRestoreParameter (juce::AudioProcessorParameter& parameter, bool isPresetLoad) { return true; }
    virtual int getMaxNumInputChannels() const { return 8; }
    virtual int getMaxNumOutputChannels() const { return 8; }
    virtual bool layoutAccepted (const BusesLayout&) const = 0;
    virtual bool allowsMonoToStereo() const = 0;
    virtual bool allowsAnyChannelLayout() const { return false; }
    virtual bool splitsBlockAtMidiEvents() const { return false; }
    virtual PluginProperties* getPluginProperties() = 0;

    virtual bool storesGuiSize() const = 0;
    virtual Settings* getSettings() = 0;
    virtual bool usesStandardState() const { return true; }
    virtual bool fadesOnPresetLoad() const { return true; }
    virtual void writeCustomState (juce::MemoryBlock& destination) {}
    virtual void readCustomState (const void* data, int sizeInBytes) {}
    juce::String getInputChannelDisplayName (int index, bool shortForm) const override;
    juce::String getOutputChannelDisplayName (int index, bool shortForm) const override;

    /** The short or long display form of a channel's prepared name ("L", "SC:R", ...). */
    static juce::String channelDisplayName (const juce::String& preparedName, int index, bool shortForm);
    virtual void processBlockIntern (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void processBlockInternDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    virtual void prepareToPlayIntern (double sampleRate, int blockSize) = 0;
    virtual void releaseResourcesIntern() = 0;
    virtual void processorConfigurationChanged() = 0;
    virtual int getNumProcessingChannels() { return processingChannels; }
    virtual juce::String getProductName() const = 0;
    virtual juce::String getVersionString() const = 0;

    /** The processor's own update checker, made on first use from getProductName and
        getVersionString; it lives as long as the processor. Message thread. */
    VersionCheckerNonModal& getVersionChecker();
    virtual juce::String getAdditionalInfoText() = 0;
    virtual juce::String getTopBarText() { return {}; }
    virtual int getAdditionalLatency (double sampleRate) { return 0; }
    virtual int getMidiDelaySamples() { return 0; }
    virtual bool needsReprepare() { return false; }
    virtual bool isOpenGLEnabledByDefault() const { return false; }
    /** The presets the processor installs into its preset folder; none by default. */
    virtual FactoryPresetList getFactoryPresets() { return {}; }
    virtual std::unique_ptr<juce::Component> createExtraGuiComponent() { return nullptr; }
    /** The description of the current state ("PresetDescription"), or none when the
        processor keeps no descriptions. Read and written under the settings' own lock. */
    virtual Settings* getPresetData() { return nullptr; }

    //==============================================================================
    // Jobs and fades (message thread unless said otherwise).

    /** Queues a job the way every producer must: drains the queue first when at most
        one slot is free. Returns false (and deletes the job) only if it still did not fit. */
    bool addJob (std::unique_ptr<Job> job);

    /** Executes every queued job now, under the callback lock, ignoring countdowns. */
    void runPendingJobs();

    /** Fade to silence / to full level; on the message thread they sleep until the fade
        has been heard, on any other thread they do nothing. */
    void fadeOut (float seconds);
    void fadeIn (float seconds);

    /** Milliseconds fadeOut (two blocks) or fadeIn (one block) waits for a fade. */
    static int getFadeWaitMilliseconds (float seconds, int blocks, int blockSize, double sampleRate);

    JobFIFO& getJobFifo() noexcept { return jobFifo; }
    const LevelFade& getLevelFade() const noexcept { return levelFade; }

    /** Opens the host's change gesture of the parameter and keeps it open for about a
        second after the last call. Indexes outside the parameter list are ignored. */
    void beginParameterGesture (int parameterIndex);

    //==============================================================================
    // Re-preparing after a configuration change.
    template <typename SampleType>
    bool reprepareIfNeeded (bool withFade);
    void reprepare (bool withFade);

    /** The oversampling settings and oversamplers. The setup menu and window change the
        configuration on the message thread, then call reprepareIfNeeded (true). The
        subclass runs its audio through getOversamplingManager<T>() in processBlockIntern. */
    ProcessorOversampling& getOversampling() noexcept { return oversampling; }
    OverSamplingConfiguration& getOversamplingConfiguration() noexcept { return oversampling.getConfiguration(); }
    const OverSamplingConfiguration& getOversamplingConfiguration() const noexcept { return oversampling.getConfiguration(); }
    template <typename T>
    OversamplingManager<T>& getOversamplingManager() noexcept { return oversampling.getManager<T>(); }
    template <typename T>
    const OversamplingManager<T>& getOversamplingManager() const noexcept { return oversampling.getManager<T>(); }
    bool isPrepared() const;

    //==============================================================================
    // Notices for the editor chrome.
    /** Appends a user notice; any thread (the audio thread drops it when the list is busy). */
    void postMessage (const juce::String& text);
    /** Takes the oldest notice, or an empty text. */
    juce::String takeOldestNotice();
    void postEditorMessage (const juce::String& text);
    /** Takes the whole editor message list. */
    juce::StringArray takeEditorMessages();

    juce::ChangeBroadcaster noticeBroadcaster, editorMessageBroadcaster;
    juce::CriticalSection& getMessageLock() noexcept { return messageLock; }

    //==============================================================================
    // State.
    void writeState (juce::MemoryBlock& destination);
    /** Answers false when the bytes hold no readable state (nothing was restored then). */
    bool readState (const void* data, int sizeInBytes, bool restorePermanentData, bool isPresetLoad);

    void toggleABState();
    /** Preset files larger than this are not ours; reading them would only waste memory. */
    static constexpr juce::int64 maximumStateFileBytes = 64 * 1024 * 1024;

    /** Answers whether the file held a readable state and it was loaded; a missing file, a
        folder, a special file (a pipe, a device), an oversized or a damaged file load
        nothing. */
    bool loadStateFromFile (const juce::File& file, bool isPresetLoad);
    void loadDefaultState();
    juce::String getActivePresetName() const;
    void setActivePresetName (const juce::String& name);

    /** Writes the processor's current state as its default state and into the A/B slot;
        the concrete processor calls it at the end of its constructor. */
    void initialiseDefaultAndABState();

    juce::ValueTree getPermanentData() const;
    bool getPermanentDataBool (const juce::Identifier& key, bool defaultValue) const;
    void setPermanentDataProperty (const juce::Identifier& key, const juce::var& value);

    bool isStateFresh() const noexcept { return stateIsFresh.load(); }
    bool isActivePresetModified() const noexcept { return activePresetModified.load(); }
    /** Message thread (or a preset-loading thread): a change is announced at once through
        presetStateBroadcaster. */
    void setActivePresetModified (bool modified);
    /** For parameter listeners, which any thread may call, the audio thread included: sets
        only atomics (no allocation, no lock); the message thread's poll announces the change. */
    void markActivePresetModifiedFromAnyThread() noexcept;
    int getActiveChannelLimit() const noexcept { return activeChannelLimit.load(); }
    int getLoadedVersionNumber() const noexcept { return loadedVersionNumber; }
    bool isABStateA() const noexcept { return abStateIsA; }

    /** The first aux send (fed) and the remembered one (not fed); null when none. */
    AuxSend<float>::Ptr getActiveAuxSend() const;
    AuxSend<float>::Ptr getRememberedAuxSend() const;
    void setAuxSends (AuxSend<float>::Ptr active, AuxSend<float>::Ptr remembered);
    AuxManager<float>& getAuxManager() noexcept { return auxManager; }

    juce::MemoryBlock abStateBlock;
    juce::MemoryBlock defaultStateBlock;
    juce::CriticalSection defaultStateLock;
    juce::String presetFolder, presetFileExtension;
    // presetStateBroadcaster: the active preset's name or its modified flag changed.
    juce::ChangeBroadcaster changeBroadcaster, presetStateBroadcaster, presetChangeBroadcaster,
        stateLoadedBroadcaster, panelFlagsBroadcaster;
    std::atomic<int> openEditorCount { 0 };
    std::atomic<bool> openGLDisabledNotice { false };

    /** (Re)starts the 5000 ms after which an OpenGL attach counts as harmless: then
        "OpenGLErrorIndicatorFlag" becomes true in the settings file, which saves it after its
        own delay. Message thread. */
    void startOpenGLErrorDetection();
    bool isOpenGLErrorDetectionRunning() const;
    static constexpr int openGLErrorDetectionMs = 5000;

    //==============================================================================
    // Diagnostics.
    /** One line: version, plug-in format and build. */
    juce::String getVersionDescription() const;
    juce::String getDiagnosticsText();
    Diagnostics& getDiagnostics() noexcept { return diagnostics; }
    Shared& getShared() noexcept { return shared.get(); }
    SkinDb::SkinStoreInternal& getSkinStore() noexcept { return skinStore.get(); }

    //==============================================================================
    juce::String getTrackName() const;
    bool hasProcessedAudio() const noexcept { return audioProcessed.load(); }

protected:
    /** The subclass's bypass parameter (value >= 0.5 means bypassed), or none. */
    void setBypassParameter (juce::AudioProcessorParameter* parameter) noexcept { bypassParameter = parameter; }

    /** Turns on the internal play-position tracking; call in the subclass's constructor. */
    void enablePlayPositionTracking() noexcept { tracksPlayPosition = true; }

    const juce::AudioPlayHead::CurrentPositionInfo& getPosition() const noexcept { return position; }

private:
    class QueueControlThread;
    class InternalCallbacks;
    class ParameterGestureTimer;
    class OneShotTimer;
    class PresetStatePoll;

    template <typename SampleType>
    void prepare (double sampleRate, int blockSize);
    template <typename SampleType>
    void processBlockWithJobs (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    template <typename SampleType>
    void runJobSchedule (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    template <typename SampleType>
    void processSubBlock (juce::AudioBuffer<SampleType>& buffer, int offset, int length, juce::MidiBuffer& blockMidi);
    template <typename SampleType>
    void processSplitAtMidiEvents (juce::AudioBuffer<SampleType>& view, juce::MidiBuffer& midi);
    template <typename SampleType>
    void processBypassedBlock (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);
    template <typename SampleType>
    void completeOutput (juce::AudioBuffer<SampleType>& buffer);
    template <typename SampleType>
    std::unique_ptr<AudioRingBuffer<SampleType>>& delayLineFor() noexcept;

    void delayMidi (juce::MidiBuffer& midi, int length, int delay);
    void trackPlayPosition (int numSamples);
    bool updateBypassAndRamp();
    void buildChannelNames();
    /** The audio path's notices: it records what happened in atomics, once per channel
        configuration, and the message thread writes the texts (allocating nothing on the
        audio thread). */
    void noteChannelChangeFromAudioPath (int mainInputs, int secondInputs) noexcept;
    void noteLatencyChangeFromAudioPath (int latency, double sampleRate) noexcept;
    void postAudioPathNotices();
    void retireJob (Job* job) noexcept;
    void deleteRetiredJobs();
    void suspendEnter (bool withFade);
    void suspendLeave (bool withFade);
    void refreshParameters();
    void restoreAuxSend (const juce::ValueTree& auxState);
    void restorePermanentData (const juce::ValueTree& processorData);

    int getMainInputChannels() const;
    int getSecondInputChannels() const;
    int getMainOutputChannels() const;

    //==============================================================================
    Diagnostics diagnostics;

    juce::AudioProcessorParameter* bypassParameter = nullptr;
    bool lastBypassState = false;
    ProcessingGainRamp gainRamp;
    const double minimumLevel = 0.0;
    bool forceHighResolution = true;

    juce::CriticalSection trackLock;
    juce::String trackName;
    juce::uint32 trackColour = 0;

    std::unique_ptr<OneShotTimer> parameterRefreshTimer;
    // The thread that announces restored values while it does so: those announcements
    // are not edits of the active preset.
    std::atomic<juce::Thread::ThreadID> parameterRefreshThread { nullptr };

    juce::CriticalSection stateLock;

    juce::CriticalSection suspendLock;
    int suspendCounter = 0;

    bool tracksPlayPosition = false;
    juce::AudioPlayHead::CurrentPositionInfo position;
    double lastHostPpq = -1.0, internalPpq = 0.0;

    juce::SharedResourcePointer<Shared> shared;

    juce::CriticalSection messageLock;
    juce::StringArray notices, editorMessages;

    int storedMainInputChannels = -1, storedSecondInputChannels = -1;
    std::atomic<int> activeChannelLimit { -1 };
    int processingChannels = 0;
    std::atomic<bool> audioProcessed { false }, audioAlive { false };

    juce::StringArray inputChannelNames, outputChannelNames;

    juce::CriticalSection gestureLock;
    juce::Array<int> openGestures;

    bool abStateIsA = true;

    LevelFade levelFade;

    JobFIFO jobFifo { jobFifoCapacity };
    // Jobs the audio thread has executed, deleted by producers and the control thread.
    // Producers empty it before each push, so it never holds more than the queue can.
    // The audio thread is its only writer; producers and the control thread read it.
    CircularFIFOOwned<Job*, juce::DummyCriticalSection, juce::CriticalSection> retiredJobs { jobFifoCapacity + 2 };
    std::unique_ptr<Job> currentJob;

    // Held while preparation runs; the audio path only tries it (a block that meets it is
    // silent), so nothing else takes it: names, the prepared flag and the configuration
    // have locks or atomics of their own.
    juce::CriticalSection prepareLock;
    std::atomic<bool> prepared { false };

    // Guards the configuration that prepare sets (oversampling, processing channels) for
    // reprepareIfNeeded's comparison. Taken inside the prepare lock, never around it.
    juce::CriticalSection configurationLock;

    // Guards the channel name lists; prepare swaps new lists in under it.
    juce::CriticalSection channelNamesLock;

    class AudioPathNotices;
    std::unique_ptr<AudioPathNotices> audioPathNotices;
    int lastNoticedMainInputs = -2, lastNoticedSecondInputs = -2; // audio path
    std::atomic<bool> channelChangeNoticed { false };
    std::atomic<int> noticedLatency { -1 };
    std::atomic<double> noticedLatencyRate { 0.0 };

    ProcessorOversampling oversampling;

    std::unique_ptr<AudioRingBuffer<float>> floatDelayLine;
    std::unique_ptr<AudioRingBuffer<double>> doubleDelayLine;

    std::atomic<bool> stateIsFresh { true };
    int loadedVersionNumber = -1;

    // Held for the processor's life so its editors share one skin store with the rest of the process.
    SkinDb::SharedSkinStore skinStore;

    std::atomic<bool> activePresetModified { false };
    // Set where a change of the flag cannot be announced at once; the poll announces it.
    std::atomic<bool> presetStateChangePending { false };
    juce::CriticalSection permanentDataLock;
    juce::ValueTree permanentData { ProcessorKeys::PermanentData };
    bool permanentDataRestored = false;

    juce::MidiBuffer midiSlice, midiSplitA, midiSplitB, midiPending, midiNext, midiIncoming;

    // The audio thread only tries this lock, and feeds nothing while it is busy.
    juce::CriticalSection auxEndpointLock;
    AuxSend<float>::Ptr firstAuxEndpoint, secondAuxEndpoint;
    AuxManager<float> auxManager;

    const juce::int64 creationTimeMs;

    std::unique_ptr<ParameterGestureTimer> gestureTimer;
    std::unique_ptr<OneShotTimer> freshStateTimer;
    std::unique_ptr<OneShotTimer> openGLErrorTimer;
    std::unique_ptr<PresetStatePoll> presetStatePoll;
    std::unique_ptr<QueueControlThread> queueControlThread;
    std::unique_ptr<InternalCallbacks> internalCallbacks;
    std::unique_ptr<VersionCheckerNonModal> versionChecker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VXAudioProcessor)
};

/** The "Parameters" tree of a processor: "parametersAreIDs" = 1 and each parameter's
    normalised value under "id_" + its ID, or "p" + its index when it has none. */
juce::ValueTree saveParameterState (juce::AudioProcessor& processor, bool includeProcessorState);

/** Sets every parameter from a "Parameters" tree; a parameter missing from it goes back
    to its default. Values are clamped to 0..1; a value that is not a number counts as missing. */
void restoreParameterState (juce::AudioProcessor& processor, const juce::ValueTree& parameters,
                            bool includeProcessorState, bool isPresetLoad);

/** Replaces the settings' tree by the given one (share) or a deep copy of it; an invalid
    tree gives an empty one of the settings' type, so every setting reads its default.
    Then announces the change. */
void restoreSettingsFrom (Settings& settings, const juce::ValueTree& tree, bool share);
} // namespace VxLib
