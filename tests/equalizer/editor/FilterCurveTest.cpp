#include "CurveTestSupport.h"

#include "../../gui/MouseTestSupport.h"
#include "../../gui/PaintTestSupport.h"
#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "foundation/IdentifierKeys.h"
#include "support/TestArtefacts.h"
#include "gui/ContrastColour.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace VxLib;
using namespace plakoris::test;

namespace
{
float columnOf (const FilterCurve& curve, double hz)
{
    return (float) (FilterCurve::fractionOf (hz) * curve.getWidth()) + 0.5f;
}

float middle (const FilterCurve& curve)
{
    return 0.5f * (float) curve.getHeight();
}

bool allAt (const juce::Path& path, float y, float fromX = -1.0f)
{
    for (auto p : pathPoints (path))
        if (p.x >= fromX && std::abs (p.y - y) > 0.01f)
            return false;

    return true;
}

juce::Point<float> knobCentre (const FilterCurve::FilterCurveDragKnob& knob)
{
    return knob.getPosition().toFloat() + juce::Point<float> (6.0f, 6.0f);
}
} // namespace

//==============================================================================
TEST (FilterCurve, WithoutBandsGroupZeroIsAFlatLineAcrossAndNothingElse)
{
    for (double rate : { 22050.0, 32000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        CurveFixture f (rate);
        f.curve->updateCurveAndKnobs();

        const auto points = pathPoints (f.curve->getChannelCurve (0));
        ASSERT_FALSE (points.empty());
        EXPECT_FLOAT_EQ (points.front().x, 0.5f);
        // Below 44.1 kHz the last columns are one horizontal line to the right edge.
        EXPECT_FLOAT_EQ (points.back().x, rate < 44100.0 ? 600.5f : 599.5f);
        EXPECT_TRUE (allAt (f.curve->getChannelCurve (0), middle (*f.curve)));

        for (int g = 1; g < FilterCurve::numChannelCurves; ++g)
        {
            EXPECT_FALSE (f.curve->isGroupDrawn (g)) << g;
            EXPECT_TRUE (f.curve->getChannelCurve (g).isEmpty()) << g;
        }

        for (int band = 0; band < EqualizerPlugin::numBands; ++band)
            EXPECT_EQ (f.curve->getKnob (band), nullptr);

        EXPECT_EQ (f.curve->getNumChildComponents(), 0);
    }
}

TEST (FilterCurve, ABellReachesItsGainAndTheCurvesStopAtNyquist)
{
    // +12 dB at 1 kHz with 12 dB above the middle: the peak touches the top edge.
    for (double rate : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        CurveFixture f (rate);
        f.setBand (0, standardBell, 1000.0, 12.0);
        f.set (0, BandSlot::q, 2.0);
        f.curve->setHalfRangeDb (12.0);

        const auto& group0 = f.curve->getChannelCurve (0);
        const auto points = pathPoints (group0);
        ASSERT_FALSE (points.empty());
        EXPECT_NEAR (pathYAt (group0, columnOf (*f.curve, 1000.0)), 0.0f, 1.5f);
        EXPECT_NEAR (pathYAt (group0, columnOf (*f.curve, 20.0)), middle (*f.curve), 0.5f);

        const float nyquistColumn = columnOf (*f.curve, rate / 2.0);

        if (rate < 44100.0)
        {
            // One horizontal line from the last column below Nyquist to the right edge.
            const auto& last = points[points.size() - 2];
            EXPECT_LT (last.x, nyquistColumn);
            EXPECT_GT (last.x, nyquistColumn - 1.5f);
            EXPECT_FLOAT_EQ (points.back().y, last.y);
        }
        else
        {
            // Every column, up to the last one at 22050 x 599 / 600 Hz.
            EXPECT_EQ (points.size(), 600u);
            EXPECT_FLOAT_EQ (points.back().x, 599.5f);
        }

        // The phase ends where the magnitude does.
        EXPECT_FLOAT_EQ (pathPoints (f.curve->getPhaseCurve()).back().x, points.back().x);
    }
}

TEST (FilterCurve, ChannelModesDrawTheirOwnGroups)
{
    struct Case
    {
        int mode;
        int group;
    };

    for (auto c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 4 }, Case { 10, 10 } })
    {
        SCOPED_TRACE (c.mode);
        CurveFixture f;
        f.setBand (0, standardBell, 1000.0, 6.0);
        f.set (0, BandSlot::msMode, c.mode);
        f.setBand (1, standardBell, 100.0, -6.0);
        f.curve->setHalfRangeDb (12.0);

        for (int g = 0; g < FilterCurve::numChannelCurves; ++g)
            EXPECT_EQ (f.curve->isGroupDrawn (g), g == 0 || g == c.group) << g;

        // Group 0 holds only the all-channels band; the mode's group holds both.
        const auto& all = f.curve->getChannelCurve (0);
        const auto& own = f.curve->getChannelCurve (c.group);
        const float half = middle (*f.curve);
        EXPECT_NEAR (pathYAt (all, columnOf (*f.curve, 1000.0)), half, 1.0f);
        EXPECT_NEAR (pathYAt (all, columnOf (*f.curve, 100.0)), half + 0.5f * half, 1.5f);
        EXPECT_NEAR (pathYAt (own, columnOf (*f.curve, 1000.0)), half - 0.5f * half, 1.5f);
        EXPECT_NEAR (pathYAt (own, columnOf (*f.curve, 100.0)), half + 0.5f * half, 1.5f);
    }
}

TEST (FilterCurve, ChannelGroupsAreStrokedInTheAnalysersChannelColours)
{
    CurveFixture f (48000.0, 300, 200);
    f.setBand (0, standardBell, 1000.0, 9.0);
    f.set (0, BandSlot::msMode, 4);
    f.curve->setHalfRangeDb (12.0);

    auto& configuration = f.processor.getAnalyzerConfiguration();
    configuration.setChannelColours ({ juce::Colour (0xff00ff00), juce::Colour (0xffff00ff) });
    const auto image = paintComponent ("curve_right_channel", *f.curve);

    // The right channel's curve rises around 1 kHz in the second colour; the first one is unused.
    const int x = (int) columnOf (*f.curve, 1000.0);
    const auto magenta = [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 60; };
    const auto green = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    EXPECT_GT (countPixels (image, { x - 20, 10, 40, 80 }, magenta), 20);
    EXPECT_EQ (countPixels (image, image.getBounds(), green), 0);
}

TEST (FilterCurve, BypassedBandsKeepAFaintKnobAndLeaveTheCurves)
{
    CurveFixture f;
    f.setBand (0, standardBell, 1000.0, 12.0);
    f.set (0, BandSlot::bypass, 1.0);
    f.curve->updateCurveAndKnobs();

    EXPECT_TRUE (allAt (f.curve->getChannelCurve (0), middle (*f.curve)));
    ASSERT_NE (f.curve->getKnob (0), nullptr);
    EXPECT_NEAR (f.curve->getKnob (0)->getAlpha(), 0.3f, 0.005f);

    f.set (0, BandSlot::bypass, 0.0);
    f.curve->updateCurveAndKnobs();
    EXPECT_FLOAT_EQ (f.curve->getKnob (0)->getAlpha(), 1.0f);
    EXPECT_FALSE (allAt (f.curve->getChannelCurve (0), middle (*f.curve)));

    // A band without a type loses its knob.
    f.set (0, BandSlot::filterType, 0);
    f.curve->updateCurveAndKnobs();
    EXPECT_EQ (f.curve->getKnob (0), nullptr);
    EXPECT_EQ (f.curve->getNumChildComponents(), 0);
}

TEST (FilterCurve, ResponsesThatAreNoNumberOrInfiniteDrawNothingWrong)
{
    // The designs guard their own values, so a broken response is handed in by a curve
    // that answers for one design.
    struct BrokenResponseCurve : public FilterCurve
    {
        using FilterCurve::FilterCurve;

        std::complex<double> designResponse (const Dsp::Filter& design, double fraction) const override
        {
            return &design == broken ? response : FilterCurve::designResponse (design, fraction);
        }

        const Dsp::Filter* broken = nullptr;
        std::complex<double> response;
    };

    CurveFixture f;
    f.setBand (3, standardBell, 1000.0, 6.0);
    f.setBand (4, standardBell, 3000.0, 6.0);
    auto* curve = new BrokenResponseCurve (f.processor, f.owner);
    f.curve.reset (curve);

    {
        const EqualizerPlugin::Filter::Lock::ScopedLockType sl (f.processor.getBand (4).getLock());
        curve->broken = f.processor.getBand (4).getAppliedDesign();
    }

    // No number: the phase is empty and every path ends at the first column; knobs stay.
    const double nan = std::nan ("");
    curve->response = { nan, nan };
    curve->setSize (600, 301);

    EXPECT_TRUE (curve->getPhaseCurve().isEmpty());
    EXPECT_EQ (pathPoints (curve->getChannelCurve (0)).size(), 1u);
    EXPECT_NE (curve->getKnob (3), nullptr);
    EXPECT_NE (curve->getKnob (4), nullptr);
    paintComponent ("curve_nan_response", *curve);

    // Marked out of range by the processing, the band is left out and the curves return.
    f.processor.getBand (4).outputInvalid = true;
    curve->updateCurveAndKnobs();
    EXPECT_FALSE (curve->getPhaseCurve().isEmpty());
    EXPECT_EQ (pathPoints (curve->getChannelCurve (0)).size(), 600u);
    f.processor.getBand (4).outputInvalid = false;

    // Infinite: drawn far beyond the top, still painted.
    curve->response = { std::numeric_limits<double>::infinity(), 0.0 };
    curve->updateCurveAndKnobs();
    EXPECT_EQ (pathPoints (curve->getChannelCurve (0)).size(), 600u);
    EXPECT_LT (curve->getChannelCurve (0).getBounds().getY(), -1000.0f);
    paintComponent ("curve_infinite_response", *curve);

    // A zero level range divides by zero: the paths hold only numbers the renderer takes.
    curve->broken = nullptr;
    curve->setHalfRangeDb (0.0);

    for (auto p : pathPoints (curve->getChannelCurve (0)))
        ASSERT_TRUE (std::abs (p.y) <= 1.0e6f) << p.x;
    paintComponent ("curve_zero_range", *curve);

    // A gain that is no number (a damaged value) leaves the knob on the middle line.
    curve->setHalfRangeDb (12.0);
    f.processor.getBand (3).setPlainValue (BandSlot::gain, nan);
    curve->updateCurveAndKnobs();
    EXPECT_NEAR (knobCentre (*curve->getKnob (3)).y, 150.0f, 1.0f);
}

TEST (FilterCurve, KnobsSitAtTheBandsFrequencyAndGain)
{
    struct Case
    {
        int type;
        double frequency, gain, halfRange;
        int width, height;
        float expectedAboveMiddle;
    };

    const Case cases[] = {
        { standardBell, 1000.0, 15.0, 30.0, 600, 301, 75.0f },
        { standardBell, 20.0, -6.0, 12.0, 400, 200, -50.0f },
        { standardBell, 22050.0, 0.0, 10.0, 301, 301, 0.0f },
        { standardBell, 100.0, 24.0, 12.0, 500, 300, 144.0f },  // above the range: whole at the top edge
        { standardBell, 100.0, -24.0, 12.0, 500, 300, -143.0f }, // below the range: whole at the bottom edge
        { standardLowCut, 500.0, 0.0, 24.0, 400, 301, 0.0f },    // no gain: always on the middle line
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        CurveFixture f (48000.0, c.width, c.height);
        f.curve->setHalfRangeDb (c.halfRange);
        f.setBand (2, c.type, c.frequency, c.gain);
        f.curve->updateCurveAndKnobs();

        auto* knob = f.curve->getKnob (2);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getWidth(), 13);
        EXPECT_EQ (knob->getHeight(), 13);
        EXPECT_TRUE (knob->isVisible());
        EXPECT_EQ (knob->getParentComponent(), f.curve.get());

        const auto centre = knobCentre (*knob);
        const float expectedX = (float) (std::log (c.frequency / 20.0) / std::log (22050.0 / 20.0) * (c.width - 1));
        EXPECT_NEAR (centre.x, expectedX, 1.0f);
        EXPECT_NEAR (0.5f * (float) c.height - centre.y, c.expectedAboveMiddle, 1.0f);
    }

    // Band colours turn through the hue circle: band 0 red, the knob keeps its band's colour.
    CurveFixture f;
    f.setBand (0, standardBell, 1000.0);
    f.setBand (5, standardBell, 2000.0);
    f.curve->updateCurveAndKnobs();
    EXPECT_EQ (f.curve->getKnob (0)->getColour(), juce::Colour (0xffff0000));
    EXPECT_NEAR (f.curve->getKnob (5)->getColour().getHue(), 0.9f, 0.01f);
}

TEST (FilterCurve, ReadoutFollowsTheMouseAndTheKnobs)
{
    CurveFixture f (48000.0, 300, 301);
    f.curve->setHalfRangeDb (30.0);

    // The middle column is the geometric middle of the axis, the middle row 0 dB.
    f.curve->mouseMove (mouseEvent (*f.curve, { 150.0f, 150.0f }));
    EXPECT_NEAR (f.curve->getHoverFrequency(), std::sqrt (20.0 * 22050.0), 1.0);
    EXPECT_NEAR (f.curve->getHoverLevel(), 0.0, 0.01);

    f.curve->mouseMove (mouseEvent (*f.curve, { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (f.curve->getHoverFrequency(), 20.0f);
    EXPECT_NEAR (f.curve->getHoverLevel(), 30.0 - 60.0 * 0.5 / 301.0, 1.0e-4);

    // Near the left edge the texts stay inside (centre clamped to 50): they start at x 0.
    const auto nearLeft = paintComponent ("curve_readout_left", *f.curve);
    const auto textPixel = [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBrightness() > 0.05f; };
    EXPECT_GT (countPixels (nearLeft, { 0, 0, 100, 50 }, textPixel), 0);

    f.curve->mouseExit (mouseEvent (*f.curve, { -5.0f, 0.0f }));
    EXPECT_EQ (f.curve->getHoverFrequency(), FilterCurve::noHoverFrequency);
    EXPECT_EQ (f.curve->getHoverLevel(), FilterCurve::noHoverLevel);

    // Over a knob: the band's own values; a type without gain shows the frequency alone.
    f.setBand (0, standardBell, 440.0, -4.5);
    f.setBand (1, standardLowCut, 80.0);
    f.curve->updateCurveAndKnobs();
    auto& bell = *f.curve->getKnob (0);
    bell.mouseMove (mouseEvent (bell, { 6.0f, 6.0f }));
    EXPECT_NEAR (f.curve->getHoverFrequency(), 440.0f, 0.01f);
    EXPECT_NEAR (f.curve->getHoverLevel(), -4.5f, 0.01f);

    auto& lowCut = *f.curve->getKnob (1);
    lowCut.mouseMove (mouseEvent (lowCut, { 6.0f, 6.0f }));
    EXPECT_NEAR (f.curve->getHoverFrequency(), 80.0f, 0.01f);
    EXPECT_EQ (f.curve->getHoverLevel(), FilterCurve::noHoverLevel);
}

TEST (FilterCurve, MouseMoveHighlightsTheNearestBand)
{
    CurveFixture f;
    f.setBand (0, standardBell, 100.0, 6.0);
    f.setBand (1, standardBell, 5000.0, -6.0);
    f.curve->updateCurveAndKnobs();

    EXPECT_TRUE (allAt (f.curve->getHighlightedBandCurve(), middle (*f.curve)));

    f.curve->mouseMove (mouseEvent (*f.curve, { columnOf (*f.curve, 4000.0), 10.0f }));
    EXPECT_EQ (f.owner.highlightedBand, 1);

    // The highlight area is the band's own response, closed along the 0 dB line.
    const auto area = f.curve->getHighlightedBandCurve().getBounds();
    EXPECT_NEAR (area.getBottom(), middle (*f.curve) + middle (*f.curve) * 6.0f / 10.0f, 2.0f);
    EXPECT_NEAR (area.getY(), middle (*f.curve), 0.5f);

    const int changes = f.owner.highlightChanges;
    f.curve->mouseMove (mouseEvent (*f.curve, { columnOf (*f.curve, 4500.0), 20.0f }));
    EXPECT_EQ (f.owner.highlightChanges, changes);

    f.curve->mouseExit (mouseEvent (*f.curve, { -1.0f, 0.0f }));
    EXPECT_EQ (f.owner.highlightedBand, -1);
}

TEST (FilterCurve, DoubleClickOffersTheNextFreeBand)
{
    struct Case
    {
        std::vector<int> used;
        int expectedBand;  // -1: nothing opens
    };

    const Case cases[] = {
        { {}, 0 },
        { { 0, 2 }, 3 },
        { { 5 }, 6 },
        { { 48 }, 49 },
        { { 49 }, -1 },
        { { 0, 49 }, -1 },
    };

    for (const auto& c : cases)
    {
        CurveFixture f (48000.0, 600, 301);
        f.curve->setHalfRangeDb (30.0);

        for (int band : c.used)
            f.setBand (band, standardBell, 1000.0);

        f.curve->mouseDoubleClick (mouseEvent (*f.curve, { 300.0f, 50.0f }));

        if (c.expectedBand < 0)
        {
            EXPECT_TRUE (f.owner.choosers.empty());
            continue;
        }

        ASSERT_EQ (f.owner.choosers.size(), 1u);
        EXPECT_EQ (f.owner.choosers[0].band, c.expectedBand);
        EXPECT_NEAR (f.owner.choosers[0].frequency, FilterCurve::frequencyAt (0.5), 0.01);
        EXPECT_NEAR (f.owner.choosers[0].level, 30.0 - 60.0 * 50.5 / 301.0, 1.0e-3);
    }

    // The display's range buttons take no double-click.
    CurveFixture f (48000.0, 600, 301);
    f.addDisplay();

    for (auto p : { juce::Point<float> (590.0f, 10.0f), juce::Point<float> (584.0f, 5.0f), juce::Point<float> (590.0f, 290.0f) })
        f.curve->mouseDoubleClick (mouseEvent (*f.curve, p));

    EXPECT_TRUE (f.owner.choosers.empty());

    for (auto p : { juce::Point<float> (582.0f, 10.0f), juce::Point<float> (590.0f, 18.0f), juce::Point<float> (596.0f, 290.0f) })
        f.curve->mouseDoubleClick (mouseEvent (*f.curve, p));

    EXPECT_EQ (f.owner.choosers.size(), 3u);
}

TEST (FilterCurve, WheelChangesTheNearestBandsWidth)
{
    CurveFixture f;
    f.setBand (0, standardBell, 100.0);
    f.set (0, BandSlot::q, 1.0);
    f.setBand (1, butterworthBandPass, 5000.0);
    f.set (1, BandSlot::bandwidth, 1.0);
    f.curve->updateCurveAndKnobs();

    const float q0 = f.hostValue (0, BandSlot::q), bandwidth1 = f.hostValue (1, BandSlot::bandwidth);

    // A plain wheel step up by 0.4 lowers Q by 0.1 of its range; a reversed one raises it.
    f.curve->mouseWheelMove (mouseEvent (*f.curve, { columnOf (*f.curve, 120.0), 100.0f }), wheel (0.0f, 0.4f));
    EXPECT_NEAR (f.hostValue (0, BandSlot::q), q0 - 0.1f, 1.0e-5);

    auto reversed = wheel (0.0f, 0.4f);
    reversed.isReversed = true;
    f.curve->mouseWheelMove (mouseEvent (*f.curve, { columnOf (*f.curve, 90.0), 100.0f }), reversed);
    EXPECT_NEAR (f.hostValue (0, BandSlot::q), q0, 1.0e-5);

    // Without a Q the bandwidth takes the step the other way.
    f.curve->mouseWheelMove (mouseEvent (*f.curve, { columnOf (*f.curve, 4000.0), 100.0f }), wheel (0.0f, 0.4f));
    EXPECT_NEAR (f.hostValue (1, BandSlot::bandwidth), bandwidth1 + 0.1f, 1.0e-5);
    EXPECT_NEAR (f.hostValue (0, BandSlot::q), q0, 1.0e-5);

    // Without knobs the wheel does nothing.
    CurveFixture empty;
    empty.curve->mouseWheelMove (mouseEvent (*empty.curve, { 100.0f, 100.0f }), wheel (0.0f, 1.0f));
}

TEST (FilterCurve, PopupClicksAskForTheSettingsMenuOrReachAPeakLabel)
{
    struct DisplayListener : public SpectrumDisplayComponent::Listener
    {
        void peakFrequencyClicked (SpectrumDisplayComponent*, float hz, float) override { clicked.push_back (hz); }
        std::vector<float> clicked;
    };

    CurveFixture f (48000.0, 600, 301);

    // Without a display a popup click does nothing.
    f.curve->mouseDown (mouseEvent (*f.curve, { 100.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (f.owner.settingsMenus, 0);

    auto& display = f.addDisplay();
    DisplayListener listener;
    display.addListener (&listener);

    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
        f.curve->mouseDown (mouseEvent (*f.curve, { 100.0f, 100.0f }, mods));

    EXPECT_EQ (f.owner.settingsMenus, 2);

    // A plain click is no popup click.
    f.curve->mouseDown (mouseEvent (*f.curve, { 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (f.owner.settingsMenus, 2);

    // With the analysis running and a detected peak, a right click on its label goes to the display.
    auto& thread = f.processor.getAnalyzerThread();
    thread.rebuildAnalyzer();
    ASSERT_TRUE (thread.isAnalysing());

    Peak peak;
    peak.lnFrequency = std::log (1000.0f);
    peak.levelDb = -20.0f;
    juce::Rectangle<int> label;

    {
        auto& renderer = display.getRenderer();
        const juce::ScopedLock ml (renderer.mainLock);
        renderer.markers.peaks = { peak };
        label = renderer.markers.getMarkerLabelBounds (display.getWidth(), display.getHeight(), peak, thread.getDisplayTransformer());
    }

    f.curve->mouseDown (mouseEvent (*f.curve, label.getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (f.owner.settingsMenus, 2);
    ASSERT_EQ (listener.clicked.size(), 1u);
    EXPECT_NEAR (listener.clicked[0], 1000.0f, 0.1f);

    display.removeListener (&listener);
    thread.stopAnalysis();
}

TEST (FilterCurve, ReadsEachDesignUnderItsBandLockWhileAnotherThreadReplacesIt)
{
    // Another thread keeps replacing and dropping the designs the curve evaluates; a design
    // used outside its band's lock would be used after it was freed.
    CurveFixture f (48000.0, 200, 100);

    for (int band = 0; band < 4; ++band)
        f.setBand (band, standardBell, 200.0 * (band + 1), 6.0);

    std::atomic<bool> stop { false };
    std::thread changer ([&]
    {
        for (int round = 0; ! stop.load(); ++round)
        {
            for (int band = 0; band < 4; ++band)
            {
                auto& filter = f.processor.getBand (band);
                filter.setType (round % 2 == 0 ? butterworthBandPass : standardBell);
                filter.setPlainValue (BandSlot::bypass, (round + band) % 3 == 0 ? 1.0 : 0.0);
            }
        }
    });

    for (int i = 0; i < 300; ++i)
        f.curve->updateCurveAndKnobs();

    stop = true;
    changer.join();
}

TEST (FilterCurve, PaintsCurvesAreasPhaseAndRangeLabels)
{
    CurveFixture f (48000.0, 640, 300);
    f.curve->setHalfRangeDb (18.0);
    f.setBand (0, standardLowCut, 60.0);
    f.setBand (1, standardBell, 300.0, 9.0);
    f.setBand (2, standardBell, 2500.0, -8.0);
    f.set (2, BandSlot::msMode, 1);
    f.setBand (3, standardBell, 8000.0, 6.0);
    f.set (3, BandSlot::msMode, 4);
    f.setBand (4, standardBell, 12000.0, -3.0);
    f.set (4, BandSlot::bypass, 1.0);
    f.processor.getConfiguration().setBool (Keys::ShowPhase, true);
    f.owner.highlightedBand = 1;
    f.curve->updateCurveAndKnobs();
    f.curve->mouseMove (mouseEvent (*f.curve, { 400.0f, 200.0f }));
    f.owner.highlightedBand = 1;
    f.curve->updateCurveAndKnobs();

    // Opaque: the skin's background gradient under the curves.
    f.curve->setOpaque (true);
    const auto opaque = paintComponent ("curve_opaque", *f.curve);
    const auto blue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 80 && c.getGreen() < 80; };
    EXPECT_GT (countPixels (opaque, opaque.getBounds(), blue), 100);
    EXPECT_EQ (opaque.getPixelAt (320, 150).getAlpha(), 255);

    // The highlighted band's area, in its colour at a third of full strength.
    const int x = (int) columnOf (*f.curve, 300.0);
    const auto area = opaque.getPixelAt (x, 140);
    EXPECT_GT (area.getRed(), area.getBlue() + 20) << area.toString();

    // Over a display: transparent, with the range buttons at the right edge while a range moves.
    auto& display = f.addDisplay();
    display.getRangeAdjuster().movingUp = true;
    display.getRangeAdjuster().autoMoved = true;
    f.curve->setOpaque (false);
    const auto over = paintComponent ("curve_over_display", *f.curve);
    EXPECT_EQ (over.getPixelAt (320, 20).getAlpha(), 0);
    const auto inArrows = [] (juce::Colour c) { return c.getAlpha() > 100; };
    EXPECT_GT (countPixels (over, { 640 - 17, 5, 13, 13 }, inArrows), 60);
    EXPECT_GT (countPixels (over, { 640 - 17, 300 - 17, 13, 13 }, inArrows), 60);
    EXPECT_GT (countPixels (over, { 640 - 17 - 80, 0, 70, 300 }, inArrows), 200);

    // The display switched off its range buttons: none are drawn.
    display.arrowsEnabled = false;
    const auto noButtons = paintComponent ("curve_over_display_no_buttons", *f.curve);
    EXPECT_LT (countPixels (noButtons, { 640 - 17, 300 - 17, 13, 13 }, inArrows), 5);
}

TEST (FilterCurve, FollowsTheProcessorAndTheAnalysersGridSwitches)
{
    CurveFixture f;

    // A band set through the host reaches the curve by the processor's change message.
    f.setBand (7, standardBell, 1000.0, 6.0);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return f.curve->getKnob (7) != nullptr; }));

    const auto gridColours = [&] (int axis)
    {
        juce::Array<juce::uint32> colours;

        for (auto* line : f.curve->getLines())
            if (line->id == -1 && line->axis == axis)
                colours.addIfNotAlreadyThere (line->colour.getARGB());

        return colours;
    };

    ASSERT_FALSE (gridColours (1).isEmpty());
    EXPECT_FALSE (gridColours (1).contains (0));

    // Level lines switched off in the analyser: they stay, transparent; frequency lines remain.
    f.processor.getAnalyzerConfiguration().setProperty (Keys::ShowLevelCoordinates, false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return gridColours (1) == juce::Array<juce::uint32> { 0u }; }));
    EXPECT_FALSE (gridColours (0).contains (0));
}

TEST (FilterCurve, AKnobWhoseGainLiesBeyondTheRangeStaysAtTheEdgeMarkedAndCanBeGrabbed)
{
    using Place = FilterCurve::FilterCurveDragKnob::GainPlace;
    CurveFixture f (48000.0, 600, 301);
    f.curve->setHalfRangeDb (10.0);
    f.setBand (0, standardBell, 1000.0, 24.0);
    f.setBand (1, standardBell, 4000.0, -30.0);
    f.setBand (2, standardBell, 250.0, 6.0);
    f.curve->updateCurveAndKnobs();

    const struct
    {
        int band;
        Place place;
    } cases[] = { { 0, Place::aboveRange }, { 1, Place::belowRange }, { 2, Place::inRange } };

    for (const auto& c : cases)
    {
        auto& knob = *f.curve->getKnob (c.band);
        EXPECT_EQ (knob.getGainPlace(), c.place) << c.band;
        EXPECT_TRUE (f.curve->getLocalBounds().contains (knob.getBounds())) << c.band;
    }

    EXPECT_EQ (f.curve->getKnob (0)->getY(), 0);
    EXPECT_EQ (f.curve->getKnob (1)->getBottom(), 301);

    // The arrow marks point out of the range: ink in the top half of the upper knob's face,
    // in the bottom half of the lower one's.
    const auto image = paintComponent ("curve_gains_beyond_the_range", *f.curve);
    keepTestArtefact (image.rescaled (1200, 602, juce::Graphics::lowResamplingQuality), "CurveGainsBeyondTheRange");
    auto arrowInk = [&] (int band, bool upperHalf)
    {
        const auto knob = f.curve->getKnob (band)->getBounds();
        const auto face = knob.reduced (3);
        const auto half = upperHalf ? face.withHeight (face.getHeight() / 2) : face.withTrimmedTop (face.getHeight() / 2 + 1);
        const auto colour = f.curve->getKnob (band)->getColour();
        return countPixels (image, half, [&] (juce::Colour c) { return VxLib::contrastRatio (c, colour) > 3.0; });
    };
    EXPECT_GT (arrowInk (0, true), 3);
    EXPECT_GT (arrowInk (1, false), 3);

    // Grabbed at the edge and dragged 10 pixels down, the gain comes into the range.
    auto& upper = *f.curve->getKnob (0);
    const juce::Point<float> centre (6.0f, 6.0f);
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    upper.mouseDown (mouseEvent (upper, centre, held));
    upper.mouseDrag (mouseEvent (upper, centre + juce::Point<float> (0.0f, 10.0f), held, centre));
    upper.mouseUp (mouseEvent (upper, centre + juce::Point<float> (0.0f, 10.0f), {}, centre));
    f.curve->updateCurveAndKnobs();

    const double gain = f.processor.getBand (0).getParameters().gain;
    EXPECT_NEAR (gain, 2.0 * 10.0 * (0.5 - (16.0 + 0.5) / 301.0), 0.2);
    EXPECT_EQ (upper.getGainPlace(), Place::inRange);
}
