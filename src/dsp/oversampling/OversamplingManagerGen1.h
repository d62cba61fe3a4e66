#pragma once

#include "dsp/convolution/Convolution.h"
#include "dsp/oversampling/ZeroStuffingOversampler.h"
#include "filters/core/Filter.h"

#include <memory>
#include <vector>

namespace VxLib
{
/** The first-generation oversampler (algorithm 1): zero-stuffing with gain and decimation,
    filtered by a Blackman-windowed sinc of factor x kernelSize taps on the convolution
    classes (linear phase; kernels of 256 taps and more on the partitioned class when the
    configuration allows it), or by a Butterworth low pass of minimumPhaseOrder at the raised
    rate (minimum phase). The configuration's switches say which of the two paths is filtered.
    The minimum-phase filters hold 16 channels each: more channels get one filter per group
    of 16, so every channel is filtered.

    Threading as OversamplingManager: prepare allocates; upsample, downsample and reset are
    real-time safe.
*/
template <typename T>
class OversamplingManagerGen1 : public ZeroStuffingOversampler<T>
{
public:
    struct FirFilter
    {
        int32_t delay = 0;
        bool partitionedAllowed = false;
        std::unique_ptr<Convolution<T>> convolution;
    };

    explicit OversamplingManagerGen1 (const OverSamplingConfiguration& config) : ZeroStuffingOversampler<T> (config) {}

    int getAlgorithm() const override { return OverSamplingConfiguration::GenerationV1; }
    void reset() override;
    juce::String getName() const override { return "GenerationV1"; }
    bool hasFilterSettings() const override { return true; }
    int getMaxFactorExponent() const override { return 8; }
    int prepare (int numChannels, int blockSize, double sampleRate) override;

    /** Designs a kernel of `length` taps with its cut-off at cutOffHz of designRate and loads
        it into the filter's convolution (one kernel for every channel). */
    static void setFirKernel (FirFilter& filter, int numChannels, int length, int maxBlockSize, double designRate, double cutOffHz);

    /** A Butterworth low pass of `order` at factor x sampleRate with its corner at cutOff x
        the source Nyquist frequency, for up to 16 channels; null beyond 16 channels or 50. */
    static std::unique_ptr<Dsp::Filter> createAntiAliasFilter (int numChannels, int factor, int order, double sampleRate, double cutOff);

    /** The minimum-phase filters: upIirFilter and downIirFilter serve channels 0 .. 15,
        element k of the Extra lists channels 16 (k + 1) .. 16 (k + 1) + 15. */
    using IirFilterList = std::vector<std::unique_ptr<Dsp::Filter>>;

    std::unique_ptr<FirFilter> upFirFilter;
    std::unique_ptr<FirFilter> downFirFilter;
    std::unique_ptr<Dsp::Filter> upIirFilter;
    std::unique_ptr<Dsp::Filter> downIirFilter;
    IirFilterList extraUpIirFilters;
    IirFilterList extraDownIirFilters;

    /** Channels one minimum-phase filter holds. */
    static constexpr int channelsPerIirFilter = 16;

protected:
    void filterUp (juce::AudioBuffer<T>& block) override;
    void filterDown (juce::AudioBuffer<T>& block) override;

private:
    /** Makes the filter when missing, loads the kernel for the prepared settings and
        returns its delay in source samples. */
    int prepareFir (std::unique_ptr<FirFilter>& filter, int numChannels, int blockSize, double sampleRate);
    /** One anti-alias filter per group of 16 of numChannels: the first into first, the rest into extra. */
    void prepareIir (std::unique_ptr<Dsp::Filter>& first, IirFilterList& extra, int numChannels, int order, double sampleRate);
    void filter (juce::AudioBuffer<T>& block, FirFilter* fir, Dsp::Filter* iir, const IirFilterList& extraIir);
};
} // namespace VxLib
