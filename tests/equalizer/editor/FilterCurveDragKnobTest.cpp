/*
 * Drives the drag knobs of a filter curve with made-up mouse events and checks what reaches the
 * band behind them. A fixture puts one band on a curve of known size, so a pixel offset converts
 * to an exact frequency or gain. Events go straight into the knob's mouse methods; results are
 * read back as plain values, as host values between 0 and 1, or as the recorded list of parameter
 * writes. Knobs exist only after updateCurveAndKnobs has seen a band with a type, so tests that
 * change a band directly call it again before looking at the knob.
 */
#include "CurveTestSupport.h"

#include "../../gui/MenuWatcher.h"
#include "../../gui/MouseTestSupport.h"
#include "../../gui/PaintTestSupport.h"
#include "gui/ContrastColour.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VxLib;
using namespace plakoris::test;

namespace
{
using Knob = FilterCurve::FilterCurveDragKnob;

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
// The modifier constants below carry no mouse button; drag adds the left button for the press and
// the move.
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

/** Press at the knob's centre, one drag step by the offset, release. */
void drag (Knob& knob, juce::Point<float> offset, juce::ModifierKeys mods = {})
{
    const juce::Point<float> start (6.0f, 6.0f);
    // The release gets the modifiers without the button, as the button is already up by then. The
    // move and the release also pass the press position, so the offset is measured from the start.
    const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (mouseEvent (knob, start, held));
    knob.mouseDrag (mouseEvent (knob, start + offset, held, start));
    knob.mouseUp (mouseEvent (knob, start + offset, mods, start));
}

/** The frequency a knob centre at pixel x stands for, on a curve of the given width. */
double frequencyAtPixel (int x, int width)
{
    // Knob centres run from column 0 to column width - 1, hence the division by width - 1: on 600
    // pixels, x 0 is fraction 0 and x 599 is fraction 1.
    return FilterCurve::frequencyAt ((double) x / (double) (width - 1));
}

/** Every value a parameter is set to, and its gestures. */
struct ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
    // The recorder stays registered for its whole life and holds only a reference, so declare it
    // after the fixture that owns the parameter; it is then destroyed, and unregistered, first.
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    // These are host values from 0 to 1, not Hz or dB. Repeated writes of the same value are kept
    // too, so the size of the list tells how often the knob wrote.
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int begun = 0, ended = 0;
};

/** A 600 x 301 curve, 30 dB above the middle, a bell at 1 kHz, 0 dB, Q 1 in band 0. */
struct KnobFixture : public CurveFixture
{
    explicit KnobFixture (int type = standardBell) : CurveFixture (48000.0, 600, 301)
    {
        curve->setHalfRangeDb (30.0);
        setBand (0, type, 1000.0, 0.0);
        // Q and bandwidth are both set, so the wheel test has a known start value whichever of the
        // two its filter type uses.
        set (0, BandSlot::q, 1.0);
        set (0, BandSlot::bandwidth, 1.0);
        // This creates the knob. Without it getKnob (0) is null and knob() would dereference a
        // null pointer, which is also the case once the band has lost its type.
        curve->updateCurveAndKnobs();
    }

    Knob& knob() { return *curve->getKnob (0); }
    juce::AudioProcessorParameter& parameter (int slot) { return *processor.getParameters()[BandSlot::parameterIndex (0, slot)]; }
    double plain (int slot) { return processor.getBand (0).getPlainValue (slot); }
};
} // namespace

//==============================================================================
TEST (FilterCurveDragKnob, DragsMoveFrequencyAndGainAsTheModifiersAllow)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool gainFollows, frequencyFollows;
    };

    const Case cases[] = {
        { "plain", {}, true, true },
        { "ctrl", ctrl, false, true },
        { "alt", alt, true, false },
        { "ctrl+alt", ctrl.withFlags (juce::ModifierKeys::altModifier), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobFixture f;
        ParameterRecorder gain (f.parameter (BandSlot::gain)), frequency (f.parameter (BandSlot::frequency));
        // Read before the drag, because the knob moves with the band and its position afterwards
        // is already the result.
        const int centreX = f.knob().getX() + 6;

        // 20 pixels right and 10 up: 10 / 301 of the 60 dB range is about 2 dB.
        drag (f.knob(), { 20.0f, -10.0f }, c.mods);

        // The centre starts on row 150 of 301, so 10 pixels up is row 140. Adding 0.5 takes the
        // middle of that row: 60 x (0.5 - 140.5 / 301) is about 1.99 dB.
        const double expectedGain = c.gainFollows ? 60.0 * (0.5 - (140.0 + 0.5) / 301.0) : 0.0;
        EXPECT_NEAR (f.plain (BandSlot::gain), expectedGain, 1.0e-3);
        EXPECT_NEAR (expectedGain, c.gainFollows ? 1.99 : 0.0, 0.01);

        // A blocked frequency must not be written at all, which is stricter than ending on its old
        // value: rewriting the same number would show up in the recorder.
        if (c.frequencyFollows)
            EXPECT_NEAR (f.plain (BandSlot::frequency), frequencyAtPixel (centreX + 20, 600), 0.01);
        else
            EXPECT_TRUE (frequency.values.empty());

        // The drag's gestures open at the press and close at the release.
        EXPECT_EQ (gain.begun, 1);
        // Both parameters get exactly one gesture even when the modifiers hold one or both of them
        // still.
        EXPECT_EQ (gain.ended, 1);
        EXPECT_EQ (frequency.begun, 1);
        EXPECT_EQ (frequency.ended, 1);

        // Whatever moved, the read-out shows the band and the band is highlighted.
        EXPECT_NEAR (f.curve->getHoverFrequency(), f.plain (BandSlot::frequency), 0.01);
        EXPECT_NEAR (f.curve->getHoverLevel(), f.plain (BandSlot::gain), 1.0e-3);
        EXPECT_EQ (f.owner.highlightedBand, 0);

        // The knob follows the band at once.
        const auto centre = f.knob().getPosition() + juce::Point<int> (6, 6);
        // Component positions are whole pixels, so rounding may shift the centre by one.
        EXPECT_NEAR (centre.x, c.frequencyFollows ? centreX + 20 : centreX, 1);
        EXPECT_NEAR (centre.y, c.gainFollows ? 140 : 150, 1);
    }
}

TEST (FilterCurveDragKnob, AVerticalDragLeavesTheHiddenGainOfATypeWithoutGain)
{
    KnobFixture f (standardLowCut);
    // The low cut ignores this gain but the band stores it; a value other than 0 makes an
    // accidental reset visible.
    f.set (0, BandSlot::gain, 5.0);
    const double hiddenGain = f.plain (BandSlot::gain);
    ASSERT_NEAR (hiddenGain, 5.0, 1.0e-5);
    ParameterRecorder gain (f.parameter (BandSlot::gain));
    const int top = f.knob().getY();

    drag (f.knob(), { 0.0f, -40.0f });

    // Compared exactly, since no write may have happened. Unlike a bell held by ctrl, a type
    // without gain does not even open a gain gesture.
    EXPECT_EQ (f.plain (BandSlot::gain), hiddenGain);
    EXPECT_TRUE (gain.values.empty());
    EXPECT_EQ (gain.begun, 0);
    EXPECT_EQ (f.knob().getY(), top);

    // Switched to a type with gain, the band still has the gain it had.
    f.set (0, BandSlot::filterType, standardBell);
    EXPECT_EQ (f.plain (BandSlot::gain), hiddenGain);
}

// With shift held the frequency goes to the detected peak nearest to the mouse. The knob starts
// near column 334, so 25 pixels to the right is about 1340 Hz, and of 300, 2000 and 9000 Hz the
// nearest is 2000. That peak is some 59 pixels from the start and is reached in steps; 1030 Hz is
// under 3 pixels away and is reached in one write.
TEST (FilterCurveDragKnob, ShiftSnapsToTheNearestDetectedPeakInSteps)
{
    struct Case
    {
        const char* name;
        std::vector<float> peakFrequencies;  // <= 0: an empty entry
        double expected;                     // 0: where the mouse went
        bool inSteps;
    };

    const Case cases[] = {
        { "far peak", { 300.0f, 2000.0f, 9000.0f }, 2000.0, true },
        { "near peak", { 1030.0f }, 1030.0, false },
        { "no peaks", {}, 0.0, false },
        { "only an empty entry", { -1.0f }, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobFixture f;
        auto& display = f.addDisplay();

        {
            // The peaks belong to the renderer and are guarded by its mainLock. The inner block
            // releases the lock before the drag begins.
            const juce::ScopedLock ml (display.getRenderer().mainLock);

            for (auto hz : c.peakFrequencies)
            {
                Peak peak;
                // Peaks store the natural logarithm of their frequency, so 2000 Hz becomes about
                // 7.6. The empty entry is -1, which read as a frequency would be about 0.37 Hz, so
                // the knob has to skip it rather than snap to it.
                peak.lnFrequency = hz > 0.0f ? std::log (hz) : -1.0f;
                peak.levelDb = -20.0f;
                display.getRenderer().markers.peaks.push_back (peak);
            }
        }

        const int centreX = f.knob().getX() + 6;
        const float before = f.parameter (BandSlot::frequency).getValue();
        ParameterRecorder frequency (f.parameter (BandSlot::frequency));

        drag (f.knob(), { 25.0f, 0.0f }, shift);

        const double expected = c.expected > 0.0 ? c.expected : frequencyAtPixel (centreX + 25, 600);
        EXPECT_NEAR (f.plain (BandSlot::frequency), expected, expected * 1.0e-5);

        // The recorder holds host values, so the expected frequency is converted before the steps
        // are compared.
        const auto target = (float) BandSlot::hostValueFromPlain (BandSlot::frequency, expected);

        if (c.inSteps)
        {
            // An assertion, because the loop below indexes the list. The six writes are the start
            // value, then 20, 40, 60 and 80 percent of the way, then the target itself.
            ASSERT_EQ (frequency.values.size(), 6u);

            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR (frequency.values[(size_t) k], before + (target - before) * 0.2f * (float) k, 1.0e-6) << k;

            EXPECT_FLOAT_EQ (frequency.values.back(), target);
        }
        else
        {
            EXPECT_EQ (frequency.values.size(), 1u);
        }
    }
}

// The link works on host values: Q moves by the same share of its range as the gain does, in the
// same direction when proportional and in the opposite one when inverse.
TEST (FilterCurveDragKnob, GainQLinkModesMoveQWithTheGain)
{
    struct Case
    {
        int mode;
        float qStepPerGainStep;
    };

    for (auto c : { Case { EqualizerPlugin::noLink, 0.0f }, Case { EqualizerPlugin::proportional, 1.0f },
                    Case { EqualizerPlugin::inverse, -1.0f } })
    {
        SCOPED_TRACE (c.mode);
        KnobFixture f;
        EqualizerPlugin::setGainQLinkMode (f.processor.getConfiguration(), 0, c.mode);
        const float gainBefore = f.parameter (BandSlot::gain).getValue();
        const float qBefore = f.parameter (BandSlot::q).getValue();

        drag (f.knob(), { 0.0f, -10.0f });

        const float gainStep = f.parameter (BandSlot::gain).getValue() - gainBefore;
        // Makes sure the gain really moved. With a step of 0 the Q comparison below would hold in
        // every mode.
        EXPECT_GT (gainStep, 0.015f);
        EXPECT_NEAR (f.parameter (BandSlot::q).getValue() - qBefore, c.qStepPerGainStep * gainStep, 1.0e-5);
        EXPECT_EQ (f.knob().getGainQLinkMode(), c.mode);
    }
}

TEST (FilterCurveDragKnob, DoubleClickSwitchesTheBandOffAndOn)
{
    KnobFixture f;
    ParameterRecorder bypass (f.parameter (BandSlot::bypass));

    f.knob().mouseDoubleClick (mouseEvent (f.knob(), { 6.0f, 6.0f }, left, { 6.0f, 6.0f }, 2));
    EXPECT_DOUBLE_EQ (f.plain (BandSlot::bypass), 1.0);
    // The double-click changes only the parameter here; the knob's alpha is checked after this
    // refresh.
    f.curve->updateCurveAndKnobs();
    // JUCE keeps a component's alpha in 8 bits, so 0.3 does not come back exactly.
    EXPECT_NEAR (f.knob().getAlpha(), 0.3f, 0.005f);

    f.knob().mouseDoubleClick (mouseEvent (f.knob(), { 6.0f, 6.0f }, left, { 6.0f, 6.0f }, 2));
    EXPECT_DOUBLE_EQ (f.plain (BandSlot::bypass), 0.0);
    f.curve->updateCurveAndKnobs();
    EXPECT_FLOAT_EQ (f.knob().getAlpha(), 1.0f);

    // One write for each double-click, with no intermediate values.
    EXPECT_EQ (bypass.values.size(), 2u);
}

// A quarter of the wheel's vertical delta goes into the host value: 0.2 gives 0.05. Q falls where
// bandwidth rises, so the same wheel direction widens either kind of filter, and a reversed wheel
// flips the sign.
TEST (FilterCurveDragKnob, WheelChangesQOrBandwidth)
{
    struct Case
    {
        int type;
        int slot;
        bool reversed;
        float expectedStep;
    };

    const Case cases[] = {
        { standardBell, BandSlot::q, false, -0.05f },
        { standardBell, BandSlot::q, true, 0.05f },
        { butterworthBandPass, BandSlot::bandwidth, false, 0.05f },
        { butterworthBandPass, BandSlot::bandwidth, true, -0.05f },
        { standardLowCut, BandSlot::q, false, -0.05f },  // the RBJ low cut has a Q
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        KnobFixture f (c.type);
        const float before = f.parameter (c.slot).getValue();
        auto step = wheel (0.0f, 0.2f);
        step.isReversed = c.reversed;

        f.knob().mouseWheelMove (mouseEvent (f.knob(), { 6.0f, 6.0f }), step);
        EXPECT_NEAR (f.parameter (c.slot).getValue() - before, c.expectedStep, 1.0e-5);
    }
}

TEST (FilterCurveDragKnob, BandMenuListsChannelsAndItsResultsReachTheBand)
{
    KnobFixture f;
    // The menu has one item per input channel, so the nine entries and the indices used below hold
    // for two inputs only.
    ASSERT_EQ (f.processor.getTotalNumInputChannels(), 2);

    struct Item
    {
        int id;
        juce::String text;
        bool ticked, separator;
    };

    const auto items = [&]
    {
        std::vector<Item> list;

        // Kept in a variable because the iterator refers to the menu; a temporary would be gone
        // before the loop reads its first item.
        const auto bandMenu = f.knob().createBandMenu();

        for (juce::PopupMenu::MenuItemIterator it (bandMenu); it.next();)
        {
            const auto& item = it.getItem();
            list.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator });
        }

        return list;
    };

    auto menu = items();
    ASSERT_EQ (menu.size(), 9u);
    // Channel items have the channel mode plus 1 as their id, which leaves 0 free for separators
    // and for a dismissed menu. Bypass and the M/S page use ids well above the channels.
    const std::vector<std::pair<int, juce::String>> expected {
        { 50, "Bypass" }, { 0, {} }, { 1, "All" }, { 2, "Mid" }, { 3, "Side" },
        { 4, f.processor.getInputChannelDisplayName (0, false) }, { 5, f.processor.getInputChannelDisplayName (1, false) },
        { 0, {} }, { 40, "active M/S Channels" },
    };

    for (size_t i = 0; i < menu.size(); ++i)
    {
        EXPECT_EQ (menu[i].id, expected[i].first) << i;
        EXPECT_EQ (menu[i].text, expected[i].second) << i;
        EXPECT_EQ (menu[i].separator, expected[i].first == 0) << i;
        // A new band is in mode 0, so only "All", id 1, is ticked.
        EXPECT_EQ (menu[i].ticked, menu[i].id == 1) << i;
    }

    // The second channel item: channel mode 4, the right channel, "R" on the knob.
    f.knob().handleMenuResult (5);
    EXPECT_EQ (f.processor.getBand (0).getMsMode(), 4);
    EXPECT_EQ (Knob::labelForChannelMode (4), "R");
    // Built anew, since the ticks are set from the band's state when the menu is created. Index 6
    // is the second channel, counting the separator at index 1.
    menu = items();
    EXPECT_TRUE (menu[6].ticked);
    EXPECT_FALSE (menu[2].ticked);

    f.knob().handleMenuResult (2);
    EXPECT_EQ (f.processor.getBand (0).getMsMode(), 1);

    f.knob().handleMenuResult (Knob::menuBypass);
    EXPECT_DOUBLE_EQ (f.plain (BandSlot::bypass), 1.0);
    EXPECT_TRUE (items()[0].ticked);
    f.knob().handleMenuResult (Knob::menuBypass);
    EXPECT_DOUBLE_EQ (f.plain (BandSlot::bypass), 0.0);

    f.knob().handleMenuResult (Knob::menuMsChannelPage);
    // The knob does not open the page itself; it passes its band index to the owner.
    EXPECT_EQ (f.owner.msPages, std::vector<int> { 0 });

    // Dismissed (0): nothing changes.
    f.knob().handleMenuResult (0);
    // Mode 1 is still the "Mid" chosen above: a result of 0 must not be read as mode -1.
    EXPECT_EQ (f.processor.getBand (0).getMsMode(), 1);
    EXPECT_DOUBLE_EQ (f.plain (BandSlot::bypass), 0.0);
}

// On the curve itself a ctrl click asks for the settings menu, but on a knob ctrl restricts the
// drag, so only the right button may open the band menu.
TEST (FilterCurveDragKnob, TheRightButtonOpensTheMenuAndItsLateResultIsDropped)
{
    MenuWatcher watcher;
    KnobFixture f;

    // Ctrl keeps meaning "frequency only": no menu.
    f.knob().mouseDown (mouseEvent (f.knob(), { 6.0f, 6.0f }, left.withFlags (juce::ModifierKeys::ctrlModifier)));
    f.knob().mouseUp (mouseEvent (f.knob(), { 6.0f, 6.0f }));
    // The menu opens through the message loop, so its absence can be judged only after the loop
    // has run for a while.
    runMessageLoopFor (50);
    EXPECT_EQ (watcher.opened, 0);

    f.knob().mouseDown (mouseEvent (f.knob(), { 6.0f, 6.0f }, juce::ModifierKeys::rightButtonModifier));
    f.knob().mouseUp (mouseEvent (f.knob(), { 6.0f, 6.0f }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return watcher.opened == 1; }));

    // The knob goes (its band loses its type) before the menu answers.
    f.set (0, BandSlot::filterType, 0);
    f.curve->updateCurveAndKnobs();
    // The menu is still open while the knob that opened it no longer exists.
    ASSERT_EQ (f.curve->getKnob (0), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissed menu deliver its result with the knob gone. No check follows; the test
    // passes if the callback gets through this without using the knob.
    runMessageLoopFor (50);
}

TEST (FilterCurveDragKnob, PaintsARimmedKnobWithItsChannelLabel)
{
    CurveFixture f (48000.0, 240, 40);
    const int modes[] = { 0, 1, 2, 3, 4, 5, 10, 11 };

    for (int i = 0; i < 8; ++i)
    {
        // The bands are one octave apart, from 40 to 5120 Hz. On 240 pixels an octave is about 23
        // pixels, wider than a 13 pixel knob, so the knobs do not overlap.
        f.setBand (i, standardBell, 40.0 * std::pow (2.0, i));
        f.set (i, BandSlot::msMode, modes[i]);
    }

    f.curve->updateCurveAndKnobs();

    const auto labelPixels = [] (const juce::Image& image, juce::Colour text)
    {
        // Looks only at the 5 x 5 pixels in the middle, which keeps the darker rim out of the
        // count. The tolerance of 60 lets softened glyph edges count as text.
        return countPixels (image, { 4, 4, 5, 5 }, [&] (juce::Colour c) { return coloursClose (c, text, 60); });
    };

    for (int i = 0; i < 8; ++i)
    {
        auto& knob = *f.curve->getKnob (i);
        const auto image = paintComponent ("knob_band" + juce::String (i) + "_mode" + juce::String (modes[i]), knob);
        const auto colour = knob.getColour();

        // The rim is the colour at two thirds; the middle carries the colour itself.
        EXPECT_TRUE (coloursClose (image.getPixelAt (0, 6), juce::Colour ((juce::uint8) (colour.getRed() * 2 / 3),
                                                                        (juce::uint8) (colour.getGreen() * 2 / 3),
                                                                        (juce::uint8) (colour.getBlue() * 2 / 3)), 40))
            << i << " " << image.getPixelAt (0, 6).toString();

        const bool labelled = Knob::labelForChannelMode (modes[i]).isNotEmpty();
        // The label is black on light band colours and white on dark ones, so the colour to search
        // for depends on the band.
        const auto text = isPerceivedLight (colour) ? juce::Colours::black : juce::Colours::white;
        // More than two matching pixels count as a label, so one or two stray ones do not.
        EXPECT_EQ (labelPixels (image, text) > 2, labelled) << i;
    }

    // Numbered channels show the mode minus 2, so mode 5 is "3" and mode 10 is "8". Mode 0, all
    // channels, and mode 11 have no label.
    EXPECT_EQ (Knob::labelForChannelMode (5), "3");
    EXPECT_EQ (Knob::labelForChannelMode (10), "8");
    EXPECT_EQ (Knob::labelForChannelMode (0), "");
    EXPECT_EQ (Knob::labelForChannelMode (11), "");

    // The whole curve with its row of knobs, for a person to look at.
    paintComponent ("knobs_on_curve", *f.curve);
}
