/*
 * Checks the analyser's path from sample block to drawable Output: analysis into magnitudes, then
 * channel combining, tilt, hold, mapping to columns and building rectangles. The FFT and band
 * analysers are fed sines whose levels are known beforehand, while FakeAnalyzer replaces the
 * analysis with a table so that the shared steps can be compared exactly. An analyser takes its
 * settings when it is built; later changes go through loadSettings and apply at the next process
 * call. Levels depend on the blocks before them, so the number and length of blocks in each test
 * are part of its expected values.
 */
#include "AnalyserTestSupport.h"

#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerFFT.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
// The frequency limits are natural logarithms, the same scale as the bins' positions, here from 10
// Hz to 24 kHz over 800 columns.
const DisplayTransformer wideDisplay { 800, 400, std::log (10.0f), std::log (24000.0f) };

/** Feeds `blocks` blocks of a sine of the given amplitude per channel; returns the last Output. */
std::unique_ptr<SpectrumAnalyzerOutput> feedSines (SpectrumAnalyzerAbstract& analyzer, const std::vector<double>& frequencies,
                                                   const std::vector<float>& amplitudes, double rate, int blockLength, int blocks,
                                                   long long& position)
{
    std::unique_ptr<SpectrumAnalyzerOutput> output;
    juce::AudioBuffer<float> block ((int) frequencies.size(), blockLength);

    // The position is the caller's and moves on by one block each round. After 4 blocks of 4096 it
    // stands at 16384, and a second call goes on from there without a phase jump, which would
    // smear the spectrum.
    for (int b = 0; b < blocks; ++b)
    {
        // One amplitude is read for each frequency, so both vectors need the same length, which is
        // also the channel count the analyser is set up for.
        for (int ch = 0; ch < (int) frequencies.size(); ++ch)
            fillSine (block, ch, frequencies[(size_t) ch], rate, amplitudes[(size_t) ch], position);

        position += blockLength;
        // Earlier Outputs are dropped. The result is null if the last block gave none or if no
        // block was asked for, so callers check it first.
        output = analyzer.process (block, false, -1.0f, -1.0f);
    }

    return output;
}

int countRectangles (const juce::RectangleList<float>& list)
{
    return list.getNumRectangles();
}
} // namespace

TEST (AnalyserProcess, SilenceGivesNoLevelsAndNoAreas)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::FFTSizePowerOfTwo, 10);
    SpectrumAnalyzerFFT analyzer (config, wideDisplay, 48000.0);

    // A JUCE buffer remembers that it was cleared. Taking the mark away leaves the zeros in place
    // but hides the shortcut, so silence has to be found from the samples too.
    for (bool markedClear : { true, false })
    {
        juce::AudioBuffer<float> block (2, 1024);
        block.clear();

        if (! markedClear)
            block.setNotClear();

        auto output = analyzer.process (block, false, -1.0f, -1.0f);
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->inputPeakDb, noLevelDb);
        EXPECT_EQ (output->maxLevelDb, noLevelDb);
        EXPECT_EQ (output->numChannels, 2);
        // One list for each combination of two channels, the empty one included: 2 to the power of
        // 2.
        ASSERT_EQ (output->areas.size(), 4u);

        for (const auto& list : output->areas)
            EXPECT_EQ (countRectangles (list), 0);

        for (const auto& peaks : output->peaks)
            for (const auto& p : peaks)
                EXPECT_TRUE (p.isEmpty());
    }
}

TEST (AnalyserProcess, FullScaleSineOnABinReadsZeroDecibelsWithEveryWindow)
{
    const double rate = 48000.0;
    const int order = 12, N = 1 << order;

    // These are stored setting values, not an index range; the end of the test ties 12 and 14 to
    // window names.
    for (int window : { 1, 11, 12, 13, 14, 20 })
    {
        SCOPED_TRACE ("window " + std::to_string (window));
        SpectrumAnalyzerConfiguration config;
        config.setProperty (Keys::FFTSizePowerOfTwo, order);
        config.setProperty (Keys::FFTWindow, window);
        config.setProperty (Keys::NumInputChannels, 1);
        config.setProperty (Keys::ShowPinkNoiseAsFlatFrequencyResponse, false);
        // At 0 the release doesn't hold the level up, so the step to half scale further down is
        // read in full after two blocks.
        config.setProperty (Keys::ReleaseSpeed, 0);
        SpectrumAnalyzerFFT analyzer (config, wideDisplay, rate);

        // Magnitude index 0 belongs to transform bin 1, hence the added one. The sine is at 101 x
        // 48000 / 4096 = 1183.6 Hz and fits exactly 101 cycles into a transform, so no level is
        // lost between two bins.
        const int k = 100;  // bin k + 1
        const double f = (k + 1) * rate / N;
        long long position = 0;
        auto output = feedSines (analyzer, { f }, { 1.0f }, rate, N, 4, position);
        ASSERT_NE (output, nullptr);

        EXPECT_NEAR (toDb (analyzer.getMagnitudes().getSample (0, k)), 0.0f, 0.02f);
        EXPECT_NEAR (output->inputPeakDb, 0.0f, 0.01f);
        EXPECT_FALSE (output->isFadingIn);

        // Half scale reads -6 dB; with no tilt the loudest column level is the bin's.
        output = feedSines (analyzer, { f }, { 0.5f }, rate, N, 2, position);
        // Half amplitude is 20 x log10 (0.5) = -6.02 dB. The column level can be compared as well
        // because the pink-noise tilt was switched off above.
        EXPECT_NEAR (toDb (analyzer.getMagnitudes().getSample (0, k)), -6.02f, 0.02f);
        EXPECT_NEAR (output->maxLevelDb, -6.02f, 0.02f);

        // With a release of 18 dB/s the fall to silence is limited: two blocks of 4096 samples.
        config.setProperty (Keys::ReleaseSpeed, 18.0);
        // The analyser keeps the old release speed until the changed configuration is handed over.
        analyzer.loadSettings (config);
        feedSines (analyzer, { f }, { 0.0f }, rate, N, 2, position);
        // Two blocks last 8192 / 48000 = 0.171 s, and 18 dB/s over that time is 3.07 dB, so about
        // -9.09 dB is left although the input is already silent.
        EXPECT_NEAR (toDb (analyzer.getMagnitudes().getSample (0, k)), -6.02f - 18.0f * 2.0f * N / (float) rate, 0.02f);
    }

    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::FFTWindow, 12);
    // The temporary analyser lives to the end of the full expression, long enough for the name to
    // be compared.
    EXPECT_EQ (SpectrumAnalyzerFFT (config, wideDisplay, rate).getWindow().getName(), "Hann");
    config.setProperty (Keys::FFTWindow, 14);
    EXPECT_EQ (SpectrumAnalyzerFFT (config, wideDisplay, rate).getWindow().getName(), "Blackman");
}

// Channels analysed together must give the same magnitudes as each one analysed alone, so sharing
// a transform may not let one channel bleed into another.
TEST (AnalyserProcess, PairedTransformsEqualSeparateOnes)
{
    const double rate = 44100.0;
    // Has to stay 2 to the power of the 11 set below, since the comparison runs over N / 2
    // magnitudes.
    const int N = 2048;
    const std::vector<double> freqs { 440.0, 3000.0, 12345.0 };
    const std::vector<float> amps { 0.9f, 0.3f, 0.05f };

    // Two channels make a full pair; 1 and 3 leave one channel without a partner.
    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE ("channels " + std::to_string (channels));
        SpectrumAnalyzerConfiguration multi;
        multi.setProperty (Keys::FFTSizePowerOfTwo, 11);
        multi.setProperty (Keys::NumInputChannels, channels);
        SpectrumAnalyzerFFT together (multi, wideDisplay, rate);
        long long position = 0;
        // Five blocks of 700 are 3500 samples. As 700 doesn't divide 2048, transform lengths and
        // block ends don't line up, and samples must be carried from block to block.
        feedSines (together, { freqs.begin(), freqs.begin() + channels }, { amps.begin(), amps.begin() + channels }, rate, 700, 5, position);

        for (int ch = 0; ch < channels; ++ch)
        {
            SpectrumAnalyzerConfiguration single;
            single.setProperty (Keys::FFTSizePowerOfTwo, 11);
            single.setProperty (Keys::NumInputChannels, 1);
            SpectrumAnalyzerFFT alone (single, wideDisplay, rate);
            // Starts at 0 like the joint run, so both analysers get the same samples in the same
            // blocks.
            long long p = 0;
            feedSines (alone, { freqs[(size_t) ch] }, { amps[(size_t) ch] }, rate, 700, 5, p);

            float worst = 0.0f;

            for (int k = 0; k < N / 2; ++k)
                worst = std::max (worst, std::abs (together.getMagnitudes().getSample (ch, k) - alone.getMagnitudes().getSample (0, k)));

            // The bound is a linear magnitude, about -94 dB below full scale: rounding fits under
            // it, audible crosstalk doesn't.
            EXPECT_LT (worst, 2.0e-5f) << "channel " << ch;
        }
    }
}

TEST (AnalyserProcess, TiltIsZeroAtOneKilohertzAndFollowsTheCalibration)
{
    const double rate = 48000.0;
    const int N = 4096;
    const int k = 170;  // bin 171 at 2003.9 Hz
    const double f = (k + 1) * rate / N;

    // One combination of settings and the slope in dB per octave that it should add to the
    // displayed level.
    struct Case
    {
        bool pinkFlat;
        double compensation;
        int mode;
        double expectedPerOctave;
    };

    // The rows pin down how the settings interact. The flat pink setting gives FFT bins 3 dB per
    // octave and bands none, even with a compensation of 5 set beside it. With it off, a
    // compensation of 6 tilts FFT bins by the full 6 but bands by 3.
    for (const auto& c : { Case { true, 0.0, 1, 3.0 }, Case { false, 6.0, 1, 6.0 }, Case { false, 0.0, 1, 0.0 }, Case { true, 5.0, 2, 0.0 },
                           Case { false, 6.0, 2, 3.0 } })
    {
        SCOPED_TRACE (std::to_string (c.pinkFlat) + " " + std::to_string (c.compensation) + " mode " + std::to_string (c.mode));
        SpectrumAnalyzerConfiguration config;
        config.setProperty (Keys::FFTSizePowerOfTwo, 12);
        config.setProperty (Keys::NumInputChannels, 1);
        config.setProperty (Keys::FFTWindow, 20);
        config.setProperty (Keys::ShowPinkNoiseAsFlatFrequencyResponse, c.pinkFlat);
        config.setProperty (Keys::FrequencyResponseCompensationPerOctave, c.compensation);
        config.setProperty (Keys::AnalzerMode, c.mode);

        std::unique_ptr<SpectrumAnalyzerAbstract> analyzer;
        double frequency = f;

        if (c.mode == 1)
        {
            analyzer = std::make_unique<SpectrumAnalyzerFFT> (config, wideDisplay, rate);
        }
        else
        {
            auto analog = std::make_unique<SpectrumAnalyzerAnalog> (config, wideDisplay, rate);
            // Band 21 lies 7 octaves above the first band, at three bands per octave. The centre
            // is read before the move below empties the pointer.
            frequency = std::exp (analog->getBands()[21].lnCentre);  // 13.75 x 2^7 = 1760 Hz
            analyzer = std::move (analog);
        }

        long long position = 0;
        auto output = feedSines (*analyzer, { frequency }, { 1.0f }, rate, N, 6, position);
        ASSERT_NE (output, nullptr);

        float loudest = 0.0f;
        int loudestBin = 0;

        // Searching for the loudest bin ties the check to the bin that really sets the displayed
        // maximum, whichever analyser is in use.
        for (int b = 0; b < analyzer->getMagnitudes().getNumSamples(); ++b)
        {
            if (analyzer->getMagnitudes().getSample (0, b) > loudest)
            {
                loudest = analyzer->getMagnitudes().getSample (0, b);
                loudestBin = b;
            }
        }

        const double binFrequency = std::exp ((double) analyzer->getBinLogFrequencies().getSample (0, loudestBin));
        const double octavesFrom1k = std::log2 (binFrequency / 1000.0);
        // Taking the difference to the raw level cancels any small error in the level itself. At
        // 2003.9 Hz, 1.003 octaves above 1 kHz, a slope of 3 adds 3.01 dB; at 1760 Hz, 0.816
        // octaves above, it adds 2.45 dB.
        EXPECT_NEAR (output->maxLevelDb - toDb (loudest), c.expectedPerOctave * octavesFrom1k, 0.01);
    }
}

TEST (AnalyserProcess, BandAnalyserReadsASineAtItsBandCentre)
{
    const double rate = 48000.0;
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::AnalzerMode, 2);
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::ReleaseSpeed, 0);
    // The narrow range of 200 to 5000 Hz is part of the test: the band at 880 Hz is inside, the
    // lowest band at 13.75 Hz far below.
    const DisplayTransformer display { 400, 200, std::log (200.0f), std::log (5000.0f) };
    SpectrumAnalyzerAnalog analyzer (config, display, rate);
    const int band = 18;  // 13.75 x 2^6 = 880 Hz
    const double centre = std::exp (analyzer.getBands()[band].lnCentre);
    EXPECT_NEAR (centre, 880.0, 1.0e-6);

    long long position = 0;
    // Twelve blocks of 2400 samples are 0.6 s, which gives the band filters time to settle before
    // the levels are read.
    feedSines (analyzer, { centre }, { 1.0f }, rate, 2400, 12, position);

    EXPECT_NEAR (toDb (analyzer.getMagnitudes().getSample (0, band)), 0.0f, 0.3f);
    // Selectivity on both sides: the direct neighbours must be more than 3 dB down, and the band 6
    // places up, two octaves higher, more than 20 dB.
    EXPECT_LT (toDb (analyzer.getMagnitudes().getSample (0, band - 1)), -3.0f);
    EXPECT_LT (toDb (analyzer.getMagnitudes().getSample (0, band + 1)), -3.0f);
    EXPECT_LT (toDb (analyzer.getMagnitudes().getSample (0, band + 6)), -20.0f);

    // Bands wholly below the display are not filtered and read 0.
    EXPECT_EQ (analyzer.getMagnitudes().getSample (0, 0), 0.0f);
}

TEST (AnalyserProcess, RmsWithSineWeightingReadsTheSinePeakLevel)
{
    const double rate = 48000.0;
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::AnalzerMode, 2);
    config.setProperty (Keys::RMSOn, true);
    config.setProperty (Keys::RMSIntegration, 120.0);
    const DisplayTransformer display { 200, 100, std::log (500.0f), std::log (2000.0f) };
    SpectrumAnalyzerAnalog analyzer (config, display, rate);
    const int band = 18;
    const double centre = std::exp (analyzer.getBands()[band].lnCentre);

    long long position = 0;
    // Two different amplitudes show that the power of each channel is kept apart. Ten blocks of
    // 4800 samples make one second of steady input.
    auto output = feedSines (analyzer, { centre, centre }, { 0.5f, 0.25f }, rate, 4800, 10, position);
    ASSERT_NE (output, nullptr);

    // A sine of amplitude 0.5 has a mean power of 0.125, or -9.03 dB; the 3 dB weighting brings
    // that to -6.03, next to the peak level of -6.02. The values are powers, hence the factor 10
    // and not 20.
    EXPECT_NEAR (10.0f * std::log10 (analyzer.getRmsPowers().getSample (0, band)) + 3.0f, toDb (0.5f), 0.3f);
    EXPECT_NEAR (10.0f * std::log10 (analyzer.getRmsPowers().getSample (1, band)) + 3.0f, toDb (0.25f), 0.3f);
    EXPECT_EQ (output->rmsCurves.size(), 2u);

    // In FFT mode RMS is off whatever the setting says.
    config.setProperty (Keys::AnalzerMode, 1);
    // Built from the same configuration with RMS still switched on, so the empty curves below come
    // from the mode alone.
    SpectrumAnalyzerFFT fft (config, display, rate);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    EXPECT_TRUE (fft.process (block, false, -1.0f, -1.0f)->rmsCurves.empty());
}

TEST (AnalyserProcess, CombinerModesMergeTheChannels)
{
    SpectrumAnalyzerConfiguration config;
    // Four columns over 0 to 4 put each of the bins at 0.5, 1.5, 2.5 and 3.5 in the middle of its
    // own column.
    const DisplayTransformer display { 4, 60, 0.0f, 4.0f };
    config.setProperty (Keys::DisplayMinDb, -60.0);
    config.setProperty (Keys::DisplayMaxDb, 0.0);

    struct Case
    {
        int mode;
        int numChannels;
        float expectedMaxDb;
    };

    // Channel 0 at 1.0 in bin 1, channel 1 at 0.5 in bin 2, both 0.1 elsewhere.
    for (const auto& c : { Case { 1, 2, 0.0f }, Case { 2, 1, toDb (0.55f) }, Case { 3, 1, 0.0f }, Case { 4, 1, toDb (0.1f) } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        config.setProperty (Keys::ChannelCombinerMode, c.mode);
        FakeAnalyzer analyzer (config, display, 48000.0, { 0.5f, 1.5f, 2.5f, 3.5f });
        analyzer.setNext (0, { 0.1f, 1.0f, 0.1f, 0.1f });
        analyzer.setNext (1, { 0.1f, 0.1f, 0.5f, 0.1f });
        // FakeAnalyzer ignores the samples; the block just has to have the right channel count and
        // not be silent.
        auto block = constantBlock (2, 64);
        auto output = analyzer.process (block, false, -1.0f, -1.0f);
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->numChannels, c.numChannels);
        // The count of masks follows the channels left after combining: 4 lists for two channels,
        // 2 for one.
        EXPECT_EQ (output->areas.size(), (size_t) 1 << c.numChannels);
        EXPECT_EQ (output->peaks.size(), (size_t) c.numChannels);
        EXPECT_NEAR (output->maxLevelDb, c.expectedMaxDb, 1.0e-3);
    }
}

TEST (AnalyserProcess, AreaRectanglesPerChannelMaskForTwoChannels)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::DisplayMinDb, -60.0);
    config.setProperty (Keys::DisplayMaxDb, 0.0);
    // Switches on the shading strips that are checked at the end of the test.
    config.setProperty (Keys::ThreeDEffectID, 2);
    const DisplayTransformer display { 4, 60, 0.0f, 4.0f };  // y = -level
    FakeAnalyzer analyzer (config, display, 48000.0, { 0.5f, 1.5f, 2.5f, 3.5f });
    // Turns dB into the linear magnitudes that setNext takes, so the table can be written in the
    // same unit as the picture's height.
    auto amp = [] (float db) { return std::pow (10.0f, db / 20.0f); };
    analyzer.setNext (0, { amp (-10.0f), amp (-30.0f), amp (-70.0f), amp (-5.0f) });
    analyzer.setNext (1, { amp (-20.0f), amp (-20.0f), amp (-40.0f), amp (-5.0f) });

    auto block = constantBlock (2, 64);
    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    ASSERT_NE (output, nullptr);
    ASSERT_EQ (output->areas.size(), 4u);

    // Copies one mask's list into a vector so that it can be compared as a whole, order of the
    // rectangles included. Bit 0 of the mask stands for channel 0 and bit 1 for channel 1.
    auto rects = [&] (int mask)
    {
        std::vector<juce::Rectangle<float>> list;

        for (const auto& r : output->areas[(size_t) mask])
            list.push_back (r);

        return list;
    };

    using R = juce::Rectangle<float>;
    // Column 0: channel 0 louder: mask 1 from -10 down to -20, mask 3 from -20 to the bottom.
    // Column 1: channel 1 louder. Column 2: channel 0 below the range adds nothing of its own.
    // Column 3: equal levels, the whole column in mask 3 and a one-pixel strip in mask 1.
    EXPECT_EQ (rects (1), (std::vector<R> { R (0, 10, 1, 11), R (3, 5, 1, 1) }));
    // Each area is one pixel taller than its span. In column 1 channel 1 is alone from -20 down to
    // -30 dB, so y is 20 and the height 10 + 1. In column 2 it is alone from -40 to the bottom, 20
    // + 1.
    EXPECT_EQ (rects (2), (std::vector<R> { R (1, 20, 1, 11), R (2, 40, 1, 21) }));
    EXPECT_EQ (rects (3), (std::vector<R> { R (0, 20, 1, 41), R (1, 30, 1, 31), R (3, 5, 1, 56) }));

    // Shading strips above every area rectangle.
    ASSERT_EQ (output->shadeAreas1.size(), 4u);
    // The first area of mask 1 has its top at y 10. Three strips of 1.5 pixels are stacked right
    // above it: 5.5, 7.0 and 8.5, the last ending at 10.
    EXPECT_EQ (output->shadeAreas1[1].getRectangle (0), R (0, 5.5f, 1, 1.5f));
    EXPECT_EQ (output->shadeAreas2[1].getRectangle (0), R (0, 7.0f, 1, 1.5f));
    EXPECT_EQ (output->shadeAreas3[1].getRectangle (0), R (0, 8.5f, 1, 1.5f));
}

TEST (AnalyserProcess, FlatStretchesMergeIntoOneRectangleUnlessSmoothed)
{
    // One bin in the middle of each column and one pixel per dB, so bin indexes and levels can be
    // read as picture coordinates.
    const DisplayTransformer display { 40, 60, 0.0f, 40.0f };
    std::vector<float> lnF;

    for (int i = 0; i < 40; ++i)
        lnF.push_back ((float) i + 0.5f);

    for (bool smoothed : { false, true })
    {
        SpectrumAnalyzerConfiguration config;
        config.setProperty (Keys::NumInputChannels, 1);
        config.setProperty (Keys::DisplayMinDb, -60.0);
        config.setProperty (Keys::DisplayMaxDb, 0.0);

        // Even this very small smoothing has to turn the merging off.
        if (smoothed)
            config.setProperty (Keys::Smoothing, 0.001);

        FakeAnalyzer analyzer (config, display, 48000.0, lnF);
        analyzer.setNext (0, std::vector<float> (40, 0.1f));
        auto block = constantBlock (1, 64);
        auto output = analyzer.process (block, false, -1.0f, -1.0f);
        ASSERT_NE (output, nullptr);

        if (smoothed)
        {
            EXPECT_GT (output->areas[1].getNumRectangles(), 1);
        }
        else
        {
            ASSERT_EQ (output->areas[1].getNumRectangles(), 1);
            // The magnitude 0.1 is -20 dB, so the top is at 20 and the height 40 + 1, over the
            // full 40 columns.
            EXPECT_EQ (output->areas[1].getRectangle (0), juce::Rectangle<float> (0, 20, 40, 41));
        }
    }

    // Two equal bars with silence between them stay two bars.
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::DisplayMinDb, -60.0);
    config.setProperty (Keys::DisplayMaxDb, 0.0);
    FakeAnalyzer analyzer (config, display, 48000.0, lnF);
    std::vector<float> bars (40, 0.0f);

    // Bars of three and two columns at the same level; merging by level alone, without regard to
    // the gap, would join them.
    for (int i : { 2, 3, 4, 30, 31 })
        bars[(size_t) i] = 0.1f;

    analyzer.setNext (0, bars);
    auto block = constantBlock (1, 64);
    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    ASSERT_NE (output, nullptr);
    std::vector<juce::Rectangle<float>> drawn;

    // Empty rectangles draw nothing, so they are left out and don't count against the expected
    // bars.
    for (const auto& r : output->areas[1])
        if (! r.isEmpty())
            drawn.push_back (r);

    const std::vector<juce::Rectangle<float>> expected { { 2, 20, 3, 41 }, { 30, 20, 2, 41 } };
    EXPECT_EQ (drawn, expected);
}

TEST (AnalyserSettings, ANewSettingWaitsForNoBlockAndTakesEffectAtTheNextOne)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::DisplayMinDb, -60.0);
    const DisplayTransformer display { 40, 60, 0.0f, 40.0f };
    std::vector<float> lnF;

    for (int i = 0; i < 40; ++i)
        lnF.push_back ((float) i + 0.5f);

    FakeAnalyzer analyzer (config, display, 48000.0, lnF);
    analyzer.setNext (0, std::vector<float> (40, 0.1f));
    auto block = constantBlock (1, 64);
    // A first block with the old range gives the later checks a starting value that must change.
    EXPECT_EQ (analyzer.process (block, false, -1.0f, -1.0f)->minDb, -60.0f);

    // Another thread holds the analyser as a block in progress does, until told or until a
    // bound that only a waiting caller would reach.
    std::atomic<bool> held { false }, release { false }, heldToTheBound { false };
    std::thread blockInProgress ([&] {
        const juce::ScopedLock sl (analyzer.lock);
        held = true;
        // If a settings call did wait for the lock, this thread would never see the release. The
        // 30-second bound then turns a deadlock into a failed expectation.
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (! release && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        heldToTheBound = ! release;
    });

    // The calls below prove nothing unless the other thread already has the lock.
    while (! held)
        juce::Thread::sleep (1);

    config.setProperty (Keys::DisplayMinDb, -90.0);
    analyzer.loadSettings (config);
    const DisplayTransformer wider { 50, 60, 0.0f, 40.0f };
    // The result tells whether the transformer changed, so the same one a second time gives false.
    EXPECT_TRUE (analyzer.setDisplayTransformer (wider));
    EXPECT_FALSE (analyzer.setDisplayTransformer (wider));
    // The getter reports the new size straight away, before any block has been drawn with it.
    EXPECT_EQ (analyzer.getDisplayTransformer(), wider);
    EXPECT_TRUE (analyzer.hasPendingSettings());
    release = true;
    // The join comes before the flag is read, so the thread has written its final value. It also
    // has to come before the thread object is destroyed, since destroying a joinable thread ends
    // the program.
    blockInProgress.join();
    EXPECT_FALSE (heldToTheBound) << "the settings calls waited for the block in progress";

    // This block takes over both waiting changes together, the range and the width.
    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    EXPECT_FALSE (analyzer.hasPendingSettings());
    EXPECT_EQ (output->minDb, -90.0f);
    EXPECT_EQ (output->width, 50);

    // Only the newest of several changes arrives.
    config.setProperty (Keys::DisplayMinDb, -70.0);
    analyzer.loadSettings (config);
    config.setProperty (Keys::DisplayMinDb, -50.0);
    analyzer.loadSettings (config);
    // The -70 was replaced before a block could use it, so no Output is drawn with it.
    EXPECT_EQ (analyzer.process (block, false, -1.0f, -1.0f)->minDb, -50.0f);
}

TEST (AnalyserProcess, HoldFollowsTheMaximumThenDecays)
{
    const double rate = 48000.0;
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::HoldOn, true);
    config.setProperty (Keys::HoldTime, 0.1);
    config.setProperty (Keys::HoldSpeed, 20.0);
    const DisplayTransformer display { 4, 60, 0.0f, 4.0f };
    FakeAnalyzer analyzer (config, display, rate, { 0.5f, 1.5f, 2.5f, 3.5f });
    auto block = constantBlock (2, 1024);

    analyzer.setNext (0, { 0.5f, 0.1f, 0.1f, 0.1f });
    analyzer.setNext (1, { 0.2f, 0.8f, 0.1f, 0.1f });
    ASSERT_NE (analyzer.process (block, false, -1.0f, -1.0f), nullptr);
    // The hold is one curve for both channels: bin 0 takes 0.5 from channel 0, bin 1 takes 0.8
    // from channel 1.
    EXPECT_FLOAT_EQ (analyzer.getHoldMagnitudes().getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (analyzer.getHoldMagnitudes().getSample (0, 1), 0.8f);

    // Held for int (4800) - 1024 samples of counting: four more blocks, then 20 dB/s.
    analyzer.setNext (0, { 0.0f, 0.0f, 0.0f, 0.0f });
    analyzer.setNext (1, { 0.0f, 0.0f, 0.0f, 0.0f });

    // Four blocks are 4096 samples and the remaining count is 4800 - 1024 = 3776. It runs out
    // within the fourth block, and the fall begins with the next one.
    for (int b = 0; b < 4; ++b)
        analyzer.process (block, false, -1.0f, -1.0f);

    EXPECT_FLOAT_EQ (analyzer.getHoldMagnitudes().getSample (0, 1), 0.8f);

    for (int b = 0; b < 10; ++b)
        analyzer.process (block, false, -1.0f, -1.0f);

    // One block lowers the hold by 1024 x 20 / 48000 = 0.427 dB. Ten blocks make 4.27 dB, from
    // -1.94 down to -6.20 dB.
    const float perBlockDb = 1024.0f * 20.0f / 48000.0f;
    EXPECT_NEAR (toDb (analyzer.getHoldMagnitudes().getSample (0, 1)), toDb (0.8f) - 10.0f * perBlockDb, 1.0e-3);

    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    EXPECT_FALSE (output->holdCurve.isEmpty());
}

TEST (AnalyserProcess, FadeInRampsTheFirstEighthSecond)
{
    const double rate = 8000.0;  // 1000 samples of fade-in
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::NumInputChannels, 1);
    FakeAnalyzer analyzer (config, wideDisplay, rate, { 5.0f });

    // With samples of 1.0 the block shows the gain itself after the call, because process applies
    // the ramp in place. That is also why each step needs a new block.
    auto first = constantBlock (1, 600, 1.0f);
    auto output = analyzer.process (first, false, -1.0f, -1.0f);
    EXPECT_TRUE (output->isFadingIn);
    EXPECT_FLOAT_EQ (first.getSample (0, 0), 0.0f);
    // The gain is the sample's position over 1000, so sample 300 gets 0.3.
    EXPECT_NEAR (first.getSample (0, 300), 0.3f, 1.0e-5);

    auto second = constantBlock (1, 600, 1.0f);
    output = analyzer.process (second, false, -1.0f, -1.0f);
    EXPECT_TRUE (output->isFadingIn);
    // The ramp goes on across blocks: 600 / 1000 at the first sample, 999 / 1000 at sample 399,
    // and exactly 1 from sample 400. A block counts as fading in if the ramp was still running
    // when it began.
    EXPECT_NEAR (second.getSample (0, 0), 0.6f, 1.0e-5);
    EXPECT_NEAR (second.getSample (0, 399), 0.999f, 1.0e-5);
    EXPECT_EQ (second.getSample (0, 400), 1.0f);

    auto third = constantBlock (1, 600, 1.0f);
    output = analyzer.process (third, false, -1.0f, -1.0f);
    EXPECT_FALSE (output->isFadingIn);
    EXPECT_EQ (third.getSample (0, 0), 1.0f);

    analyzer.restartFadeIn();
    auto fourth = constantBlock (1, 600, 1.0f);
    EXPECT_TRUE (analyzer.process (fourth, false, -1.0f, -1.0f)->isFadingIn);
}

TEST (AnalyserProcess, ChannelMismatchGivesNoOutput)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::FFTSizePowerOfTwo, 9);
    SpectrumAnalyzerFFT analyzer (config, wideDisplay, 48000.0);
    // The default configuration expects two channels. More or fewer give a null Output, and the
    // same analyser must still take a matching block afterwards.
    auto block = constantBlock (3, 128);
    EXPECT_EQ (analyzer.process (block, false, -1.0f, -1.0f), nullptr);
    auto mono = constantBlock (1, 128);
    EXPECT_EQ (analyzer.process (mono, false, -1.0f, -1.0f), nullptr);
    auto stereo = constantBlock (2, 128);
    EXPECT_NE (analyzer.process (stereo, false, -1.0f, -1.0f), nullptr);
}

TEST (AnalyserProcess, PeakCountSpanAndFrozenOutputs)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::NumberOfPeakFrequenciesToDetect, 0);
    const DisplayTransformer display { 40, 60, 0.0f, 40.0f };
    std::vector<float> lnF;
    std::vector<float> values;

    for (int i = 0; i < 40; ++i)
    {
        lnF.push_back ((float) i + 0.5f);
        // Two clear peaks at bins 10 and 30, the first twice as strong, over a floor of 0.01,
        // which is -40 dB.
        values.push_back (i == 10 ? 0.5f : (i == 30 ? 0.25f : 0.01f));
    }

    FakeAnalyzer analyzer (config, display, 48000.0, lnF);
    analyzer.setNext (0, values);
    auto block = constantBlock (1, 480);

    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    EXPECT_EQ (output->numPeaks, 0);
    EXPECT_TRUE (output->peaks[0].empty());

    // The last two arguments give a span to search, here the whole width, and -1 for both means no
    // span. With a span two peaks are reported although the setting asks for none; the stronger
    // one, bin 10 at 10.5, is second.
    output = analyzer.process (block, false, 0.0f, 1.0f);
    EXPECT_EQ (output->numPeaks, 2);
    ASSERT_EQ (output->peaks[0].size(), 2u);
    EXPECT_FLOAT_EQ (output->peaks[0][1].lnFrequency, 10.5f);
    EXPECT_EQ (output->peaks[0][1].channel, 0);

    // Frozen: repeated empty blocks give identical Outputs; held peaks keep their strength.
    config.setProperty (Keys::NumberOfPeakFrequenciesToDetect, 2);
    config.setProperty (Keys::Frozen, true);
    analyzer.loadSettings (config);
    // Counting the analysis calls shows that frozen Outputs are made from the kept levels and not
    // from a new analysis.
    const int calls = analyzer.analyseCalls;
    // No samples at all, so a hold or release that moves with the block length has no time to move
    // either.
    juce::AudioBuffer<float> empty (1, 0);
    auto a = analyzer.process (empty, false, -1.0f, -1.0f);
    auto b = analyzer.process (empty, false, -1.0f, -1.0f);
    EXPECT_EQ (analyzer.analyseCalls, calls);
    EXPECT_EQ (a->peaks, b->peaks);
    EXPECT_EQ (a->areas[1].getNumRectangles(), b->areas[1].getNumRectangles());
    EXPECT_EQ (a->areas[1].getBounds(), b->areas[1].getBounds());
    EXPECT_EQ (a->maxLevelDb, b->maxLevelDb);

    // A display range under 0.1 dB is drawn as 0.1 dB.
    config.setProperty (Keys::DisplayMinDb, -40.0);
    config.setProperty (Keys::DisplayMaxDb, -40.0);
    analyzer.loadSettings (config);
    auto narrow = analyzer.process (empty, false, -1.0f, -1.0f);
    ASSERT_GT (narrow->areas[1].getNumRectangles(), 0);
    EXPECT_EQ (narrow->areas[1].getRectangle (0).getX(), 10.0f) << "-40 dB lies on the bottom edge";
    // The range is drawn as -40 to -39.9 dB, so a peak at -6.02 dB lies 33.98 / 0.1 x 60 = 20388
    // pixels above the bottom, at y -20328. The rectangle isn't cut off at the picture's top edge.
    EXPECT_NEAR (narrow->areas[1].getRectangle (0).getY(), 60.0f - (toDb (0.5f) + 40.0f) / 0.1f * 60.0f, 0.5f);
}

TEST (AnalyserProcess, ProcessAllocatesOnlyItsOutput)
{
    SpectrumAnalyzerConfiguration config;
    SpectrumAnalyzerFFT analyzer (config, wideDisplay, 48000.0);
    juce::AudioBuffer<float> block (2, 1920);
    long long position = 0;
    // Three blocks beforehand, 5760 samples, get one-time allocations out of the way so that they
    // aren't counted.
    feedSines (analyzer, { 1000.0, 2000.0 }, { 0.5f, 0.5f }, 48000.0, 1920, 3, position);
    // The measured block is filled before the counter starts and continues both sines at the
    // position reached so far.
    fillSine (block, 0, 1000.0, 48000.0, 0.5f, position);
    fillSine (block, 1, 2000.0, 48000.0, 0.5f, position);

    // The Output's own arrays and paths are the only per-block allocations.
    plakoris::test::ScopedAllocationCounter counter;
    auto output = analyzer.process (block, false, -1.0f, -1.0f);
    // The limit leaves room for the Output's arrays; a buffer allocated for each bin or column
    // would go far beyond it.
    EXPECT_LT (counter.getCount(), 20);
}
