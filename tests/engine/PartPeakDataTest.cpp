/*
 * Checks how peaks (a minimum and a maximum per run of samples) are built from audio, counted in a
 * shared byte total and drawn as a waveform. The building tests compare each peak they look at
 * with extremes computed separately from the same source, and follow `peakBytes` in a
 * `PoolMemoryStatus` as the peak data comes and goes. The drawing tests paint peaks into a
 * transparent image and read its pixels back, so any alpha above zero means painted. Where peaks
 * are built block by block, the scans come first and `countIn` after them.
 */
#include <gtest/gtest.h>

#include "engine/pool/PartPeakData.h"
#include "engine/pool/PoolMemoryStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A signal whose every run of samples has a known extreme: sample i is (i mod 7 - 3) / 4.
juce::AudioBuffer<float> makeSource (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    // Channels are shifted by one sample each and the last one is negated, so peaks taken from the
    // wrong channel can show: over a run of 5 samples, channel 0 of three spans -0.75 to 0.25 and
    // channel 1 spans -0.5 to 0.5.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (float) ((i + ch) % 7 - 3) / 4.0f * (ch + 1 == channels ? -1.0f : 1.0f));

    return buffer;
}

TEST (PartPeakData, PeakCountsBytesAndTheShortLastRun)
{
    struct Case
    {
        int channels, samples, samplesPerPeak, peaks, lastRun;
    };

    // The number of peaks rounds up and the last run holds the rest: 262144 samples at 200 per
    // peak make 1310 full runs (262000 samples) and one of 144, so 1311 peaks.
    const Case cases[] = {
        { 2, 262144, 1024, 256, 1024 },
        { 1, 262144, 200, 1311, 144 },
        { 1, 37856, 1000, 38, 856 },
        { 3, 5, 200, 1, 5 },
        { 1, 10, 0, 10, 1 }, // at least one sample per peak
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.samples) + " / " + juce::String (c.samplesPerPeak));
        PoolMemoryStatus status;
        // Starting from 100 rather than 0 shows that the peaks add to the total and later take off
        // just their own share, instead of overwriting it.
        status.peakBytes.store (100);
        const auto source = makeSource (c.channels, c.samples);

        {
            PartPeakData peaks (source, c.samplesPerPeak, &status);
            ASSERT_EQ (peaks.getNumChannels(), c.channels);
            // A peak is two floats, 8 bytes: 2 channels of 256 peaks come to 4096.
            EXPECT_EQ (peaks.getBytes(), (juce::int64) c.channels * c.peaks * 8);
            EXPECT_EQ (status.peakBytes.load(), 100 + c.channels * c.peaks * 8);

            for (int ch = 0; ch < c.channels; ++ch)
            {
                ASSERT_EQ (peaks.getNumPeaks (ch), c.peaks);

                // The last peak covers exactly the last run.
                const int start = c.samples - c.lastRun;
                const auto range = juce::FloatVectorOperations::findMinAndMax (source.getReadPointer (ch, start), c.lastRun);
                EXPECT_EQ (peaks.getPeaks (ch).back().minimum, range.getStart());
                EXPECT_EQ (peaks.getPeaks (ch).back().maximum, range.getEnd());
            }
        }

        // The inner scope has ended, so the peaks are destroyed and their bytes must be off the
        // total again.
        EXPECT_EQ (status.peakBytes.load(), 100);
    }
}

TEST (PartPeakData, EveryRunHoldsItsExtremesWhetherScannedAtOnceOrInBlocks)
{
    // 70001 samples at 200 per peak leave a last run of a single sample, number 70000.
    constexpr int channels = 3, samples = 70001, perPeak = 200;
    juce::AudioBuffer<float> source (channels, samples);
    juce::Random random (23);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);
    // The random values stay within -0.5 and 0.5, so these planted ones are sure to be the
    // extremes of their runs. Samples 4000 and 4199 bound run 20 of channel 1; missing either
    // edge, or giving it to a neighbouring run, changes a peak.
    source.setSample (1, 4000, 3.0f);  // the first sample of a run
    source.setSample (1, 4199, -3.0f); // the last sample of a run
    source.setSample (2, samples - 1, 2.0f);

    // Blocks of one sample, blocks that split runs, that match them, and the loader's blocks.
    for (const int block : { samples, 1, 199, 200, 201, 4096, 65536 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (block));
        PoolMemoryStatus status;
        std::unique_ptr<PartPeakData> peaks;

        if (block == samples)
        {
            peaks = std::make_unique<PartPeakData> (source, perPeak, &status);
        }
        else
        {
            // Built without a source or a status, then filled by consecutive half-open ranges. A
            // run split by a block border must merge its parts: with blocks of 199, run 0 gets its
            // sample 199 from the second block.
            peaks = std::make_unique<PartPeakData> (channels, samples, perPeak);
            for (int start = 0; start < samples; start += block)
                peaks->scan (source, start, juce::jmin (samples, start + block));
            // Scanning alone reports nothing; the bytes appear in the total only once `countIn` is
            // called.
            EXPECT_EQ (status.peakBytes.load(), 0);
            peaks->countIn (&status);
        }

        EXPECT_EQ (status.peakBytes.load(), peaks->getBytes());

        for (int ch = 0; ch < channels; ++ch)
        {
            // The plus one is for the short last run, and holds because 70001 is no multiple of
            // 200: 350 + 1 = 351.
            ASSERT_EQ (peaks->getNumPeaks (ch), samples / perPeak + 1);

            for (int j = 0; j < peaks->getNumPeaks (ch); ++j)
            {
                const float* run = source.getReadPointer (ch, j * perPeak);
                const auto [lowest, highest] = std::minmax_element (run, run + juce::jmin (perPeak, samples - j * perPeak));
                ASSERT_EQ (peaks->getPeaks (ch)[(size_t) j].minimum, *lowest) << "channel " << ch << ", run " << j;
                ASSERT_EQ (peaks->getPeaks (ch)[(size_t) j].maximum, *highest) << "channel " << ch << ", run " << j;
            }
        }

        peaks.reset();
        EXPECT_EQ (status.peakBytes.load(), 0);
    }
}

TEST (PartPeakData, AnEmptySourceAddsNothing)
{
    PoolMemoryStatus status;
    juce::AudioBuffer<float> none;
    PartPeakData peaks (none, 200, &status);
    EXPECT_EQ (peaks.getNumChannels(), 0);
    EXPECT_EQ (status.peakBytes.load(), 0);

    // With no channels there is nothing to paint; the call only has to return.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    peaks.drawWaveform (g, 10, 10, 1.0f);
}

//==============================================================================
struct Drawing
{
    Drawing (int w, int h) : image (juce::Image::ARGB, w, h, true) {}

    void draw (const PartPeakData& peaks, float zoom)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        peaks.drawWaveform (g, image.getWidth(), image.getHeight(), zoom);
    }

    bool isPainted (int x, int y) const { return image.getPixelAt (x, y).getAlpha() > 0; }

    juce::Image image;
};

// Two channels whose every run of two samples holds the values lo and hi.
PartPeakData constantPeaks (float lo, float hi, int numPeaks)
{
    // This buffer is gone when the caller draws, so the peaks must hold their own values.
    juce::AudioBuffer<float> source (2, 2 * numPeaks);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2 * numPeaks; ++i)
            source.setSample (ch, i, i % 2 == 0 ? lo : hi);

    return PartPeakData (source, 2, nullptr);
}

TEST (PartPeakDataDrawing, LanesBarsAndClipping)
{
    struct Case
    {
        int height;
        float zoom, lo, hi;
        std::pair<int, int> lane0, lane1; // painted rows [first, end)
    };

    // Rows follow from centre and half lane: at height 100, zoom 2 and peak 0.5, the top is 25 -
    // 0.5 * 2 * 25 = 0. At zoom 4 the first lane reaches from -25 to 75, and the image cuts it to
    // 0 to 75. At height 101 the last row, 100, belongs to no lane and stays empty.
    const Case cases[] = {
        { 100, 1.0f, -1.0f, 1.0f, { 0, 50 }, { 50, 100 } },   // full scale reaches the lane edges
        { 101, 1.0f, -1.0f, 1.0f, { 0, 50 }, { 50, 100 } },   // centres 25 and 75, lanes of 50
        { 100, 2.0f, 0.0f, 0.5f, { 0, 25 }, { 50, 75 } },     // positive values go up from the centre
        { 100, 4.0f, -0.5f, 0.5f, { 0, 75 }, { 25, 100 } },   // clipped to the image, not to the lane
        { 100, 1.0f, 0.0f, 0.0f, { 24, 26 }, { 74, 76 } },    // silence: a one-pixel bar on each centre
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("height " + juce::String (c.height) + " zoom " + juce::String (c.zoom) + " peak " + juce::String (c.hi));
        const auto peaks = constantPeaks (c.lo, c.hi, 64);
        Drawing drawing (32, c.height);
        drawing.draw (peaks, c.zoom);

        for (int x : { 0, 15, 31 })
            for (int y = 0; y < c.height; ++y)
                ASSERT_EQ (drawing.isPainted (x, y), (y >= c.lane0.first && y < c.lane0.second) || (y >= c.lane1.first && y < c.lane1.second))
                    << x << ", " << y;
    }
}

TEST (PartPeakDataDrawing, AllZeroSourceGivesZeroPeaks)
{
    juce::AudioBuffer<float> silent (2, 4000);
    silent.clear();
    // Makes sure the buffer carries JUCE's cleared flag, the state this test is about.
    ASSERT_TRUE (silent.hasBeenCleared());
    PartPeakData peaks (silent, 200, nullptr);

    for (int ch = 0; ch < 2; ++ch)
        for (const auto& peak : peaks.getPeaks (ch))
            ASSERT_TRUE (peak.minimum == 0.0f && peak.maximum == 0.0f);
}

TEST (PartPeakDataDrawing, ColumnsWhosePeakIsNotFiniteStayEmpty)
{
    juce::AudioBuffer<float> source (1, 8);

    for (int i = 0; i < 8; ++i)
        source.setSample (0, i, 0.5f);

    for (int i : { 4, 5 })
        source.setSample (0, i, std::numeric_limits<float>::quiet_NaN());

    for (int i : { 6, 7 })
        source.setSample (0, i, std::numeric_limits<float>::infinity());

    // Four peaks on an image four pixels wide give one peak per column.
    PartPeakData peaks (source, 2, nullptr); // peaks 2 and 3 hold NaN and infinity

    Drawing drawing (4, 40);
    drawing.draw (peaks, 1.0f);

    const auto columnPainted = [&] (int x)
    {
        for (int y = 0; y < 40; ++y)
            if (drawing.isPainted (x, y))
                return true;

        return false;
    };

    // Each column covers its own peak and the next; the first peak decides.
    EXPECT_TRUE (columnPainted (0));
    // Column 1 also covers peak 2, which is NaN, yet must be painted since its own peak is finite.
    EXPECT_TRUE (columnPainted (1));
    EXPECT_FALSE (columnPainted (2));
    EXPECT_FALSE (columnPainted (3));
}

TEST (PartPeakDataDrawing, OnlyTheClipRegionIsPainted)
{
    const auto peaks = constantPeaks (-1.0f, 1.0f, 100);
    juce::Image image (juce::Image::ARGB, 50, 20, true);

    {
        // The inner block ends the `Graphics` before the pixels are read.
        juce::Graphics g (image);
        g.reduceClipRegion (10, 0, 5, 20);
        g.setColour (juce::Colours::white);
        peaks.drawWaveform (g, 50, 20, 1.0f);
    }

    // Row 10 lies in the second lane (rows 10 to 19), which full-scale peaks fill, so only the
    // clip can leave a column empty there.
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha() > 0, x >= 10 && x < 15) << x;
}
} // namespace
