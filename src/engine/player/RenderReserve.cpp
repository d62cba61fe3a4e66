/*
 * Stores rendered audio in a linear buffer that appendBlock writes from the start and playInto
 * drains. The samples from readPosition up to writePosition are still to be played. Both positions
 * return to 0 only when the last of them has been played, which makes room for the next filling.
 */
#include "engine/player/RenderReserve.h"

int RenderReserve::lengthForSampleRate (double sampleRate) noexcept
{
    // A rate from a device or a stored state; two seconds of a sane rate at most.
    const auto limited = juce::jlimit (0.0, 1.0e6, std::isfinite (sampleRate) ? sampleRate : 0.0);
    // 44100 Hz gives 88200 samples; a negative, infinite or NaN rate becomes 0 and gives 1.
    return juce::jmax (1, (int) (2.0 * limited));
}

RenderReserve::RenderReserve (int numChannels, int numSamples)
    : buffer (juce::jmax (1, numChannels), juce::jmax (1, numSamples))
{
    buffer.clear();
}

void RenderReserve::startFilling() noexcept
{
    if (state == State::ready)
        state = State::filling;
}

bool RenderReserve::canTakeAhead (int samples) noexcept
{
    if (state != State::filling)
        return false;

    // Space already played is not reused: with length 1000 and writePosition 900, 200 more do not
    // fit, whatever readPosition is.
    if (writePosition + samples > getLength())
    {
        state = State::full;
        return false;
    }

    return true;
}

void RenderReserve::appendBlock (const juce::AudioBuffer<float>& block) noexcept
{
    if (state != State::filling)
        return;

    const int n = block.getNumSamples();

    if (writePosition + n > getLength())
    {
        state = State::full;
        return;
    }

    const int shared = juce::jmin (block.getNumChannels(), buffer.getNumChannels());

    // copyFrom clears the destination when the source is marked silent.
    for (int ch = 0; ch < shared; ++ch)
        buffer.copyFrom (ch, writePosition, block, ch, 0, n);

    // Clearing removes samples an earlier filling may have left here.
    for (int ch = shared; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, writePosition, n);

    writePosition += n;
}

int RenderReserve::playInto (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const int k = juce::jmin (getAvailable(), numSamples, block.getNumSamples());

    // Without this return, a reserve that has just started filling would meet 0 >= 0 below and go
    // back to ready.
    if (k <= 0 || state == State::ready)
        return 0;

    const int shared = juce::jmin (block.getNumChannels(), buffer.getNumChannels());

    for (int ch = 0; ch < shared; ++ch)
        block.copyFrom (ch, 0, buffer, ch, readPosition, k);

    for (int ch = shared; ch < block.getNumChannels(); ++ch)
        block.clear (ch, 0, k);

    readPosition += k;

    if (readPosition >= writePosition)
    {
        state = State::ready;
        readPosition = writePosition = 0;
    }

    return k;
}
