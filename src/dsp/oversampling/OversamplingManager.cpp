/*
 * Picks the oversampler family and decides when it must be prepared again. updateConfiguration
 * compares the factor the family would run and the other settings with the fields of the last
 * prepare, and on a difference stores them and calls the family's prepare. The fields keep the raw
 * configuration values, while the getUsable functions hand clamped copies to the filter builders.
 */
#include "dsp/oversampling/OversamplingManager.h"

#include "dsp/oversampling/OversamplingManagerGen1.h"
#include "dsp/oversampling/OversamplingManagerGen2FIR.h"
#include "dsp/oversampling/OversamplingManagerJuce.h"

#include <algorithm>
#include <cmath>

namespace VxLib
{
template <typename T>
std::unique_ptr<OversamplingManager<T>> OversamplingManager<T>::create (const OverSamplingConfiguration& config)
{
    switch (config.algorithm)
    {
        case OverSamplingConfiguration::GenerationV2FIR: return std::make_unique<OversamplingManagerGen2FIR<T>> (config);
        case OverSamplingConfiguration::Juce: return std::make_unique<OversamplingManagerJuce<T>> (config);
        default: return std::make_unique<OversamplingManagerGen1<T>> (config);
    }
}

template <typename T>
bool OversamplingManager<T>::updateConfiguration (const OverSamplingConfiguration& config, bool nonRealtime, int newNumChannels,
                                                  int blockSize, double newSampleRate)
{
    // A JUCE-based manager asked for 256 stores 16 and gets 16 again here on the next call, so the
    // request does not count as a change.
    const int runningFactor = getRunningFactor (config.getEffectiveFactor (nonRealtime));

    // The double comparisons are exact on purpose: any change, NaN included, re-prepares.
    const bool changed = getAlgorithm() != (int) config.algorithm || factor != runningFactor || kernelSize != config.kernelSize
                      || ! (cutOff == config.cutOff) || minimumPhase != config.minimumPhase
                      || minimumPhaseOrder != config.minimumPhaseOrder || numChannels != newNumChannels
                      || ! (sampleRate == newSampleRate);

    // The negated test also turns away NaN, and it stands before the first store, so a bad rate
    // leaves the running setup as it was.
    if (! (newSampleRate > 0.0))
        return false;

    blockSize = std::max (blockSize, 1);

    if (! changed)
    {
        if (blockSize > preparedBlockSize && factor >= 2)
        {
            ensureCapacity (blockSize);
            preparedBlockSize = blockSize;
        }
        return false;
    }

    // Stored before prepare, which reads them back. A kernelSize of 500 stays 500 here and
    // compares equal next time, although the filters get 128.
    factor = runningFactor;
    kernelSize = config.kernelSize;
    cutOff = config.cutOff;
    minimumPhase = config.minimumPhase;
    minimumPhaseOrder = config.minimumPhaseOrder;
    numChannels = std::max (newNumChannels, 0);
    sampleRate = newSampleRate;
    preparedBlockSize = blockSize;

    latency = factor == 1 ? 0 : prepare (numChannels, blockSize, sampleRate);
    return true;
}

template <typename T>
int OversamplingManager<T>::getUsableKernelSize() const noexcept
{
    return std::clamp ((int) kernelSize, OverSamplingConfiguration::minKernelSize, OverSamplingConfiguration::maxKernelSize);
}

template <typename T>
int OversamplingManager<T>::getUsableMinimumPhaseOrder() const noexcept
{
    return std::clamp ((int) minimumPhaseOrder, OverSamplingConfiguration::minMinimumPhaseOrder,
                       OverSamplingConfiguration::maxMinimumPhaseOrder);
}

template <typename T>
double OversamplingManager<T>::getUsableCutOff() const noexcept
{
    // A NaN would pass through std::clamp, because its comparisons with both limits are false.
    if (! std::isfinite (cutOff))
        return OverSamplingConfiguration::maxCutOff;

    return std::clamp (cutOff, OverSamplingConfiguration::minCutOff, OverSamplingConfiguration::maxCutOff);
}

template class OversamplingManager<float>;
template class OversamplingManager<double>;
} // namespace VxLib
