#include "processor/OversamplingHandOver.h"

#include "processor/StoredValues.h"

namespace VxLib
{
namespace
{
const juce::Identifier algorithmKey { "Algorithm" };
const juce::Identifier factorKey { "OverSamplingFactor" };
const juce::Identifier offlineFactorKey { "OverSamplingFactorOffline" };
const juce::Identifier cutOffKey { "OverSamplingCutOffNyquist" };
const juce::Identifier kernelSizeKey { "OverSamplingBandlimitFilterSize" };
const juce::Identifier minimumPhaseKey { "OverSamplingUseMinimumPhase" };
const juce::Identifier minimumPhaseOrderKey { "OverSamplingMinimumPhaseOrder" };

constexpr int maximumFactor = 256;
} // namespace

int ProcessorOversampling::Settings::getEffectiveFactor (bool nonRealtime) const noexcept
{
    return nonRealtime && offlineFactor != 0 ? offlineFactor : factor;
}

void ProcessorOversampling::prepare (Precision precision, bool nonRealtime, int numChannels, double sampleRate, int)
{
    auto& state = stateFor (precision);
    state = PreparedState {};
    state.algorithm = settings.algorithm;
    reset (precision);

    if (sampleRate <= 0.0)
        return;

    const auto factor = settings.getEffectiveFactor (nonRealtime);
    state.factor = factor >= 1 && factor <= maximumFactor ? factor : 1;
    state.cutOff = settings.cutOff;
    state.kernelSize = settings.kernelSize;
    state.minimumPhase = settings.minimumPhase;
    state.minimumPhaseOrder = settings.minimumPhaseOrder;
    state.numChannels = numChannels;
    state.sampleRate = sampleRate;

    // A pass-through adds no delay at any factor.
    state.latency = 0;
}

bool ProcessorOversampling::isUpToDate (Precision precision, bool nonRealtime, int numChannels, double sampleRate) const
{
    const auto& state = precision == Precision::single ? singleState : doubleState;
    const auto factor = settings.getEffectiveFactor (nonRealtime);
    const auto preparedFactor = factor >= 1 && factor <= maximumFactor ? factor : 1;

    return state.algorithm == settings.algorithm
        && state.factor == preparedFactor
        && state.kernelSize == settings.kernelSize
        && state.cutOff == settings.cutOff
        && state.minimumPhase == settings.minimumPhase
        && state.minimumPhaseOrder == settings.minimumPhaseOrder
        && state.numChannels == numChannels
        && state.sampleRate == sampleRate;
}

int ProcessorOversampling::getLatency (Precision precision) const noexcept
{
    return getPreparedState (precision).latency;
}

void ProcessorOversampling::reset (Precision)
{
}

const ProcessorOversampling::PreparedState& ProcessorOversampling::getPreparedState (Precision precision) const noexcept
{
    return precision == Precision::single ? singleState : doubleState;
}

void ProcessorOversampling::saveToValueTree (juce::ValueTree& tree) const
{
    if (! tree.isValid())
        return;

    tree.setProperty (algorithmKey, settings.algorithm, nullptr);
    tree.setProperty (factorKey, settings.factor, nullptr);
    tree.setProperty (offlineFactorKey, settings.offlineFactor, nullptr);
    tree.setProperty (cutOffKey, settings.cutOff, nullptr);
    tree.setProperty (kernelSizeKey, settings.kernelSize, nullptr);
    tree.setProperty (minimumPhaseKey, settings.minimumPhase, nullptr);
    tree.setProperty (minimumPhaseOrderKey, settings.minimumPhaseOrder, nullptr);
}

void ProcessorOversampling::restoreFromValueTree (const juce::ValueTree& tree)
{
    settings.algorithm = StoredValues::getInt (tree, algorithmKey, defaults.algorithm);
    settings.factor = StoredValues::getInt (tree, factorKey, defaults.factor);
    settings.offlineFactor = StoredValues::getInt (tree, offlineFactorKey, defaults.offlineFactor);
    settings.cutOff = StoredValues::getDouble (tree, cutOffKey, defaults.cutOff);
    settings.kernelSize = StoredValues::getInt (tree, kernelSizeKey, defaults.kernelSize);
    settings.minimumPhase = StoredValues::getBool (tree, minimumPhaseKey, defaults.minimumPhase);
    settings.minimumPhaseOrder = StoredValues::getInt (tree, minimumPhaseOrderKey, defaults.minimumPhaseOrder);
}
} // namespace VxLib
