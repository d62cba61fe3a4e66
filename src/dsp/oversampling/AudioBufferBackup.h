#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/** A scratch audio buffer that only grows: `storage` owns the memory, `view` refers to the
    first channels and samples of it at exactly the size last asked for.

    Threading: reserve allocates when asked for more than it holds, so the owner reserves
    while preparing; getBuffer and backup are then real-time safe up to the reserved size
    (they grow the storage, allocating, only when asked for more). One thread at a time.
*/
template <typename T>
class AudioBufferBackup
{
public:
    AudioBufferBackup() = default;
    virtual ~AudioBufferBackup() = default;

    /** Makes room for numChannels x numSamples; the content is undefined afterwards. */
    void reserve (int numChannels, int numSamples)
    {
        if (storage.getNumChannels() < numChannels || storage.getNumSamples() < numSamples)
            storage.setSize (juce::jmax (storage.getNumChannels(), numChannels), juce::jmax (storage.getNumSamples(), numSamples),
                             false, false, false);
    }

    /** The view over numChannels x numSamples of the storage, with whatever it held. */
    juce::AudioBuffer<T>& getBuffer (int numChannels, int numSamples)
    {
        numChannels = juce::jmax (0, numChannels);
        numSamples = juce::jmax (0, numSamples);
        reserve (numChannels, numSamples);
        storage.setNotClear();
        view.setDataToReferTo (storage.getArrayOfWritePointers(), numChannels, numSamples);
        view.setNotClear();
        return view;
    }

    /** The view, filled with numSamples of each of the numChannels given channels. */
    juce::AudioBuffer<T>& backup (const T* const* channels, int numChannels, int numSamples)
    {
        auto& buffer = getBuffer (numChannels, numSamples);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), channels[c], buffer.getNumSamples());

        return buffer;
    }

    /** Room held, without growing. */
    int getReservedChannels() const noexcept { return storage.getNumChannels(); }
    int getReservedSamples() const noexcept { return storage.getNumSamples(); }

    juce::AudioBuffer<T> storage;
    juce::AudioBuffer<T> view;
};
} // namespace VxLib
