#include "dsp/oversampling/OversamplingManagerGen1.h"

#include "dsp/oversampling/WindowedSinc.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"

namespace VxLib
{
namespace
{
constexpr int maxIirChannels = 16;
constexpr int maxIirOrder = 50;
constexpr int firstPartitionedLength = 256;

using AntiAliasLowPass = Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<maxIirOrder>, maxIirChannels, Dsp::DirectFormII>;
} // namespace

template <typename T>
void OversamplingManagerGen1<T>::setFirKernel (FirFilter& filter, int numChannels, int length, int maxBlockSize, double designRate,
                                               double cutOffHz)
{
    auto kernel = std::make_unique<juce::AudioBuffer<T>> (1, length);
    T* taps = kernel->getWritePointer (0);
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
        filter.delay = length / 2;
    }

    if (filter.partitionedAllowed)
    {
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
    if (order > maxIirOrder || numChannels > maxIirChannels)
        return nullptr;

    auto filter = std::make_unique<AntiAliasLowPass>();
    filter->buildParamIndexCache();

    Dsp::Params params;
    for (int i = 0; i < filter->getNumParams(); ++i)
        params[i] = filter->getParamInfo (i).getDefaultValue();

    params[filter->paramIndex[Dsp::idSampleRate]] = factor * sampleRate;
    params[filter->paramIndex[Dsp::idFrequency]] = 0.5 * sampleRate * cutOff;
    params[filter->paramIndex[Dsp::idOrder]] = order;

    filter->reset();
    filter->setParams (params);
    return filter;
}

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
    filter->convolution->reset();
    return filter->delay / f;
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
        const double cut = this->getUsableCutOff();

        if (config.filterWhenUpsampling)
            upIirFilter = createAntiAliasFilter (numChannels, f, order, rate, cut);
        if (config.filterWhenDownsampling)
            downIirFilter = createAntiAliasFilter (numChannels, f, order, rate, cut);

        return 0;
    }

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
    for (auto* fir : { upFirFilter.get(), downFirFilter.get() })
        if (fir != nullptr && fir->convolution != nullptr)
            fir->convolution->reset();

    for (auto* iir : { upIirFilter.get(), downIirFilter.get() })
        if (iir != nullptr)
            iir->reset();
}

template <typename T>
void OversamplingManagerGen1<T>::filter (juce::AudioBuffer<T>& block, FirFilter* fir, Dsp::Filter* iir)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = block.getNumChannels();

    // Without a filter (more channels than the minimum-phase design holds) the path runs unfiltered.
    if (this->minimumPhase)
    {
        if (iir != nullptr)
            iir->process (numSamples, numChannels, block.getArrayOfWritePointers());
    }
    else if (fir != nullptr && fir->convolution != nullptr)
    {
        fir->convolution->processInPlace (numSamples, block.getArrayOfWritePointers(), numChannels);
    }
}

template <typename T>
void OversamplingManagerGen1<T>::filterUp (juce::AudioBuffer<T>& block)
{
    filter (block, upFirFilter.get(), upIirFilter.get());
}

template <typename T>
void OversamplingManagerGen1<T>::filterDown (juce::AudioBuffer<T>& block)
{
    filter (block, downFirFilter.get(), downIirFilter.get());
}

template class OversamplingManagerGen1<float>;
template class OversamplingManagerGen1<double>;
} // namespace VxLib
