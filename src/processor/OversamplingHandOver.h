#pragma once

#include "dsp/oversampling/OverSamplingConfiguration.h"
#include "dsp/oversampling/OversamplingManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <type_traits>

namespace VxLib
{
/** The processor's side of its oversampling: its configuration and one oversampler per
    sample precision, kept prepared for the processor's channels, sample rate and block.

    The configuration starts as every processor's does: first generation, factor 2, no
    offline factor, cut-off at the source Nyquist frequency, 32 taps per unit of factor,
    linear phase (minimum-phase order 4), filtering when upsampling only, factors up to 8
    offered. The setup menu and the configuration window change it directly and then ask
    the processor to re-prepare; the equalizer runs its audio through getManager<T>().

    Threads: prepare, isUpToDate and the configuration's state run under the processor's
    prepare lock on the message thread (or the audio thread after a channel change), reset
    under its callback lock; prepare may replace a manager and allocates. The audio thread
    uses getManager<T>() only while it holds the prepare lock, so a manager is never
    replaced under it. The managers refer to the configuration, which outlives them.
*/
class ProcessorOversampling
{
public:
    ProcessorOversampling();

    OverSamplingConfiguration& getConfiguration() noexcept { return configuration; }
    const OverSamplingConfiguration& getConfiguration() const noexcept { return configuration; }

    /** The oversampler of precision T (float or double); always exists. */
    template <typename T>
    OversamplingManager<T>& getManager() noexcept { return *managerFor<T>(); }

    template <typename T>
    const OversamplingManager<T>& getManager() const noexcept { return *managerFor<T>(); }

    /** Prepares precision T's oversampler afresh for these conditions: a new one when the
        configured family changed, then forgets what it was prepared for, clears its history
        and brings it up to date (nothing is prepared for a sample rate of 0 or less). */
    template <typename T>
    void prepare (bool nonRealtime, int numChannels, double sampleRate, int blockSize);

    /** True when precision T's oversampler was prepared for the current configuration and
        these conditions. */
    template <typename T>
    bool isUpToDate (bool nonRealtime, int numChannels, double sampleRate) const;

    /** Samples of latency that precision T's prepared oversampler adds. */
    template <typename T>
    int getLatency() const noexcept { return getManager<T>().latency; }

    /** Clears the filter history of precision T's oversampler. */
    template <typename T>
    void reset() { getManager<T>().reset(); }

    /** Writes the configuration's seven keys into the tree. */
    void saveToValueTree (juce::ValueTree& tree) const { configuration.saveToValueTree (tree); }

    /** Reads the seven keys (missing ones take their defaults, absurd ones are clamped). */
    void restoreFromValueTree (const juce::ValueTree& tree) { configuration.restoreFromValueTree (tree); }

private:
    template <typename T>
    std::unique_ptr<OversamplingManager<T>>& managerFor() noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return floatManager;
        else
            return doubleManager;
    }

    template <typename T>
    const std::unique_ptr<OversamplingManager<T>>& managerFor() const noexcept
    {
        return const_cast<ProcessorOversampling*> (this)->managerFor<T>();
    }

    OverSamplingConfiguration configuration;
    std::unique_ptr<OversamplingManager<float>> floatManager;
    std::unique_ptr<OversamplingManager<double>> doubleManager;

    JUCE_DECLARE_NON_COPYABLE (ProcessorOversampling)
};
} // namespace VxLib
