// The equalizer's block processing rendered offline through the real processor: gain with
// no filters, band responses against their designs, kernel hand-over lengths, mid/side and
// single-channel modes, the output guard, the output gain ramp, the analyser feed and the
// real-time contract.

#include "EqualizerTestSupport.h"
#include "analyser/SpectrumAnalyzerThread.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace plakoris::test;
using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;

namespace
{
// One row pairs a host rate and an oversampling factor with block lengths that are used in turn
// and repeated, so { 64, 700, 1, 333 } starts again at 64 after 1098 samples.
struct RateAndBlocks
{
    double rate;
    std::vector<int> blocks;
    int factor;
};

// The rows mix steady blocks with odd and single-sample ones, so a result that depends on where a
// block boundary falls shows up. The last two rows repeat known host rates with 2x and 4x
// oversampling.
std::vector<RateAndBlocks> settings()
{
    return { { 44100.0, { 512 }, 1 },           { 48000.0, { 64, 700, 1, 333 }, 1 }, { 96000.0, { 1024 }, 1 },
             { 22050.0, { 31, 257 }, 1 },       { 44100.0, { 512 }, 2 },             { 48000.0, { 100, 480, 17 }, 4 } };
}

// Tests announce this length to prepare, so no rendered block exceeds what the processor was told
// to expect. The list must not be empty, because the iterator is dereferenced.
int maxBlock (const std::vector<int>& blocks)
{
    return *std::max_element (blocks.begin(), blocks.end());
}

// The value depends on channel and index alone, so a test can compute the expected input again
// instead of storing it. The remainder 0 to 20000 maps to -1 to 1: channel 0 at index 0 hashes to
// 0 and gives -1.
float noise (int channel, juce::int64 i)
{
    // A fixed pseudo-random signal, different per channel.
    auto x = (juce::uint32) (i * 2654435761u + (juce::uint32) channel * 40503u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (float) (x % 20001) / 10000.0f - 1.0f;
}

// Frequency is in Hz and gain in decibels, given as plain values rather than normalised ones. The
// band index counts from 0.
void setBell (EqualizerPlugin& processor, int band, double hz, double gain, double q)
{
    auto& filter = processor.getBand (band);
    filter.setType (10);
    filter.setPlainValue (BandSlot::frequency, hz);
    filter.setPlainValue (BandSlot::gain, gain);
    filter.setPlainValue (BandSlot::q, q);
}

// Gives the linear magnitude of the design the band uses now, the reference for measured levels.
// The band must have an applied design already, since the pointer is used without a check.
double designGainAt (EqualizerPlugin& processor, int band, double hz)
{
    auto& filter = processor.getBand (band);
    // The filter's own rate is used because oversampling raises it above the host rate: 1000 Hz at
    // 44100 Hz with factor 2 is 1000 / 88200 of the design rate.
    const auto designRate = filter.getParameters().sampleRate;
    // The lock stays held until the response is computed, so the design can't be exchanged while
    // it is being read.
    const EqualizerPlugin::Filter::Lock::ScopedLockType sl (filter.getLock());
    return std::abs (filter.getAppliedDesign()->response (hz / designRate));
}
} // namespace

//==============================================================================
TEST (EqualizerProcessing, WithoutFiltersTheOutputIsTheInputTimesTheGain)
{
    for (const auto& setting : settings())
    {
        SCOPED_TRACE (juce::String (setting.rate) + " x" + juce::String (setting.factor));

        for (const auto decibels : { 0.0, -6.0, 12.0 })
        {
            EqualizerPlugin processor;
            // The gain is set before prepare because the comparison below starts at the very first
            // sample, where a ramp from another gain would already fail.
            processor.getOutputGainParameter().setDecibels (false, decibels);
            prepareWithoutFilters (processor, setting.rate, maxBlock (setting.blocks), setting.factor);
            const auto out = renderThrough (processor, 2, 6000, setting.blocks, noise);
            EXPECT_EQ (processor.getNumActiveBands(), 0);

            // Decibels to a linear factor: -6 gives about 0.501 and 12 about 3.981. The tolerance
            // below scales with it, so louder settings are judged by the same relative error.
            const auto gain = (float) std::pow (10.0, decibels / 20.0);

            if (setting.factor == 1)
            {
                // Without oversampling there is no delay, so output and input can be compared at
                // the same index.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 6000; ++i)
                        ASSERT_NEAR (out.getSample (c, i), noise (c, i) * gain, 1.0e-5f * gain) << c << " " << i;
            }
            else
            {
                // Through the oversampling filters: the level survives, delayed by the latency.
                const auto sineOut = renderThrough (processor, 2, 8000, setting.blocks, sine (500.0, setting.rate));
                // A full-scale sine has an RMS of sqrt(0.5), so the quotient is the linear gain
                // itself. The first 4000 samples are skipped to leave out the latency and the
                // filters' start-up.
                EXPECT_NEAR (rms (sineOut, 0, 4000, 4000) / std::sqrt (0.5), gain, 0.02 * gain);
            }
        }
    }
}

TEST (EqualizerProcessing, ABandFiltersAsItsDesign)
{
    for (const auto& setting : settings())
    {
        SCOPED_TRACE (juce::String (setting.rate) + " x" + juce::String (setting.factor));
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, setting.rate, maxBlock (setting.blocks), setting.factor);
        // Tying the centre to the rate gives the probes periods of 80, 20 and 13.33 samples. The
        // 6000 measured samples then hold 75, 300 and 450 whole periods, so a cut-off period can't
        // distort the RMS.
        const auto centre = setting.rate / 20.0;
        setBell (processor, 3, centre, 9.0, 2.0);

        for (const auto probe : { centre / 4.0, centre, centre * 1.5 })
        {
            // Half of the 12000 samples pass before measuring, which leaves time for the band to
            // take over its kernel and for the filter to settle.
            const auto out = renderThrough (processor, 2, 12000, setting.blocks, sine (probe, setting.rate));
            const auto measured = rms (out, 1, 6000, 6000) / std::sqrt (0.5);
            EXPECT_NEAR (measured, designGainAt (processor, 3, probe), 0.02) << probe;
        }

        // Measured and designed gain could agree and both be wrong, so the design is also checked
        // against the requested 9 dB, a factor of about 2.818.
        EXPECT_NEAR (designGainAt (processor, 3, centre), std::pow (10.0, 9.0 / 20.0), 0.01);
        // The count reaches up to the highest band in use and includes the unused ones below it:
        // index 3 alone gives 4.
        EXPECT_EQ (processor.getNumActiveBands(), 4);
    }
}

TEST (EqualizerProcessing, ATypeChangeRunsInThenCrossFadesAtTheDesignRate)
{
    // At 44100 Hz with 2x oversampling (R = 88200 Hz): 7056 samples of run-in, then 10584
    // of cross-fade; the same lengths in host samples at any block sequence.
    for (const auto& blocks : std::vector<std::vector<int>> { { 512 }, { 97, 1000, 3 } })
    {
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, 44100.0, maxBlock (blocks), 2);
        setBell (processor, 0, 1000.0, 6.0, 1.0);
        // This run lets the band take its first kernel, so the type change further down has
        // something to fade from.
        renderThrough (processor, 2, 2048, blocks, noise);

        auto& kernels = processor.getBand (0).getKernelProcessor();
        // Lengths count samples at the design rate: 10584 / 88200 is 0.12 s of fade, and 7056 /
        // 88200 is 0.08 s of run-in.
        EXPECT_EQ (kernels.getTransitionLength(), 10584);
        EXPECT_EQ (kernels.getPreRollLength(), 7056);
        ASSERT_NE (kernels.getCurrentKernel(), nullptr);

        // The first kernel of a prepared band takes over without a transition.
        EXPECT_FALSE (kernels.isTransitionRunning());

        processor.getBand (0).setType (7);
        juce::int64 hostDone = 0;
        // -1 means not seen yet. If a phase never starts or ends, the loop still stops at 20000
        // and the expectations fail on that value.
        juce::int64 runInEnded = -1, fadeEnded = -1;

        // Rendering a single sample per call finds both hand-over points to the exact host sample.
        // Together they need 3528 + 5292 = 8820 samples, well inside the limit.
        while (hostDone < 20000)
        {
            renderThrough (processor, 2, 1, { 1 }, noise, hostDone);
            ++hostDone;
            const juce::ScopedLock sl (processor.getCallbackLock());

            // The sample just rendered already belongs to the fade, so it is taken off the run-in:
            // the fade is first seen after sample 3529, which leaves 3528. The end needs no such
            // correction, as the last fade sample counts as part of the fade.
            if (runInEnded < 0 && kernels.isTransitionRunning())
                runInEnded = hostDone - 1;

            if (runInEnded >= 0 && fadeEnded < 0 && ! kernels.isTransitionRunning())
                fadeEnded = hostDone;
        }

        // Each host sample is two design samples.
        EXPECT_EQ (runInEnded, 7056 / 2);
        EXPECT_EQ (fadeEnded - runInEnded, 10584 / 2);
    }
}

TEST (EqualizerProcessing, AFrequencyChangeGlidesWithoutANewKernel)
{
    EqualizerPlugin processor;
    prepareWithoutFilters (processor, 48000.0, 480);
    setBell (processor, 0, 1000.0, 6.0, 1.0);
    // The band has to hold a settled kernel first, or the pointer comparison below would say
    // nothing about the frequency change.
    renderThrough (processor, 2, 4800, { 480 }, noise);
    auto& kernels = processor.getBand (0).getKernelProcessor();
    const auto* before = kernels.getCurrentKernel();

    processor.getBand (0).setPlainValue (BandSlot::frequency, 3000.0);
    renderThrough (processor, 2, 480, { 480 }, noise);
    // The same address with nothing pending shows that the running kernel was retuned in place. A
    // replacement would have brought the run-in and cross-fade of a type change.
    EXPECT_EQ (kernels.getCurrentKernel(), before);
    EXPECT_EQ (kernels.getPendingKernel(), nullptr);
    EXPECT_FALSE (kernels.isTransitionRunning());

    // The retuned band must reach its full 6 dB, a factor of about 1.995, at the new centre. At 16
    // samples a period, the measured 4800 samples hold 300 whole periods.
    const auto out = renderThrough (processor, 2, 9600, { 480 }, sine (3000.0, 48000.0));
    EXPECT_NEAR (rms (out, 0, 4800, 4800) / std::sqrt (0.5), std::pow (10.0, 6.0 / 20.0), 0.02);
}

TEST (EqualizerProcessing, MidSideAndSingleChannelModesLeaveTheOtherChannelsDry)
{
    struct Case
    {
        int msMode;
        bool identicalChannels;
        bool leftFiltered, rightFiltered;
    };

    // Side only on identical channels: there is no side signal, nothing changes. Mid only:
    // both channels alike. Left / right only: the other channel stays dry.
    const Case cases[] { { 2, true, false, false }, { 1, true, true, true }, { 3, false, true, false }, { 4, false, false, true },
                         { 0, false, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.msMode);
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, 48000.0, 512);
        setBell (processor, 0, 1000.0, 12.0, 1.0);
        processor.getBand (0).setPlainValue (BandSlot::msMode, c.msMode);

        const auto signal = [&c] (int channel, juce::int64 i)
        {
            // Identical channels both carry channel 0's noise, which makes the difference between
            // left and right exactly zero.
            return c.identicalChannels || channel == 0 ? noise (0, i) : noise (1, i);
        };

        const auto out = renderThrough (processor, 2, 8192, { 512 }, signal);
        // A channel counts as filtered once any sample moves by more than 0.0001. The margin keeps
        // rounding in an otherwise dry path from counting as filtering.
        bool filtered[2] {};

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8192; ++i)
                filtered[ch] = filtered[ch] || std::abs (out.getSample (ch, i) - signal (ch, i)) > 1.0e-4f;

        EXPECT_EQ (filtered[0], c.leftFiltered);
        EXPECT_EQ (filtered[1], c.rightFiltered);

        // With equal inputs and only the mid filtered, any difference between the outputs would be
        // side signal that the processing itself created.
        if (c.msMode == 1)
            for (int i = 0; i < 8192; ++i)
                ASSERT_NEAR (out.getSample (0, i), out.getSample (1, i), 1.0e-5f);
    }
}

TEST (EqualizerProcessing, ABandProducingNaNOrInfinityLeavesItsBlockUnchanged)
{
    for (const auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() })
    {
        EqualizerPlugin processor;
        prepareWithoutFilters (processor, 48000.0, 256);
        setBell (processor, 0, 1000.0, 6.0, 1.0);
        // Ten good blocks come first so that the band is really filtering. An idle band would also
        // pass the bad block unchanged and prove nothing.
        renderThrough (processor, 2, 2560, { 256 }, noise);

        // One bad sample is placed 40 samples into the block that starts at 2560, on the left
        // channel alone.
        const auto poisoned = [bad] (int channel, juce::int64 i) { return i == 2600 && channel == 0 ? bad : noise (channel, i); };
        const auto out = renderThrough (processor, 2, 256, { 256 }, poisoned, 2560);
        EXPECT_TRUE (processor.getBand (0).outputInvalid.load());

        // Both channels must equal their input over the whole block, including the right one and
        // the 40 samples before the bad value. The guard drops the band's result as a whole.
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto expected = poisoned (c, 2560 + i);

                // NaN is unequal even to itself, so it needs its own check. Infinity compares
                // equal and goes through the exact comparison.
                if (std::isnan (expected))
                    EXPECT_TRUE (std::isnan (out.getSample (c, i)));
                else
                    ASSERT_EQ (out.getSample (c, i), expected) << c << " " << i;
            }
        }

        // The kernel's state was cleared: the next block filters again, finite and flagged clean.
        const auto next = renderThrough (processor, 2, 256, { 256 }, noise, 2816);
        EXPECT_FALSE (processor.getBand (0).outputInvalid.load());

        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (next.getSample (0, i)));
    }
}

TEST (EqualizerProcessing, TheOutputGainMovesWithoutAStep)
{
    constexpr double rate = 48000.0;
    EqualizerPlugin processor;
    prepareWithoutFilters (processor, rate, 512);
    const auto ones = [] (int, juce::int64) { return 1.0f; };
    // One block at the initial gain gives the ramp a known starting level of 1.
    renderThrough (processor, 2, 512, { 512 }, ones);

    // -6.02 dB is a factor of about 0.5, so with an input of ones the output samples trace the
    // gain curve directly.
    processor.getOutputGainParameter().setDecibels (false, -6.02);
    const auto out = renderThrough (processor, 2, (int) rate, { 512 }, ones);

    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 0.01f);
    float largestStep = 0.0f;

    for (int i = 1; i < out.getNumSamples(); ++i)
    {
        // The gain may only fall on its way down. The small allowance covers float rounding and
        // still catches an overshoot that swings back.
        ASSERT_LE (out.getSample (0, i), out.getSample (0, i - 1) + 1.0e-7f);
        largestStep = juce::jmax (largestStep, out.getSample (0, i - 1) - out.getSample (0, i));
    }

    // The whole way is 0.5, so a jump at a block boundary would far exceed this limit.
    EXPECT_LT (largestStep, 0.001f);

    // 99 % of the way after about 200 ms; the channels move alike.
    const auto at200ms = out.getSample (0, (int) (rate * 0.2) + 512);
    // At 99 % of the way, a hundredth of the 0.5 distance is left, hence 0.505. The sample read is
    // index 9600 + 512 = 10112, about 211 ms in.
    EXPECT_NEAR (at200ms, 0.5f + 0.01f * 0.5f, 0.004f);
    EXPECT_NEAR (out.getSample (0, (int) rate - 1), 0.5f, 0.001f);
    EXPECT_EQ (out.getSample (1, 1000), out.getSample (0, 1000));
}

TEST (EqualizerProcessing, SilentChannelsAreScannedAndCountedOnce)
{
    EqualizerPlugin processor;
    prepareWithoutFilters (processor, 48000.0, 256);
    setBell (processor, 0, 1000.0, 6.0, 1.0);
    const auto leftOnly = [] (int channel, juce::int64 i) { return channel == 0 ? noise (0, i) : 0.0f; };
    renderThrough (processor, 2, 1024, { 256 }, leftOnly);

    // The right channel has carried nothing but zeros, so it isn't counted although the layout has
    // two channels. The text shows one X per counted channel.
    EXPECT_EQ (processor.getUsedChannelCount(), 1);
    EXPECT_TRUE (processor.getChannelInfoText().endsWith ("\nUsed Channels:X"));
    EXPECT_EQ (processor.getChannelInfoText(), "Input Channels:2\nOutput Channels:2\nUsed Channels:X");

    renderThrough (processor, 2, 256, { 256 }, noise);
    EXPECT_EQ (processor.getChannelInfoText(), "Input Channels:2\nOutput Channels:2\nUsed Channels:XX");

    // The count can grow but doesn't shrink when a channel goes quiet again.
    renderThrough (processor, 2, 256, { 256 }, [] (int, juce::int64) { return 0.0f; });
    EXPECT_EQ (processor.getUsedChannelCount(), 2) << "a channel that falls silent stays counted";
}

TEST (EqualizerProcessing, PrepareSetsTheAnalyserFftSize)
{
    EqualizerPlugin processor;

    // 79999 Hz pins the switch from below: the larger size starts somewhere above it and at 96000
    // Hz at the latest. One instance is prepared again and again, so the size must also come back
    // down from 15 to 14.
    for (const auto [rate, expected] : { std::pair { 96000.0, 15 }, std::pair { 48000.0, 14 }, std::pair { 79999.0, 14 } })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getAnalyzerConfiguration().getDefaultFFTSizePowerOfTwo(), expected) << rate;
        EXPECT_EQ (processor.getAnalyzerThread().getSampleRate(), rate);
    }
}

TEST (EqualizerProcessing, BlocksReachTheAnalyserRing)
{
    EqualizerPlugin processor;
    prepareWithoutFilters (processor, 48000.0, 512);
    processor.getAnalyzerThread().rebuildAnalyzer();
    ASSERT_TRUE (processor.getAnalyzerThread().isAnalysing());

    renderThrough (processor, 2, 48000, { 512 }, noise);
    // Whether data flows is seen with a delay, so the test keeps the message loop running until
    // the state changes or the wait ends.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor.getAnalyzerThread().isDataFlowing(); }));

    // A block larger than the whole ring can never fit: it is dropped and counted, and
    // processing goes on.
    const auto droppedBefore = processor.getAnalyzerThread().getDroppedInputBlocks();
    // The maximum block length is raised first, because the 60000-sample block must be legal for
    // the processor and too large for the analyser alone.
    processor.prepareToPlay (48000.0, 65536);
    processor.getAnalyzerThread().rebuildAnalyzer();
    const auto out = renderThrough (processor, 2, 60000, { 60000 }, noise);
    EXPECT_EQ (processor.getAnalyzerThread().getDroppedInputBlocks(), droppedBefore + 1);
    // With no filters and unity gain the last sample must come through exactly, which shows that
    // the audio path doesn't depend on the analyser taking the block.
    EXPECT_EQ (out.getSample (1, 59999), noise (1, 59999));
    processor.getAnalyzerThread().stopAnalysis();
}

TEST (EqualizerProcessing, ProcessingAllocatesNothingAfterPrepare)
{
    for (const auto factor : { 1, 2 })
    {
        EqualizerPlugin processor;
        // The factor is set before prepare, so that the oversampling buffers are allocated there
        // and not during the counted blocks.
        processor.getOversamplingConfiguration().factor = factor;
        processor.prepareToPlay (48000.0, 512);

        // The default layout, and a band that cross-fades to a new type meanwhile.
        processor.getBand (7).setType (20);
        processor.getBand (7).setPlainValue (BandSlot::msMode, 1);
        processor.getOutputGainParameter().setDecibels (false, -3.0);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // 60 blocks are 30720 samples or 640 ms, so the change has time to run in and fade while
        // allocations are counted.
        for (int block = 0; block < 60; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, noise (c, block * 512 + i));

            const juce::ScopedLock sl (processor.getCallbackLock());
            // Created after the lock and after the buffer is filled, so the count covers
            // processBlock and nothing of the test's own work.
            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (counter.getAllocationsAndFrees(), 0) << "block " << block << " x" << factor;
        }
    }
}
