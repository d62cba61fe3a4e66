// The audio thread's pass over the voices: rendering, mixing, click tracks, audio-input
// voices and the removal of finished voices. Everything here runs with the pool lock held
// and allocates nothing.

#include "engine/pool/AudioPool.h"
#include "foundation/RealtimeContext.h"

#include <cmath>

namespace VxLib
{
namespace
{
// More clicks than this in one voice's block means settings far outside any use.
constexpr juce::int64 maxClicksPerVoiceAndBlock = 64;

constexpr float lowClickGainFactor = 0.7f;

/** Adds src x gain into dest; the gain moves linearly from `startGain` to `endGain` over a
    ramp of `rampLength` samples of which these `count` samples start at `rampOffset`.
    A gain of 0 adds nothing, a gain of 1 adds without multiplying. */
void addWithGain (juce::AudioBuffer<float>& output, int channel, int destStart, const float* src, int count,
                  float startGain, float endGain, int rampOffset, int rampLength) noexcept
{
    if (startGain == endGain)
    {
        if (startGain != 0.0f)
            output.addFrom (channel, destStart, src, count, startGain);

        return;
    }

    auto* dest = output.getWritePointer (channel, destStart);
    const float step = (endGain - startGain) / (float) rampLength;

    for (int i = 0; i < count; ++i)
        dest[i] += src[i] * (startGain + (float) (rampOffset + i) * step);
}

/** Adds one route of a voice (routing gain g) into an output channel: the voice's gain and
    pan, the pan factor of the `reached`-th route, ramped after a live edit. */
void addRoute (juce::AudioBuffer<float>& output, int channel, int destStart, const float* src, int count,
               const PlayingVoice& voice, int reached, float g, int rampOffset, int rampLength) noexcept
{
    const float endGain = AudioPool::panFactor (voice.pan, reached) * voice.gain * g;
    const bool ramp = voice.gainChanged || voice.panChanged;
    const float startGain = ramp ? AudioPool::panFactor (voice.previousPan, reached) * voice.previousGain * g : endGain;
    addWithGain (output, channel, destStart, src, count, startGain, endGain, rampOffset, rampLength);
}

/** The ramps of a live edit have run: the edited values hold from now on. */
void finishRamps (PlayingVoice& voice) noexcept
{
    voice.previousGain = voice.gain;
    voice.gainChanged = false;
    voice.previousPan = voice.pan;
    voice.panChanged = false;
}
} // namespace

float AudioPool::panFactor (double pan, int reachedIndex) noexcept
{
    if (reachedIndex == 0)
        return pan > 0.0 ? (float) (1.0 - pan) : 1.0f;

    if (reachedIndex == 1)
        return pan < 0.0 ? (float) (1.0 + pan) : 1.0f;

    return 1.0f;
}

//==============================================================================
// Out of line and never ending in a tail call, so the lock's acquisition keeps this frame.
#if defined(__clang__)
[[gnu::noinline, clang::disable_tail_calls]]
#else
[[gnu::noinline]]
#endif
AudioPool::AudioThreadLock::AudioThreadLock (AudioPool& pool, Section section) noexcept
    : owner (pool), tellsObserver (section == Section::rendering)
{
    owner.poolLock.enter();
}

void AudioPool::renderVoices (juce::AudioBuffer<float>& output, double outputSampleRate) PLAKORIS_NONBLOCKING
{
    if (! (outputSampleRate > 0.0) || output.getNumSamples() <= 0)
        return;

    const AudioThreadLock sl (*this, AudioThreadLock::Section::rendering);
    const int n = output.getNumSamples();
    lastOutputRate.store (outputSampleRate);

    // Starts kept for want of a ready voice run as soon as the refill has built one.
    if (! keptStarts.empty())
        startKeptStarts();

    // The count is read again after every voice: clicks appended by a voice play in this block.
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = *voices[i];
        juce::int64 before = 0, after = 0;
        int materialStartOffset = 0;

        // Voices kept across a device that came back at another rate play on at this one.
        if (voice.getSampleRate() != outputSampleRate)
            voice.setOutputSampleRate (outputSampleRate);

        if (voice.hasChain())
        {
            before = voice.getClickPosition();
            renderAndMixVoice (voice, output, materialStartOffset);
            after = voice.getClickPosition();
        }
        else
        {
            before = voice.clickCounter;
            voice.clickCounter += n;
            after = voice.clickCounter;
        }

        if (voice.metronome.on)
            scheduleClicks (voice, before, after, outputSampleRate, materialStartOffset);
    }

    removeFinishedVoices();
}

void AudioPool::renderAndMixVoice (PlayingVoice& voice, juce::AudioBuffer<float>& output, int& materialStartOffset) noexcept
{
    const int n = output.getNumSamples();
    const int channels = voice.getNumChannels();
    materialStartOffset = 0;

    // A kept voice is silent and keeps its ramps for when it is restarted.
    if ((voice.isFinished() && voice.releasedByKey) || channels > voiceScratch.getNumChannels())
        return;

    materialStartOffset = juce::jlimit (0, n, voice.preDelaySamples - voice.preDelayCounter);

    for (int chunkStart = 0; chunkStart < n; chunkStart += renderChunkSamples)
    {
        const int m = juce::jmin (renderChunkSamples, n - chunkStart);
        const int waiting = voice.preDelaySamples - voice.preDelayCounter;

        if (waiting >= m)
        {
            voice.preDelayCounter += m;
            continue;
        }

        const int head = juce::jmax (0, waiting);

        if (head > 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (voiceScratch.getWritePointer (ch), head);

            voice.preDelayCounter += head;
        }

        voice.render (voiceScratch, head, m - head);
        mixChunk (voice, output, chunkStart, m, n);
    }

    finishRamps (voice);
}

void AudioPool::mixChunk (PlayingVoice& voice, juce::AudioBuffer<float>& output, int chunkStart, int chunkLength, int blockLength) noexcept
{
    int reached = 0;

    for (int o = 0; o < output.getNumChannels(); ++o)
    {
        bool received = false;

        for (int s = 0; s < voice.getNumChannels(); ++s)
        {
            const float g = voice.routing.getGain (s, o);

            if (g == 0.0f)
                continue;

            received = true;
            addRoute (output, o, chunkStart, voiceScratch.getReadPointer (s), chunkLength, voice, reached, g, chunkStart, blockLength);
        }

        if (received)
            ++reached;
    }
}

//==============================================================================
void AudioPool::scheduleClicks (PlayingVoice& voice, juce::int64 positionBefore, juce::int64 positionAfter,
                                double outputSampleRate, int materialStartOffset) noexcept
{
    const auto& clicks = voice.metronome;
    const double rate = voice.getClickGridRate();

    if (! (rate > 1.0) || ! (voice.pitch > 0.0) || positionAfter <= positionBefore || ! clicks.hasValidGrid())
        return;

    const double period = 60.0 / clicks.bpm / (clicks.beat * 0.25);
    const double barLength = clicks.bar * period;

    // Whole bars in front of the material keep click 0 of a bar on the offset; they only
    // renumber the clicks.
    const double shift = juce::jmax (0.0, (std::trunc ((voice.preDelay + clicks.offset) / barLength) + 1.0) * barLength - clicks.offset);
    const auto shiftSamples = (juce::int64) std::trunc (shift * rate);
    const juce::int64 start = positionBefore + shiftSamples;
    const juce::int64 end = positionAfter + shiftSamples;
    const double periodSamples = rate * period;

    if (! std::isfinite (periodSamples) || periodSamples <= 0.0)
        return;

    const auto first = (juce::int64) std::trunc ((double) juce::jmax ((juce::int64) 0, start - 100) / periodSamples);
    const auto last = juce::jmin ((juce::int64) std::trunc ((double) (end + 100) / periodSamples),
                                  first + maxClicksPerVoiceAndBlock);
    const float gain = clicks.getGain();

    for (juce::int64 k = first; k <= last; ++k)
    {
        const auto q = (juce::int64) std::trunc ((double) k * period * rate);

        if (q < start || q >= end)
            continue;

        const bool high = k % clicks.bar == 0;

        // The click's place in this output block: after the part of the block that was
        // still pre-delay, the first output sample at or after the click's exact time (the
        // whole-sample grid above only decides in which block a click starts).
        const double materialOffset = juce::jmax (0.0, (double) k * period * rate - shift * rate - (double) positionBefore);
        const double offset = materialOffset * outputSampleRate / (rate * voice.pitch);
        const int delaySamples = materialStartOffset + (int) std::ceil (offset - 1.0e-6);

        startClick (high, high ? gain : gain * lowClickGainFactor, voice, outputSampleRate, delaySamples);
    }
}

void AudioPool::startClick (bool high, float gain, const PlayingVoice& parent, double outputSampleRate, int delaySamples) noexcept
{
    auto& idle = high ? idleHighClicks : idleLowClicks;

    if (idle.empty() || voices.size() >= voices.capacity())
    {
        droppedClickCount.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    VoicePtr click = std::move (idle.back());
    idle.pop_back();
    click->armClick (gain, outputSampleRate, parent.metronome.mixConfig, parent.metronome.lowPassFrequency, delaySamples);
    voices.push_back (std::move (click));
}

void AudioPool::removeFinishedVoices() noexcept
{
    for (size_t i = voices.size(); i-- > 0;)
    {
        const auto& voice = *voices[i];
        const bool finished = voice.hasChain() ? voice.hasPlayedToEnd() || (voice.isFinished() && ! voice.releasedByKey)
                                               : voice.removeRequested;

        if (finished)
            retireVoiceAt (i);
    }
}

//==============================================================================
void AudioPool::captureAudioInput (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer)
{
    const AudioThreadLock sl (*this, AudioThreadLock::Section::rendering);
    captureAudioInputLocked (block, audioInputBuffer);
}

void AudioPool::mixAudioInput (const juce::AudioBuffer<float>& audioInputBuffer, juce::AudioBuffer<float>& output)
{
    const AudioThreadLock sl (*this, AudioThreadLock::Section::rendering);
    mixAudioInputLocked (audioInputBuffer, output);
}

void AudioPool::passAudioInput (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer) PLAKORIS_NONBLOCKING
{
    const AudioThreadLock sl (*this, AudioThreadLock::Section::rendering);
    captureAudioInputLocked (block, audioInputBuffer);
    block.clear();
    mixAudioInputLocked (audioInputBuffer, block);
}

void AudioPool::captureAudioInputLocked (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer) noexcept
{
    const int channels = juce::jmin (block.getNumChannels(), audioInputBuffer.getNumChannels());
    const int samples = juce::jmin (block.getNumSamples(), audioInputBuffer.getNumSamples());
    bool anyInputVoice = false;

    for (const auto& voice : voices)
    {
        if (! voice->audioInput)
            continue;

        // What an earlier block captured never reaches this one.
        if (! anyInputVoice)
            audioInputBuffer.clear();

        anyInputVoice = true;

        for (int j = 0; j < channels; ++j)
        {
            if (! voice->routing.rowReachesAnyOutput (j, block.getNumChannels()))
                continue;

            if (block.hasBeenCleared())
                audioInputBuffer.clear (j, 0, samples);
            else
                audioInputBuffer.copyFrom (j, 0, block, j, 0, samples);
        }
    }
}

void AudioPool::mixAudioInputLocked (const juce::AudioBuffer<float>& audioInputBuffer, juce::AudioBuffer<float>& output) noexcept
{
    const int n = output.getNumSamples();
    const int samples = juce::jmin (n, audioInputBuffer.getNumSamples());

    for (const auto& voicePtr : voices)
    {
        auto& voice = *voicePtr;

        if (! voice.audioInput)
            continue;

        int reached = 0;

        for (int j = 0; j < audioInputBuffer.getNumChannels(); ++j)
        {
            bool reachedAny = false;

            for (int k = 0; k < output.getNumChannels(); ++k)
            {
                const float g = voice.routing.getGain (j, k);

                // An input is only ever added: negative gains are not used here.
                if (! (g > 0.0f))
                    continue;

                reachedAny = true;
                addRoute (output, k, 0, audioInputBuffer.getReadPointer (j), samples, voice, reached, g, 0, n);
            }

            if (reachedAny)
                ++reached;
        }

        finishRamps (voice);
    }
}
} // namespace VxLib
