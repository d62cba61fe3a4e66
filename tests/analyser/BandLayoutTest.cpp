/*
 * Checks how SpectrumAnalyzerAnalog divides the spectrum: band-pass bands on a logarithmic grid
 * from 13.75 Hz, closed by one high-pass that reaches the Nyquist frequency. The layout is first
 * recomputed from its formulas over many settings. Then analysers built from a configuration are
 * checked for their bands, buffer sizes and filter responses, and one is fed a sine. Edges and
 * centres are natural logarithms of Hz, so widths and distances are differences and std::exp gives
 * back the frequency.
 */
#include "analyser/SpectrumAnalyzerAnalog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VxLib;
namespace Keys = VxLib::Keys;

TEST (AnalyserBandLayout, CentresEdgesAndTheFinalHighPassOverRatesAndBandsPerOctave)
{
    const double ln2 = std::log (2.0);

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int b : { 1, 3, 12, 32 })
        {
            // Below 1 the width setting falls back to the grid spacing, so neighbouring bands
            // touch. From 1 on it sets the width to that fraction of an octave, whatever b is:
            // with b = 3, width 1 gives overlapping one-octave bands and width 6 gives
            // sixth-octave bands with gaps between them.
            for (int widthSetting : { -1, 1, 6 })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (b) + " per octave, width " + std::to_string (widthSetting));
                const auto bands = SpectrumAnalyzerAnalog::layoutBands (rate, b, widthSetting);
                const double lnNyquist = std::log (rate / 2.0);
                const double halfWidth = ln2 / (2.0 * (widthSetting >= 1 ? widthSetting : b));
                // Guards bands.size() - 1 and back() below: the size is unsigned, so an empty list
                // would wrap around.
                ASSERT_GE (bands.size(), 1u);

                // Every band-pass band: its place in the grid, edges half a width away,
                // both edges below Nyquist.
                for (size_t i = 0; i + 1 < bands.size(); ++i)
                {
                    const auto& band = bands[i];
                    const double expectedCentre = std::log (13.75) + ln2 * (double) i / b;
                    EXPECT_NEAR (band.lnCentre, expectedCentre, 1.0e-9);
                    EXPECT_NEAR (band.lnLower, expectedCentre - halfWidth, 1.0e-9);
                    EXPECT_NEAR (band.lnUpper, expectedCentre + halfWidth, 1.0e-9);
                    EXPECT_LT (band.lnUpper, lnNyquist);
                }

                // The next band of the grid fails the rule; the high-pass starts at its lower edge.
                const double nextCentre = std::log (13.75) + ln2 * (double) (bands.size() - 1) / b;
                // The high-pass sits at the grid place of the first band that no longer fits. At
                // 44100 Hz with three bands per octave that is index 32: centre about 22351 Hz,
                // upper edge about 25088 Hz, beyond the Nyquist frequency of 22050 Hz.
                EXPECT_GE (nextCentre + halfWidth, lnNyquist);
                const auto& highPass = bands.back();
                EXPECT_NEAR (highPass.lnLower, nextCentre - halfWidth, 1.0e-9);
                EXPECT_DOUBLE_EQ (highPass.lnUpper, lnNyquist);
                EXPECT_DOUBLE_EQ (highPass.lnCentre, lnNyquist);
            }
        }
    }

    // No bands per octave: only the high-pass from 1 Hz.
    const auto none = SpectrumAnalyzerAnalog::layoutBands (48000.0, 0, -1);
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].lnLower, 0.0);
}

TEST (AnalyserBandLayout, ThirdOctavesAt44100)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::AnalzerMode, 2);
    SpectrumAnalyzerAnalog analyzer (config, { 800, 400, std::log (10.0f), std::log (22050.0f) }, 44100.0);
    const auto& bands = analyzer.getBands();

    // BandsPerOctave and BandWidth keep their defaults of 3 and -1, which gives 32 band-passes and
    // the high-pass. The bands touch, so the high-pass starts at 19912.1 Hz, where band 31 ends.
    ASSERT_EQ (bands.size(), 33u);
    EXPECT_NEAR (std::exp (bands[0].lnLower), 12.25, 0.01);
    EXPECT_NEAR (std::exp (bands[0].lnUpper), 15.43, 0.01);
    EXPECT_NEAR (std::exp (bands[31].lnCentre), 17739.7, 0.1);
    EXPECT_NEAR (std::exp (bands[31].lnLower), 15804.3, 0.1);
    EXPECT_NEAR (std::exp (bands[31].lnUpper), 19912.1, 0.1);
    EXPECT_NEAR (std::exp (bands[32].lnLower), 19912.1, 0.1);
    EXPECT_EQ (analyzer.getBinLogFrequencies().getNumSamples(), 33);
    // The high-pass has a bin of its own, placed at the Nyquist frequency and not at its lower
    // edge.
    EXPECT_FLOAT_EQ (analyzer.getBinLogFrequencies().getSample (0, 32), std::log (22050.0f));
    EXPECT_EQ (analyzer.getMagnitudes().getNumSamples(), 33);
    EXPECT_EQ (analyzer.getRmsPowers().getNumChannels(), 2);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        ASSERT_NE (bands[i].filter, nullptr);
        // Two input channels still get filters for 8 channels; the twelve of the next test get 16.
        EXPECT_EQ (bands[i].filter->getNumChannels(), 8);
    }

    EXPECT_EQ (bands.back().filter->getName(), "Butterworth High Pass");
    EXPECT_EQ (bands.front().filter->getName(), "Butterworth Band Pass");

    // Band-pass edges sit at -3 dB, the high-pass passes everything above its edge.
    const auto& band = bands[20];
    const double lower = std::exp (band.lnLower), upper = std::exp (band.lnUpper);
    // response() takes the frequency as a fraction of the sample rate.
    EXPECT_NEAR (std::abs (band.filter->response (std::exp (band.lnCentre) / 44100.0)), 1.0, 0.02);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (band.filter->response (lower / 44100.0))), -3.01, 0.2);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (band.filter->response (upper / 44100.0))), -3.01, 0.2);
}

TEST (AnalyserBandLayout, SixteenChannelFiltersAndOverlappingOctaveBands)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::AnalzerMode, 2);
    config.setProperty (Keys::NumInputChannels, 12);
    // Only the width changes; the grid keeps its default of three bands per octave.
    config.setProperty (Keys::BandWidth, 1);
    SpectrumAnalyzerAnalog analyzer (config, { 800, 400, std::log (10.0f), std::log (24000.0f) }, 48000.0);

    const auto& bands = analyzer.getBands();
    EXPECT_EQ (bands[0].filter->getNumChannels(), 16);
    EXPECT_NEAR (bands[0].lnUpper - bands[0].lnLower, std::log (2.0), 1.0e-9) << "one octave wide";
    EXPECT_NEAR (bands[1].lnCentre - bands[0].lnCentre, std::log (2.0) / 3.0, 1.0e-9) << "centres a third apart";

    // Twelve channels of a sine at one band centre: every channel reads it.
    juce::AudioBuffer<float> block (12, 4800);
    const double f = std::exp (bands[20].lnCentre);

    // Six blocks of 4800 samples give the filter 0.6 s to settle on a sine of about 1397 Hz.
    // Counting samples as round * 4800 + i keeps the phase continuous; a jump at a block border
    // would excite the filters anew.
    for (int round = 0; round < 6; ++round)
    {
        for (int ch = 0; ch < 12; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, (float) std::sin (2.0 * 3.141592653589793 * f * (round * 4800 + i) / 48000.0));

        ASSERT_NE (analyzer.process (block, false, -1.0f, -1.0f), nullptr);
    }

    // The expected reading is the sine's amplitude of 1, not its RMS value of 0.707.
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_NEAR (analyzer.getMagnitudes().getSample (ch, 20), 1.0f, 0.05f) << "channel " << ch;
}
