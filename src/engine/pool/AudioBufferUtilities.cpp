/*
 * Fills a range of a float buffer from a reader without a second buffer: the reader writes its
 * 32-bit samples into the float memory itself, and integer samples are then scaled in place.
 */
#include "engine/pool/AudioBufferUtilities.h"

namespace VxLib
{
bool readFromReader (juce::AudioBuffer<float>& destination, juce::AudioFormatReader& reader,
                     int destStartSample, int numSamples, juce::int64 readerStartSample)
{
    if (numSamples <= 0)
        return true;

    const int numChannels = destination.getNumChannels();

    // Subtracting on the right cannot overflow, as destStartSample + numSamples could.
    if (numChannels <= 0 || destStartSample < 0 || numSamples > destination.getNumSamples() - destStartSample)
        return false;

    // The zeroed extra entry leaves a null pointer after the last channel.
    juce::HeapBlock<int*> channels ((size_t) numChannels + 1, true);

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = reinterpret_cast<int*> (destination.getWritePointer (ch, destStartSample));

    if (! reader.read (channels.get(), numChannels, readerStartSample, numSamples, true))
    {
        // A reader that fails may leave the range untouched: never let that memory through.
        for (int ch = 0; ch < numChannels; ++ch)
            destination.clear (ch, destStartSample, numSamples);

        destination.setNotClear();
        return false;
    }

    if (! reader.usesFloatingPointData)
    {
        // Integer samples arrive scaled to the full 32-bit range, so 1073741824 becomes 0.5 and
        // -2147483648 becomes -1.0.
        constexpr float fixedToFloat = 1.0f / 2147483648.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::convertFixedToFloat (destination.getWritePointer (ch, destStartSample),
                                                              channels[ch], fixedToFloat, numSamples);
    }

    destination.setNotClear();
    return true;
}
} // namespace VxLib
