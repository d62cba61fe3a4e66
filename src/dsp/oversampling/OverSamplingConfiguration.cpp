/*
 * Holds the oversampling settings, keeps them within what the chosen algorithm can run, and saves
 * them to and restores them from a ValueTree. setAlgorithm asks a temporary manager for the
 * algorithm's limits, and getFactorLimit turns these into the highest factor that the other
 * methods clamp to. Changing the algorithm or restoring a state notifies the listeners. An offline
 * factor of 0 stands for using the online factor, a meaning that the clamping, the texts and
 * getEffectiveFactor share.
 */
#include "dsp/oversampling/OverSamplingConfiguration.h"

#include "dsp/oversampling/OversamplingManager.h"
#include "foundation/VarConversion.h"

#include <algorithm>
#include <cmath>

namespace VxLib
{
OverSamplingConfiguration::OverSamplingConfiguration (Algorithm newAlgorithm, bool upsamplingFilter, bool downsamplingFilter,
                                                      bool partitionedConvolution, int newFactor, double newCutOff,
                                                      int newKernelSize, bool newMinimumPhase, int newMinimumPhaseOrder,
                                                      int newMaxOfferedFactorExponent)
    : filterWhenUpsampling (upsamplingFilter),
      filterWhenDownsampling (downsamplingFilter),
      allowPartitionedConvolution (partitionedConvolution),
      defaultAlgorithm (newAlgorithm),
      defaultFactor (newFactor),
      defaultCutOff (newCutOff),
      defaultKernelSize (newKernelSize),
      defaultMinimumPhase (newMinimumPhase),
      defaultMinimumPhaseOrder (newMinimumPhaseOrder),
      factor (newFactor),
      cutOff (newCutOff),
      kernelSize (newKernelSize),
      minimumPhase (newMinimumPhase),
      minimumPhaseOrder (newMinimumPhaseOrder),
      maxOfferedFactorExponent (newMaxOfferedFactorExponent)
{
    // If newAlgorithm equals the member's initial value, setAlgorithm returns at once, so the
    // initial algorithm, exponent and filter flag have to agree with one another. The defaults are
    // saved afterwards, to record the factor as already limited.
    setAlgorithm (newAlgorithm);
    saveToValueTree (defaultValues);
}

// The base is default-constructed, so listeners stay with the original. A ValueTree is a handle to
// shared data, so the defaults need createCopy; a plain copy would let changes to one object's
// defaults appear in the other.
OverSamplingConfiguration::OverSamplingConfiguration (const OverSamplingConfiguration& other)
    : juce::ChangeBroadcaster(),
      filterWhenUpsampling (other.filterWhenUpsampling),
      filterWhenDownsampling (other.filterWhenDownsampling),
      allowPartitionedConvolution (other.allowPartitionedConvolution),
      defaultAlgorithm (other.defaultAlgorithm),
      algorithm (other.algorithm),
      algorithmHasFilterSettings (other.algorithmHasFilterSettings),
      algorithmMaxFactorExponent (other.algorithmMaxFactorExponent),
      defaultFactor (other.defaultFactor),
      defaultOfflineFactor (other.defaultOfflineFactor),
      defaultCutOff (other.defaultCutOff),
      defaultKernelSize (other.defaultKernelSize),
      defaultMinimumPhase (other.defaultMinimumPhase),
      defaultMinimumPhaseOrder (other.defaultMinimumPhaseOrder),
      factor (other.factor),
      offlineFactor (other.offlineFactor),
      cutOff (other.cutOff),
      kernelSize (other.kernelSize),
      minimumPhase (other.minimumPhase),
      minimumPhaseOrder (other.minimumPhaseOrder),
      maxOfferedFactorExponent (other.maxOfferedFactorExponent),
      defaultValues (other.defaultValues.createCopy()),
      offerOnlyFirstGeneration (other.offerOnlyFirstGeneration),
      offerOfflineFactor (other.offerOfflineFactor)
{
}

int OverSamplingConfiguration::getFactorLimit() const noexcept
{
    // The clamp keeps the shift valid for a 32-bit int and the result at least 1: exponent 5 gives
    // 32, a negative one gives 1.
    return 1 << std::clamp (algorithmMaxFactorExponent, 0, 30);
}

void OverSamplingConfiguration::setAlgorithm (Algorithm a)
{
    if (a == algorithm)
        return;

    // Stored before the probe is made, because create is handed this configuration.
    algorithm = a;

    {
        // The family answers for itself; this one is never prepared.
        const auto probe = OversamplingManager<float>::create (*this);
        algorithmMaxFactorExponent = probe->getMaxFactorExponent();
        algorithmHasFilterSettings = probe->hasFilterSettings();
    }

    const int limit = getFactorLimit();
    // Factors are only lowered: with a limit of 8, 16 becomes 8 and does not return when the
    // algorithm is changed back. An offline factor of 0 stays 0, since the limit is at least 1.
    factor = std::min (factor, limit);
    offlineFactor = std::min (offlineFactor, limit);
    sendChangeMessage();
}

void OverSamplingConfiguration::saveToValueTree (juce::ValueTree& tree) const
{
    // An invalid tree has nowhere to store properties, so the call does nothing.
    if (! tree.isValid())
        return;

    tree.setProperty (Keys::algorithm, (int) algorithm, nullptr);
    tree.setProperty (Keys::factor, factor, nullptr);
    tree.setProperty (Keys::offlineFactor, offlineFactor, nullptr);
    tree.setProperty (Keys::cutOff, cutOff, nullptr);
    tree.setProperty (Keys::kernelSize, kernelSize, nullptr);
    tree.setProperty (Keys::minimumPhase, minimumPhase, nullptr);
    tree.setProperty (Keys::minimumPhaseOrder, minimumPhaseOrder, nullptr);
}

namespace
{
int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    // Only a missing property gives the fallback; a value that is present is converted, whatever
    // its type.
    const auto* value = tree.getPropertyPointer (key);
    return value != nullptr ? varToInt (*value) : fallback;
}

double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    const auto* value = tree.getPropertyPointer (key);
    return value != nullptr ? (double) *value : fallback;
}
} // namespace

void OverSamplingConfiguration::restoreFromValueTree (const juce::ValueTree& tree)
{
    // Comes first, because the limit used for both factors below depends on the algorithm.
    setAlgorithm (static_cast<Algorithm> (readInt (tree, Keys::algorithm, (int) defaultAlgorithm)));

    // Stored state may be damaged or hand-edited: every value is brought into the range the
    // families can run, so no kernel has zero taps, no order lacks a filter and no factor
    // exceeds what the family makes.
    const int limit = getFactorLimit();
    factor = std::clamp (readInt (tree, Keys::factor, defaultFactor), 1, limit);
    // The lower bound is 0 here, not 1 as for the online factor, so that the setting to follow the
    // online factor survives a restore.
    offlineFactor = std::clamp (readInt (tree, Keys::offlineFactor, defaultOfflineFactor), 0, limit);
    kernelSize = std::clamp (readInt (tree, Keys::kernelSize, defaultKernelSize), minKernelSize, maxKernelSize);
    minimumPhase = tree.getProperty (Keys::minimumPhase, defaultMinimumPhase);
    minimumPhaseOrder = std::clamp (readInt (tree, Keys::minimumPhaseOrder, defaultMinimumPhaseOrder), minMinimumPhaseOrder,
                                    maxMinimumPhaseOrder);

    const double storedCutOff = readDouble (tree, Keys::cutOff, defaultCutOff);
    // The finite check has to precede the clamp, which cannot bring NaN into range because
    // comparisons with NaN are false. Infinities also take the default instead of a bound.
    cutOff = std::isfinite (storedCutOff) ? std::clamp (storedCutOff, minCutOff, maxCutOff) : defaultCutOff;

    // Change messages are asynchronous and pending ones merge, so this one and the one from
    // setAlgorithm can reach listeners as a single callback.
    sendChangeMessage();
}

juce::String OverSamplingConfiguration::getFactorText() const
{
    // Factor 4 reads "x4" alone, and "x4 | x8" with an offline factor of 8.
    if (offlineFactor == 0)
        return "x" + juce::String (factor);

    return "x" + juce::String (factor) + " | " + "x" + juce::String (offlineFactor);
}

juce::String OverSamplingConfiguration::getFactorMenuText (int value)
{
    if (value == 0)
        return "same as online";
    if (value == 1)
        return "x1 (no oversampling)";
    if (value > 32)
        return "x" + juce::String (value) + " (high CPU usage)";
    return "x" + juce::String (value);
}

// With factor 4, an offline render uses 8 if offlineFactor is 8 but 4 if it is 0; realtime
// processing uses 4 in both cases.
int OverSamplingConfiguration::getEffectiveFactor (bool nonRealtime) const noexcept
{
    return nonRealtime && offlineFactor != 0 ? offlineFactor : factor;
}
} // namespace VxLib
