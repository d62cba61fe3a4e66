// Band changes heard through the real processor: a 1 kHz sine at 0.5 runs through a band
// while its channel mode, a pair flag, its first filter or its type changes, or a reset
// job clears every band. Whatever the change, no sample may move further from the one
// before it than the steady output does before and after the change: a switch within one
// sample shows as a step well above that, a cross-fade does not.

#include "EqualizerTestSupport.h"
#include "equalizer/EqualizerParameters.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakoris::test;
using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Every change comes a sixteenth of a period past the left channel's zero crossing, where
// left, right, mid and side all carry signal (0.19, 0.46, 0.33 and -0.14): a switch within
// one sample steps on whichever of them it touches.
constexpr int settleSamples = 24000 + 3;
constexpr int changeSamples = 24000;

// Left and right a quarter period apart, so that both mid and side carry signal.
float quadratureSine (int channel, juce::int64 i)
{
    const auto phase = 2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate;
    return (float) (0.5 * std::sin (phase + (channel == 0 ? 0.0 : juce::MathConstants<double>::halfPi)));
}

float largestStep (const juce::AudioBuffer<float>& out, int start, int end)
{
    float largest = 0.0f;

    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = juce::jmax (1, start); i < end; ++i)
            largest = juce::jmax (largest, std::abs (out.getSample (c, i) - out.getSample (c, i - 1)));

    return largest;
}

void setBell (EqualizerPlugin::Filter& band, double hz, double gainDb)
{
    band.setType (10);
    band.setPlainValue (BandSlot::frequency, hz);
    band.setPlainValue (BandSlot::gain, gainDb);
    band.setPlainValue (BandSlot::q, 1.0);
}

/** The largest step right across the change (from the last sample before it) and after
    it stays within the steady steps: those of the last 100 ms before the change and of the
    last 100 ms after it. */
void expectStepsWithinSteady (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
{
    const auto numBefore = before.getNumSamples(), numAfter = after.getNumSamples();
    const auto steady = juce::jmax (largestStep (before, numBefore - 4800, numBefore), largestStep (after, numAfter - 4800, numAfter));

    juce::AudioBuffer<float> across (2, 1 + numAfter);

    for (int c = 0; c < 2; ++c)
    {
        across.setSample (c, 0, before.getSample (c, numBefore - 1));
        across.copyFrom (c, 1, after, c, 0, numAfter);
    }

    ASSERT_GT (steady, 0.01f);
    EXPECT_LE (largestStep (across, 1, across.getNumSamples()), steady * 1.02f);
}

/** Renders a settled stretch, makes the change between two blocks and renders on until
    the output is steady again; returns what followed the change. */
juce::AudioBuffer<float> expectNoStep (EqualizerPlugin& processor, const std::function<void()>& change)
{
    const auto before = renderThrough (processor, 2, settleSamples, { blockSize }, quadratureSine);
    change();
    auto after = renderThrough (processor, 2, changeSamples, { blockSize }, quadratureSine, settleSamples);
    expectStepsWithinSteady (before, after);
    return after;
}

/** Sets a band's type as the host or an editor does: through its host parameter, which
    has the active bands counted again. */
void setTypeAsTheHostDoes (EqualizerPlugin& processor, int band, int type)
{
    processor.getParameters()[BandSlot::parameterIndex (band, BandSlot::filterType)]->setValue ((float) type / 200.0f);
}
} // namespace

TEST (BandChangeSteps, ChannelModeAndPairFlagChangesCrossFade)
{
    struct Case
    {
        const char* what;
        int fromMode, toMode;
        bool fromFlag, toFlag;
    };

    const Case cases[] { { "all to mid", 0, 1, true, true },    { "mid to side", 1, 2, true, true },
                         { "side to left", 2, 3, true, true },  { "left to right", 3, 4, true, true },
                         { "right to all", 4, 0, true, true },  { "mid, pair flag off", 1, 1, true, false },
                         { "side, pair flag on", 2, 2, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, rate, blockSize);
        auto& band = processor.getBand (0);
        setBell (band, 1000.0, 12.0);
        band.setPlainValue (BandSlot::msMode, c.fromMode);
        band.setMsChannelActive (0, c.fromFlag);

        expectNoStep (processor, [&]
        {
            band.setPlainValue (BandSlot::msMode, c.toMode);
            band.setMsChannelActive (0, c.toFlag);
        });
    }
}

TEST (BandChangeSteps, TheFirstFilterAfterPrepareFadesIn)
{
    for (const auto factor : { 1, 2 })
    {
        SCOPED_TRACE (factor);
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, rate, blockSize, factor);
        // A high cut far below the sine: its output starts near silence.
        const auto after = expectNoStep (processor, [&]
        {
            setTypeAsTheHostDoes (processor, 3, 14);
            processor.getBand (3).setPlainValue (BandSlot::order, 4.0);
            processor.getBand (3).setPlainValue (BandSlot::frequency, 250.0);
        });

        EXPECT_LT (rms (after, 0, changeSamples - 4800, 4800), 0.01) << "the high cut took over";
    }
}

TEST (BandChangeSteps, ABandDroppedForAHiddenOrDesignlessTypeFadesOut)
{
    // 11 is a hidden type, 150 has no design; 0 is the plain "no filter".
    for (const auto type : { 11, 150, 0 })
    {
        SCOPED_TRACE (type);
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, rate, blockSize);
        setBell (processor.getBand (0), 1000.0, 6.0);
        setBell (processor.getBand (4), 1000.0, 12.0);
        expectNoStep (processor, [&] { setTypeAsTheHostDoes (processor, 4, type); });
    }
}

TEST (BandChangeSteps, ResetJobsTouchNoHeapOnTheAudioThreadAndFadeTheBands)
{
    for (const bool toDefaults : { true, false })
    {
        SCOPED_TRACE (toDefaults ? "Default" : "No Filters");
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, rate, blockSize);

        // Fifty active bands: bells, and Legendre low passes of order 8 well above the sine.
        for (int k = 0; k < EqualizerPlugin::numBands; ++k)
        {
            auto& band = processor.getBand (k);

            if (k % 2 == 0)
            {
                setBell (band, 300.0 * std::pow (2.0, k / 10.0), k % 4 == 0 ? 2.0 : -2.0);
            }
            else
            {
                band.setType (64);
                band.setPlainValue (BandSlot::order, 8.0);
                band.setPlainValue (BandSlot::frequency, 15000.0);
            }
        }

        long long heapCalls = 0;
        juce::AudioBuffer<float> after (2, changeSamples);
        const auto render = [&] (int start, int end)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            for (int done = start; done < end; done += blockSize)
            {
                const auto length = juce::jmin (blockSize, end - done);
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        view.setSample (c, i, quadratureSine (c, settleSamples + done + i));

                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    ScopedAllocationCounter counter;
                    processor.processBlock (view, midi);
                    heapCalls += counter.getAllocationsAndFrees();
                }

                for (int c = 0; c < 2; ++c)
                    after.copyFrom (c, done, view, c, 0, length);
            }
        };

        const auto before = renderThrough (processor, 2, settleSamples, { blockSize }, quadratureSine);
        ASSERT_EQ (processor.getNumActiveBands(), EqualizerPlugin::numBands);

        // As the settings menu does it: faded out around the reset, and back in once the new
        // kernels have taken over.
        ASSERT_TRUE (processor.addJob (std::make_unique<VxLib::VXAudioProcessor::FadeLevelJob> (processor, 0.0f, 0.05f)));
        ASSERT_TRUE (processor.addJob (std::make_unique<EqualizerPlugin::ResetJob> (processor, toDefaults, 100, 0.15f)));
        render (0, blockSize);
        EXPECT_EQ (processor.getBand (1).getParameters().type, 64) << "the audio thread only hands the reset over";

        // This thread stands in for the message thread, whose timer runs reached resets.
        processor.runReachedResetsOnMessageThread();
        EXPECT_EQ (processor.getBand (1).getParameters().type, toDefaults ? 10 : 0);
        render (blockSize, changeSamples);

        expectStepsWithinSteady (before, after);
        EXPECT_EQ (heapCalls, 0) << "allocations and frees on the audio thread";
        EXPECT_EQ (processor.getLevelFade().getTarget(), 1.0f) << "faded back in";
        EXPECT_EQ (processor.getLevelFade().getRemainingSamples(), 0);
    }
}
