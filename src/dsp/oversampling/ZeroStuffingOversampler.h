#pragma once

#include "dsp/oversampling/AudioBufferBackup.h"
#include "dsp/oversampling/OversamplingManager.h"

namespace VxLib
{
/** What the two FIR-style families share: upsampling by zero-stuffing with gain (each
    source sample times the factor, followed by factor - 1 zeros) into an owned buffer, and
    downsampling by keeping every factor-th sample; the family filters the oversampled
    block in place after stuffing and before decimating, when the configuration's switches
    ask for it.

    Threading as OversamplingManager: upsample and downsample are real-time safe; they never
    grow `buffers` beyond the room the prepare reserved.
*/
template <typename T>
class ZeroStuffingOversampler : public OversamplingManager<T>
{
public:
    using OversamplingManager<T>::OversamplingManager;

    juce::dsp::AudioBlock<T> upsample (juce::AudioBuffer<T>& input, int numChannels, int numSamples) override;
    void downsample (juce::AudioBuffer<T>& output, int numChannels, int numSamples) override;

    /** Refers to the caller's input when the factor is below 2. */
    juce::AudioBuffer<T> passThrough;
    /** The oversampled signal. */
    AudioBufferBackup<T> buffers;

protected:
    /** Filters the stuffed block (upsampling) or the processed block (downsampling) in place.
        The block always holds every prepared channel (those the caller did not pass carry
        silence), so the filters' per-channel histories stay in step. */
    virtual void filterUp (juce::AudioBuffer<T>& block) = 0;
    virtual void filterDown (juce::AudioBuffer<T>& block) = 0;

    void ensureCapacity (int blockSize) override;
    /** Reserves room for numChannels x blockSize source samples at the current factor. */
    void reserveBuffers (int numChannels, int blockSize);

private:
    /** The oversampled block over all prepared channels, the ones beyond the caller's cleared. */
    juce::AudioBuffer<T>& getFilterBlock();

    juce::AudioBuffer<T> filterBlock;
    int32_t upsampledChannels = 0;
    int32_t upsampledSamples = 0;
};
} // namespace VxLib
