/*
 * Tests how the display's level range follows the arrows and the input, and how peak labels are
 * placed, hit and worded. The adjuster fixture replaces the clock with a counter and calls the
 * timer callback by hand, so time passes in exact steps. A result put into the renderer with
 * show() stays current across ticks; the adjuster reads it and writes the new range into the
 * configuration. The marker fixture sets the renderer's peaks directly and looks labels up by
 * position. Automatic steps and label hits both need a running analysis.
 */
#include "DisplayTestSupport.h"

#include "analyser/display/SpectrumDisplayComponent.h"

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
struct AdjusterFixture : ::testing::Test
{
    AdjusterFixture()
    {
        adjuster.clock = [this] { return now; };
        // Starts both clocks at the same moment, so that the first tick measures 75 ms.
        adjuster.lastTickMs = now;
        adjuster.onActivityChange = [this] { ++activityChanges; };
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            now += 75;
            adjuster.timerCallback();
        }
    }

    void showLevels (float inputPeakDb, float maxLevelDb, bool fadingIn = false)
    {
        // The result's own range stays at the default -60 to 0 dB; the adjuster moves the range in
        // the configuration, which starts at -72 to -12.
        auto output = makeOutput (200, 100, 1);
        output->inputPeakDb = inputPeakDb;
        output->maxLevelDb = maxLevelDb;
        output->isFadingIn = fadingIn;
        show (renderer, std::move (output));
    }

    float minDb() const { return analyser.config.getDisplayMinDb(); }
    float maxDb() const { return analyser.config.getDisplayMaxDb(); }

    // Order matters: the renderer points at the thread and the adjuster refers to the
    // configuration, the thread and the renderer, so each is built after what it uses and
    // destroyed before it.
    RunningAnalyser analyser;
    SpectrumDisplayRenderer renderer { &analyser.thread };
    SpectrumDisplayComponent::DbRangeAdjuster adjuster { analyser.config, analyser.thread, renderer };
    juce::int64 now = 1000000;
    int activityChanges = 0;
};
} // namespace

TEST_F (AdjusterFixture, HeldArrowsMoveTheRangeKeepingItsSpanAndStopAtTheLimits)
{
    analyser.config.setProperty (Keys::AutoAdjustMinMaxDbID, false);
    ASSERT_EQ (minDb(), -72.0f);
    ASSERT_EQ (maxDb(), -12.0f);

    adjuster.direction = 1;
    tick (5);
    EXPECT_EQ (minDb(), -67.0f);
    EXPECT_EQ (maxDb(), -7.0f);
    EXPECT_TRUE (adjuster.movingUp);
    EXPECT_EQ (activityChanges, 1) << "told once when it became active";

    // From -7 the top needs 67 ticks to reach 60. The other 33 must change nothing, and the lower
    // end has to stop too, or the 60 dB span would shrink.
    tick (100);
    EXPECT_EQ (maxDb(), 60.0f) << "the top limit";
    EXPECT_EQ (minDb(), 0.0f);
    EXPECT_TRUE (adjuster.movingUp) << "still active while held at the limit";

    adjuster.direction = -1;
    // The bottom takes 120 ticks from 0 to -120. Turning round without an idle tick between is not
    // reported as a change of activity.
    tick (200);
    EXPECT_EQ (minDb(), -120.0f) << "the bottom limit";
    EXPECT_EQ (maxDb(), -60.0f);
    EXPECT_TRUE (adjuster.movingDown);
    EXPECT_FALSE (adjuster.movingUp);
    EXPECT_EQ (activityChanges, 1);

    adjuster.direction = 0;
    tick();
    EXPECT_FALSE (adjuster.movingUp || adjuster.movingDown);
    EXPECT_EQ (activityChanges, 2) << "told when it became idle";
    EXPECT_EQ (adjuster.steps, 0);
    EXPECT_FALSE (adjuster.autoMoved);
}

// Relies on automatic adjustment being on by default, since nothing here switches it on.
TEST_F (AdjusterFixture, LoudInputRaisesTheRangeAtOnceAndQuietInputLowersItAfterTwoSeconds)
{
    // Maximum level 0 dB above the top (-12): one step per tick until the top reaches it.
    showLevels (-3.0f, 0.0f);
    tick();
    EXPECT_EQ (maxDb(), -11.0f);
    EXPECT_TRUE (adjuster.autoMoved);
    EXPECT_EQ (adjuster.holdMs, 500);
    // Twelve steps in all take the top from -12 to 0, and the last one sets the hold to 500 ms
    // again.
    tick (11);
    EXPECT_EQ (maxDb(), 0.0f);
    EXPECT_EQ (minDb(), -60.0f);
    tick();
    EXPECT_EQ (maxDb(), 0.0f);
    EXPECT_FALSE (adjuster.autoMoved);
    EXPECT_EQ (adjuster.holdMs, 500 - 75) << "the hold runs down after the last automatic step";
    EXPECT_EQ (activityChanges, 1);
    // The remaining 425 ms run out in the sixth tick; the seventh shows that the hold stays at 0.
    tick (7);
    EXPECT_EQ (adjuster.holdMs, 0);
    EXPECT_EQ (activityChanges, 2) << "idle once the hold ran out";

    // The maximum in the lower half (below -30): nothing for two seconds, then one step a tick.
    showLevels (-40.0f, -45.0f);
    tick (26);  // 1950 ms
    EXPECT_EQ (maxDb(), 0.0f);
    tick();     // 2025 ms
    EXPECT_EQ (maxDb(), -1.0f);
    EXPECT_TRUE (adjuster.autoMoved);

    // One tick above the middle starts the count again.
    showLevels (-40.0f, -25.0f);
    // The range is now -61 to -1 with its middle at -31, so -25 lies above the middle and below
    // the top: the count is cleared and nothing moves.
    tick();
    EXPECT_EQ (adjuster.belowMiddleMs, 0);
    showLevels (-40.0f, -45.0f);
    tick (26);
    EXPECT_EQ (maxDb(), -1.0f);
    // The first of these ticks passes two seconds. Fourteen steps bring the top from -1 to -15,
    // where the middle is -45, and the remaining six change nothing.
    tick (20);
    // Lowered until the middle (min + 30) is no longer above -45.
    EXPECT_EQ (minDb(), -75.0f);
    EXPECT_EQ (maxDb(), -15.0f);
}

TEST_F (AdjusterFixture, NoAutomaticStepForQuietInputFadeInStoppedAnalysisOrWhenSwitchedOff)
{
    struct Case
    {
        const char* what;
        float inputPeakDb, maxLevelDb;
        bool fadingIn, autoOn, running;
    };

    // Each case breaks one condition for an automatic step. Otherwise a level of 10 dB would raise
    // the top of -12 on the first tick.
    const Case cases[] = {
        { "input below -80 dB", -81.0f, 10.0f, false, true, true },
        { "during the fade-in", -3.0f, 10.0f, true, true, true },
        { "no level", -3.0f, noLevelDb, false, true, true },
        { "switched off", -3.0f, 10.0f, false, false, true },
        { "analysis stopped", -3.0f, 10.0f, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        analyser.thread.setSampleRate (48000.0);
        analyser.thread.rebuildAnalyzer();
        analyser.config.setProperty (Keys::AutoAdjustMinMaxDbID, c.autoOn);
        showLevels (c.inputPeakDb, c.maxLevelDb, c.fadingIn);

        if (! c.running)
            analyser.thread.stopAnalysis();

        // 3000 ms, long enough for a lowering after two seconds to show as well.
        tick (40);
        EXPECT_EQ (maxDb(), -12.0f);
        EXPECT_EQ (minDb(), -72.0f);
        EXPECT_EQ (activityChanges, 0);
    }

    // At the upper limit an automatic upward request is used up without a change.
    analyser.thread.rebuildAnalyzer();
    analyser.config.setProperty (Keys::AutoAdjustMinMaxDbID, true);
    analyser.config.setProperty (Keys::DisplayMinDb, 0.0f);
    analyser.config.setProperty (Keys::DisplayMaxDb, 60.0f);
    showLevels (-3.0f, 70.0f);
    tick (3);
    EXPECT_EQ (maxDb(), 60.0f);
    EXPECT_EQ (adjuster.steps, 0);
}

namespace
{
struct MarkerFixture : ::testing::Test
{
    MarkerFixture()
    {
        analyser.thread.setDisplayTransformer (transformer);
        show (renderer, makeOutput (300, 150, 1, -60.0f, 0.0f));
    }

    // Maps 20 Hz to 0 and 20 kHz to 300 on a logarithmic scale and cuts off the fraction: 1000 Hz
    // gives 169.9 and so 169.
    static int expectedX (float hz)
    {
        return (int) (300.0 * (std::log ((double) hz) - std::log (20.0)) / (std::log (20000.0) - std::log (20.0)));
    }

    void setMarkers (std::vector<Peak> peaks)
    {
        // The markers are shared state of the renderer, so they are replaced under its main lock.
        const juce::ScopedLock ml (renderer.mainLock);
        renderer.markers.peaks = std::move (peaks);
    }

    bool hit (int x, int y, float& lnFrequency, float& levelDb)
    {
        return renderer.markers.findMarkerAt (300, 150, juce::Point<int> (x, y), lnFrequency, levelDb);
    }

    RunningAnalyser analyser;
    SpectrumDisplayRenderer renderer { &analyser.thread };
    const DisplayTransformer transformer { 300, 150, std::log (20.0f), std::log (20000.0f) };
};
} // namespace

TEST_F (MarkerFixture, LabelBoundsPointAtThePeakAndAreClampedToTheDisplay)
{
    struct Case
    {
        const char* what;
        float hz, db;
        int left, top;
    };

    // The label is 39 by 27 pixels, with 19 on either side of the peak's column and its lower edge
    // at the peak's row. At 2.5 pixels per dB, -20 dB is row 50 and the top is 23. The row is
    // rounded: -11.19 dB gives 27.975, so 28 and a top of 1. The top is held at 0, but a peak
    // below the range keeps its label low, at 148.
    const Case cases[] = {
        { "inside", 440.0f, -20.0f, expectedX (440.0f) - 19, 50 - 27 },
        { "left of the display", 10.0f, -20.0f, -19, 23 },
        { "right of the display", 30000.0f, -20.0f, 300 - 19, 23 },
        { "near the top", 1000.0f, -2.0f, expectedX (1000.0f) - 19, 0 },
        { "y 28 is the first below the top", 1000.0f, -11.19f, expectedX (1000.0f) - 19, 1 },
        { "y 27 still at the top", 1000.0f, -10.79f, expectedX (1000.0f) - 19, 0 },
        { "below the range", 1000.0f, -70.0f, expectedX (1000.0f) - 19, 150 + 25 - 27 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bounds = renderer.markers.getMarkerLabelBounds (300, 150, Peak { c.db, std::log (c.hz), 1.0f, 0 }, transformer);
        EXPECT_EQ (bounds, juce::Rectangle<int> (c.left, c.top, 39, 27));
    }

    const DisplayTransformer flat { 300, 150, 3.0f, 3.0f };
    EXPECT_EQ (renderer.markers.getMarkerLabelBounds (300, 150, Peak { -20.0f, std::log (440.0f), 1.0f, 0 }, flat).getX(), -19)
        << "an empty frequency span maps to x 0";
}

TEST_F (MarkerFixture, AClickFindsTheHighestVisibleLabelUnderIt)
{
    const float ln440 = std::log (440.0f), ln460 = std::log (460.0f);
    // Sorted by level as the renderer keeps them; the two labels overlap.
    setMarkers ({ Peak { noLevelDb, -1.0f, 1.0f, -1 }, Peak { -70.0f, std::log (3000.0f), 1.0f, 0 }, Peak { -20.0f, ln440, 1.0f, 0 },
                  Peak { -19.0f, ln460, -0.2f, 0 } });
    const int x = expectedX (440.0f);
    float lnF = 0.0f, db = 0.0f;

    ASSERT_TRUE (hit (x, 40, lnF, db));
    EXPECT_EQ (lnF, ln460) << "the higher level wins, even with its hold run out";
    EXPECT_EQ (db, -19.0f);

    // The labels cover columns 115 to 153 and 117 to 155. Column 115 therefore belongs to the 440
    // label alone, and one column further left misses both.
    ASSERT_TRUE (hit (x - 19, 26, lnF, db)) << "left edge, bottom row of the 440 label";
    EXPECT_EQ (lnF, ln440);
    EXPECT_FALSE (hit (x - 20, 30, lnF, db));
    EXPECT_FALSE (hit (expectedX (3000.0f), 140, lnF, db)) << "a marker below the range minimum has no label";

    // No label is drawn with an empty level range or a stopped analysis: none is hit.
    show (renderer, makeOutput (300, 150, 1, -30.0f, -30.0f));
    setMarkers ({ Peak { -20.0f, ln440, 1.0f, 0 } });
    EXPECT_FALSE (hit (x, 40, lnF, db));

    show (renderer, makeOutput (300, 150, 1, -60.0f, 0.0f));
    setMarkers ({ Peak { -20.0f, ln440, 1.0f, 0 } });
    // Proves that this click hits while the analysis runs, so the miss below comes from the stop.
    ASSERT_TRUE (hit (x, 40, lnF, db));
    analyser.thread.stopAnalysis();
    EXPECT_FALSE (hit (x, 40, lnF, db));

    // Hiding the display empties the result and the labels.
    analyser.thread.rebuildAnalyzer();
    renderer.resetCurrentOutput();
    EXPECT_TRUE (renderer.markers.peaks.empty());
    EXPECT_FALSE (hit (x, 40, lnF, db));
}

TEST (PeakLabelTexts, FrequencyNoteAndCents)
{
    // The oracle: semitones above 27.5 Hz (A0), the nearest note and the rest in cents.
    const auto expected = [] (double hz)
    {
        const double s = 12.0 * std::log2 (hz / 27.5);
        // The cast cuts towards zero. 2000 Hz is 74.21 semitones up, so n is 74, the name is B and
        // 21 cents remain. 20 Hz is at -5.51, which gives n = -5, a negative remainder, no name
        // and -51 cents.
        const int n = (int) (s + 0.5);
        static const char* names[] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
        juce::String note = n % 12 >= 0 ? names[n % 12] : "";
        const long cents = std::lround ((s - n) * 100.0);
        // The space after the name is added even without cents, as in "A ", and the signed text
        // brings its own, which makes two in "B  +21".
        note << " " << (cents > 0 ? " +" + juce::String (cents) : cents < 0 ? " -" + juce::String (-cents) : juce::String());
        return note;
    };

    struct Case
    {
        double hz;
        const char* line1;
        const char* line2;  // null: from the oracle
    };

    const Case cases[] = {
        { 440.0, "440Hz", "A " },
        { 2000.0, "2.00kHz", "B  +21" },
        { 440.0 * std::pow (2.0, -30.0 / 1200.0), "432Hz", "A  -30" },  // flat: rounded to the nearest cent
        { 440.0 * std::pow (2.0, -48.6 / 1200.0), "428Hz", "A  -49" },
        { 261.6256, "262Hz", "C " },
        { 466.1638, "466Hz", "A# " },
        { 999.4, "999Hz", nullptr },
        { 1000.0, "1.00kHz", nullptr },
        { 12543.85, "12.54kHz", nullptr },
        { 30.87, "31Hz", nullptr },
        { 20.0, "20Hz", nullptr },  // below A0: no name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        const auto [line1, line2] = PeakFrequencyMarkers::getLabelTexts ((float) std::log (c.hz));
        EXPECT_EQ (line1, c.line1);
        EXPECT_EQ (line2, c.line2 != nullptr ? juce::String (c.line2) : expected (c.hz));
    }

    // Written out so that this text does not rest on the oracle's arithmetic.
    EXPECT_EQ (PeakFrequencyMarkers::getLabelTexts (std::log (20.0f)).second, "  -51");
}
