#include "analyser/SpectrumAnalyzerThread.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerPlugin.h"
#include "foundation/IdentifierKeys.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace VxLib
{
namespace
{
// ln (0.01): the output gain covers 99 % of a step in outputGainSeconds.
constexpr double lnOnePercent = -4.605170249938965;
constexpr double outputGainSeconds = 0.2;

bool channelCarriesSignal (const float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (samples[i] != 0.0f) // a NaN differs from 0 as well
            return true;

    return false;
}

// A NaN or an infinity has every exponent bit set. Tested on the bits, the loop runs on
// whole vectors, where a running sum would wait on each addition in turn for every band.
bool isFiniteChannel (const float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    std::uint32_t nonFinite = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        nonFinite |= (std::uint32_t) ((bits & exponentBits) == exponentBits);
    }

    return nonFinite == 0;
}

bool kernelProcessorIsBusy (EqualizerPlugin::Filter::KernelProcessor& processor) noexcept
{
    return processor.isTransitionRunning() || processor.hasHandedOverWaiting() || processor.getPendingKernel() != nullptr;
}
} // namespace

//==============================================================================
float EqualizerPlugin::getOutputGainTarget() const noexcept
{
    const auto level = outputGain->getLevel();
    return level.minusInfinity ? 0.0f : (float) std::pow (10.0, level.decibels / 20.0);
}

void EqualizerPlugin::resetOutputGainSmoothing()
{
    currentOutputGain = previousOutputGainTarget = getOutputGainTarget();
    outputGainCoefficient = (float) (preparedSampleRate > 0.0 ? std::exp (lnOnePercent / (preparedSampleRate * outputGainSeconds))
                                                              : std::exp (-0.0005221281462515833));
}

void EqualizerPlugin::prepareToPlayIntern (double sampleRate, int blockSize)
{
    usedChannelCount.store (0);

    for (auto& flag : channelHasSignal)
        flag.store (false);

    analyzerConfiguration->setProperty (Keys::DefaultFFTSizePowerOfTwo, sampleRate < 80000.0 ? 14 : 15);

    if (analyzerThread->getSampleRate() != sampleRate)
        analyzerThread->setSampleRate (sampleRate);

    preparedSampleRate = sampleRate;
    resetOutputGainSmoothing();

    const auto factor = juce::jmax (1, (int) getOversamplingManager<float>().factor);
    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();
    const auto channels = juce::jmin (inputs, outputs);

    for (auto& band : bands)
        band->prepare (sampleRate, factor, channels, blockSize);

    for (auto& routing : routings)
        routing.prepare ((int) (sampleRate * factor * Filter::glideSeconds));

    dryBuffer.reserve (channels, 4 * blockSize * factor);
    spareBuffer.reserve (channels, 4 * blockSize * factor);

    markBandsChanged();
}

void EqualizerPlugin::processorConfigurationChanged()
{
    for (auto& band : bands)
        band->getKernelProcessor().switchToPending();

    resetOutputGainSmoothing();
}

void EqualizerPlugin::startArmedFadeInOnceKernelsSettled (int numSamples) noexcept
{
    if (armedFadeInSeconds <= 0.0f)
        return;

    // Another fade (a switch's fade-in) brought the output back, or is in charge of it.
    if (getLevelFade().getTarget() != 0.0f)
    {
        armedFadeInSeconds = 0.0f;
        return;
    }

    if (armedFadeInWaitLeft > 0)
    {
        for (auto& band : bands)
        {
            if (kernelProcessorIsBusy (band->getKernelProcessor()))
            {
                armedFadeInWaitLeft -= numSamples;
                return;
            }
        }
    }

    // A fade job on the stack: it starts the fade as a queued one would, without the heap.
    FadeLevelJob (*this, 1.0f, armedFadeInSeconds).execute();
    armedFadeInSeconds = 0.0f;
}

//==============================================================================
void EqualizerPlugin::processBlockIntern (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto numBufferChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Before this block's kernels run: a kernel that finished its cross-fade in the last
    // block has taken over, one handed over since has not.
    startArmedFadeInOnceKernelsSettled (numSamples);

    if (numInputs == 0)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();

        return;
    }

    // Channels that never carried signal are left out, up to a whole pair.
    auto used = usedChannelCount.load();

    for (int channel = used; channel < juce::jmin (numBufferChannels, maxScannedChannels); ++channel)
    {
        if (channelCarriesSignal (buffer.getReadPointer (channel), numSamples))
        {
            channelHasSignal[(size_t) channel].store (true);
            used = channel + 1;
        }
    }

    usedChannelCount.store (used);

    const auto numChannels = juce::jmin (numOutputs, numInputs, numBufferChannels, (used + 1) & ~1);

    auto& oversampler = getOversamplingManager<float>();
    auto raised = oversampler.upsample (buffer, numChannels, numSamples);
    const auto numRaised = (int) raised.getNumSamples();
    std::array<float*, maxScannedChannels> pointers {};

    for (int c = 0; c < numChannels; ++c)
        pointers[(size_t) c] = raised.getChannelPointer ((size_t) c);

    auto& dry = dryBuffer.getBuffer (numChannels, numRaised);

    int expected = 1;

    if (bandsChanged.compare_exchange_strong (expected, 0))
    {
        int active = 0;

        for (int k = numBands - 1; k >= 0; --k)
        {
            auto& band = *bands[(size_t) k];
            auto& processor = band.getKernelProcessor();
            const auto* current = processor.getCurrentKernel();
            bool byKernelActivity = false;

            // A band without a design (bypassed, type 0, hidden or without a design) still
            // counts while its last filter fades out.
            if (band.hasAppliedDesignForAudio())
                ;
            else if (kernelProcessorIsBusy (processor) || (current != nullptr && ! current->isEmpty()))
                byKernelActivity = true;
            else
                continue;

            active = k + 1;

            // Until the transition is over, count again at every block.
            if (byKernelActivity)
                bandsChanged.exchange (1);

            break;
        }

        numActiveBands.store (active);
    }

    const KernelAudioBlock block { pointers.data(), numChannels, 0, numRaised };

    for (int k = 0; k < numActiveBands.load(); ++k)
    {
        auto& band = *bands[(size_t) k];
        auto& processor = band.getKernelProcessor();
        const auto* current = processor.getCurrentKernel();

        if (! kernelProcessorIsBusy (processor) && (current == nullptr || current->isEmpty()))
            continue;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (dry.getWritePointer (c), pointers[(size_t) c], numRaised);

        processor.processBlock (block);
        routings[(size_t) k].mixFromAudioThread (band.getMsMode(), band.getMsPairFlags(), pointers.data(),
                                                 dry.getArrayOfReadPointers(), numChannels, numRaised);

        const auto restore = [&] (int channel)
        {
            juce::FloatVectorOperations::copy (pointers[(size_t) channel], dry.getReadPointer (channel), numRaised);
        };

        bool valid = true;

        for (int c = 0; c < numChannels && valid; ++c)
            valid = isFiniteChannel (pointers[(size_t) c], numRaised);

        if (! valid)
        {
            band.outputInvalid.store (true);

            for (int c = 0; c < numChannels; ++c)
                restore (c);

            processor.switchToPending();
        }
        else
        {
            band.outputInvalid.store (false);
        }
    }

    oversampler.downsample (buffer, numChannels, numSamples);

    // Output gain: a one-pole glide towards a target that itself moves linearly from the
    // previous block's target to this one's, so a step never reaches the output as a step.
    const auto target = getOutputGainTarget();

    if (numChannels > 0 && numSamples > 0)
    {
        const auto startGain = currentOutputGain;
        const auto previousTarget = previousOutputGainTarget;
        const auto coefficient = outputGainCoefficient;
        const auto targetStep = (target - previousTarget) / (float) numSamples;
        auto gain = startGain;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            auto moving = previousTarget;
            gain = (startGain - moving) * coefficient + moving;
            samples[0] *= gain;

            for (int i = 1; i < numSamples; ++i)
            {
                moving += targetStep;
                gain = (gain - moving) * coefficient + moving;
                samples[i] *= gain;
            }
        }

        currentOutputGain = gain;
    }

    previousOutputGainTarget = target;

    if (numInputs < numOutputs)
        for (int c = numInputs; c < juce::jmin (numOutputs, numBufferChannels); ++c)
            buffer.clear (c, 0, numSamples);

    if (analyzerThread != nullptr && analyzerThread->isAnalysing())
    {
        const juce::dsp::AudioBlock<const float> whole (buffer.getArrayOfReadPointers(), (size_t) numBufferChannels,
                                                        (size_t) numSamples);
        analyzerThread->writeFromAudioThread (whole);
    }
}
} // namespace VxLib
