#pragma once

#include "engine/player/PlayerServices.h"
#include "engine/player/RenderReserve.h"
#include "model/TriggerActionList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Project;

namespace VxLib
{
class AudioPool;
}

/** The player's audio processor: each block it renders the current project - the block's
    MIDI notes become item executions, the audio input goes to the voices that use it, the
    audio pool renders its voices and click tracks - and applies the project's master
    volume as a linear ramp over the block. It lives as long as the main window; projects
    come and go underneath it. In a project's graph it appears through PlakorPluginWrapper.

    Threads:
    - Audio thread (real-time safe, allocation-free): processBlock, processBlockFromDriver,
      renderBlock and the keyboard-state callbacks. It waits for no lock but the pool's
      (AudioPool::AudioThreadLock); the project lock is only ever try-locked: while
      another thread holds it (a project is created, loaded or replaced) the block is
      silent and its MIDI is kept for the next block that renders.
    - Message thread: construction, prepareToPlay, releaseResources, the driver calls of
      the graph wrappers, createEditor and setEditorFactory. Preparation builds the new
      buffers first and swaps them in under the render lock, which the audio thread only
      try-locks (a block that meets it is silent), so preparing never races rendering.
    - Any thread: requestPreRender, the MIDI learn fields, getMidiActivityCountdown.
    - Queue steps of MIDI notes ("Trigger Queue" items) are handed to the project, which
      runs them on the message thread; the audio thread never takes the project mutex.
    - Only one graph drives the processor: the one whose wrapper was prepared last and
      is still prepared. Wrappers in other graphs (the old project's while a project
      replaces another) output silence.
    Lifetime: the services outlive the processor; the processor outlives every wrapper.
*/
class MainProcessor : public juce::AudioProcessor,
                      private juce::MidiKeyboardState::Listener
{
public:
    /** Makes the player's editor; the GUI installs it. */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (MainProcessor&)>;

    static constexpr const char* processorName = "Plakoris";

    /** Rate and block size the processor starts with, before any device runs. */
    static constexpr double initialSampleRate = 44100.0;
    static constexpr int initialBlockSize = 512;

    /** Mapping entries one note can execute (its own and its trigger groups'). */
    static constexpr int maxActionsPerNote = 1024;

    /** Note events kept while blocks are not rendered live; later ones are dropped. */
    static constexpr int maxPendingMidiEvents = 4096;

    /** Configured with the services' internal channel counts at 44100 Hz, 512 samples. */
    explicit MainProcessor (PlayerServices& services);
    ~MainProcessor() override;

    PlayerServices& getServices() const noexcept { return services; }

    //==============================================================================
    const juce::String getName() const override { return processorName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

    /** The main editor from the installed factory; null until the GUI installs one. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return editorFactory != nullptr; }
    void setEditorFactory (EditorFactory factory) { editorFactory = std::move (factory); }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The project file holds everything; the processor keeps no state. */
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    const juce::String getInputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    const juce::String getOutputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    //==============================================================================
    /** Renders one block live: silence while the project lock is held elsewhere or there
        is no project; otherwise MIDI notes, audio input, voices and the master ramp.
        Audio thread, from processBlock only (the render lock held). */
    void renderBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);

    /** Asks the next block to start filling the render reserve (before the project's
        state is written). Any thread. */
    void requestPreRender() noexcept { preRenderRequested.store (true); }

    /** For status displays and tests; not while another thread renders. */
    RenderReserve::State getRenderReserveState() const noexcept { return renderReserve->getState(); }

    //==============================================================================
    // Graph wrappers ("drivers"); message thread, except processBlockFromDriver.

    /** The wrapper's preparation: the processor takes the wrapper's channel counts, rate
        and block size, and the wrapper becomes the one that drives it. */
    void prepareForDriver (const void* driver, int numInputs, int numOutputs, double sampleRate, int blockSize);

    /** The wrapper no longer renders (released or deleted); the last prepared of the
        remaining wrappers drives the processor again, prepared with its settings. */
    void releaseDriver (const void* driver);

    /** Renders the block when the wrapper drives the processor; silence otherwise. */
    void processBlockFromDriver (const void* driver, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    bool isDrivenBy (const void* driver) const noexcept { return activeDriver.load() == driver; }

    //==============================================================================
    // MIDI learn: the item editor sets both values to -1 and then the flag; the first
    // note-on afterwards is captured instead of played.
    std::atomic<int> learnedNote { -1 };
    std::atomic<int> learnedChannel { -1 };
    std::atomic<bool> midiLearnActive { false };

    void startMidiLearn() noexcept;

    /** Samples left in which the editor shows MIDI activity. */
    int getMidiActivityCountdown() const noexcept { return midiActivityCountdown.load(); }

    /** Note events waiting for a block that renders; not while another thread renders. */
    int getNumPendingMidiEvents() const noexcept { return pendingMidiCount; }

    /** Note events that found the waiting list full. */
    int getDroppedMidiEventCount() const noexcept { return droppedMidiEvents.load(); }

private:
    struct DriverSettings
    {
        const void* driver = nullptr;
        int numInputs = 0, numOutputs = 0;
        double sampleRate = 0.0;
        int blockSize = 0;
    };

    /** Runs the block's note events through the keyboard state, whose callbacks act on them. */
    void feedKeyboardState (const juce::MidiBuffer& midi) noexcept;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    /** Builds buffers for the settings and swaps them in under the render lock. */
    void applyConfiguration (int numInputs, int numOutputs, double sampleRate, int blockSize, bool setChannels);
    void releaseDriverEntry (const void* driver);

    void renderLiveWithProject (Project& project, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);
    void applyMasterGain (juce::AudioBuffer<float>& block, float gain) noexcept;

    /** Keeps the note events of a block that is not rendered for the next one that is. */
    void keepMidiForLater (const juce::MidiBuffer& midi) noexcept;
    void discardPendingMidi() noexcept;

    static juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& block, int start, int length) noexcept;

    PlayerServices& services;

    juce::MidiKeyboardState keyboardState;
    std::atomic<int> midiActivityCountdown { 0 };
    float lastMasterGain = 0.0f;
    std::unique_ptr<juce::AudioBuffer<float>> audioInputBuffer;
    std::unique_ptr<RenderReserve> renderReserve;
    std::atomic<bool> preRenderRequested { false };

    /** Held by the message thread while it swaps the configuration; try-locked per block. */
    juce::CriticalSection renderLock;

    // Audio thread, while a block renders with the project lock held.
    Project* blockProject = nullptr;
    VxLib::AudioPool* blockPool = nullptr;
    double blockSampleRate = 0.0;
    VxLib::TriggerActionList noteActions { maxActionsPerNote };

    // Audio thread (render lock held): note events of blocks that did not render.
    juce::MidiBuffer pendingMidi;
    int pendingMidiCount = 0;
    std::atomic<int> droppedMidiEvents { 0 };
    juce::MidiBuffer emptyMidi;

    // Message thread: wrappers in the order they were prepared.
    std::vector<DriverSettings> preparedDrivers;
    std::atomic<const void*> activeDriver { nullptr };

    EditorFactory editorFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};
