/*
 * Sits between the audio device and a wrapped callback: each block runs the callback, then
 * measures the output it produced into atomic peak and hold levels. A message-thread timer carries
 * those levels to the meter and announces changed channel counts. The timer also judges from a
 * block counter whether audio is still arriving; if not, it asks the audio thread through a flag
 * to clear the levels. A device start must come before blocks for the decay factors, hold time and
 * tone step to fit its sample rate.
 */
#include "hosting/AudioIODeviceCallbackDetectorWrapper.h"
#include "foundation/AudioMemoryLock.h"
#include "foundation/RealtimeContext.h"

namespace VxLib
{
AudioIODeviceCallbackDetectorWrapper::AudioIODeviceCallbackDetectorWrapper (juce::AudioIODeviceCallback* callbackToWrap,
                                                                             bool owns)
    : wrappedCallback (callbackToWrap), ownsWrappedCallback (owns)
{
    for (auto& level : peakLevels)
        level.store (0.0f);

    for (auto& level : holdLevels)
        level.store (0.0f);

    // Ticks begin before any device has started; until the first block is seen, they feed the
    // meter silence.
    startTimer (timerIntervalMs);
}

AudioIODeviceCallbackDetectorWrapper::~AudioIODeviceCallbackDetectorWrapper()
{
    // Stopped here because the members a tick reads are destroyed before the Timer base class is.
    stopTimer();

    if (ownsWrappedCallback)
        delete wrappedCallback;
}

void AudioIODeviceCallbackDetectorWrapper::setMeter (juce::Component* meterComponent, MeterFeed feed)
{
    meter = meterComponent;
    meterFeed = std::move (feed);
}

float AudioIODeviceCallbackDetectorWrapper::getPeakLevel (int channel) const noexcept
{
    // An index outside 0 to 199 reads as silence.
    return juce::isPositiveAndBelow (channel, maxMeteredChannels) ? peakLevels[(size_t) channel].load() : 0.0f;
}

float AudioIODeviceCallbackDetectorWrapper::getHoldLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxMeteredChannels) ? holdLevels[(size_t) channel].load() : 0.0f;
}

void AudioIODeviceCallbackDetectorWrapper::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                             float* const* outputs, int numOutputs,
                                                                             int numSamples,
                                                                             const juce::AudioIODeviceCallbackContext& context) PLAKORIS_NONBLOCKING
{
    // Counted ahead of the test tone's early return, so the tone also counts as a running device.
    // Relaxed order is enough: the timer only asks whether the number moved.
    blocksDelivered.fetch_add (1, std::memory_order_relaxed);

    // Where the audio thread's stack is, for the timer to lock it.
    const char stackMark = 0;
    // The variable is gone once the block returns; what the timer gets is just a position within
    // this thread's stack.
    audioStackAddress.store (&stackMark, std::memory_order_relaxed);

    if (mode.load() == Mode::testTone)
    {
        // The tone replaces the wrapped callback's block entirely, and levels and channel counts
        // stay as the last pass-through block left them.
        renderTestTone (outputs, numOutputs, numSamples);
        return;
    }

    if (wrappedCallback != nullptr)
    {
        // The toolkit's graph player locks its own callback lock and each node's; our
        // nodes' processing is checked again inside.
        const RealtimeContextPause toolkitPlayer;
        wrappedCallback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    }

    // Must follow the wrapped callback, which fills the buffers measured here.
    meterOutputs (outputs, numOutputs, numSamples);

    int inputsDelivered = 0;

    for (int i = 0; i < numInputs; ++i)
        if (inputs != nullptr && inputs[i] != nullptr)
            ++inputsDelivered;

    activeInputChannels.store (inputsDelivered);
}

void AudioIODeviceCallbackDetectorWrapper::renderTestTone (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Every channel starts from the same phase, so all carry an identical tone; the member
    // advances once per block, not once per channel.
    const auto startPhase = tonePhase;

    for (int channel = 0; channel < numOutputs; ++channel)
    {
        if (outputs == nullptr || outputs[channel] == nullptr)
            continue;

        auto phase = startPhase;

        for (int i = 0; i < numSamples; ++i)
        {
            outputs[channel][i] = testToneAmplitude * (float) std::sin (phase);
            phase += tonePhaseDelta;
        }
    }

    // Wrapping keeps the phase small, so precision holds however long the tone plays. At 44100 Hz,
    // 512 samples are about 11.61 cycles, so a start at 0 leaves 0.61 of a cycle for the next
    // block.
    tonePhase = std::fmod (startPhase + tonePhaseDelta * numSamples, juce::MathConstants<double>::twoPi);
}

void AudioIODeviceCallbackDetectorWrapper::meterOutputs (const float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // The exchange reads and resets the flag in one step, so one request clears once. Clearing on
    // this thread keeps the non-atomic hold counters out of the timer's hands.
    if (levelsRestartRequested.exchange (false, std::memory_order_relaxed))
        clearLevels();

    int metered = 0;

    for (int i = 0; i < numOutputs && metered < maxMeteredChannels; ++i)
    {
        if (outputs == nullptr || outputs[i] == nullptr)
            continue;

        float magnitude = 0.0f;

        if (numSamples > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (outputs[i], numSamples);
            // The larger excursion from zero counts: samples between -0.8 and 0.5 give 0.8.
            magnitude = juce::jmax (-range.getStart(), range.getEnd());
        }

        // Levels are packed without gaps: with channel 1 of three null, channels 0 and 2 fill
        // entries 0 and 1, and the published count is 2.
        const auto k = (size_t) metered++;
        const auto peak = peakLevels[k].load (std::memory_order_relaxed);
        peakLevels[k].store (magnitude > peak ? magnitude : peak * peakDecay, std::memory_order_relaxed);

        const auto hold = holdLevels[k].load (std::memory_order_relaxed);

        if (magnitude > hold)
        {
            holdLevels[k].store (magnitude, std::memory_order_relaxed);
            holdCounters[k] = 0;
        }
        else
        {
            // Saturate rather than overflow during hours of silence.
            holdCounters[k] = (int) juce::jmin ((juce::int64) holdCounters[k] + numSamples,
                                                (juce::int64) std::numeric_limits<int>::max());

            // Once the hold time has passed without a louder block, the level sinks a step every
            // block until one exceeds it and restarts the count.
            if (holdCounters[k] >= holdSamples)
                holdLevels[k].store (hold * holdDecay, std::memory_order_relaxed);
        }
    }

    // Never above maxMeteredChannels, which keeps the timer's copy loop inside its arrays.
    activeOutputChannels.store (metered);
}

void AudioIODeviceCallbackDetectorWrapper::clearLevels() noexcept
{
    for (size_t k = 0; k < (size_t) maxMeteredChannels; ++k)
    {
        peakLevels[k].store (0.0f, std::memory_order_relaxed);
        holdLevels[k].store (0.0f, std::memory_order_relaxed);
        holdCounters[k] = 0;
    }
}

void AudioIODeviceCallbackDetectorWrapper::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // What the last device played is not what this one will play.
    clearLevels();
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;

    // Without a rate the previous timings stand, and the divisions below are avoided.
    if (sampleRate != 0.0)
    {
        const auto blockSeconds = device->getCurrentBufferSizeSamples() / sampleRate;
        blockDurationMs.store (1000.0 * blockSeconds);
        // Per-block factors that make the fall independent of block size: peaks halve three times
        // a second, holds once. For 480 samples at 48000 Hz a block lasts 0.01 s, giving about
        // 0.979 and 0.993, with a hold time of 96000 samples.
        peakDecay = (float) std::pow (2.0, -3.0 * blockSeconds);
        holdDecay = (float) std::pow (2.0, -blockSeconds);
        holdSamples = 2 * (int) sampleRate;
        tonePhaseDelta = juce::MathConstants<double>::twoPi * testToneFrequency / sampleRate;
    }

    if (wrappedCallback != nullptr)
        wrappedCallback->audioDeviceAboutToStart (device);
}

void AudioIODeviceCallbackDetectorWrapper::audioDeviceStopped()
{
    // Nothing plays any more: the meter falls to silence instead of holding the last block.
    clearLevels();

    if (wrappedCallback != nullptr)
        wrappedCallback->audioDeviceStopped();
}

void AudioIODeviceCallbackDetectorWrapper::audioDeviceError (const juce::String& message)
{
    if (wrappedCallback != nullptr)
        wrappedCallback->audioDeviceError (message);
}

bool AudioIODeviceCallbackDetectorWrapper::isDeliveringBlocks() noexcept
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto blocks = blocksDelivered.load (std::memory_order_relaxed);

    // Tested for inequality, so the counter may wrap around.
    if (blocks != blocksAtLastTick)
    {
        blocksAtLastTick = blocks;
        lastBlockSeenMs = now;
    }

    // Blocks of 10 ms give 130 ms, so the 250 ms floor applies; blocks of 100 ms give 400 ms. The
    // two extra intervals allow for the timer's coarse view.
    const auto silentAfter = juce::jmax (deviceSilentAfterMs, 3.0 * blockDurationMs.load() + 2.0 * timerIntervalMs);
    const bool delivering = lastBlockSeenMs >= 0.0 && now - lastBlockSeenMs <= silentAfter;

    // Only the audio thread writes the levels while blocks may come.
    if (! delivering)
        levelsRestartRequested.store (true, std::memory_order_relaxed);

    return delivering;
}

void AudioIODeviceCallbackDetectorWrapper::timerCallback()
{
    // The audio thread's stack once it runs (again after a device restart), and the heap
    // its graph and voices grew into: locked here, as the audio thread makes no system call.
    if (const auto* stack = audioStackAddress.load (std::memory_order_relaxed); stack != nullptr)
        AudioMemoryLock::lockAudioThreadMemory (stack);

    const auto outputs = activeOutputChannels.load();
    const auto inputs = activeInputChannels.load();
    const bool delivering = isDeliveringBlocks();

    if (meter != nullptr && meterFeed != nullptr)
    {
        // Without blocks every bar the meter has shows silence (a new project's wrapper has
        // no channel count yet: the meter keeps its bars).
        std::array<float, maxMeteredChannels> peaks {}, holds {};

        for (int i = 0; delivering && i < outputs; ++i)
        {
            peaks[(size_t) i] = peakLevels[(size_t) i].load (std::memory_order_relaxed);
            holds[(size_t) i] = holdLevels[(size_t) i].load (std::memory_order_relaxed);
        }

        // The arrays live only for this call, so a feed that needs the levels later must copy
        // them.
        meterFeed (*meter, outputs, peaks.data(), holds.data());
    }

    if (outputs != reportedOutputChannels || inputs != reportedInputChannels)
    {
        reportedOutputChannels = outputs;
        reportedInputChannels = inputs;
        sendChangeMessage();
    }
}
} // namespace VxLib
