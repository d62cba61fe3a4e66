#pragma once

#include "dsp/oversampling/UniformPartitionedFIR.h"
#include "dsp/oversampling/ZeroStuffingOversampler.h"

#include <memory>

namespace VxLib
{
/** The second-generation oversampler (algorithm 3): the first generation's zero-stuffing,
    decimation and Blackman-windowed sinc of factor x kernelSize taps, run on a uniformly
    partitioned FFT convolution with a hop of 64 x factor oversampled samples.

    The family is linear phase only: with minimumPhase set in the configuration it runs its
    linear-phase filter all the same (and reports that filter's latency), so the processor
    keeps sounding instead of falling silent.

    Threading as OversamplingManager: prepare builds the engines (allocates); upsample,
    downsample and reset are real-time safe.
*/
template <typename T>
class OversamplingManagerGen2FIR : public ZeroStuffingOversampler<T>
{
public:
    using ZeroStuffingOversampler<T>::ZeroStuffingOversampler;

    int getAlgorithm() const override { return OverSamplingConfiguration::GenerationV2FIR; }
    void reset() override;
    juce::String getName() const override { return "GenerationV2 Oversampling FIR"; }
    bool hasFilterSettings() const override { return true; }
    int getMaxFactorExponent() const override { return 8; }
    int prepare (int numChannels, int blockSize, double sampleRate) override;

    /** The partition hop in source samples; the engines' hop is this times the factor. */
    static constexpr int hopPerFactor = 64;

    std::unique_ptr<UniformPartitionedFIR<T>> upEngine;
    std::unique_ptr<UniformPartitionedFIR<T>> downEngine;

protected:
    void filterUp (juce::AudioBuffer<T>& block) override;
    void filterDown (juce::AudioBuffer<T>& block) override;
};
} // namespace VxLib
