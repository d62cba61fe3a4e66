#pragma once

#include "dsp/oversampling/OversamplingManager.h"

#include <memory>

namespace VxLib
{
/** The oversampler family on juce::dsp::Oversampling (algorithm 2): cascaded half-band
    stages, equiripple FIR (linear phase) or polyphase IIR (minimum phase), with the latency
    made whole. Only the factor and the phase choice matter to it. A factor that is not a
    power of two, or above 16, runs as the largest power of two the stages make (at most 16);
    that is the factor the manager stores, so the caller runs at the rate the block really
    has, and the factor asked for counts as prepared.

    Threading as OversamplingManager: prepare builds a fresh JUCE object (allocates); upsample,
    downsample and reset are real-time safe and never hand JUCE a block with more channels or
    samples than it was prepared for.
*/
template <typename T>
class OversamplingManagerJuce : public OversamplingManager<T>
{
public:
    using OversamplingManager<T>::OversamplingManager;

    int getAlgorithm() const override { return OverSamplingConfiguration::Juce; }
    void reset() override;
    juce::String getName() const override { return "Juce"; }
    bool hasFilterSettings() const override { return false; }
    int getMaxFactorExponent() const override { return 4; }
    int prepare (int numChannels, int blockSize, double sampleRate) override;
    juce::dsp::AudioBlock<T> upsample (juce::AudioBuffer<T>& input, int numChannels, int numSamples) override;
    void downsample (juce::AudioBuffer<T>& output, int numChannels, int numSamples) override;

    std::unique_ptr<juce::dsp::Oversampling<T>> oversampling;

protected:
    int runningFactorFor (int effectiveFactor) const noexcept override;
    void ensureCapacity (int blockSize) override;

private:
    juce::AudioBuffer<T> passThrough;
    int32_t preparedChannels = 0;
    int32_t upsampledChannels = 0;
    int32_t upsampledSamples = 0;
};
} // namespace VxLib
