#pragma once

#include "dsp/oversampling/OverSamplingConfiguration.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>

namespace VxLib
{
/** An oversampler: raises a block to factor x its sample rate (upsample), lets the caller
    process it in place, and brings it back down (downsample). One of three families, made
    by create from the configuration's algorithm, over the sample type T (float or double).

    The public fields hold the settings of the last prepare; the processor compares them
    with its configuration to decide whether to prepare again. A factor below 2 passes the
    caller's buffer through untouched.

    Threading: create, updateConfiguration, prepare and reset run on the message thread (or
    a worker) under the owner's prepare lock while nothing processes; they allocate.
    upsample and downsample run on the audio thread and are real-time safe: they allocate
    nothing and take no lock. A block longer than the one prepared for, or with more
    channels, is processed only as far as the prepared room reaches (the rest of the output
    is silenced) instead of growing buffers on the audio thread. The configuration outlives
    the manager.
*/
template <typename T>
class OversamplingManager
{
public:
    using Algorithm = OverSamplingConfiguration::Algorithm;

    explicit OversamplingManager (const OverSamplingConfiguration& config) : configuration (&config) {}
    virtual ~OversamplingManager() = default;

    OversamplingManager (const OversamplingManager&) = delete;
    OversamplingManager& operator= (const OversamplingManager&) = delete;

    /** A new, unprepared manager of the configuration's family: 3 the second-generation FIR,
        2 the JUCE-based one, anything else the first generation. */
    static std::unique_ptr<OversamplingManager> create (const OverSamplingConfiguration& config);

    virtual int getAlgorithm() const = 0;
    /** Clears the filters' signal history. */
    virtual void reset() = 0;
    virtual juce::String getName() const = 0;
    /** True when cut-off, kernel size and minimum-phase order matter to this family. */
    virtual bool hasFilterSettings() const = 0;
    /** The largest factor is 2 to this power. */
    virtual int getMaxFactorExponent() const = 0;
    /** Builds the filters for the stored settings; returns the latency at the source rate.
        Called by updateConfiguration with a factor of 2 or more. */
    virtual int prepare (int numChannels, int blockSize, double sampleRate) = 0;
    /** The oversampled block (start sample 0), or a block over the input for a factor below 2. */
    virtual juce::dsp::AudioBlock<T> upsample (juce::AudioBuffer<T>& input, int numChannels, int numSamples) = 0;
    /** The processed oversampled block back into output; nothing for a factor below 2. */
    virtual void downsample (juce::AudioBuffer<T>& output, int numChannels, int numSamples) = 0;

    /** Stores the settings and prepares when any of them changed; returns whether it did.
        A sample rate of 0 or less changes nothing. An effective factor outside 1 .. 256
        runs as 1. A larger block than before, with unchanged settings, only makes room.
        The factor counts as unchanged while the family would run the same one for it
        (getRunningFactor), so a factor the family cannot make is not prepared again and
        again. */
    bool updateConfiguration (const OverSamplingConfiguration& config, bool nonRealtime, int numChannels, int blockSize,
                              double sampleRate);

    const OverSamplingConfiguration* configuration;
    int32_t factor = -1;
    double cutOff = 0.0;
    int32_t kernelSize = 0;
    bool minimumPhase = false;
    int32_t minimumPhaseOrder = 1;
    int32_t numChannels = 0;
    double sampleRate = -1.0;
    int32_t latency = 0;

    /** The largest factor any family accepts. */
    static constexpr int maxFactor = 256;

    /** The factor this manager runs, and stores in `factor`, when asked for the given
        effective factor: 1 outside 1 .. maxFactor, else what the family makes of it. */
    int getRunningFactor (int effectiveFactor) const noexcept
    {
        return effectiveFactor >= 1 && effectiveFactor <= maxFactor ? runningFactorFor (effectiveFactor) : 1;
    }

protected:
    /** The factor the family makes of a factor within 1 .. maxFactor: the factor itself,
        unless the family can make only some factors. */
    virtual int runningFactorFor (int effectiveFactor) const noexcept { return effectiveFactor; }

    /** Makes room for blocks of up to blockSize source samples without changing the filters. */
    virtual void ensureCapacity (int blockSize) = 0;

    /** The kernel length per unit of factor and the minimum-phase order that the filters
        are built with: the stored values brought into the range a filter can have, so a
        setting written straight into the configuration cannot break a prepare. */
    int getUsableKernelSize() const noexcept;
    int getUsableMinimumPhaseOrder() const noexcept;
    double getUsableCutOff() const noexcept;

    /** Source samples per block that the prepared buffers hold. */
    int32_t preparedBlockSize = 0;
};
} // namespace VxLib
