/*
 * Builds one windowed-sinc kernel per prepare and runs it through a partitioned convolution engine
 * for each direction that is switched on. filterUp and filterDown process the oversampled block in
 * place, or leave it alone when their engine is null.
 */
#include "dsp/oversampling/OversamplingManagerGen2FIR.h"

#include "dsp/oversampling/WindowedSinc.h"

#include <vector>

namespace VxLib
{
template <typename T>
int OversamplingManagerGen2FIR<T>::prepare (int numChannels, int blockSize, double rate)
{
    const auto& config = *this->configuration;
    const int f = this->factor;
    this->reserveBuffers (numChannels, blockSize);

    const int n = this->getUsableKernelSize() * f;
    // The rate cancels out, leaving 0.5 x cut-off / factor: a cut-off of 0.8 at factor 2 gives
    // 0.2.
    const double fc = (0.5 * rate * this->getUsableCutOff()) / (f * rate);
    std::vector<T> kernel ((std::size_t) n);
    int half = 0;

    if (n % 2 == 1)
    {
        designWindowedSincLowPass (kernel.data(), n, 1, fc);
        half = (n - 1) / 2;
    }
    else
    {
        // The leading zero puts the centre of an even kernel at n / 2, a whole sample: index 64
        // for 128 taps.
        kernel[0] = T (0);
        designWindowedSincLowPass (kernel.data() + 1, n - 1, 1, fc);
        half = n / 2;
    }

    int delay = 0;
    // Clamped before the cast, since a negative count would become a huge unsigned one.
    const auto channels = (uint64_t) std::max (numChannels, 0);

    if (config.filterWhenUpsampling)
    {
        // At factor 4 the hop is 256 oversampled samples, still 64 source samples.
        upEngine = std::make_unique<UniformPartitionedFIR<T>> (kernel.data(), (uint64_t) n, f * hopPerFactor, channels);
        delay += half / f;
    }

    if (config.filterWhenDownsampling)
    {
        downEngine = std::make_unique<UniformPartitionedFIR<T>> (kernel.data(), (uint64_t) n, f * hopPerFactor, channels);
        delay += half / f;
    }

    return delay;
}

template <typename T>
void OversamplingManagerGen2FIR<T>::reset()
{
    if (upEngine != nullptr)
        upEngine->reset();
    if (downEngine != nullptr)
        downEngine->reset();
}

template <typename T>
void OversamplingManagerGen2FIR<T>::filterUp (juce::AudioBuffer<T>& block)
{
    if (upEngine != nullptr)
        upEngine->process (juce::dsp::AudioBlock<T> (block));
}

template <typename T>
void OversamplingManagerGen2FIR<T>::filterDown (juce::AudioBuffer<T>& block)
{
    if (downEngine != nullptr)
        downEngine->process (juce::dsp::AudioBlock<T> (block));
}

template class OversamplingManagerGen2FIR<float>;
template class OversamplingManagerGen2FIR<double>;
} // namespace VxLib
