#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace VxLib
{
/** The processor's side of its oversampling: the stored settings (with the defaults
    they fall back to), the prepared state of one oversampler per sample precision,
    and the latency that oversampling adds.

    This is the one place where the processor meets the oversampling library. Until
    that library's configuration and oversampler families are linked in, the
    oversampler of each precision is a pass-through that only remembers what it was
    prepared for (by the same update rule the families follow) and reports no latency;
    the settings are stored and restored under their usual keys, so states written now
    stay readable.

    Threads: prepare, isUpToDate, reset and the settings run under the processor's
    prepare lock (reset under its callback lock); nothing here runs on the audio thread.
*/
class ProcessorOversampling
{
public:
    struct Settings
    {
        int algorithm = 1;
        int factor = 2;
        int offlineFactor = 0;
        double cutOff = 1.0;
        int kernelSize = 32;
        bool minimumPhase = false;
        int minimumPhaseOrder = 4;

        /** The offline factor when rendering non-realtime and it is set, else the factor. */
        int getEffectiveFactor (bool nonRealtime) const noexcept;
    };

    /** What an oversampler was last prepared for; "unknown" until the first prepare. */
    struct PreparedState
    {
        int algorithm = 1;
        int factor = -1;
        double cutOff = 0.0;
        int kernelSize = 0;
        bool minimumPhase = false;
        int minimumPhaseOrder = 1;
        int numChannels = 0;
        double sampleRate = -1.0;
        int latency = 0;
    };

    enum class Precision
    {
        single,
        double_
    };

    Settings settings;
    const Settings defaults {};

    /** Forgets what the precision's oversampler was prepared for, resets it and prepares
        it again for these conditions (nothing happens for a sample rate of 0 or less). */
    void prepare (Precision precision, bool nonRealtime, int numChannels, double sampleRate, int blockSize);

    /** True when the precision's oversampler was prepared for the current settings and
        these conditions. */
    bool isUpToDate (Precision precision, bool nonRealtime, int numChannels, double sampleRate) const;

    /** Samples of latency of the precision's prepared oversampler. */
    int getLatency (Precision precision) const noexcept;

    /** Clears the precision's filter history. */
    void reset (Precision precision);

    const PreparedState& getPreparedState (Precision precision) const noexcept;

    /** Writes the seven settings keys into the tree, in their stored order. */
    void saveToValueTree (juce::ValueTree& tree) const;

    /** Reads the seven keys, each missing (or unusable) key taking its default. */
    void restoreFromValueTree (const juce::ValueTree& tree);

private:
    PreparedState& stateFor (Precision precision) noexcept { return precision == Precision::single ? singleState : doubleState; }

    PreparedState singleState, doubleState;
};
} // namespace VxLib
