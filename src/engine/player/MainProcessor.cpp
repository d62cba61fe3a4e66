#include "engine/player/MainProcessor.h"
#include "foundation/RealtimeContext.h"

#include "engine/pool/AudioPool.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "model/Project.h"

#include <optional>

namespace
{
constexpr int maxBlockSize = 1 << 16;

/** Note-on, note-off and all-notes-off: the events the keyboard state acts on. */
bool isNoteEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1 || numBytes > 3)
        return false;

    const auto status = data[0] & 0xf0;
    return status == 0x80 || status == 0x90 || (status == 0xb0 && numBytes >= 2 && data[1] == 123);
}

/** Bytes one kept event takes in a juce::MidiBuffer: time, size and up to 3 data bytes. */
constexpr size_t bytesPerKeptEvent = sizeof (juce::int32) + sizeof (juce::uint16) + 3;
} // namespace

MainProcessor::MainProcessor (PlayerServices& playerServices)
    : services (playerServices),
      audioInputBuffer (std::make_unique<juce::AudioBuffer<float>> (1, 1)),
      renderReserve (std::make_unique<RenderReserve> (1, 1))
{
    keyboardState.addListener (this);
    pendingMidi.ensureSize ((size_t) maxPendingMidiEvents * bytesPerKeptEvent);

    setPlayConfigDetails (PlayerServices::limitChannelCount (services.numInputChannels),
                          PlayerServices::limitChannelCount (services.numOutputChannels),
                          initialSampleRate, initialBlockSize);
}

MainProcessor::~MainProcessor()
{
    keyboardState.removeListener (this);
}

juce::AudioProcessorEditor* MainProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

void MainProcessor::startMidiLearn() noexcept
{
    midiLearnActive.store (false);
    learnedNote.store (-1);
    learnedChannel.store (-1);
    midiLearnActive.store (true);
}

//==============================================================================
void MainProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    applyConfiguration (getTotalNumInputChannels(), getTotalNumOutputChannels(), sampleRate,
                        maximumExpectedSamplesPerBlock, false);
}

void MainProcessor::applyConfiguration (int numInputs, int numOutputs, double sampleRate, int blockSize, bool setChannels)
{
    // Everything is allocated before the lock, and the old buffers are freed after it.
    const int inputs = juce::jlimit (0, PlayerServices::maxInternalChannels, numInputs);
    const int outputs = juce::jlimit (0, PlayerServices::maxInternalChannels, numOutputs);
    auto newInputBuffer = std::make_unique<juce::AudioBuffer<float>> (inputs, juce::jlimit (1, maxBlockSize, blockSize));
    newInputBuffer->clear();
    auto newReserve = std::make_unique<RenderReserve> (outputs, RenderReserve::lengthForSampleRate (sampleRate));

    {
        const juce::ScopedLock sl (renderLock);

        if (setChannels)
            setPlayConfigDetails (inputs, outputs, sampleRate, blockSize);

        std::swap (audioInputBuffer, newInputBuffer);
        std::swap (renderReserve, newReserve);
    }

    // The pools build their ready voices for this rate (the current project's at once).
    VxLib::AudioPool::setExpectedOutputRate (sampleRate);

    if (juce::MessageManager::existsAndIsCurrentThread() && services.getCurrentProject != nullptr)
    {
        if (auto* project = services.getCurrentProject())
        {
            if (auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()))
            {
                pool->setReadyVoiceSampleRate (sampleRate);
                pool->refillReadyVoices();
            }
        }
    }
}

//==============================================================================
void MainProcessor::prepareForDriver (const void* driver, int numInputs, int numOutputs, double sampleRate, int blockSize)
{
    releaseDriverEntry (driver);
    preparedDrivers.push_back ({ driver, numInputs, numOutputs, sampleRate, blockSize });
    applyConfiguration (numInputs, numOutputs, sampleRate, blockSize, true);
    activeDriver.store (driver);
}

void MainProcessor::releaseDriver (const void* driver)
{
    releaseDriverEntry (driver);

    if (activeDriver.load() != driver)
        return;

    if (preparedDrivers.empty())
    {
        activeDriver.store (nullptr);
        return;
    }

    // The graph that drove the processor before takes over again, with its own settings.
    const auto next = preparedDrivers.back();
    applyConfiguration (next.numInputs, next.numOutputs, next.sampleRate, next.blockSize, true);
    activeDriver.store (next.driver);
}

void MainProcessor::releaseDriverEntry (const void* driver)
{
    preparedDrivers.erase (std::remove_if (preparedDrivers.begin(), preparedDrivers.end(),
                                           [driver] (const DriverSettings& s) { return s.driver == driver; }),
                           preparedDrivers.end());
}

void MainProcessor::processBlockFromDriver (const void* driver, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    // The other graph's MIDI collector received the same events, so nothing is lost here.
    if (activeDriver.load() != driver)
    {
        buffer.clear();
        return;
    }

    processBlock (buffer, midi);
}

//==============================================================================
juce::AudioBuffer<float> MainProcessor::viewOf (juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    return { block.getArrayOfWritePointers(), block.getNumChannels(), start, length };
}

void MainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedTryLock renderScope (renderLock);

    if (! renderScope.isLocked())
    {
        // Being prepared on the message thread, which does not touch the kept events.
        buffer.clear();
        keepMidiForLater (midi);
        return;
    }

    auto& reserve = *renderReserve;
    const int n = buffer.getNumSamples();

    if (preRenderRequested.exchange (false))
        reserve.startFilling();

    bool midiRendered = false;

    // While filling, two blocks are rendered ahead and one is played: the reserve grows by
    // one block per callback until the next two would not fit.
    if (reserve.canTakeAhead (2 * n))
    {
        buffer.clear();
        renderBlock (buffer, midi);
        reserve.appendBlock (buffer);
        buffer.clear();
        renderBlock (buffer, emptyMidi);
        reserve.appendBlock (buffer);
        midiRendered = true;
    }

    auto& liveMidi = midiRendered ? emptyMidi : midi;
    const int fromReserve = reserve.playInto (buffer, n);

    if (fromReserve == 0)
    {
        renderBlock (buffer, liveMidi);
        return;
    }

    if (fromReserve < n)
    {
        auto rest = viewOf (buffer, fromReserve, n - fromReserve);
        renderBlock (rest, liveMidi);
        return;
    }

    // Played entirely from the reserve: the notes act once live rendering resumes.
    if (! midiRendered)
        keepMidiForLater (midi);
}

void MainProcessor::renderBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const juce::ScopedTryLock projectScope (services.projectLock);

    if (! projectScope.isLocked())
    {
        block.clear();
        keepMidiForLater (midi);
        return;
    }

    auto* project = services.getCurrentProject != nullptr ? services.getCurrentProject() : nullptr;

    if (project == nullptr)
    {
        // Nothing to play the notes on.
        block.clear();
        discardPendingMidi();
        return;
    }

    renderLiveWithProject (*project, block, midi);
}

void MainProcessor::renderLiveWithProject (Project& project, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const int n = block.getNumSamples();
    const double rate = getSampleRate();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());

    if (! midi.isEmpty() || pendingMidiCount > 0)
        midiActivityCountdown.store ((int) rate / 4);
    else
        midiActivityCountdown.store (juce::jmax (0, midiActivityCountdown.load() - n));

    // Every event acts at the start of the block; the kept ones first, in arrival order.
    blockProject = &project;
    blockPool = pool;
    blockSampleRate = rate;

    {
        // The notes use the pool's lookup list, which the message thread sizes to the
        // mapping under the pool lock.
        std::optional<VxLib::AudioPool::AudioThreadLock> poolScope;

        if (pool != nullptr)
            poolScope.emplace (*pool);

        if (pendingMidiCount > 0)
        {
            feedKeyboardState (pendingMidi);
            discardPendingMidi();
        }

        feedKeyboardState (midi);
    }
    blockProject = nullptr;
    blockPool = nullptr;

    // Capture, clear and mix in one pass of the pool: no voice can start or change its
    // routing between the capture and the mix.
    if (pool != nullptr)
        pool->passAudioInput (block, *audioInputBuffer);
    else
        block.clear();

    const float gain = project.getMasterGain();

    if (pool != nullptr)
        pool->renderVoices (block, rate);

    applyMasterGain (block, gain);
}

void MainProcessor::feedKeyboardState (const juce::MidiBuffer& midi) noexcept
{
    // Event by event rather than the keyboard state's buffer call, which takes the state's
    // lock and makes a message of every event, allocating for long ones (system
    // exclusive): only note events become messages, which fit the message's own storage.
    // The state is this thread's alone; the message thread only adds and removes this
    // processor as its listener, at construction and destruction.
    for (const auto metadata : midi)
        if (isNoteEvent (metadata.data, metadata.numBytes))
            keyboardState.processNextMidiEvent (metadata.getMessage());
}

void MainProcessor::applyMasterGain (juce::AudioBuffer<float>& block, float gain) noexcept
{
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), block.getNumChannels());
    const int n = block.getNumSamples();

    if (numOutputs > 0 && n > 0 && ! block.hasBeenCleared())
    {
        const float start = lastMasterGain;
        const float step = (gain - start) / (float) n;

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (gain == start)
            {
                if (gain == 0.0f)
                    block.clear (ch, 0, n);
                else if (gain != 1.0f)
                    block.applyGain (ch, 0, n, gain);

                continue;
            }

            // Sample i gets start + i x (gain - start) / n, computed per sample so that
            // long blocks do not accumulate rounding.
            auto* data = block.getWritePointer (ch);

            for (int i = 0; i < n; ++i)
                data[i] *= start + (float) i * step;
        }
    }

    lastMasterGain = gain;
}

//==============================================================================
void MainProcessor::keepMidiForLater (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (! isNoteEvent (metadata.data, metadata.numBytes))
            continue;

        if (pendingMidiCount >= maxPendingMidiEvents)
        {
            droppedMidiEvents.fetch_add (1);
            continue;
        }

        // The buffer's room was reserved for maxPendingMidiEvents events: no allocation.
        pendingMidi.addEvent (metadata.data, metadata.numBytes, 0);
        ++pendingMidiCount;
    }
}

void MainProcessor::discardPendingMidi() noexcept
{
    pendingMidi.clear();
    pendingMidiCount = 0;
}

//==============================================================================
void MainProcessor::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    if (midiLearnActive.load() && learnedChannel.load() == -1)
    {
        int expected = -1;

        if (learnedNote.compare_exchange_strong (expected, midiNoteNumber))
        {
            learnedChannel.store (midiChannel);
            return;
        }
    }

    if (blockProject == nullptr)
        return;

    auto& project = *blockProject;
    auto& mapping = project.getKeyMapping();

    // The pool's list has room for every entry of the mapping (the pool lock is held).
    auto& list = blockPool != nullptr ? blockPool->getNoteLookupList() : noteActions;
    list.clear();
    mapping.getActionsForMidiNote (list, midiNoteNumber, midiChannel);

    // Only the note's own entries bring in their trigger groups, the last one first.
    for (int i = list.size(); --i >= 0;)
    {
        const int group = list[i].action.triggerGroup;

        if (VxLib::PlayPlanAction::isGroup (group))
            mapping.addActionsOfTriggerGroup (list, group);
    }

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& entry = list.getPointer (i);

        if (entry->action.atype == VxLib::PlayPlanAction::TriggerQueueAction)
            project.requestQueueStepFromAudioThread (entry->action.triggerQueueID, blockSampleRate);
        else if (blockPool != nullptr)
            blockPool->executeEntryFromAudioThread (entry, blockSampleRate);
        else
            project.getAudioPool().executePlayPlanAction (entry->action, entry->trigger, blockSampleRate);
    }

    // The mapping outlives these references: the project lock is still held.
    list.clear();
}

void MainProcessor::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    if (blockProject == nullptr || blockPool == nullptr)
        return;

    auto& list = blockPool->getNoteLookupList();
    list.clear();
    blockProject->getKeyMapping().getActionsForMidiNote (list, midiNoteNumber, midiChannel);

    for (const auto& entry : list)
        if (VxLib::PlayPlanAction::stopsOnKeyRelease (entry->action.playMode))
            blockPool->stopVoicesOfTriggerFromAudioThread (entry->trigger, false);

    list.clear();
}
