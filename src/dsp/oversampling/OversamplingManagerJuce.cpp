/*
 * Wraps juce::dsp::Oversampling, whose stages each double the rate. prepare builds the stages,
 * upsample records how many channels and samples it passed in, and downsample relies on that
 * record, so the two must be called as a pair for each block. Without an oversampler, audio passes
 * through in the caller's own buffer.
 */
#include "dsp/oversampling/OversamplingManagerJuce.h"

#include <algorithm>
#include <cmath>

namespace VxLib
{
namespace
{
// Four doublings make 16 the largest factor of this family.
constexpr int maxStages = 4;
}

template <typename T>
int OversamplingManagerJuce<T>::runningFactorFor (int effectiveFactor) const noexcept
{
    if (effectiveFactor < 2)
        return effectiveFactor;

    // Rounds down to a power of two within 2 .. 16: 6 becomes 4, and 256 becomes 16.
    return 1 << std::clamp ((int) std::log2 ((double) effectiveFactor), 1, maxStages);
}

template <typename T>
int OversamplingManagerJuce<T>::prepare (int numChannels, int blockSize, double)
{
    const int stages = std::clamp ((int) std::log2 ((double) this->factor), 1, maxStages);

    // Dropped first, so that a prepare without channels leaves null here and upsample passes the
    // input through.
    oversampling.reset();
    preparedChannels = 0;

    if (numChannels < 1)
        return 0;

    const auto filterType = this->minimumPhase ? juce::dsp::Oversampling<T>::filterHalfBandPolyphaseIIR
                                               : juce::dsp::Oversampling<T>::filterHalfBandFIREquiripple;
    // The last two arguments ask for maximum quality and a whole-sample latency, so the cast to
    // int below loses nothing.
    oversampling = std::make_unique<juce::dsp::Oversampling<T>> ((size_t) numChannels, (size_t) stages, filterType, true, true);
    oversampling->initProcessing ((size_t) std::max (blockSize, 1));
    preparedChannels = numChannels;
    return (int) oversampling->getLatencyInSamples();
}

template <typename T>
void OversamplingManagerJuce<T>::ensureCapacity (int blockSize)
{
    if (oversampling != nullptr)
        oversampling->initProcessing ((size_t) std::max (blockSize, 1));
}

template <typename T>
void OversamplingManagerJuce<T>::reset()
{
    if (oversampling != nullptr)
        oversampling->reset();
}

template <typename T>
juce::dsp::AudioBlock<T> OversamplingManagerJuce<T>::upsample (juce::AudioBuffer<T>& input, int numChannels, int numSamples)
{
    numChannels = std::clamp (numChannels, 0, input.getNumChannels());
    numSamples = std::clamp (numSamples, 0, input.getNumSamples());
    // AudioBuffer skips work on a buffer marked as clear, and the caller may write through the
    // returned block unnoticed.
    input.setNotClear();

    if (this->factor < 2 || oversampling == nullptr)
    {
        upsampledChannels = 0;
        // Refers to the caller's samples without copying, so processing the returned block changes
        // the input buffer itself.
        passThrough.setDataToReferTo (input.getArrayOfWritePointers(), numChannels, numSamples);
        return juce::dsp::AudioBlock<T> (passThrough);
    }

    // JUCE's stages hold exactly the prepared block: anything beyond would overrun them.
    upsampledChannels = std::min (numChannels, (int) preparedChannels);
    upsampledSamples = std::min (numSamples, (int) this->preparedBlockSize);
    const juce::dsp::AudioBlock<const T> block (input.getArrayOfReadPointers(), (size_t) upsampledChannels, (size_t) upsampledSamples);
    return oversampling->processSamplesUp (block);
}

template <typename T>
void OversamplingManagerJuce<T>::downsample (juce::AudioBuffer<T>& output, int numChannels, int numSamples)
{
    // upsampledChannels is 0 after a pass-through, when there is nothing to bring back.
    if (this->factor < 2 || oversampling == nullptr || upsampledChannels < 1)
        return;

    numChannels = std::clamp (numChannels, 0, output.getNumChannels());
    numSamples = std::clamp (numSamples, 0, output.getNumSamples());
    const int channels = std::min (numChannels, (int) upsampledChannels);
    // Prepared for 512 samples and called with 700, this brings back 512 and the loop below zeroes
    // the other 188.
    const int samples = std::min (numSamples, (int) upsampledSamples);

    output.setNotClear();
    juce::dsp::AudioBlock<T> block (output.getArrayOfWritePointers(), (size_t) channels, (size_t) samples);
    oversampling->processSamplesDown (block);

    // What the prepared room could not hold would be out of step with the rest: silence.
    for (int c = 0; c < channels; ++c)
        std::fill (output.getWritePointer (c) + samples, output.getWritePointer (c) + numSamples, T (0));
}

template class OversamplingManagerJuce<float>;
template class OversamplingManagerJuce<double>;
} // namespace VxLib
