/*
 * Filters the zero-stuffed and the decimated signal with either a windowed-sinc convolution or
 * Butterworth low passes. prepare builds the filters for the path that minimumPhase selects, and
 * filter makes the same choice for each block, so objects left from the other path are not run. A
 * null filter means its direction is switched off or was not prepared, and the block then passes
 * unchanged. The settings come from the base class fields, which must be stored before prepare
 * runs.
 */
#include "dsp/oversampling/OversamplingManagerGen1.h"

#include "dsp/oversampling/WindowedSinc.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"

namespace VxLib
{
namespace
{
constexpr int maxIirChannels = OversamplingManagerGen1<float>::channelsPerIirFilter;
constexpr int maxIirOrder = 50;
constexpr int firstPartitionedLength = 256;

using AntiAliasLowPass = Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<maxIirOrder>, maxIirChannels, Dsp::DirectFormII>;
} // namespace

// Keeps the delay a whole number of samples for odd and even lengths, and reuses the filter's
// convolution object unless the required type has changed.
template <typename T>
void OversamplingManagerGen1<T>::setFirKernel (FirFilter& filter, int numChannels, int length, int maxBlockSize, double designRate,
                                               double cutOffHz)
{
    auto kernel = std::make_unique<juce::AudioBuffer<T>> (1, length);
    T* taps = kernel->getWritePointer (0);
    // The cut-off as a fraction of the design rate: 24000 Hz at 192000 Hz gives 0.125.
    const double fc = cutOffHz / designRate;

    if (length % 2 == 1)
    {
        designWindowedSincLowPass (taps, length, 1, fc);
        filter.delay = (length - 1) / 2;
    }
    else
    {
        // An even kernel has no centre tap: a leading zero makes it odd and whole-sample delayed.
        taps[0] = T (0);
        designWindowedSincLowPass (taps + 1, length - 1, 1, fc);
        // With 128 taps the 127-tap design has its centre at index 63, and the leading zero moves
        // it to 64, which is length / 2.
        filter.delay = length / 2;
    }

    if (filter.partitionedAllowed)
    {
        // A factor of 4 with a kernel size of 32 gives 128 taps and type 1; a kernel size of 64
        // gives 256 taps and type 2. Crossing that limit replaces the convolution object.
        const int wantedType = length < firstPartitionedLength ? 1 : 2;

        if (filter.convolution == nullptr || filter.convolution->getType() != wantedType)
            filter.convolution = Convolution<T>::create (wantedType);
    }
    else if (filter.convolution == nullptr)
    {
        filter.convolution = std::make_unique<TimeConvolution<T>>();
    }

    std::unique_ptr<ConvolutionRouteList> noRoutes;
    filter.convolution->setImpulseResponse (numChannels, numChannels, kernel, noRoutes, maxBlockSize);
}

template <typename T>
std::unique_ptr<Dsp::Filter> OversamplingManagerGen1<T>::createAntiAliasFilter (int numChannels, int factor, int order, double sampleRate,
                                                                               double cutOff)
{
    // prepareIir keeps within both limits by splitting the channels into groups and passing a
    // clamped order; other callers have to check for null.
    if (order > maxIirOrder || numChannels > maxIirChannels)
        return nullptr;

    auto filter = std::make_unique<AntiAliasLowPass>();
    filter->buildParamIndexCache();

    Dsp::Params params;
    // Every parameter starts from its default, so those not set below still hold a defined value.
    for (int i = 0; i < filter->getNumParams(); ++i)
        params[i] = filter->getParamInfo (i).getDefaultValue();

    // The filter runs at the raised rate while its corner follows the source rate: 48000 Hz,
    // factor 4 and cut-off 0.5 give a 192000 Hz design with a 12000 Hz corner.
    params[filter->paramIndex[Dsp::idSampleRate]] = factor * sampleRate;
    params[filter->paramIndex[Dsp::idFrequency]] = 0.5 * sampleRate * cutOff;
    params[filter->paramIndex[Dsp::idOrder]] = order;

    filter->reset();
    filter->setParams (params);
    return filter;
}

// Length, block size and rate are all scaled by the factor, because the convolution sees
// oversampled blocks. The cut-off in Hz stays tied to the source rate.
template <typename T>
int OversamplingManagerGen1<T>::prepareFir (std::unique_ptr<FirFilter>& filter, int numChannels, int blockSize, double rate)
{
    const int f = this->factor;

    if (filter == nullptr)
    {
        filter = std::make_unique<FirFilter>();
        filter->partitionedAllowed = this->configuration->allowPartitionedConvolution;
    }

    setFirKernel (*filter, numChannels, f * this->getUsableKernelSize(), f * blockSize, f * rate, 0.5 * rate * this->getUsableCutOff());
    // A reused convolution may still hold signal from before the new kernel.
    filter->convolution->reset();
    // From oversampled to source samples: 128 taps at factor 4 delay by 64 oversampled samples,
    // which is 16 at the source rate.
    return filter->delay / f;
}

template <typename T>
void OversamplingManagerGen1<T>::prepareIir (std::unique_ptr<Dsp::Filter>& first, IirFilterList& extra, int numChannels, int order,
                                             double rate)
{
    const double cut = this->getUsableCutOff();
    first = createAntiAliasFilter (std::min (numChannels, maxIirChannels), this->factor, order, rate, cut);
    // The list is rebuilt from empty, so a lower channel count leaves no surplus groups behind.
    extra.clear();

    // For 40 channels the first filter takes 16, then the loop adds one of 16 at start 16 and one
    // of 8 at start 32.
    for (int start = maxIirChannels; start < numChannels; start += maxIirChannels)
        extra.push_back (createAntiAliasFilter (std::min (numChannels - start, maxIirChannels), this->factor, order, rate, cut));
}

template <typename T>
int OversamplingManagerGen1<T>::prepare (int numChannels, int blockSize, double rate)
{
    const auto& config = *this->configuration;
    const int f = this->factor;
    this->reserveBuffers (numChannels, blockSize);

    if (this->minimumPhase)
    {
        const int order = this->getUsableMinimumPhaseOrder();

        if (config.filterWhenUpsampling)
            prepareIir (upIirFilter, extraUpIirFilters, numChannels, order, rate);
        if (config.filterWhenDownsampling)
            prepareIir (downIirFilter, extraDownIirFilters, numChannels, order, rate);

        // The delay of a Butterworth filter varies with frequency, so there is no single figure to
        // report and the latency counts as 0.
        return 0;
    }

    // Both directions add up: 16 source samples up and 16 down are reported as 32. A direction
    // that is switched off adds nothing.
    int delay = 0;

    if (config.filterWhenUpsampling)
        delay += prepareFir (upFirFilter, numChannels, blockSize, rate);
    if (config.filterWhenDownsampling)
        delay += prepareFir (downFirFilter, numChannels, blockSize, rate);

    return delay;
}

template <typename T>
void OversamplingManagerGen1<T>::reset()
{
    // Clears the filters of both paths, whichever is in use; the null checks cover directions and
    // paths that were not built.
    for (auto* fir : { upFirFilter.get(), downFirFilter.get() })
        if (fir != nullptr && fir->convolution != nullptr)
            fir->convolution->reset();

    for (auto* iir : { upIirFilter.get(), downIirFilter.get() })
        if (iir != nullptr)
            iir->reset();

    for (auto* extra : { &extraUpIirFilters, &extraDownIirFilters })
        for (auto& iir : *extra)
            if (iir != nullptr)
                iir->reset();
}

template <typename T>
void OversamplingManagerGen1<T>::filter (juce::AudioBuffer<T>& block, FirFilter* fir, Dsp::Filter* iir, const IirFilterList& extraIir)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = block.getNumChannels();

    if (this->minimumPhase)
    {
        // Each filter takes its group of 16 channels; channels beyond the prepared ones have
        // no filter and are left as they are (the block never has more).
        T* const* channels = block.getArrayOfWritePointers();

        if (iir != nullptr)
            iir->process (numSamples, std::min (numChannels, maxIirChannels), channels);

        for (size_t k = 0; k < extraIir.size(); ++k)
        {
            const int start = (int) (k + 1) * maxIirChannels;

            // The block may have fewer channels than were prepared, so later groups can have
            // nothing to do.
            if (start >= numChannels)
                break;

            // The pointer array is advanced to the group's first channel, and the count is cut to
            // the channels left, so the last group may be partly filled.
            if (extraIir[k] != nullptr)
                extraIir[k]->process (numSamples, std::min (numChannels - start, maxIirChannels), channels + start);
        }
    }
    else if (fir != nullptr && fir->convolution != nullptr)
    {
        fir->convolution->processInPlace (numSamples, block.getArrayOfWritePointers(), numChannels);
    }
}

template <typename T>
void OversamplingManagerGen1<T>::filterUp (juce::AudioBuffer<T>& block)
{
    filter (block, upFirFilter.get(), upIirFilter.get(), extraUpIirFilters);
}

template <typename T>
void OversamplingManagerGen1<T>::filterDown (juce::AudioBuffer<T>& block)
{
    filter (block, downFirFilter.get(), downIirFilter.get(), extraDownIirFilters);
}

template class OversamplingManagerGen1<float>;
template class OversamplingManagerGen1<double>;
} // namespace VxLib
