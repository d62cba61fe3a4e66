#include "analyser/ColumnMapping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VxLib;

namespace
{
constexpr float none = noLevelDb;

/** One mapping over a synthetic bin row, amplitude levels, no tilt. */
struct Row
{
    std::vector<float> lnF, values;
    int width = 0;
    float lnMin = 0.0f, lnMax = 0.0f, lnNyquist = 100.0f;
    std::vector<float> out, scratch;
    ColumnMappingInput in;
    float maxLevel = none;

    void run()
    {
        out.assign ((size_t) width, 12345.0f);
        scratch.assign ((size_t) width, 0.0f);
        in.values = values.data();
        in.lnFrequencies = lnF.data();
        in.numBins = (int) values.size();
        in.out = out.data();
        in.scratch = scratch.data();
        in.width = width;
        in.lnMin = lnMin;
        in.lnMax = lnMax;
        in.lnNyquist = lnNyquist;
        processChannel (in, maxLevel);
    }
};

float amp (float db) { return std::pow (10.0f, db / 20.0f); }

/** 20 columns per octave from ln f = 5, one bin inside each column at -100 dB but a 0 dB
    spike in column 30. */
Row spikeRow (int width)
{
    Row row;
    row.width = width;
    row.lnMin = 5.0f;
    row.lnMax = 5.0f + (float) width / 20.0f * std::log (2.0f);
    const float columnWidth = (row.lnMax - row.lnMin) / (float) width;

    for (int i = 0; i < width; ++i)
    {
        row.lnF.push_back (row.lnMin + ((float) i + 0.75f) * columnWidth);
        row.values.push_back (i == 30 ? 1.0f : amp (-100.0f));
    }

    return row;
}

struct MappingCase
{
    const char* name;
    std::vector<float> lnF;
    std::vector<float> levelsDb;
    int width;
    float lnMin, lnMax, lnNyquist;
    int gapSize;
    std::vector<float> expected;
};
} // namespace

TEST (AnalyserColumnMapping, ColumnsOverSyntheticBinRows)
{
    const std::vector<MappingCase> cases {
        // Columns narrower than the bin spacing repeat the bin on their left; the columns
        // past the last bin show it while their left edge is below the Nyquist frequency.
        { "narrow columns and the Nyquist end rule",
          { std::log (1000.0f), std::log (2100.0f) }, { 0.0f, -20.0f }, 6, std::log (500.0f), std::log (4000.0f), std::log (2500.0f), 0,
          { 0.0f, 0.0f, 0.0f, -20.0f, -20.0f, none } },
        // A wide column shows its loudest bin among those whose lower edge falls into it;
        // bin 0's lower edge is 0 Hz, so it lies left of every column.
        { "one wide column",
          { 6.90f, 7.0f, 7.1f, 7.2f, 7.3f, 7.4f, 7.5f, 7.6f }, { 0.0f, -30.0f, -25.0f, -6.0f, -40.0f, -50.0f, -9.0f, -60.0f }, 1, 6.8f, 7.7f, 100.0f,
          0, { -6.0f } },
        // Sparse bins after columns of their own: a gap mark (6, 2) blanks columns 5 and 6.
        { "gaps between sparse bins",
          { 0.5f, 4.5f, 8.5f }, { -10.0f, -20.0f, -30.0f }, 10, 0.0f, 10.0f, 20.0f, 3,
          { -10.0f, -10.0f, -20.0f, -20.0f, -20.0f, none, none, -30.0f, -30.0f, -30.0f } },
        { "the same without gaps",
          { 0.5f, 4.5f, 8.5f }, { -10.0f, -20.0f, -30.0f }, 10, 0.0f, 10.0f, 20.0f, 0,
          { -10.0f, -10.0f, -20.0f, -20.0f, -20.0f, -20.0f, -30.0f, -30.0f, -30.0f, -30.0f } },
        // Columns at or above the Nyquist frequency, with the last bin elsewhere, show nothing.
        { "nothing above Nyquist",
          { 0.5f, 1.5f }, { -3.0f, -6.0f }, 4, 0.0f, 4.0f, 2.0f, 0, { -3.0f, -6.0f, none, none } },
        // A bin of zero has no level and never raises the maximum.
        { "zero bins",
          { 0.5f, 1.5f, 2.5f }, { -200.0f, -6.0f, -200.0f }, 3, 0.0f, 3.0f, 10.0f, 0, { none, -6.0f, none } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Row row;
        row.lnF = c.lnF;

        for (auto db : c.levelsDb)
            row.values.push_back (db <= -200.0f ? 0.0f : amp (db));

        row.width = c.width;
        row.lnMin = c.lnMin;
        row.lnMax = c.lnMax;
        row.lnNyquist = c.lnNyquist;
        std::vector<std::pair<int, int>> marks;
        row.in.gapSize = c.gapSize;
        row.in.gapMarks = &marks;
        row.run();

        ASSERT_EQ (row.out.size(), c.expected.size());

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (row.out[i], c.expected[i], 1.0e-3) << "column " << i;

        float loudest = none;

        for (auto db : c.levelsDb)
            if (db > -200.0f)
                loudest = std::max (loudest, db);

        EXPECT_NEAR (row.maxLevel, loudest, 1.0e-3);
    }
}

TEST (AnalyserColumnMapping, TiltAndPowerLevels)
{
    Row row;
    row.lnF = { std::log (500.0f), std::log (1000.0f), std::log (2000.0f) };
    row.values = { 0.01f, 0.01f, 0.01f };  // powers: -20 dB
    row.width = 3;
    row.lnMin = std::log (400.0f);
    row.lnMax = std::log (2500.0f);
    row.in.D = 10.0f;
    row.in.slope = 4.328085f;  // 3 dB per octave
    row.in.offset = -std::log (1000.0f) * row.in.slope;

    // Edges: bin 0 at 0 Hz lies left; columns are 0.61 octave wide.
    row.run();
    EXPECT_NEAR (row.maxLevel, -17.0f, 1.0e-3) << "2 kHz gains 3 dB";

    row.width = 1;
    row.lnMin = std::log (900.0f);
    row.lnMax = std::log (1100.0f);
    row.values = { 0.0f, 0.01f, 0.0f };
    row.maxLevel = none;
    row.run();
    EXPECT_NEAR (row.out[0], -20.0f, 1.0e-3) << "1 kHz keeps its level";
}

TEST (AnalyserColumnMapping, PeakEnvelopeSmoothingReachesOnePercentAfterItsWidth)
{
    auto row = spikeRow (60);
    row.in.smoothingAvg = 1.0f;
    row.run();

    EXPECT_NEAR (row.out[30], 0.0f, 1.0e-3);
    EXPECT_NEAR (row.out[10], -99.0f, 0.05f) << "20 columns (one octave) away: 1 % of the distance left";
    EXPECT_NEAR (row.out[50], -99.0f, 0.05f);
    EXPECT_NEAR (row.out[40], -90.0f, 0.05f) << "half an octave: 10 %";
    EXPECT_NEAR (row.out[29], row.out[31], 1.0e-3);

    for (int i = 0; i < 60; ++i)
        EXPECT_GE (row.out[(size_t) i], -100.0f - 1.0e-3f) << "the envelope never falls below the spectrum";
}

TEST (AnalyserColumnMapping, AverageSmoothingIsZeroPhaseAndKeepsTheLastColumn)
{
    auto row = spikeRow (61);
    row.values[60] = amp (-50.0f);
    row.in.smoothing = 0.5f;
    row.run();

    const float columnsPerOctave = 20.0f;
    const float k = std::exp (-std::log (100.0f) / (columnsPerOctave * 0.5f * 0.5f));
    EXPECT_NEAR (row.out[30], -100.0f + 100.0f * (1.0f - k) / (1.0f + k), 0.01f);
    EXPECT_NEAR (row.out[27], row.out[33], 1.0e-3) << "forward then backward: symmetric";
    EXPECT_NEAR (row.out[60], -50.0f, 1.0e-3) << "the last column keeps its value";
    EXPECT_LT (row.out[30], 0.0f);
}

TEST (AnalyserPeakList, OrderThresholdMinimumDistanceAndHold)
{
    PeakList list;
    list.prepare (3, 1.0f, 0.0f, 3.0f);
    EXPECT_EQ (list.getEntries().size(), 3u);
    EXPECT_EQ (list.getThreshold(), none);

    const float semitone = std::log (2.0f) / 12.0f;
    list.add (5.0f, -20.0f);
    list.add (6.0f, -10.0f);
    list.add (7.0f, -30.0f);

    // Ascending level, threshold = weakest.
    ASSERT_EQ (list.getEntries().size(), 3u);
    EXPECT_EQ (list.getEntries()[0].levelDb, -30.0f);
    EXPECT_EQ (list.getEntries()[2].levelDb, -10.0f);
    EXPECT_EQ (list.getThreshold(), -30.0f);

    list.add (8.0f, -40.0f);  // below the threshold
    EXPECT_EQ (list.getEntries()[0].lnFrequency, 7.0f);

    list.add (5.0f + 0.5f * semitone, -25.0f);  // near the -20 peak and weaker: dropped
    EXPECT_EQ (list.getEntries()[1].lnFrequency, 5.0f);

    list.add (5.0f + 0.5f * semitone, -15.0f);  // near and stronger: replaces it
    EXPECT_FLOAT_EQ (list.getEntries()[1].lnFrequency, 5.0f + 0.5f * semitone);
    EXPECT_EQ (list.getEntries()[1].strength, 1.0f);

    list.add (9.0f, -5.0f);  // far from all: replaces the weakest
    EXPECT_EQ (list.getEntries()[0].levelDb, -15.0f);
    EXPECT_EQ (list.getEntries()[2].lnFrequency, 9.0f);
    EXPECT_EQ (list.getThreshold(), -15.0f);

    // Zero or negative minimum distances still separate by 0.001 half-tone.
    list.prepare (3, 0.0f, 0.0f, 3.0f);
    EXPECT_NEAR (list.getMinDistance(), 5.776227e-5f, 1.0e-9f);
    list.prepare (3, -4.0f, 0.0f, 3.0f);
    EXPECT_NEAR (list.getMinDistance(), 5.776227e-5f, 1.0e-9f);

    // Hold ageing: blocks of 1764 samples at 44.1 kHz and 3 s hold empty an unchallenged
    // peak after 75 blocks.
    PeakList aged;
    aged.prepare (1, 5.0f, 0.0f, 3.0f);
    aged.add (6.0f, -3.0f);
    const float elapsed = 1764.0f / 44100.0f;

    for (int block = 0; block < 74; ++block)
        aged.prepare (1, 5.0f, elapsed, 3.0f);

    ASSERT_FALSE (aged.getEntries()[0].isEmpty());
    EXPECT_NEAR (aged.getEntries()[0].strength, 1.0f - 74.0f * elapsed / 3.0f, 1.0e-4);

    for (int block = 0; block < 3; ++block)
        aged.prepare (1, 5.0f, elapsed, 3.0f);

    EXPECT_TRUE (aged.getEntries()[0].isEmpty());

    // No hold: every peak is emptied at once.
    aged.add (6.0f, -3.0f);
    aged.prepare (1, 5.0f, elapsed, 0.0f);
    EXPECT_TRUE (aged.getEntries()[0].isEmpty());
    EXPECT_EQ (aged.getThreshold(), none);
}

TEST (AnalyserColumnMapping, PeakDetectionKeepsTheMinimumPitchDistanceAndTheSpan)
{
    // Bins every 0.5 half-tone around 1 kHz; three loud ones.
    const float step = std::log (2.0f) / 24.0f;
    Row row;
    row.width = 40;
    row.lnMin = std::log (1000.0f);
    row.lnMax = row.lnMin + 40.0f * step;

    for (int i = 0; i < 40; ++i)
    {
        row.lnF.push_back (row.lnMin + ((float) i + 0.75f) * step);
        row.values.push_back (amp (-60.0f));
    }

    row.values[10] = amp (-6.0f);
    row.values[11] = amp (-10.0f);  // half a half-tone above the loudest
    row.values[30] = amp (-12.0f);

    PeakList candidates, held;
    row.in.candidates = &candidates;
    row.in.held = &held;
    row.in.numPeaks = 3;
    row.in.minPitchDistance = 1.0f;
    row.in.peakHoldTime = 3.0f;
    row.in.blockLength = 1024;
    row.in.sampleRate = 48000.0;
    row.run();

    auto heldLevels = [&]
    {
        std::vector<float> levels;

        for (const auto& p : held.getEntries())
            if (! p.isEmpty())
                levels.push_back (std::round (p.levelDb));

        return levels;
    };

    // The -10 dB bin lies within one half-tone of the -6 dB one: only the louder is kept.
    EXPECT_EQ (heldLevels(), (std::vector<float> { -60.0f, -12.0f, -6.0f }));

    // With a minimum distance of 0.25 half-tone both are peaks.
    row.in.minPitchDistance = 0.25f;
    held.clear();
    row.run();
    EXPECT_EQ (heldLevels(), (std::vector<float> { -12.0f, -10.0f, -6.0f }));

    // A span of columns 25 .. 35 only sees the -12 dB peak; the earlier ones age but stay.
    held.clear();
    row.in.fromColumn = 25;
    row.in.toColumn = 35;
    row.run();
    EXPECT_EQ (heldLevels(), (std::vector<float> { -60.0f, -60.0f, -12.0f }));
}
