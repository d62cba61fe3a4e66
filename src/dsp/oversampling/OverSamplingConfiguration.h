#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstdint>

namespace VxLib
{
/** The oversampling settings of one audio processor: which oversampler family runs, the
    online and offline factors and the anti-aliasing filter's cut-off, length, phase and
    order, with the values they had at construction. Seven of them travel in the processor's
    state (saveToValueTree / restoreFromValueTree).

    The fields are public: the setup menu and the configuration window write them directly,
    then send the change message and ask the processor to re-prepare. A restored state is
    not trusted: restoreFromValueTree clamps every value into the range the oversamplers
    can run, so a damaged state cannot ask for a zero-length kernel, an order no filter can
    have or a factor the family cannot make.

    Threading: no lock. The message thread writes the fields (menus, window, state restore,
    setAlgorithm); the oversamplers copy the filter settings under the processor's prepare
    lock and read the three switches (fixed after construction) on the audio thread. Change
    messages reach listeners asynchronously on the message thread.
*/
class OverSamplingConfiguration : public juce::ChangeBroadcaster
{
public:
    enum Algorithm : int32_t
    {
        GenerationV1 = 1,
        Juce = 2,
        GenerationV2FIR = 3
    };

    /** The valid ranges that a restore clamps into. */
    static constexpr int minKernelSize = 4;
    static constexpr int maxKernelSize = 128;
    static constexpr int minMinimumPhaseOrder = 1;
    static constexpr int maxMinimumPhaseOrder = 50;
    static constexpr double minCutOff = 0.01;
    static constexpr double maxCutOff = 1.0;

    OverSamplingConfiguration (Algorithm algorithm, bool filterWhenUpsampling, bool filterWhenDownsampling,
                               bool allowPartitionedConvolution, int factor, double cutOff, int kernelSize,
                               bool minimumPhase, int minimumPhaseOrder, int maxOfferedFactorExponent);

    /** A new broadcaster without listeners; defaultValues is a deep copy. */
    OverSamplingConfiguration (const OverSamplingConfiguration& other);
    OverSamplingConfiguration& operator= (const OverSamplingConfiguration&) = delete;

    /** Switches the family: caches its factor limit and filter-settings flag, clamps both
        factors to the limit and broadcasts. Does nothing when a is the current algorithm. */
    void setAlgorithm (Algorithm a);

    /** Writes the seven stored keys, in their stored order; an invalid tree is left alone. */
    void saveToValueTree (juce::ValueTree& tree) const;

    /** Reads the seven keys, each missing key taking its default twin, clamps them into
        their valid ranges and broadcasts. */
    void restoreFromValueTree (const juce::ValueTree& tree);

    /** "x2", or "x2 | x8" when an offline factor is set. */
    juce::String getFactorText() const;

    /** The text of one factor item of the setup menu and the configuration window. */
    static juce::String getFactorMenuText (int factor);

    /** The offline factor when rendering non-realtime and it is set, else the factor. */
    int getEffectiveFactor (bool nonRealtime) const noexcept;

    bool filterWhenUpsampling;
    bool filterWhenDownsampling;
    bool allowPartitionedConvolution;
    Algorithm defaultAlgorithm;
    Algorithm algorithm = static_cast<Algorithm> (0);
    bool algorithmHasFilterSettings = false;
    int32_t algorithmMaxFactorExponent = -1;
    int32_t defaultFactor;
    int32_t defaultOfflineFactor = 0;
    double defaultCutOff;
    int32_t defaultKernelSize;
    bool defaultMinimumPhase;
    int32_t defaultMinimumPhaseOrder;
    int32_t factor;
    int32_t offlineFactor = 0;
    double cutOff;
    int32_t kernelSize;
    bool minimumPhase;
    int32_t minimumPhaseOrder;
    int32_t maxOfferedFactorExponent;
    juce::ValueTree defaultValues { "defaultValues" };
    bool offerOnlyFirstGeneration = false;
    bool offerOfflineFactor = true;

    /** The stored keys, in their stored order. */
    struct Keys
    {
        static inline const juce::Identifier algorithm { "Algorithm" };
        static inline const juce::Identifier factor { "OverSamplingFactor" };
        static inline const juce::Identifier offlineFactor { "OverSamplingFactorOffline" };
        static inline const juce::Identifier cutOff { "OverSamplingCutOffNyquist" };
        static inline const juce::Identifier kernelSize { "OverSamplingBandlimitFilterSize" };
        static inline const juce::Identifier minimumPhase { "OverSamplingUseMinimumPhase" };
        static inline const juce::Identifier minimumPhaseOrder { "OverSamplingMinimumPhaseOrder" };
    };

private:
    int getFactorLimit() const noexcept;
};
} // namespace VxLib
