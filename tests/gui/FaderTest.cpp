/*
 * Exercises the fader from its arithmetic up to real windows. Geometry, drag and wheel steps are
 * checked as plain functions through tables; then synthetic mouse events go to a fader whose
 * listener records the order of calls. A gesture begun by a wheel step, a menu choice or a
 * notifying setValue() is ended by a timer, which the tests fire by calling timerCallback(), while
 * a drag ends on mouse up. Scales are handed to the fader as raw pointers with their ticks already
 * built. The last tests use the desktop and the message loop to place the value bubble and to drag
 * through a window's peer.
 */
#include <gtest/gtest.h>

#include "gui/Fader.h"
#include "gui/LibraryEditorMarker.h"
#include "support/TestHelpers.h"

#include "MouseTestSupport.h"
#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::Fader;
using VxLib::FaderScale;

namespace
{
/** Writes down every listener call in order and checks that begin and end alternate. */
struct RecordingListener : public Fader::Listener
{
    void faderValueChanged (Fader*) override { calls.add ("value"); }
    void faderGestureStarted (Fader*) override
    {
        // The two error flags are never cleared, so one misplaced call anywhere in a test is still
        // visible at its end.
        calls.add ("start");
        if (open)
            nested = true;
        open = true;
    }
    void faderGestureEnded (Fader*) override
    {
        calls.add ("end");
        if (! open)
            loneEnd = true;
        open = false;
    }

    // A gesture left open passes this check, so tests that care also compare the counts of start
    // and end.
    bool balanced() const { return ! nested && ! loneEnd; }
    int count (const juce::String& what) const
    {
        int n = 0;
        for (auto& c : calls)
            n += c == what ? 1 : 0;
        return n;
    }

    juce::StringArray calls;
    bool open = false, nested = false, loneEnd = false;
};

Fader::Options verticalOptions()
{
    return Fader::Options (true, true, 42, juce::Colours::white, 3);
}

/** A vertical fader whose travel is exactly 100 px, with a plain scale (no ticks, no snapping). */
struct TravelFixture : public ::testing::Test
{
    TravelFixture() : fader (verticalOptions(), nullptr)
    {
        // The travel is the height less a 3 px border at both ends and the 39 px thumb: 145 - 6 -
        // 39 = 100. One pixel is therefore 0.01 of the position.
        fader.setBounds (0, 0, 60, 100 + 2 * 3 + 39);
        fader.addListener (&listener);
    }

    Fader fader;
    RecordingListener listener;
};

FaderScale* dbScale()
{
    auto* scale = new VxLib::FaderDBScale_00_minus64dB_plus24dB();
    // Snapping and the value menu read the tick lists, so they are built before the fader gets the
    // scale.
    scale->rebuildTicks();
    return scale;
}
} // namespace

TEST (Fader, GeometryOfBothOrientations)
{
    struct Case
    {
        bool vertical, scaleLeftOrTop;
        int scaleWidth, thickness, width, height;
        double position;
        juce::Rectangle<int> thumb, area, strip;
        int travel, tickCentre;
    };
    // In the first case the travel is 200 - 6 - 39 = 155, so position 0 puts the thumb at 3 + 155
    // = 158 and position 1 at 3. The tick centre is the thumb's start plus 19, half of 39 in whole
    // pixels. The scale's 42 px include the border, leaving a strip of 39.
    const Case cases[] {
        // The main window's volume fader: scale left, 42 wide.
        { true, true, 42, -1, 60, 200, 0.0, { 42, 158, 15, 39 }, { 42, 3, 15, 194 }, { 3, 3, 39, 194 }, 155, 177 },
        { true, true, 42, -1, 60, 200, 1.0, { 42, 3, 15, 39 }, { 42, 3, 15, 194 }, { 3, 3, 39, 194 }, 155, 22 },
        // Scale right of the track.
        { true, false, 20, -1, 60, 200, 0.5, { 3, 81, 37, 39 }, { 3, 3, 37, 194 }, { 40, 3, 17, 194 }, 155, 100 },
        // The item editor's horizontal faders: scale below.
        { false, false, 20, -1, 300, 50, 0.5, { 131, 3, 39, 27 }, { 3, 3, 194 + 100, 27 }, { 3, 30, 294, 17 }, 255, 150 },
        // Scale on top, a thumb 10 px thick centred across its area.
        { false, true, 20, 10, 300, 50, 0.0, { 3, 28, 39, 10 }, { 3, 20, 294, 27 }, { 3, 3, 294, 17 }, 255, 22 },
        // A fader too short to travel.
        { true, true, 42, -1, 60, 45, 0.5, { 42, 3, 15, 39 }, { 42, 3, 15, 39 }, { 3, 3, 39, 39 }, 0, 22 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.vertical ? "vertical " : "horizontal ") + juce::String (c.width) + "x" + juce::String (c.height));
        Fader::Options options (c.vertical, c.scaleLeftOrTop, c.scaleWidth, juce::Colours::white, 3);
        // -1 lets the thumb fill its area across the track. A thickness of 10 in an area 27 high
        // leaves 17, of which 8 go above: 20 + 8 = 28.
        options.thumbThickness = c.thickness;
        // Geometry depends on the options and the size alone, so no component is needed.
        const Fader::Geometry g (options, c.width, c.height);
        EXPECT_EQ (g.travel, c.travel);
        EXPECT_EQ (g.thumbRectangle (c.position), c.thumb);
        EXPECT_EQ (g.thumbArea(), c.area);
        EXPECT_EQ (g.scaleStrip(), c.strip);
        EXPECT_EQ (g.tickCentre (c.position), c.tickCentre);
    }
}

TEST (Fader, DragArithmetic)
{
    struct Case
    {
        int delta, travel;
        double position, start;
        bool fine, fineKey;
        double expected;
        bool expectFine, moveAnchor, snap;
    };
    // Outside fine mode the result is the start plus delta / travel: 0.2 + 50 / 100 = 0.7. In fine
    // mode it builds on the current position: 0.7 + 8 / 100 / 8 = 0.71. Once shift is released the
    // mode stays on at full speed, 0.71 + 0.1 = 0.81, so the thumb does not jump back to where the
    // press would put it. Without travel the result is 0, which avoids a division by zero.
    const Case cases[] {
        { 50, 100, 0.2, 0.2, false, false, 0.7, false, false, true },       // measured from the press
        { 58, 100, 0.7, 0.2, false, true, 0.78, true, true, false },        // shift enters fine mode: this event still from the press
        { 8, 100, 0.7, 0.2, true, true, 0.71, true, true, false },          // in fine mode an eighth as far
        { 10, 100, 0.71, 0.2, true, false, 0.81, true, true, false },       // shift released: full speed from here
        { -100, 100, 0.5, 0.2, false, false, 0.0, false, false, false },    // clamped below
        { 200, 100, 0.5, 0.2, false, false, 1.0, false, false, false },     // clamped above
        { -5, 100, 0.0, 0.2, true, true, 0.0, true, false, false },         // clamped in fine mode: the anchor stays
        { 5, 0, 0.5, 0.5, false, false, 0.0, false, false, false },         // no travel
    };

    for (const auto& c : cases)
    {
        // The function keeps no state. It reports whether the caller must move its anchor to this
        // event, so that the next delta counts from here, and whether snapping to a tick is
        // allowed.
        const auto step = Fader::applyDrag (c.delta, c.travel, c.position, c.start, c.fine, c.fineKey);
        EXPECT_NEAR (step.position, c.expected, 1e-12) << c.delta;
        EXPECT_EQ (step.fineMode, c.expectFine) << c.delta;
        EXPECT_EQ (step.moveAnchor, c.moveAnchor) << c.delta;
        EXPECT_EQ (step.snap, c.snap) << c.delta;
    }
}

TEST_F (TravelFixture, DragsMeasureFromThePressAndClampAtBothEnds)
{
    fader.setValue ({ 0.2, false }, false);
    ASSERT_DOUBLE_EQ (fader.getPosition(), 0.2);

    fader.mouseDown (mouseEvent (fader, { 30, 100 }));
    // The last point is where the press happened. Upwards is positive, so 50 px up from y = 100
    // add 0.5.
    fader.mouseDrag (mouseEvent (fader, { 30, 50 }, {}, { 30, 100 }));
    EXPECT_NEAR (fader.getPosition(), 0.7, 1e-12);

    // Shift: fine mode from this event on; releasing shift keeps the new base.
    fader.mouseDrag (mouseEvent (fader, { 30, 50 }, juce::ModifierKeys::shiftModifier, { 30, 100 }));
    // The previous event, at the same y = 50, entered fine mode and moved the anchor there. These
    // 8 px count an eighth: 0.7 + 0.01.
    fader.mouseDrag (mouseEvent (fader, { 30, 42 }, juce::ModifierKeys::shiftModifier, { 30, 100 }));
    EXPECT_NEAR (fader.getPosition(), 0.71, 1e-12);
    // Measured from the anchor at y = 42, so 10 px at full speed add 0.1. From the press point it
    // would have been 0.2 + 0.68 instead.
    fader.mouseDrag (mouseEvent (fader, { 30, 32 }, {}, { 30, 100 }));
    EXPECT_NEAR (fader.getPosition(), 0.81, 1e-12);
    fader.mouseUp (mouseEvent (fader, { 30, 32 }, {}, { 30, 100 }));

    // Past either end, then back: measured again from the press point.
    fader.setValue ({ 0.2, false }, false);
    fader.mouseDown (mouseEvent (fader, { 30, 100 }));
    fader.mouseDrag (mouseEvent (fader, { 30, 300 }, {}, { 30, 100 }));
    EXPECT_EQ (fader.getPosition(), 0.0);
    // The overshoot of 200 px is not carried along: 10 px above the press gives 0.2 + 0.1 at once,
    // without first travelling back over the excess.
    fader.mouseDrag (mouseEvent (fader, { 30, 90 }, {}, { 30, 100 }));
    EXPECT_NEAR (fader.getPosition(), 0.3, 1e-12);
    fader.mouseDrag (mouseEvent (fader, { 30, -200 }, {}, { 30, 100 }));
    EXPECT_EQ (fader.getPosition(), 1.0);
    fader.mouseDrag (mouseEvent (fader, { 30, 80 }, {}, { 30, 100 }));
    EXPECT_NEAR (fader.getPosition(), 0.4, 1e-12);
    fader.mouseUp (mouseEvent (fader, { 30, 80 }, {}, { 30, 100 }));

    EXPECT_TRUE (listener.balanced());
    // Two presses give two gestures; the setValue() calls ask for no notification and add none.
    EXPECT_EQ (listener.count ("start"), 2);
    EXPECT_EQ (listener.count ("end"), 2);
}

TEST_F (TravelFixture, WheelStepsAndTheHorizontalPassThrough)
{
    struct Case
    {
        float dx, dy;
        bool reversed, fine;
        double expected;
    };
    // A wheel unit moves 0.05, or a quarter of that, 0.0125, in fine mode. Horizontal movement
    // counts like vertical, and the sum is limited to 0 to 1. The tolerance allows for float
    // deltas.
    const Case cases[] {
        { 0.0f, 1.0f, false, false, 0.55 }, { 0.0f, 1.0f, false, true, 0.5125 }, { 0.0f, 1.0f, true, false, 0.45 },
        { 1.0f, 0.0f, false, false, 0.55 }, { 0.0f, -20.0f, false, false, 0.0 }, { 0.0f, 20.0f, false, false, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Fader::applyWheel (0.5, c.dx, c.dy, c.reversed, c.fine), c.expected, 1e-7);

    fader.mouseWheelMove (mouseEvent (fader, { 30, 30 }), wheel (0.0f, 1.0f));
    EXPECT_NEAR (fader.getPosition(), 0.05, 1e-7);
    // Adds the fine step to the first one: 0.05 + 0.0125 = 0.0625.
    fader.mouseWheelMove (mouseEvent (fader, { 30, 30 }, juce::ModifierKeys::shiftModifier), wheel (0.0f, 1.0f));
    EXPECT_NEAR (fader.getPosition(), 0.0625, 1e-7);

    // A horizontal fader leaves the wheel to its parent unless alt is held.
    Fader horizontal (Fader::Options (false, false, 20, juce::Colours::white, 2), nullptr);
    horizontal.setBounds (0, 0, 300, 50);
    horizontal.mouseWheelMove (mouseEvent (horizontal, { 30, 30 }), wheel (0.0f, 1.0f));
    EXPECT_EQ (horizontal.getPosition(), 0.0);
    horizontal.mouseWheelMove (mouseEvent (horizontal, { 30, 30 }, juce::ModifierKeys::altModifier), wheel (0.0f, 1.0f));
    EXPECT_NEAR (horizontal.getPosition(), 0.05, 1e-7);
}

TEST (Fader, SnapsOntoTicksWithinTheSamePixel)
{
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (0, 0, 60, 300);
    const auto geometry = fader.getGeometry();
    auto& scale = fader.getScale();
    const int minus6 = scale.getLabels().indexOf ("-6");
    ASSERT_GE (minus6, 0);
    const double tick = scale.getMajorPositions()[minus6];

    // From the bottom, up to the pixel of the -6 dB tick.
    fader.mouseDown (mouseEvent (fader, { 30, 250 }));
    // offsetOf() counts from the top and position 0 is at the bottom, so the difference is the
    // distance to drag. With a travel of 255 and the tick at about 0.6932 that is 177 px. Taken as
    // it is, 177 / 255 = 0.6941 would read about -5.9 dB, so reaching exactly -6 proves the snap.
    const int delta = geometry.travel - geometry.offsetOf (tick);
    fader.mouseDrag (mouseEvent (fader, { 30, (float) (250 - delta) }, {}, { 30, 250 }));
    fader.mouseUp (mouseEvent (fader, { 30, (float) (250 - delta) }, {}, { 30, 250 }));
    EXPECT_EQ (fader.getPosition(), tick);
    EXPECT_EQ (scale.valueToText (fader.getValue(), true), "-6dB");
    EXPECT_NEAR (fader.getValue().value, -6.0, 1e-9);
}

TEST_F (TravelFixture, SetValueGuards)
{
    // With notification the change opens a timed gesture, so the listener has seen a start and a
    // value but no end yet.
    fader.setValue ({ 0.3, false }, true);
    EXPECT_DOUBLE_EQ (fader.getPosition(), 0.3);
    EXPECT_EQ (listener.calls, juce::StringArray ({ "start", "value" }));
    // Fires the timer by hand to close that gesture before the next step.
    fader.timerCallback();

    // An unchanged position sends nothing.
    listener.calls.clear();
    fader.setValue ({ 0.3, false }, true);
    EXPECT_TRUE (listener.calls.isEmpty());

    // Ignored while dragging.
    fader.mouseDown (mouseEvent (fader, { 30, 100 }));
    // A value from outside must not pull the thumb away from the mouse.
    fader.setValue ({ 0.9, false }, true);
    EXPECT_DOUBLE_EQ (fader.getPosition(), 0.3);
    fader.mouseUp (mouseEvent (fader, { 30, 100 }));

    // Ignored within 500 ms after a wheel step.
    fader.mouseWheelMove (mouseEvent (fader, { 30, 30 }), wheel (0.0f, 1.0f));
    const double afterWheel = fader.getPosition();
    // Follows the wheel step directly, well inside the waiting time, so a late value from outside
    // cannot undo the user's step.
    fader.setValue ({ 0.9, false }, true);
    EXPECT_DOUBLE_EQ (fader.getPosition(), afterWheel);

    // Beyond the range of a scale that does not clamp, the thumb stays on the track.
    auto* scale = new VxLib::FaderScaleMinMax (0.0, 10.0, 4, 1, "", { 0.0, false }, 1.0);
    scale->rebuildTicks();
    Fader minMax (verticalOptions(), scale);
    minMax.setBounds (0, 0, 60, 145);
    // The scale itself returns 20 / 10 = 2.0 here; the limit to 1.0 is the fader's own.
    minMax.setValue ({ 20.0, false }, false);
    EXPECT_EQ (minMax.getPosition(), 1.0);
    minMax.setValue ({ -5.0, false }, false);
    EXPECT_EQ (minMax.getPosition(), 0.0);
    EXPECT_EQ (minMax.getGeometry().thumbRectangle (minMax.getPosition()), minMax.getGeometry().thumbRectangle (0.0));
}

TEST (Fader, AltClickDoubleClickAndControlAlt)
{
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (0, 0, 60, 300);
    fader.setValue ({ -24.0, false }, false);
    const double before = fader.getPosition();

    // Control with alt neither resets the value nor starts a drag, although alt by itself does
    // reset it.
    fader.mouseDown (mouseEvent (fader, { 30, 30 }, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (fader.getPosition(), before);
    EXPECT_FALSE (fader.isDragging());

    const double zeroDb = fader.getScale().valueToPosition ({ 0.0, false });
    // Alt-click goes to the scale's default, 0 dB here. It is finished on the press, so no drag
    // may follow from it.
    fader.mouseDown (mouseEvent (fader, { 30, 30 }, juce::ModifierKeys::altModifier));
    EXPECT_EQ (fader.getPosition(), zeroDb);
    EXPECT_FALSE (fader.isDragging());

    // Moves away from 0 dB again; otherwise the double-click check would pass without any effect.
    fader.setValue ({ -24.0, false }, false);
    fader.mouseDoubleClick (mouseEvent (fader, { 30, 30 }));
    EXPECT_EQ (fader.getPosition(), zeroDb);
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST (Fader, ValueMenuListsTheLabelsWithTheUnit)
{
    // The pointer is still used after the fader has received it, so the fader has to keep this
    // very object and not a copy.
    auto* frequency = new VxLib::FaderScaleLogFrequency (0.2677934622271218, 0.8527171419859242, true, false);
    frequency->rebuildTicks();
    Fader fader (verticalOptions(), frequency);
    fader.setBounds (0, 0, 60, 300);

    const auto menu = fader.createValueMenu();
    juce::StringArray texts;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
    }

    const auto& labels = frequency->getLabels();
    ASSERT_EQ (texts.size(), labels.size());
    // The unit is appended to the label text as it stands, even to "Off".
    EXPECT_EQ (texts[0], "OffHz");
    for (int i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ (texts[i], labels[i] + "Hz");
        // Ids start at 1 because JUCE reports 0 for a menu that was closed without a choice.
        EXPECT_EQ (ids[i], i + 1);
    }

    // Choosing an item moves to that tick; 0 and ids past the ticks do nothing.
    fader.handleValueMenuResult (3);
    // Id 3 means tick index 2. The tick's position is limited to 0 to 1, as a scale may return
    // slightly more or less at its ends.
    EXPECT_EQ (fader.getPosition(), juce::jlimit (0.0, 1.0, frequency->getMajorPositions()[2]));
    const double chosen = fader.getPosition();
    fader.handleValueMenuResult (0);
    fader.handleValueMenuResult (labels.size() + 1);
    EXPECT_EQ (fader.getPosition(), chosen);

    // A fader without a scale: an empty menu, a one-to-one mapping.
    Fader plain (verticalOptions(), nullptr);
    EXPECT_EQ (plain.createValueMenu().getNumItems(), 0);
    plain.setValue ({ 0.25, false }, false);
    EXPECT_EQ (plain.getPosition(), 0.25);
}

TEST (Fader, MenuChoiceAfterAWheelStepIsApplied)
{
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (0, 0, 60, 300);
    fader.mouseWheelMove (mouseEvent (fader, { 30, 30 }), wheel (0.0f, 1.0f));

    const int minus12 = fader.getScale().getLabels().indexOf ("-12");
    // Straight after a wheel step setValue() would be ignored, but a menu choice is a deliberate
    // act by the user and must get through.
    fader.handleValueMenuResult (minus12 + 1);
    EXPECT_EQ (fader.getPosition(), fader.getScale().getMajorPositions()[minus12]);
}

TEST (Fader, BubbleTextOfOneCharacterGetsSpaces)
{
    auto* scale = new VxLib::FaderScaleMinMax (0.0, 10.0, 4, 1, "", { 0.0, false }, 1.0);
    scale->rebuildTicks();
    Fader fader (verticalOptions(), scale);
    fader.setValue ({ 5.0, false }, false);
    // Pads a single character on both sides; longer texts such as "-6dB" stay as they are.
    EXPECT_EQ (fader.getBubbleText(), " 5 ");

    Fader db (verticalOptions(), dbScale());
    db.setValue ({ -6.0, false }, false);
    EXPECT_EQ (db.getBubbleText(), "-6dB");
}

TEST_F (TravelFixture, GesturesStayBalancedOverDragWheelRightClickAndMenu)
{
    // A wheel step starts a timed gesture; a drag pressed inside it must not start another.
    fader.mouseWheelMove (mouseEvent (fader, { 30, 30 }), wheel (0.0f, 1.0f));
    EXPECT_TRUE (fader.isGestureActive());
    fader.mouseDown (mouseEvent (fader, { 30, 100 }));
    fader.mouseDrag (mouseEvent (fader, { 30, 90 }, {}, { 30, 100 }));
    fader.mouseUp (mouseEvent (fader, { 30, 90 }, {}, { 30, 100 }));
    // The wheel's timer may still fire after the drag has ended. That must not send a second end
    // for the same gesture.
    fader.timerCallback();

    // A right-click starts no gesture, so its release ends none.
    fader.mouseDown (mouseEvent (fader, { 30, 100 }, juce::ModifierKeys::rightButtonModifier));
    juce::PopupMenu::dismissAllActiveMenus();
    fader.mouseUp (mouseEvent (fader, { 30, 100 }));

    // A menu choice is a timed gesture.
    auto* scale = new VxLib::FaderScaleMinMax (0.0, 10.0, 4, 1, "", { 0.0, false }, 1.0);
    scale->rebuildTicks();
    Fader withTicks (verticalOptions(), scale);
    // Shares the fixture's listener, so the final checks cover the calls of both faders in one
    // sequence.
    withTicks.addListener (&listener);
    withTicks.handleValueMenuResult (2);
    withTicks.timerCallback();

    EXPECT_TRUE (listener.balanced()) << listener.calls.joinIntoString (" ").toStdString();
    EXPECT_EQ (listener.count ("start"), listener.count ("end"));
    // One gesture for the wheel step together with the drag pressed inside it, and one for the
    // menu choice.
    EXPECT_EQ (listener.count ("start"), 2);
    EXPECT_FALSE (fader.isGestureActive());
}

TEST (Fader, ListenersAreCalledLastAddedFirstAndOnce)
{
    struct Named : public Fader::Listener
    {
        Named (juce::StringArray& l, juce::String n) : log (l), name (n) {}
        void faderValueChanged (Fader*) override { log.add (name); }
        void faderGestureStarted (Fader*) override {}
        void faderGestureEnded (Fader*) override {}
        juce::StringArray& log;
        juce::String name;
    };
    juce::StringArray log;
    Named a (log, "a"), b (log, "b");
    Fader fader (verticalOptions(), nullptr);
    fader.addListener (&a);
    fader.addListener (&b);
    // Adding a listener again is ignored and does not move it: "b" is still called first, and "a"
    // is called once.
    fader.addListener (&a);
    fader.setValue ({ 0.5, false }, true);
    EXPECT_EQ (log, juce::StringArray ({ "b", "a" }));
    fader.removeListener (&b);
    // A different value is needed, because an unchanged position notifies nobody.
    fader.setValue ({ 0.6, false }, true);
    EXPECT_EQ (log, juce::StringArray ({ "b", "a", "a" }));
}

TEST (Fader, PaintsScaleTicksAndDebugThumb)
{
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (0, 0, 80, 300);
    fader.setValue ({ 0.0, false }, false);
    const auto image = paintComponent ("fader_plain", fader);
    const auto geometry = fader.getGeometry();

    // The red border, the thumb's black outline and a white tick at the 0 dB tick's centre.
    EXPECT_EQ (image.getPixelAt (0, 150), juce::Colours::red);
    const auto thumb = geometry.thumbRectangle (fader.getPosition());
    // Five pixels below the top edge, to sample the side of the outline away from its corner.
    EXPECT_EQ (image.getPixelAt (thumb.getX(), thumb.getY() + 5), juce::Colours::black);
    const auto strip = geometry.scaleStrip();
    // The ticks take the right third of the strip, which starts at 3 and is 39 wide: 3 + 26 + 2 =
    // 31. The area to the left of them holds the labels counted below.
    const int tickX = strip.getX() + 2 * strip.getWidth() / 3 + 2;
    EXPECT_TRUE (coloursClose (image.getPixelAt (tickX, geometry.tickCentre (fader.getPosition())), juce::Colours::white));
    EXPECT_GT (countPixels (image, strip.withWidth (2 * strip.getWidth() / 3 - 1), [] (juce::Colour c) { return c.getAlpha() > 0; }), 100);
}

TEST (Fader, BubbleShowsInTheWindowWhileHovering)
{
    juce::DocumentWindow window ("bubble", juce::Colours::grey, 0);
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (0, 0, 80, 300);
    // The flag resizes the window to fit the fader, so its bounds set above are kept.
    window.setContentNonOwned (&fader, true);
    window.setTopLeftPosition (1000, 50);
    window.setVisible (true);
    fader.setValue ({ -12.0, false }, false);

    fader.mouseEnter (mouseEvent (fader, { 30, 30 }));
    // The bubble is shared by all faders and appears through the message loop, so the test waits
    // for it before using the pointer.
    ASSERT_TRUE (runMessageLoopUntil ([] { return Fader::getSharedBubble() != nullptr; }));
    auto* bubble = Fader::getSharedBubble();
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_TRUE (window.isParentOf (bubble));

    // The bubble points left of the thumb, 20 px from its centre.
    const auto centre = fader.getGeometry().thumbRectangle (fader.getPosition()).getCentre();
    const auto inWindow = window.getLocalPoint (&fader, centre);
    EXPECT_LT (bubble->getBounds().getX(), inWindow.x);
    // The fader is declared after the window and destroyed before it, so the window must give up
    // its content first.
    window.setContentNonOwned (nullptr, false);
}

TEST (Fader, RealMouseDragThroughTheWindow)
{
    juce::DocumentWindow window ("drag", juce::Colours::grey, 0);
    RecordingListener listener;
    Fader fader (verticalOptions(), nullptr);
    // 145 px high like the fixture, which again gives a travel of 100.
    fader.setBounds (0, 0, 60, 145);
    fader.addListener (&listener);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (&fader, true);
    window.setTopLeftPosition (1100, 400);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);

    // The peer expects window coordinates, so the fader's corner is converted to include whatever
    // frame the window adds.
    const auto origin = window.getLocalPoint (&fader, juce::Point<int>());
    // Goes through JUCE's own event dispatch, which fills in the press point itself. 40 px up from
    // position 0 gives 0.4.
    sendPeerDrag (*window.getPeer(), (origin + juce::Point<int> (30, 100)).toFloat(), (origin + juce::Point<int> (30, 60)).toFloat());

    EXPECT_NEAR (fader.getPosition(), 0.4, 1e-12);
    EXPECT_EQ (listener.calls.getReference (0), "start");
    EXPECT_EQ (listener.calls.strings.getLast(), "end");
    EXPECT_TRUE (listener.balanced());
    window.setContentNonOwned (nullptr, false);
}

TEST (Fader, BubbleGoesIntoAScaledLibraryEditor)
{
    // An editor of the library, shown at twice its size inside a window.
    struct Editor : public juce::Component, public VxLib::LibraryEditorMarker
    {
    };
    juce::DocumentWindow window ("editor", juce::Colours::grey, 0);
    juce::Component content;
    content.setSize (400, 700);
    Editor editor;
    editor.setBounds (0, 0, 200, 350);
    // 200 x 350 doubled fills the 400 x 700 content. The fader's coordinates below are still the
    // editor's unscaled ones.
    editor.setTransform (juce::AffineTransform::scale (2.0f));
    content.addAndMakeVisible (editor);
    Fader fader (verticalOptions(), dbScale());
    fader.setBounds (100, 20, 80, 300);
    editor.addAndMakeVisible (fader);
    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (1150, 20);
    window.setVisible (true);

    fader.setValue ({ 0.0, false }, false);
    fader.mouseEnter (mouseEvent (fader, { 30, 30 }));
    // Visibility is tested too, as the shared bubble may already exist from an earlier fader.
    ASSERT_TRUE (runMessageLoopUntil ([] { return Fader::getSharedBubble() != nullptr && Fader::getSharedBubble()->isVisible(); }));
    auto* bubble = Fader::getSharedBubble();
    // The nearest marked editor becomes the parent instead of the window, so the bubble is scaled
    // along with it.
    EXPECT_EQ (bubble->getParentComponent(), &editor);

    // In the editor's own (unscaled) coordinates the bubble ends left of the thumb's centre, within reach.
    const auto centre = editor.getLocalPoint (&fader, fader.getGeometry().thumbRectangle (fader.getPosition()).getCentre());
    EXPECT_LE (bubble->getRight(), centre.x);
    // A position worked out in scaled window coordinates would be off by a factor of two and miss
    // this 40 px range.
    EXPECT_GT (bubble->getRight(), centre.x - 40);
    EXPECT_NEAR (bubble->getBounds().getCentreY(), centre.y, 20);
    window.setContentNonOwned (nullptr, false);
}
