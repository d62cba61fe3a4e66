/*
 * Raises the sample rate by inserting zeros and lowers it by dropping samples, with the derived
 * class's filters run in between. upsample fills the owned buffer and records how many channels
 * and samples it accepted; the caller processes the returned block in place, and downsample then
 * reads that same buffer, so the two calls must come in this order. Below factor 2 the caller's
 * own buffer is handed back and downsample has nothing to do.
 */
#include "dsp/oversampling/ZeroStuffingOversampler.h"

#include <algorithm>

namespace VxLib
{
// Depends on the current factor, so the factor must be set before this call.
template <typename T>
void ZeroStuffingOversampler<T>::reserveBuffers (int numChannels, int blockSize)
{
    buffers.reserve (numChannels, blockSize * this->factor);
}

template <typename T>
void ZeroStuffingOversampler<T>::ensureCapacity (int blockSize)
{
    reserveBuffers (this->numChannels, blockSize);
}

template <typename T>
juce::AudioBuffer<T>& ZeroStuffingOversampler<T>::getFilterBlock()
{
    const int numSamples = buffers.view.getNumSamples();
    const int channels = std::max (std::min ((int) this->numChannels, buffers.getReservedChannels()), (int) upsampledChannels);

    // With two prepared channels and a mono caller, channel 1 is cleared and filtered as silence.
    // It is cleared again before the downsampling filter, since the upsampling one may have left
    // its tail there.
    for (int c = upsampledChannels; c < channels; ++c)
        std::fill (buffers.storage.getWritePointer (c), buffers.storage.getWritePointer (c) + numSamples, T (0));

    filterBlock.setDataToReferTo (buffers.storage.getArrayOfWritePointers(), channels, numSamples);
    return filterBlock;
}

template <typename T>
juce::dsp::AudioBlock<T> ZeroStuffingOversampler<T>::upsample (juce::AudioBuffer<T>& input, int numChannels, int numSamples)
{
    numChannels = std::clamp (numChannels, 0, input.getNumChannels());
    numSamples = std::clamp (numSamples, 0, input.getNumSamples());
    const int f = this->factor;

    if (f < 2)
    {
        passThrough.setDataToReferTo (input.getArrayOfWritePointers(), numChannels, numSamples);
        return juce::dsp::AudioBlock<T> (passThrough);
    }

    // Never beyond the prepared room: growing it here would allocate on the audio thread.
    numChannels = std::min ({ numChannels, buffers.getReservedChannels(), (int) this->numChannels });
    // Counts whole source samples: room for 2048 at factor 4 cuts a request for 600 to 512.
    numSamples = std::min (numSamples, buffers.getReservedSamples() / f);
    upsampledChannels = numChannels;
    upsampledSamples = numSamples;

    auto& view = buffers.getBuffer (numChannels, numSamples * f);

    for (int c = 0; c < numChannels; ++c)
    {
        const T* source = input.getReadPointer (c);
        T* destination = view.getWritePointer (c);
        std::fill (destination, destination + view.getNumSamples(), T (0));

        // The gain makes up for the inserted zeros: at factor 4, 0.5 becomes 2, 0, 0, 0, whose
        // mean is still 0.5.
        for (int j = 0; j < numSamples; ++j)
            destination[j * f] = source[j] * (T) f;
    }

    if (this->configuration->filterWhenUpsampling)
        filterUp (getFilterBlock());

    return juce::dsp::AudioBlock<T> (view);
}

template <typename T>
void ZeroStuffingOversampler<T>::downsample (juce::AudioBuffer<T>& output, int numChannels, int numSamples)
{
    const int f = this->factor;

    if (f < 2)
        return;

    numChannels = std::clamp (numChannels, 0, output.getNumChannels());
    numSamples = std::clamp (numSamples, 0, output.getNumSamples());
    const int channels = std::min (numChannels, (int) upsampledChannels);
    const int samples = std::min (numSamples, (int) upsampledSamples);
    auto& view = buffers.view;

    // Has to run before samples are dropped, or content above the lower rate's half would alias.
    // It covers the whole upsampled block even if fewer samples are asked for.
    if (this->configuration->filterWhenDownsampling)
        filterDown (getFilterBlock());

    for (int c = 0; c < channels; ++c)
    {
        const T* source = view.getReadPointer (c);
        T* destination = output.getWritePointer (c);

        for (int j = 0; j < samples; ++j)
            destination[j] = source[j * f];

        // What the prepared room could not hold would be out of step with the rest: silence.
        std::fill (destination + samples, destination + numSamples, T (0));
    }

    output.setNotClear();
}

template class ZeroStuffingOversampler<float>;
template class ZeroStuffingOversampler<double>;
} // namespace VxLib
