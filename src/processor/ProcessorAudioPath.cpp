/*
 * Prepares a processor's channels, oversampler and latency, then runs each host block as
 * sub-blocks cut where queued jobs fall due. A callback only tries the prepare lock and outputs
 * silence when another thread has it, so prepare can rebuild shared state undisturbed. Input
 * enters a delay line holding the latency before processing overwrites the buffer, and bypass
 * plays that line. Each sub-block passes the optional MIDI delay and split, the processing and the
 * level fade. Changes met on the audio path are stored for postAudioPathNotices to announce.
 */
#include "processor/ProcessorInternals.h"
#include "foundation/RealtimeContext.h"

#include <cmath>

namespace VxLib
{
namespace
{
// True on a thread while it runs a processor's audio callback: code that other threads
// share (notices) only tries its locks there.
thread_local bool insideAudioCallback = false;

struct ScopedAudioCallbackMark
{
    ScopedAudioCallbackMark() noexcept : previous (insideAudioCallback) { insideAudioCallback = true; }
    ~ScopedAudioCallbackMark() { insideAudioCallback = previous; }
    const bool previous;
};

/** What every audio callback holds while it runs: the thread mark, the prepare lock if
    it can be had without waiting (a re-prepare on another thread holds it while it
    replaces what the block needs), and flush-to-zero with denormals-are-zero. */
class AudioCallbackScope
{
public:
    explicit AudioCallbackScope (juce::CriticalSection& prepareLock) : preparing (prepareLock) {}
    bool canProcess() const noexcept { return preparing.isLocked(); }

private:
    const ScopedAudioCallbackMark mark;
    const juce::ScopedTryLock preparing;
    const juce::ScopedNoDenormals noDenormals;
};

/** A view of some samples of the buffer's channels; nothing is copied. */
template <typename T>
juce::AudioBuffer<T> viewOf (juce::AudioBuffer<T>& buffer, int offset, int length)
{
    return juce::AudioBuffer<T> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, length);
}
} // namespace

template <>
std::unique_ptr<AudioRingBuffer<float>>& VXAudioProcessor::delayLineFor<float>() noexcept { return floatDelayLine; }

template <>
std::unique_ptr<AudioRingBuffer<double>>& VXAudioProcessor::delayLineFor<double>() noexcept { return doubleDelayLine; }

int VXAudioProcessor::getMainInputChannels() const { return getChannelCountOfBus (true, 0); }
int VXAudioProcessor::getSecondInputChannels() const { return getChannelCountOfBus (true, 1); }
int VXAudioProcessor::getMainOutputChannels() const { return getChannelCountOfBus (false, 0); }

bool VXAudioProcessor::isPrepared() const
{
    return prepared.load();
}

//==============================================================================
void VXAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    if (isUsingDoublePrecision())
        prepare<double> (sampleRate, blockSize);
    else
        prepare<float> (sampleRate, blockSize);
}

void VXAudioProcessor::releaseResources()
{
    // Waits for a running callback, which holds this lock for its whole block. With prepared
    // false, reprepare does nothing until prepare has run again.
    const juce::ScopedLock sl (prepareLock);
    prepared = false;
    releaseResourcesIntern();
}

template <typename T>
void VXAudioProcessor::prepare (double sampleRate, int blockSize)
{
    // The lock is re-entrant, so reprepare and the audio callback can call in here with it already
    // held.
    const juce::ScopedLock sl (prepareLock);
    setRateAndBufferSizeDetails (sampleRate, blockSize);

    storedMainInputChannels = getMainInputChannels();
    storedSecondInputChannels = getSecondInputChannels();
    buildChannelNames();

    {
        // Taken inside the prepare lock, not the other way round: reprepareIfNeeded reads the same
        // values under this lock alone and lets go of it before it reprepares.
        const juce::ScopedLock configuration (configurationLock);
        const auto channels = juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels());
        const auto limit = activeChannelLimit.load();
        processingChannels = limit == -1 ? channels : juce::jmin (channels, limit);

        oversampling.prepare<T> (isNonRealtime(), getNumProcessingChannels(), sampleRate, blockSize);
    }

    const auto newLatency = juce::jmax (0, oversampling.getLatency<T>() + getAdditionalLatency (sampleRate));
    const auto latencyChanged = newLatency != getLatencySamples();

    if (latencyChanged)
    {
        setLatencySamples (newLatency);

        if (audioProcessed.load() && sampleRate > 0.0)
        {
            const auto text = "Plugin latency has changed to " + juce::String ((double) newLatency / sampleRate * 1000.0, 2)
                            + "ms " + juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88")) + " " + juce::String (newLatency) + " samples";

            if (insideAudioCallback)
                noteLatencyChangeFromAudioPath (newLatency, sampleRate);
            else
                postMessage (text);
        }
    }

    // The bypass delay line holds exactly the latency between blocks.
    const auto lineChannels = juce::jmin (getMainInputChannels(), getTotalNumOutputChannels());
    // A block is written before it is read, so the line needs room for the latency plus a block:
    // 512 + 64 + 10 = 586.
    const auto lineSize = juce::jmax (0, blockSize) + newLatency + 10;
    auto& line = delayLineFor<T>();

    // Size alone does not show a latency change: block 576 with latency 0 and block 512 with
    // latency 64 both need 586, yet the second line must start with 64 silent samples.
    if (line == nullptr || line->getNumChannels() != lineChannels || line->getCapacity() != lineSize || latencyChanged)
    {
        line = std::make_unique<AudioRingBuffer<T>> (lineChannels, lineSize);
        juce::AudioBuffer<T> silence (lineChannels, newLatency);
        silence.clear();
        line->write (juce::dsp::AudioBlock<const T> (silence));
    }

    {
        const juce::ScopedLock endpointLock (auxEndpointLock);
        const auto auxSize = juce::jmax (512, 3 * blockSize);

        juce::StringArray names;

        {
            const juce::ScopedLock namesLock (channelNamesLock);
            names = inputChannelNames;
        }

        for (auto* endpoint : { firstAuxEndpoint.get(), secondAuxEndpoint.get() })
            if (endpoint != nullptr)
                endpoint->prepare (getTotalNumInputChannels(), auxSize, names);
    }

    position.resetToDefault();
    // No block has been seen yet; -1 keeps a host that starts at 0 from looking as if it stood
    // still.
    lastHostPpq = -1.0;
    internalPpq = 0.0;

    prepareToPlayIntern (sampleRate, blockSize);
    processorConfigurationChanged();
    prepared = true;
    changeBroadcaster.sendChangeMessage();
}

void VXAudioProcessor::buildChannelNames()
{
    // Built aside and swapped in: readers of the names never wait for the whole build.
    juce::StringArray newInputNames, newOutputNames;

    for (const auto isInput : { true, false })
    {
        auto& names = isInput ? newInputNames : newOutputNames;
        const auto total = isInput ? getTotalNumInputChannels() : getTotalNumOutputChannels();

        for (int channel = 0; channel < total; ++channel)
        {
            int busIndex = 0;
            const auto offset = getOffsetInBusBufferForAbsoluteChannelIndex (isInput, channel, busIndex);
            auto* bus = getBus (isInput, busIndex);

            if (offset < 0 || bus == nullptr)
            {
                names.add (juce::String (channel + 1));
                continue;
            }

            const auto type = bus->getCurrentLayout().getTypeOfChannel (offset);
            const auto name = juce::AudioChannelSet::getAbbreviatedChannelTypeName (type);
            names.add (busIndex >= 1 ? "SC:" + name : name);
        }
    }

    // The old names move into the local arrays, which are declared before the lock and so are
    // freed after its release.
    const juce::ScopedLock sl (channelNamesLock);
    std::swap (inputChannelNames, newInputNames);
    std::swap (outputChannelNames, newOutputNames);
}

//==============================================================================
void VXAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    processBlockWithJobs (buffer, midi);
}

void VXAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    processBlockWithJobs (buffer, midi);
}

template <typename T>
void VXAudioProcessor::processBlockWithJobs (juce::AudioBuffer<T>& buffer, juce::MidiBuffer& midi)
{
    const AudioCallbackScope scope (prepareLock);

    if (! scope.canProcess())
    {
        buffer.clear();
        return;
    }

    const auto numSamples = buffer.getNumSamples();

    if (getMainInputChannels() != storedMainInputChannels || getSecondInputChannels() != storedSecondInputChannels)
    {
        noteChannelChangeFromAudioPath (getMainInputChannels(), getSecondInputChannels());

        // The prepared state no longer fits the channels, so this callback prepares again on the
        // spot. An unprepared processor only notes the change.
        if (prepared)
        {
            prepared = false;
            releaseResourcesIntern();
            prepare<T> (getSampleRate(), getBlockSize());
        }
    }

    if (tracksPlayPosition)
        trackPlayPosition (numSamples);

    const auto bypassed = updateBypassAndRamp();
    auto& line = delayLineFor<T>();

    // Fed while not bypassed too, so a switch to bypass finds the latest input waiting. With
    // latency 64 and a block of 512 the line grows to 576, and skip brings it back to 64.
    if (line != nullptr && line->getFreeSpace() >= numSamples)
    {
        line->write (juce::dsp::AudioBlock<const T> (buffer));

        if (! bypassed)
            line->skip (numSamples);
    }

    if constexpr (std::is_same_v<T, float>)
    {
        const juce::ScopedTryLock endpointLock (auxEndpointLock);

        if (endpointLock.isLocked() && firstAuxEndpoint != nullptr)
            firstAuxEndpoint->feedFromAudioThread (buffer, numSamples);
    }

    audioProcessed.exchange (true);
    audioAlive.exchange (true);

    // Runs under bypass as well, so jobs still fall due; the delay line's samples then replace the
    // result.
    runJobSchedule (buffer, midi);

    if (getMidiDelaySamples() > 0)
        midi.clear();

    if (bypassed && line != nullptr)
    {
        line->read (juce::dsp::AudioBlock<T> (buffer));
        gainRamp.apply (buffer, getMainOutputChannels());
    }

    completeOutput (buffer);
}

bool VXAudioProcessor::updateBypassAndRamp()
{
    const auto bypassed = bypassParameter != nullptr && bypassParameter->getValue() >= 0.5f;

    gainRamp.setTarget (juce::jmax ((double) getProcessingGain(), minimumLevel));

    // The ramp can lag while bypass is off, because apply is not called then, so a switch jumps to
    // the current gain. Later changes under bypass glide over 0.1 s, 4800 steps at 48000 Hz.
    if (bypassed != lastBypassState)
    {
        gainRamp.setRampLength ((int) std::floor (getSampleRate() * 0.1));
        gainRamp.jumpToTarget();
    }

    lastBypassState = bypassed;
    return bypassed;
}

void VXAudioProcessor::trackPlayPosition (int numSamples)
{
    auto hostPpq = position.ppqPosition;

    if (auto* playHead = getPlayHead())
    {
        if (const auto info = playHead->getPosition())
        {
            position.bpm = info->getBpm().orFallback (position.bpm);
            hostPpq = info->getPpqPosition().orFallback (0.0);
        }
    }

    if (position.bpm <= 0.0)
        position.bpm = 120.0;

    position.ppqPosition = hostPpq;

    // A host whose position stands still gets a position that moves on with the audio.
    if (hostPpq == lastHostPpq && getSampleRate() > 0.0)
    {
        // At 120 bpm and 48000 Hz a beat lasts 24000 samples, so a block of 480 adds 0.02. The
        // tempo check above keeps this division valid.
        internalPpq = std::fmod (internalPpq + numSamples / (getSampleRate() * 60.0 / position.bpm), 2147483647.0);
        position.ppqPosition = internalPpq;
    }

    lastHostPpq = hostPpq;
}

// Lets each job take effect at an exact sample: one due in 200 samples of a 512-sample block runs
// between a sub-block of 200 and one of 312. A countdown starts once its job is fetched, and
// currentJob carries an unfinished one into the next block. A block of 0 samples runs no job.
template <typename T>
void VXAudioProcessor::runJobSchedule (juce::AudioBuffer<T>& buffer, juce::MidiBuffer& midi)
{
    auto remaining = buffer.getNumSamples();
    auto offset = 0;

    if (currentJob == nullptr)
        currentJob.reset (jobFifo.pop());

    while (currentJob != nullptr && remaining > 0)
    {
        while (currentJob->countdown > 0 && remaining > 0)
        {
            const auto length = juce::jmin (currentJob->countdown, remaining);
            processSubBlock (buffer, offset, length, midi);
            offset += length;
            remaining -= length;
            currentJob->countdown -= length;
        }

        // The block ran out first, so the job keeps its reduced countdown. One that reaches 0 on
        // the last sample still runs now.
        if (currentJob->countdown > 0)
            break;

        currentJob->execute();
        // Released first, since resetting a pointer that still owned the job would delete it on
        // the audio thread; retireJob takes it over.
        auto* executed = currentJob.release();
        currentJob.reset (jobFifo.pop());
        retireJob (executed);
    }

    if (remaining > 0)
        processSubBlock (buffer, offset, remaining, midi);
}

template <typename T>
void VXAudioProcessor::processSubBlock (juce::AudioBuffer<T>& buffer, int offset, int length, juce::MidiBuffer& blockMidi)
{
    auto view = viewOf (buffer, offset, length);

    // Returns before the MIDI delay and the fade, so both stand still during a suspension and this
    // stretch's events are passed over.
    if (isSuspended())
    {
        if (! view.hasBeenCleared())
            view.clear();

        return;
    }

    auto* midi = &blockMidi;

    if (! blockMidi.isEmpty())
    {
        midiSlice.clear();
        // Takes only the events of this sub-block and counts them from its start: with offset 200,
        // an event at 250 lands at 50.
        midiSlice.addEvents (blockMidi, offset, length, -offset);
        midi = &midiSlice;
    }

    const auto midiDelay = getMidiDelaySamples();

    if (midiDelay > 0)
        delayMidi (*midi, length, midiDelay);

    if (splitsBlockAtMidiEvents() && ! midi->isEmpty() && length > 0)
        processSplitAtMidiEvents (view, *midi);
    else if constexpr (std::is_same_v<T, float>)
        processBlockIntern (view, *midi);
    else
        processBlockInternDouble (view, *midi);

    // Applied per sub-block, so a fade started by a job begins at the very next sample.
    levelFade.apply (view);

    // With no incoming events midi is the block's own buffer; delayed events left in it would be
    // taken as new input by the next sub-block.
    if (midiDelay > 0)
        midi->clear();
}

// Moves events later by delay samples, across as many sub-blocks as needed. With delay 100 and
// sub-blocks of 64, an event at 10 is due at 110: it waits in midiNext at 46 and comes out at 46
// in the following sub-block.
void VXAudioProcessor::delayMidi (juce::MidiBuffer& midi, int length, int delay)
{
    midiPending.swapWith (midiNext);
    midiNext.clear();
    midiIncoming.clear();
    midiIncoming.swapWith (midi);

    for (const auto event : midiPending)
    {
        const auto at = event.samplePosition;
        (at < length ? midi : midiNext).addEvent (event.data, event.numBytes, at < length ? at : at - length);
    }

    // Added after the waiting events: addEvent puts an event behind those already at the same
    // position, so older ones stay first.
    for (const auto event : midiIncoming)
    {
        const auto at = event.samplePosition + delay;
        (at < length ? midi : midiNext).addEvent (event.data, event.numBytes, at < length ? at : at - length);
    }
}

template <typename T>
void VXAudioProcessor::processSplitAtMidiEvents (juce::AudioBuffer<T>& view, juce::MidiBuffer& midi)
{
    // Pieces end at event positions; each piece gets the events at its first sample.
    // Events beyond the last sample count as the last sample.
    const auto numSamples = view.getNumSamples();
    auto event = midi.cbegin();
    auto start = 0;

    while (start < numSamples)
    {
        midiSplitA.clear();
        auto end = numSamples;

        for (; event != midi.cend(); ++event)
        {
            const auto at = juce::jlimit (0, numSamples - 1, (*event).samplePosition);

            // Leaves the loop without advancing, so this event opens the next piece. Events at 0,
            // 100 and 100 in 512 samples give pieces of 100 and 412, the second with two events.
            if (at > start)
            {
                end = at;
                break;
            }

            midiSplitA.addEvent ((*event).data, (*event).numBytes, 0);
        }

        auto piece = viewOf (view, start, end - start);

        if constexpr (std::is_same_v<T, float>)
            processBlockIntern (piece, midiSplitA);
        else
            processBlockInternDouble (piece, midiSplitA);

        start = end;
    }
}

void VXAudioProcessor::processBlockInternDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

//==============================================================================
void VXAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    processBypassedBlock (buffer, midi);
}

void VXAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) PLAKORIS_NONBLOCKING
{
    processBypassedBlock (buffer, midi);
}

// Runs no jobs and applies no gain or level fade. Writing and then reading the same count keeps
// the latency in the line; a block too large for it passes undelayed.
template <typename T>
void VXAudioProcessor::processBypassedBlock (juce::AudioBuffer<T>& buffer, juce::MidiBuffer&)
{
    const AudioCallbackScope scope (prepareLock);

    if (! scope.canProcess())
    {
        buffer.clear();
        return;
    }

    auto& line = delayLineFor<T>();

    if (line != nullptr && line->getFreeSpace() >= buffer.getNumSamples())
    {
        line->write (juce::dsp::AudioBlock<const T> (buffer));
        line->read (juce::dsp::AudioBlock<T> (buffer));
    }

    completeOutput (buffer);
}

template <typename T>
void VXAudioProcessor::completeOutput (juce::AudioBuffer<T>& buffer)
{
    if (buffer.hasBeenCleared())
        return;

    const auto inputs = getMainInputChannels();
    const auto outputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    // With 1 main input and 2 outputs, channel 1 either has channel 0 added to it or is cleared.
    // With no main input there is no source channel, so the outputs are cleared.
    for (int channel = inputs; channel < outputs; ++channel)
    {
        if (allowsMonoToStereo() && inputs > 0)
            buffer.addFrom (channel, 0, buffer, inputs - 1, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }
}

//==============================================================================
void VXAudioProcessor::reset()
{
    gainRamp.setRampLength ((int) std::floor (getSampleRate() * 0.1));
    gainRamp.jumpToTarget();

    // The callback lock is held during processing, so the filter history is not cleared while a
    // block runs through it.
    const juce::ScopedLock sl (getCallbackLock());

    if (isUsingDoublePrecision())
        oversampling.reset<double>();
    else
        oversampling.reset<float>();

    processorConfigurationChanged();
}

void VXAudioProcessor::setNonRealtime (bool isNonRealtimeNow) noexcept
{
    if (isNonRealtimeNow == isNonRealtime())
        return;

    // Comes first: reprepareIfNeeded asks isNonRealtime, and the oversampling factor can differ
    // offline.
    juce::AudioProcessor::setNonRealtime (isNonRealtimeNow);

    if (isUsingDoublePrecision())
        reprepareIfNeeded<double> (false);
    else
        reprepareIfNeeded<float> (false);
}

template <typename T>
bool VXAudioProcessor::reprepareIfNeeded (bool withFade)
{
    {
        // Not the prepare lock: the audio path would fall silent for this comparison.
        const juce::ScopedLock sl (configurationLock);
        const auto channels = juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels());
        const auto limit = activeChannelLimit.load();
        const auto sampleRate = getSampleRate();

        // These terms repeat the sums that prepare makes; were the two to differ, every call would
        // prepare again.
        const auto upToDate = oversampling.isUpToDate<T> (isNonRealtime(), getNumProcessingChannels(), sampleRate)
                           && processingChannels == (limit == -1 ? channels : juce::jmin (channels, limit))
                           && getLatencySamples() == juce::jmax (0, oversampling.getLatency<T>() + getAdditionalLatency (sampleRate))
                           && ! needsReprepare();

        if (upToDate)
            return false;
    }

    // The configuration lock is free again here; holding it while waiting for the prepare lock
    // could deadlock with prepare. True is returned even if reprepare finds nothing prepared.
    reprepare (withFade);
    return true;
}

template bool VXAudioProcessor::reprepareIfNeeded<float> (bool);
template bool VXAudioProcessor::reprepareIfNeeded<double> (bool);

void VXAudioProcessor::reprepare (bool withFade)
{
    if (! isPrepared())
        return;

    // Entered before the prepare lock: while that is held, callbacks fall silent and run no jobs,
    // so a fade could not advance.
    const ScopedSuspendSection section (*this, withFade);
    const juce::ScopedLock sl (prepareLock);

    // releaseResources may have run between the first check and the lock.
    if (! prepared)
        return;

    prepared = false;
    releaseResourcesIntern();

    if (isUsingDoublePrecision())
        prepare<double> (getSampleRate(), getBlockSize());
    else
        prepare<float> (getSampleRate(), getBlockSize());
}

//==============================================================================
void VXAudioProcessor::noteChannelChangeFromAudioPath (int mainInputs, int secondInputs) noexcept
{
    // Once per configuration, however many blocks meet it.
    if (mainInputs == lastNoticedMainInputs && secondInputs == lastNoticedSecondInputs)
        return;

    // Kept apart from the stored counts, which an unprepared processor does not update, so it
    // would meet the mismatch in every block.
    lastNoticedMainInputs = mainInputs;
    lastNoticedSecondInputs = secondInputs;
    channelChangeNoticed.store (true);

    if (audioPathNotices != nullptr)
        audioPathNotices->triggerAsyncUpdate();
}

void VXAudioProcessor::noteLatencyChangeFromAudioPath (int latency, double sampleRate) noexcept
{
    // The rate goes first: the reader takes the latency as the signal and loads the rate after it.
    noticedLatencyRate.store (sampleRate);
    noticedLatency.store (latency);

    if (audioPathNotices != nullptr)
        audioPathNotices->triggerAsyncUpdate();
}

void VXAudioProcessor::postAudioPathNotices()
{
    if (channelChangeNoticed.exchange (false))
        postMessage ("The channel configuration has changed.");

    // -1 means nothing is waiting, as 0 is a valid latency. Of several changes since the last call
    // only the newest is posted.
    const auto latency = noticedLatency.exchange (-1);
    const auto sampleRate = noticedLatencyRate.load();

    if (latency >= 0 && sampleRate > 0.0)
        postMessage ("Plugin latency has changed to " + juce::String ((double) latency / sampleRate * 1000.0, 2) + "ms "
                     + juce::String (juce::CharPointer_UTF8 ("\xe2\x89\x88")) + " " + juce::String (latency) + " samples");
}
} // namespace VxLib
