/*
 * Pins down each oversampling family in detail: kernel shape, latency, minimum-phase response,
 * engine layout, and behaviour at odd factors, channel counts and settings. Most tests turn an
 * OversamplingSettings into a configuration, prepare a manager, send an impulse or sine through it
 * in blocks, and compare the result with a formula, a reference oversampler or another family.
 * Where a test has to look inside a manager, it constructs the concrete class instead of using the
 * factory. The configuration is held by the test for as long as its managers run, and edits to it
 * take effect at the next updateConfiguration().
 */
#include <gtest/gtest.h>

#include "OversamplingTestSupport.h"
#include "dsp/oversampling/OversamplingManagerGen1.h"
#include "dsp/oversampling/OversamplingManagerGen2FIR.h"
#include "dsp/oversampling/OversamplingManagerJuce.h"

using namespace plakoris::test;
using VxLib::OverSamplingConfiguration;
using VxLib::OversamplingManager;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** |H| of the digital Butterworth low pass of order n (bilinear transform) at f cycles per sample. */
double butterworthMagnitude (double f, double corner, int order)
{
    // The bilinear transform bends the frequency axis, so the ratio is taken between tangents, not
    // between the frequencies themselves. At the corner the ratio is 1 and the result is 1 /
    // sqrt(2), about 0.707, for every order; at f = 0 it is 1.
    const double ratio = std::tan (pi * f) / std::tan (pi * corner);
    return 1.0 / std::sqrt (1.0 + std::pow (ratio, 2.0 * order));
}
} // namespace

TEST (FirstGeneration, DefaultKernelIsTheSixtyFourTapWindowedSinc)
{
    const auto config = makeConfiguration ({});
    const auto manager = makePreparedManager<float> (*config, 1, 32, 48000.0);
    EXPECT_EQ (manager->latency, 16);

    // An impulse of 0.5 cancels the gain of 2 that upsampling applies, so the output is the kernel
    // itself. 32 input samples give 64 output samples, just enough to hold all the taps.
    const auto run = runOversampler (*manager, { impulse (32, 0.5) }, { 32 });
    const auto& taps = run.up[0];
    ASSERT_EQ (taps.size(), 64u);
    EXPECT_EQ (taps[0], 0.0);
    // The peak at index 32 of the doubled rate is 16 source samples in, which matches the latency
    // checked above.
    EXPECT_NEAR (taps[32], 0.5, 1e-7);
    EXPECT_LT (maxAbsDifference (taps, windowedSincKernel (2, 32, 1.0)), 1e-7);
    // Pairs run from 31 and 33 out to 1 and 63. Tap 0 has no partner, because its mirror image
    // would be index 64, one past the end.
    for (int i = 1; i < 32; ++i)
        EXPECT_NEAR (taps[(std::size_t) (32 - i)], taps[(std::size_t) (32 + i)], 1e-7) << i; // symmetric about the centre
}

// Each active filter adds half the kernel size, whatever the factor. Kernel 16 with both filters
// gives 8 + 8 = 16, kernel 32 with either one gives 16, and kernel 128 with both gives 64 + 64 =
// 128.
TEST (FirstGeneration, LatencyAddsUpOverBothFilters)
{
    const struct
    {
        int factor, kernelSize;
        bool up, down;
        int latency;
    } rows[] = {
        { 4, 16, true, true, 16 }, { 2, 32, true, false, 16 }, { 2, 32, false, true, 16 }, { 8, 4, true, true, 4 }, { 2, 128, true, true, 128 },
    };

    for (const int algorithm : { 1, 3 })
    {
        for (const auto& row : rows)
        {
            OversamplingSettings settings;
            settings.algorithm = algorithm;
            settings.factor = row.factor;
            settings.kernelSize = row.kernelSize;
            settings.filterUp = row.up;
            settings.filterDown = row.down;
            const auto config = makeConfiguration (settings);
            EXPECT_EQ (makePreparedManager<float> (*config, 2, 256, 44100.0)->latency, row.latency)
                << algorithm << " x" << row.factor << " " << row.kernelSize;
        }
    }
}

TEST (FirstGeneration, DownsamplingWithoutFilterKeepsEveryFactorthSample)
{
    for (const int algorithm : { 1, 3 })
    {
        OversamplingSettings settings;
        settings.algorithm = algorithm;
        const auto config = makeConfiguration (settings);
        const auto manager = makePreparedManager<double> (*config, 1, 16, 48000.0);

        juce::AudioBuffer<double> buffer (1, 16);
        buffer.clear();
        // The returned block is the manager's working memory, and downsample() reads from it.
        // Overwriting it with a ramp between the two calls therefore tests the decimation alone:
        // at factor 2, output j has to be ramp value 2j, so 0, 2, 4 up to 30.
        auto block = manager->upsample (buffer, 1, 16);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, (int) i, (double) i);

        manager->downsample (buffer, 1, 16);
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (buffer.getSample (0, j), 2.0 * j);
    }
}

TEST (FirstGeneration, PartitionedConvolutionFromTwoHundredFiftySixTaps)
{
    // The kernel has 32 x factor taps. Factor 8 gives 256 and switches to type 2, while factor 4
    // gives 128 and stays with type 1 although partitioning is requested in both rows.
    const struct
    {
        int factor;
        int type;
    } rows[] = { { 8, 2 }, { 4, 1 } };

    for (const auto& row : rows)
    {
        OversamplingSettings settings;
        settings.factor = row.factor;
        settings.partitioned = true;
        const auto config = makeConfiguration (settings);

        // The concrete class is needed here because the convolution type is read through its
        // upFirFilter member.
        VxLib::OversamplingManagerGen1<float> single (*config);
        VxLib::OversamplingManagerGen1<double> twice (*config);
        single.updateConfiguration (*config, false, 2, 400, 48000.0);
        twice.updateConfiguration (*config, false, 2, 400, 48000.0);
        EXPECT_EQ (single.upFirFilter->convolution->getType(), row.type);
        EXPECT_EQ (twice.upFirFilter->convolution->getType(), row.type);

        auto expected = windowedSincKernel (row.factor, 32, 1.0);
        for (auto& tap : expected)
            tap *= row.factor;

        const auto blocks = blockSequence (400, 0, 3);
        for (const auto& up : { runOversampler (single, { impulse (400) }, blocks).up[0], runOversampler (twice, { impulse (400) }, blocks).up[0] })
        {
            // The first pass pads the kernel with zeros to 400 x factor samples. The second finds
            // that length already and changes nothing.
            expected.resize (up.size(), 0.0);
            EXPECT_LT (maxAbsDifference (up, expected), 1e-5 * row.factor) << "x" << row.factor;
        }
    }
}

TEST (FirstGeneration, MinimumPhaseIsTheButterworthLowPassAtTheRaisedRate)
{
    for (const int factor : { 2, 4, 8 })
    {
        for (const int order : { 1, 4, 9 })
        {
            OversamplingSettings settings;
            settings.factor = factor;
            settings.minimumPhase = true;
            settings.order = order;
            settings.filterDown = true;
            settings.cutOff = 0.8;
            const auto config = makeConfiguration (settings);
            const auto manager = makePreparedManager<double> (*config, 1, 512, 48000.0);
            // The minimum-phase path reports no latency even with both filters active, unlike the
            // linear-phase path, which adds half a kernel for each.
            EXPECT_EQ (manager->latency, 0);

            const auto run = runOversampler (*manager, { impulse (4096) }, blockSequence (4096, 0, 5));
            // For factor 4 this is 0.8 / 8 = 0.1: the source Nyquist lies at 1 / (2 x 4) of the
            // raised rate, and the cut-off scales it.
            const double corner = 0.8 / (2.0 * factor); // cut-off x source Nyquist, per oversampled sample

            // The points cover zero frequency, both sides of the corner, the corner itself and a
            // spot near the raised Nyquist. Dividing by the factor removes the gain that makes up
            // for the stuffed zeros.
            for (const double f : { 0.0, 0.5 * corner, corner, 1.5 * corner, 0.45 })
                EXPECT_NEAR (magnitudeAt (run.up[0], f) / factor, butterworthMagnitude (f, corner, order), 1e-6)
                    << "x" << factor << " order " << order << " f " << f;
        }
    }
}

// The minimum-phase filters hold 16 channels each; more channels are filtered all the same,
// every one exactly as the first, on both paths.
TEST (FirstGeneration, MinimumPhaseFiltersEveryChannelBeyondSixteen)
{
    // With 16 channels to a filter, 16 just fills one, 17 needs a second, 33 a third, and 40
    // leaves the third half full.
    for (const int channels : { 16, 17, 33, 40 })
    {
        OversamplingSettings settings;
        settings.factor = 4;
        settings.minimumPhase = true;
        settings.order = 6;
        settings.filterDown = true;
        const auto config = makeConfiguration (settings);
        const auto manager = makePreparedManager<double> (*config, channels, 256, 48000.0);

        const std::vector<std::vector<double>> input ((std::size_t) channels, impulse (1024));
        const auto run = runOversampler (*manager, input, blockSequence (1024, 0, 3));
        // Factor 4 with the full cut-off of 1.0 puts the corner at 1 / (2 x 4).
        const double corner = 1.0 / 8.0;

        for (int c = 0; c < channels; ++c)
        {
            EXPECT_LT (maxAbsDifference (run.up[(std::size_t) c], run.up[0]), 1e-12) << channels << " channels, channel " << c;
            EXPECT_LT (maxAbsDifference (run.down[(std::size_t) c], run.down[0]), 1e-12) << channels << " channels, channel " << c;
        }

        // The loop above shows only that the channels agree, which would also hold if none were
        // filtered. This ties the last channel to the expected magnitude, about 0.707 at the
        // corner.
        EXPECT_NEAR (magnitudeAt (run.up[(std::size_t) channels - 1], corner) / 4, butterworthMagnitude (corner, corner, 6), 1e-6);

        // The filters' history is cleared for every channel alike.
        manager->reset();
        // Comparing with the first run, and not merely among channels, exposes history that
        // survived the reset in the last filter.
        const auto again = runOversampler (*manager, input, blockSequence (1024, 0, 3));
        EXPECT_LT (maxAbsDifference (again.up[(std::size_t) channels - 1], run.up[0]), 1e-12) << channels;
    }
}

TEST (FirstGeneration, FactorOneAndFewerInputChannelsOrSamples)
{
    for (const int algorithm : { 1, 3 })
    {
        OversamplingSettings settings;
        settings.algorithm = algorithm;
        settings.factor = 1;
        const auto config = makeConfiguration (settings);
        const auto manager = makePreparedManager<float> (*config, 2, 64, 48000.0);
        EXPECT_EQ (manager->latency, 0);
        EXPECT_EQ (manager->factor, 1);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.setSample (1, 5, 3.0f);
        const auto block = manager->upsample (buffer, 2, 64);
        // Factor 1 hands back the caller's own memory, so no sample is copied on the way up or
        // down.
        EXPECT_EQ (block.getChannelPointer (1), buffer.getWritePointer (1));
        manager->downsample (buffer, 2, 64);
        EXPECT_EQ (buffer.getSample (1, 5), 3.0f);

        config->factor = 4;
        manager->updateConfiguration (*config, false, 2, 64, 48000.0);
        juce::AudioBuffer<float> small (1, 10);
        small.clear();
        // The call asks for 2 channels of 64 samples, but the buffer holds 1 of 10. The request is
        // cut to what exists, which gives 1 channel of 10 x 4 = 40 samples.
        const auto limited = manager->upsample (small, 2, 64);
        EXPECT_EQ (limited.getNumChannels(), 1u);
        EXPECT_EQ (limited.getNumSamples(), 40u);
    }
}

TEST (FirstGeneration, PreparingForFewerChannelsLimitsTheBlockToThem)
{
    for (const int algorithm : { 1, 3 })
    {
        for (const bool partitioned : { false, true })
        {
            OversamplingSettings settings;
            settings.algorithm = algorithm;
            settings.factor = 8;
            settings.partitioned = partitioned;
            auto config = makeConfiguration (settings);
            const auto manager = makePreparedManager<float> (*config, 4, 64, 48000.0);
            // Going from 4 to 2 channels must also shrink the returned block. Otherwise channels 2
            // and 3 would expose memory left over from the earlier, wider prepare.
            manager->updateConfiguration (*config, false, 2, 64, 48000.0);

            // All four channels are offered on purpose: channel 2 has to come back empty while
            // channel 1 still gets the full response.
            const auto run = runOversampler (*manager, { impulse (64), impulse (64), impulse (64), impulse (64) }, { 64 });
            EXPECT_EQ (run.up[2].size(), 0u);

            auto expected = windowedSincKernel (8, 32, 1.0);
            for (auto& tap : expected)
                tap *= 8;
            expected.resize (512, 0.0);
            EXPECT_LT (maxAbsDifference (run.up[1], expected), 1e-4) << algorithm << (partitioned ? " partitioned" : "");
        }
    }
}

TEST (SecondGeneration, EqualsTheFirstGenerationForTheSameSettings)
{
    const struct
    {
        int factor, kernelSize;
        bool up, down;
        double cutOff;
    } rows[] = {
        { 2, 32, true, false, 1.0 }, { 4, 8, true, true, 0.8 }, { 8, 32, true, true, 1.0 }, { 2, 128, false, true, 0.5 }, { 16, 16, true, false, 0.9 },
    };

    for (const auto& row : rows)
    {
        for (const bool isDouble : { false, true })
        {
            OversamplingSettings settings;
            settings.factor = row.factor;
            settings.kernelSize = row.kernelSize;
            settings.filterUp = row.up;
            settings.filterDown = row.down;
            settings.cutOff = row.cutOff;
            const auto first = makeConfiguration (settings);
            // Changed after the first configuration was made, so the pair differs in the algorithm
            // and in nothing else.
            settings.algorithm = 3;
            const auto second = makeConfiguration (settings);

            const auto noise = randomSignal (2500, 17);
            const std::vector<std::vector<double>> input { { noise.begin(), noise.end() }, sine (2500, 0.1) };
            // Both runs use the same random block sizes, so the comparison also covers how each
            // family carries its filter history from block to block.
            const auto blocks = blockSequence (2500, 0, 23);
            OversamplingRun a, b;

            if (isDouble)
            {
                a = runOversampler (*makePreparedManager<double> (*first, 2, 1500, 44100.0), input, blocks);
                b = runOversampler (*makePreparedManager<double> (*second, 2, 1500, 44100.0), input, blocks);
            }
            else
            {
                a = runOversampler (*makePreparedManager<float> (*first, 2, 1500, 44100.0), input, blocks);
                b = runOversampler (*makePreparedManager<float> (*second, 2, 1500, 44100.0), input, blocks);
            }

            for (int c = 0; c < 2; ++c)
            {
                // The two families compute the convolution in different ways, so they agree within
                // rounding error and not bit for bit.
                EXPECT_LT (maxAbsDifference (a.up[(size_t) c], b.up[(size_t) c]), 1e-5) << "x" << row.factor << " " << row.kernelSize;
                EXPECT_LT (maxAbsDifference (a.down[(size_t) c], b.down[(size_t) c]), 1e-5) << "x" << row.factor << " " << row.kernelSize;
            }
        }
    }
}

// Algorithm 3 has no minimum-phase filter and ignores the setting. The latency stays at the
// linear-phase 16 + 16 = 32, and the output has to be identical to that of the configuration
// without the flag.
TEST (SecondGeneration, MinimumPhaseSettingKeepsTheLinearPhaseFilterInsteadOfMuting)
{
    OversamplingSettings settings;
    settings.algorithm = 3;
    settings.filterDown = true;
    const auto linear = makeConfiguration (settings);
    settings.minimumPhase = true;
    const auto minimum = makeConfiguration (settings);

    const auto a = makePreparedManager<float> (*linear, 1, 256, 48000.0);
    const auto b = makePreparedManager<float> (*minimum, 1, 256, 48000.0);
    EXPECT_EQ (b->latency, 32);

    const auto x = sine (2048, 0.02);
    const auto runA = runOversampler (*a, { x }, blockSequence (2048, 256));
    const auto runB = runOversampler (*b, { x }, blockSequence (2048, 256));
    // Two silent outputs would pass the equality check below, so this first makes sure that signal
    // comes through. A sine of amplitude 1 has an RMS of about 0.707.
    EXPECT_GT (rms (runB.down[0], 512), 0.5);
    EXPECT_EQ (maxAbsDifference (runA.down[0], runB.down[0]), 0.0);
}

// In these rows the hop is 64 x factor, and the taps number factor x kernelSize. The segment count
// is the whole part of taps / (fftSize - hop), plus one. Factor 8 with kernel 128 gives 1024 / 512
// + 1 = 3; factor 2 with kernel 128 gives 256 / 384 + 1 = 1. At the smallest hop, 128, the engine
// keeps three input segments although it has one filter segment.
TEST (SecondGeneration, EngineLayoutFollowsTheFactor)
{
    const struct
    {
        int factor, kernelSize;
        uint64_t hop, fftSize, segments, inputSegments;
    } rows[] = { { 2, 32, 128, 512, 1, 3 }, { 8, 128, 512, 1024, 3, 3 }, { 4, 128, 256, 512, 3, 3 }, { 2, 128, 128, 512, 1, 3 } };

    for (const auto& row : rows)
    {
        OversamplingSettings settings;
        settings.algorithm = 3;
        settings.factor = row.factor;
        settings.kernelSize = row.kernelSize;
        const auto config = makeConfiguration (settings);
        VxLib::OversamplingManagerGen2FIR<float> manager (*config);
        manager.updateConfiguration (*config, false, 2, 512, 48000.0);

        ASSERT_NE (manager.upEngine, nullptr);
        // The down filter is off by default, and no engine is built for a filter that isn't used.
        EXPECT_EQ (manager.downEngine, nullptr);
        EXPECT_EQ (manager.upEngine->getBlockSize(), row.hop);
        EXPECT_EQ (manager.upEngine->getFftSize(), row.fftSize);
        EXPECT_EQ (manager.upEngine->getNumSegments(), row.segments);
        EXPECT_EQ (manager.upEngine->getNumInputSegments(), row.inputSegments);
    }
}

TEST (JuceFamily, LatencyAndStagesFollowJuce)
{
    for (const bool minimumPhase : { false, true })
    {
        for (const int factor : { 2, 4, 8, 16 })
        {
            OversamplingSettings settings;
            settings.algorithm = 2;
            settings.factor = factor;
            settings.minimumPhase = minimumPhase;
            const auto config = makeConfiguration (settings);
            VxLib::OversamplingManagerJuce<float> manager (*config);
            manager.updateConfiguration (*config, false, 2, 100, 48000.0);

            // The reference is built with the same channel count, stages, filter type and block
            // length as the manager, because the latency depends on the filters chosen. Factor 16
            // gives 4 stages.
            juce::dsp::Oversampling<float> reference (2, (size_t) std::log2 (factor),
                                                      minimumPhase ? juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR
                                                                   : juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                      true, true);
            reference.initProcessing (100);
            EXPECT_EQ (manager.latency, (int) reference.getLatencyInSamples());
            EXPECT_EQ (manager.oversampling->getOversamplingFactor(), (size_t) factor);

            juce::AudioBuffer<float> buffer (2, 100);
            buffer.clear();
            // The output length has to follow the factor too: 100 samples at factor 16 become
            // 1600.
            EXPECT_EQ (manager.upsample (buffer, 2, 100).getNumSamples(), (size_t) (100 * factor));
        }
    }
}

TEST (JuceFamily, MinimumPhaseKeepsThePassBandLevel)
{
    OversamplingSettings settings;
    settings.algorithm = 2;
    settings.factor = 4;
    settings.minimumPhase = true;
    const auto config = makeConfiguration (settings);
    const auto manager = makePreparedManager<double> (*config, 1, 300, 44100.0);

    const auto x = sine (4000, 0.02);
    const auto run = runOversampler (*manager, { x }, blockSequence (4000, 300));
    // Levels are compared instead of samples, because a minimum-phase filter delays different
    // frequencies by different amounts and the output needn't line up with the input.
    EXPECT_NEAR (rms (run.down[0], 1000), rms (x, 1000), 1e-3);
}

TEST (JuceFamily, FactorOneAfterFourPassesThrough)
{
    OversamplingSettings settings;
    settings.algorithm = 2;
    settings.factor = 4;
    auto config = makeConfiguration (settings);
    const auto manager = makePreparedManager<float> (*config, 1, 64, 48000.0);
    EXPECT_GT (manager->latency, 0);

    config->factor = 1;
    // Going back to factor 1 has to clear the latency left by factor 4. Otherwise a host would go
    // on compensating for a delay that is no longer there.
    manager->updateConfiguration (*config, false, 1, 64, 48000.0);
    EXPECT_EQ (manager->latency, 0);

    const auto x = sine (256, 0.1);
    // The last block of 128 is twice the prepared size. It still passes whole, because at factor 1
    // the manager works on the caller's buffer and has no storage of its own to exceed.
    const auto run = runOversampler (*manager, { x }, { 64, 64, 128 });
    EXPECT_LT (maxAbsDifference (run.down[0], x), 1e-7);
    EXPECT_EQ (run.up[0].size(), 256u);
}

TEST (JuceFamily, RestoredFactorsBeyondItsStagesRunAtTheFactorItMakes)
{
    // 64 is beyond the four stages and stops at 16, while 3 and 12 are rounded down to the powers
    // of two 2 and 8.
    const struct
    {
        int requested, made;
    } rows[] = { { 64, 16 }, { 3, 2 }, { 12, 8 } };

    for (const auto& row : rows)
    {
        OversamplingSettings settings;
        settings.algorithm = 2;
        auto config = makeConfiguration (settings);
        config->factor = row.requested; // written directly, past the configuration's own limit
        VxLib::OversamplingManagerJuce<float> manager (*config);
        manager.updateConfiguration (*config, false, 1, 32, 48000.0);
        // The stored factor is the one that runs, not the one requested, so callers can size their
        // buffers from it.
        EXPECT_EQ (manager.factor, row.made);

        juce::AudioBuffer<float> buffer (1, 32);
        buffer.clear();
        EXPECT_EQ (manager.upsample (buffer, 1, 32).getNumSamples(), (size_t) (32 * row.made));
    }
}

// The rows cover a zero, negative and tiny kernel, a cut-off of zero, NaN and beyond Nyquist, and
// filter orders of 0 and 400. Prepare has to bring each into a usable range by itself.
TEST (AllFamilies, SettingsWrittenStraightIntoTheConfigurationCannotBreakAPrepare)
{
    // Values no menu offers; a restore would have clamped them.
    const struct
    {
        int kernelSize;
        double cutOff;
        int order;
        bool minimumPhase;
        bool passesTheSine; // a cut-off clamped to its lowest value filters it out
    } rows[] = { { 0, 1.0, 4, false, true },
                 { -7, 0.0, 4, false, false },
                 { 1, std::nan (""), 4, false, true },
                 { 32, 1.0, 0, true, true },
                 { 32, 5.0, 400, true, true } };

    for (const int algorithm : { 1, 2, 3 })
    {
        for (const auto& row : rows)
        {
            OversamplingSettings settings;
            settings.algorithm = algorithm;
            auto config = makeConfiguration (settings);
            // Written after makeConfiguration(), so limits applied there can't correct the values,
            // and before the prepare, which is where they are read.
            config->kernelSize = row.kernelSize;
            config->cutOff = row.cutOff;
            config->minimumPhaseOrder = row.order;
            config->minimumPhase = row.minimumPhase;

            const auto manager = makePreparedManager<float> (*config, 2, 128, 48000.0);
            const auto x = sine (1024, 0.02);
            const auto run = runOversampler (*manager, { x, x }, blockSequence (1024, 128));

            for (const auto& channel : run.down)
            {
                // One NaN or infinite coefficient would spread through the output, and in a
                // recursive filter it would stay there, so each sample is checked.
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (double v) { return std::isfinite (v); }));
                // The row with a cut-off of 0.0 is expected to remove the sine, so its level goes
                // unchecked for algorithms 1 and 3. The JUCE family takes no cut-off setting and
                // has to pass the sine in every row. A NaN cut-off must let it through as well.
                if (row.passesTheSine || algorithm == 2)
                    EXPECT_GT (rms (channel, 512), 0.3) << algorithm << " kernel " << row.kernelSize << " order " << row.order;
            }
        }
    }
}
