#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using VxLib::EqualizerPlugin;
using Band = EqualizerPlugin::Filter;
namespace BandSlot = VxLib::BandSlot;

/** Renders a sine through the processor (with the callback lock, as the host does) and
    returns the RMS of channel 0 over the last `measured` samples. */
double renderSine (EqualizerPlugin& processor, double sampleRate, double hz, int numSamples, int measured, juce::int64& phase)
{
    constexpr int blockSize = 480;
    double sum = 0.0;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) (phase + i) / sampleRate);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        phase += blockSize;
        juce::MidiBuffer midi;

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }

        for (int i = 0; i < blockSize; ++i)
            if (done + i >= numSamples - measured)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    return std::sqrt (sum / measured);
}

/** The applied design's gain at hz, at the band's design rate (host rate x oversampling). */
double designGain (Band& band, double hz)
{
    const auto designRate = band.getParameters().sampleRate;
    const Band::Lock::ScopedLockType sl (band.getLock());
    return std::abs (band.getAppliedDesign()->response (hz / designRate));
}

// The kernels carry the band's real designs: a bell boosts where it is set, and a frequency
// change glides the running kernel (no new kernel, no cross-fade) to the new response.
TEST (BandAudio, KernelsFilterAsDesignedAndGlide)
{
    constexpr double sampleRate = 48000.0;
    EqualizerPlugin processor;
    processor.clearBands();
    processor.prepareToPlay (sampleRate, 480);
    auto& band = processor.getBand (0);

    band.setType (10);
    band.setPlainValue (BandSlot::frequency, 1000.0);
    band.setPlainValue (BandSlot::q, 1.0);
    band.setPlainValue (BandSlot::gain, 6.0);

    juce::int64 phase = 0;
    const auto inputRms = std::sqrt (0.5);
    const auto boosted = renderSine (processor, sampleRate, 1000.0, 24000, 9600, phase);
    EXPECT_NEAR (boosted / inputRms, std::pow (10.0, 6.0 / 20.0), 0.01);
    EXPECT_NEAR (boosted / inputRms, designGain (band, 1000.0), 0.01);

    band.setPlainValue (BandSlot::frequency, 4000.0);
    renderSine (processor, sampleRate, 1000.0, 480, 480, phase);

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        auto& kernels = band.getKernelProcessor();
        EXPECT_EQ (kernels.getPendingKernel(), nullptr);
        EXPECT_FALSE (kernels.isTransitionRunning());
    }

    const auto moved = renderSine (processor, sampleRate, 1000.0, 9600, 4800, phase);
    EXPECT_NEAR (moved / inputRms, designGain (band, 1000.0), 0.01);
    EXPECT_LT (moved / inputRms, 1.5);

    // Bypassed: the empty kernel takes over after its pre-roll and cross-fade.
    band.setPlainValue (BandSlot::bypass, 1.0);
    const auto dry = renderSine (processor, sampleRate, 1000.0, 24000, 4800, phase);
    EXPECT_NEAR (dry / inputRms, 1.0, 1.0e-3);
}
} // namespace
