/*
 * Reduces several channels to one, sample by sample. Maximum and minimum share one scan and differ
 * only in the comparison passed to it, while the average is built from whole-buffer operations.
 * Both routes take their length from mergeLength first and stop on its negative result.
 */
#include "dsp/analysis/ChannelMerge.h"

#include <cmath>

namespace VxLib
{
namespace
{
int mergeLength (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& destination) noexcept
{
    // -1 marks a missing channel and stops the caller before it touches channel 0; a length of 0
    // is valid and simply processes nothing.
    if (source.getNumChannels() < 1 || destination.getNumChannels() < 1)
        return -1;

    return juce::jmin (source.getNumSamples(), destination.getNumSamples());
}

/** Destination channel 0 = the channel that `better` prefers at each sample; a NaN never wins. */
template <typename Better>
void mixChannelsBy (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, Better better)
{
    const int numSamples = mergeLength (source, destination);

    if (numSamples < 0)
        return;

    const int numChannels = source.getNumChannels();
    float* out = destination.getWritePointer (0);

    for (int j = 0; j < numSamples; ++j)
    {
        // Starting from channel 0 rather than from 0 keeps the maximum right when all values are
        // negative.
        float result = source.getSample (0, j);

        for (int c = 1; c < numChannels; ++c)
        {
            const float x = source.getSample (c, j);
            // Comparisons with NaN are false, so a NaN x cannot replace a number; the isnan test
            // lets the next channel replace a NaN start. For a maximum, NaN, 0.2, 0.5 goes to 0.2,
            // then 0.5.
            if (std::isnan (result) || better (x, result))
                result = x;
        }

        out[j] = std::isnan (result) ? 0.0f : result;
    }
}
} // namespace

void mixChannelsMax (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    mixChannelsBy (source, destination, [] (float x, float current) { return x > current; });
}

void mixChannelsMin (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    mixChannelsBy (source, destination, [] (float x, float current) { return x < current; });
}

void mixChannelsAverage (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    const int numSamples = mergeLength (source, destination);

    if (numSamples < 0)
        return;

    const int numChannels = source.getNumChannels();
    // Copying first discards the old destination samples, which the additions below would
    // otherwise include.
    destination.copyFrom (0, 0, source, 0, 0, numSamples);

    for (int c = 1; c < numChannels; ++c)
        destination.addFrom (0, 0, source, c, 0, numSamples);

    destination.applyGain (0, 0, numSamples, 1.0f / (float) numChannels);
}
} // namespace VxLib
