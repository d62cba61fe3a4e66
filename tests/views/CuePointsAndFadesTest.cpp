/*
 * Tests how the waveform overlay places, hit-tests, drags and paints cue points, and how it draws
 * the fade regions between them. Most tests build a 400 x 200 layer in a container, set the
 * visible part of the file through the scroll bar, add cue points and then call mouse handlers or
 * paint directly. Change messages and commands arrive through the message loop, so a test must run
 * the loop before it reads what was recorded. Fades name their cue points by index, in the order
 * they were added, so the points must be added first.
 */
#include <gtest/gtest.h>

#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "support/TestHelpers.h"
#include "views/waveform/CuePointsAndFadesContainer.h"
#include "views/waveform/WaveformViewContainer.h"

#include <cmath>

using VxLib::CuePoint;
using VxLib::CuePointsAndFadesContainer;
using namespace plakoris::test;

namespace
{
// The layer with the commands it receives recorded.
struct RecordingLayer : public CuePointsAndFadesContainer
{
    // Notes the id before passing it to the base class, so the layer still reacts to the command
    // as usual while the test sees what arrived and in which order.
    void handleCommandMessage (int id) override
    {
        commands.add (id);
        CuePointsAndFadesContainer::handleCommandMessage (id);
    }
    juce::Array<int> commands;
};

// Keeps the sender of each change message, so a test can tell which cue point reported a change
// and not just how many did. The pointers are compared and never followed.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }
    juce::Array<juce::ChangeBroadcaster*> sources;
};

// The kinds of cue points the program makes.
CuePoint* leftLocator (double position) { return new CuePoint ("L", 0xffff0000, false, 31, 20, position, 2, false, -1, true, true); }
// The argument after the position picks the handle's side: 2 puts it right of the line, 3 left of
// it, and 1 centres the triangle. The widths are odd so that the line has a middle column: 31
// gives column 15, 61 gives 30 and 81 gives 40.
CuePoint* rightLocator (double position) { return new CuePoint ("R", 0xffff0000, false, 31, 20, position, 3, false, -1, true, true); }
CuePoint* fadeIn (double position) { return new CuePoint ("Fade-In", 0x8000adff, false, 81, 20, position, 2, false, -1, false, true); }
// The last two flags are the vertical place and the line. With the first of them false the handle
// sits at the bottom, and with the second false there is no line to see or grab. Apart from its
// name, this point differs from the fade-in in the line flag alone.
CuePoint* fadeOut (double position) { return new CuePoint ("Fade-Out", 0x8000adff, false, 81, 20, position, 2, false, -1, false, false); }
CuePoint* crossFade (double position) { return new CuePoint ("X-Fade", 0x80800080, false, 61, 20, position, 3, false, -1, false, false); }
CuePoint* marker (double position) { return new CuePoint ("", 0xffffffff, true, 11, 7, position, 1, true, 42, true, true); }

// A layer of 400 x 200 inside a container (views of a 401 x 223 container).
struct LayerInContainer
{
    LayerInContainer()
    {
        layer = new RecordingLayer();
        container.setView (layer, 0);
        container.setSize (401, 223);
        runMessageLoopFor (20);
    }

    // Start and length are fractions of the file. The synchronous notification tells the scroll
    // bar's listeners before the call returns; the short loop run then delivers whatever they
    // posted.
    void setWindow (double start, double length)
    {
        container.getScrollBar().setCurrentRange (start, length, juce::sendNotificationSync);
        runMessageLoopFor (20);
    }

    // Calls the handlers directly, without a real mouse. Drag and release both carry the press
    // position as well, as a real gesture would, and the release has no button held any more.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        layer->mouseDown (mouseEvent (*layer, from));
        layer->mouseDrag (mouseEvent (*layer, to, juce::ModifierKeys::leftButtonModifier, from));
        layer->mouseUp (mouseEvent (*layer, to, {}, from));
    }

    VxLib::WaveformViewContainer container;
    // Handed to the container by setView and not deleted here, so it must not be used once the
    // fixture is gone.
    RecordingLayer* layer = nullptr;
};

// A cue point's x is the left edge of its whole component, so the line's offset inside it has to
// be added to get the column on the layer.
int lineColumn (const CuePoint& cue) { return cue.getX() + cue.getLineX(); }
} // namespace

TEST (CuePoints, LayoutPutsTheLineOnTheColumnOfThePositionAndParksTheOthers)
{
    struct Case
    {
        double start, length, position;
        int expectedLine; // -100 for parked
    };

    // With D = 400 / length and o = start * D, a line belongs on column position * D - o, less one
    // at position 1. For the window 0.25 to 0.75, position 0.1 gives 80 - 200 = -120 and 0.76
    // gives 608 - 200 = 408, both parked. Position 1.0e7 gives 8.0e9, which no 32-bit int can
    // hold, so the range must be judged before the conversion.
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0 },
        { 0.0, 1.0, 1.0, 399 },   // the end of the file on the last column
        { 0.0, 1.0, 0.5, 200 },
        { 0.0, 1.0, -1.0, -100 }, // not set yet
        { 0.25, 0.5, 0.5, 200 },  // D = 800, o = 200
        { 0.25, 0.5, 0.1, -100 },
        { 0.25, 0.5, 0.75, 400 }, // on the right edge, still placed
        { 0.25, 0.5, 0.76, -100 },
        { 0.5, 0.5, 1.0, 399 },
        { 0.25, 0.5, 1.0e7, -100 }, // far outside the file, zoomed in
        { 0.25, 0.5, -1.0e7, -100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + "/" + juce::String (c.length) + " at " + juce::String (c.position));
        LayerInContainer fixture;
        fixture.setWindow (c.start, c.length);
        auto* locator = leftLocator (c.position);
        auto* tiny = marker (c.position);
        fixture.layer->addCuePoint (locator);
        fixture.layer->addCuePoint (tiny);

        EXPECT_EQ (lineColumn (*locator), c.expectedLine);
        // The line is 15 columns into the 31-pixel locator and 5 into the 11-pixel marker. Parked
        // at -100, the locator covers -115 to -85, entirely left of the layer.
        EXPECT_EQ (locator->getBounds(), juce::Rectangle<int> (c.expectedLine - 15, 0, 31, 200));
        EXPECT_EQ (tiny->getX(), c.expectedLine - 5);
    }
}

TEST (CuePoints, HandleBoundsPerPlacement)
{
    struct Case
    {
        CuePoint* cue;
        juce::Rectangle<int> handle;
    };

    const Case cases[] = {
        { leftLocator (0.5), { 15, 0, 15, 20 } },   // right of the line
        { rightLocator (0.5), { 0, 0, 15, 20 } },   // left of the line, ending on it
        { fadeIn (0.5), { 40, 180, 40, 20 } },      // at the bottom
        { crossFade (0.5), { 0, 180, 30, 20 } },
        { marker (0.5), { 0, 0, 11, 5 } },          // triangle, 0.8 of its height
    };

    for (const auto& c : cases)
    {
        // These points are never added to a layer, so the test owns and frees them. Each table
        // entry may be wrapped just once.
        std::unique_ptr<CuePoint> owned (c.cue);
        // Handle bounds depend on the component's size, which a layer would normally set. A height
        // of 200 puts the 20-pixel bottom handles at y = 180, and the triangle's 7 * 0.8 = 5.6 is
        // cut to 5.
        owned->setSize (owned->getHandleWidth(), 200);
        EXPECT_EQ (owned->getHandleBounds(), c.handle) << owned->getCueName();
    }
}

TEST (CuePoints, HitTestsOnHandlesAndWithinTheLineDistance)
{
    LayerInContainer fixture;
    auto& layer = *fixture.layer;
    layer.addCuePoint (leftLocator (0.5));  // line on column 200, handle 200..214 at the top
    layer.addCuePoint (fadeOut (0.25));     // no line, handle 100..139 at the bottom
    layer.addCuePoint (crossFade (0.75));   // no line, handle 270..299 at the bottom

    struct Case
    {
        int x, y;
        bool hit;
        const char* what;
    };

    // The line can be grabbed up to 6 pixels away on both sides, so 194 and 206 hit while 193 and
    // 207 miss. Handle rectangles exclude their right and bottom edges: the locator's starts at
    // 200 and is 15 wide, so 214 is its last column.
    const Case cases[] = {
        { 206, 100, true, "6 pixels right of the line" },
        { 207, 100, false, "7 pixels right of the line" },
        { 194, 100, true, "6 pixels left of the line" },
        { 193, 100, false, "7 pixels left of the line" },
        { 214, 10, true, "the locator's handle" },
        { 215, 10, false, "right of the locator's handle" },
        { 120, 190, true, "the fade-out handle" },
        { 100, 100, false, "above the fade-out handle: no line to grab" },
        { 120, 179, false, "just above the fade-out handle" },
        { 270, 199, true, "the cross-fade handle's corner" },
        { 300, 190, false, "right of the cross-fade handle (it ends on the line)" },
        { 50, 50, false, "empty space" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (layer.hitTest (c.x, c.y), c.hit) << c.what;
}

TEST (CuePoints, TheNewestCuePointWinsWhereTheyOverlap)
{
    LayerInContainer fixture;
    auto& layer = *fixture.layer;
    auto* first = leftLocator (0.5);
    auto* second = leftLocator (0.5);
    layer.addCuePoint (first);
    layer.addCuePoint (second);

    // Column 203 is 3 pixels from both lines and lies below both handles, so either point could be
    // grabbed and the order of adding has to decide.
    layer.mouseDown (mouseEvent (layer, { 203.0f, 100.0f }));
    EXPECT_EQ (layer.getDraggedCuePoint(), second);
    layer.mouseUp (mouseEvent (layer, { 203.0f, 100.0f }));
    EXPECT_EQ (layer.getDraggedCuePoint(), nullptr);

    // A click that hits nothing grabs nothing.
    layer.mouseDown (mouseEvent (layer, { 50.0f, 100.0f }));
    EXPECT_EQ (layer.getDraggedCuePoint(), nullptr);
}

TEST (CuePoints, DragsMoveOnlyTheGrabbedPointWithinTheFileAndPostTheRightCommand)
{
    struct Case
    {
        const char* what;
        double start, length;
        juce::Point<float> from, to;
        double expected;
        int command;
        bool fadeEnd;
    };

    // The grabbed locator sits on column 200 (position 0.5 in the whole view); the grab
    // offset from its line is kept.
    const Case cases[] = {
        { "drag right, grabbed on the line", 0.0, 1.0, { 200.0f, 100.0f }, { 300.0f, 100.0f }, 0.75, 1, false },
        { "drag left, grabbed 5 pixels beside it", 0.0, 1.0, { 205.0f, 10.0f }, { 105.0f, 60.0f }, 0.25, 1, false },
        { "past the start pins at 0", 0.0, 1.0, { 200.0f, 100.0f }, { -300.0f, 100.0f }, 0.0, 1, false },
        { "past the end pins at 1", 0.0, 1.0, { 200.0f, 100.0f }, { 900.0f, 100.0f }, 1.0, 1, false },
        { "a point that ends a fade asks for a repaint", 0.0, 1.0, { 200.0f, 100.0f }, { 100.0f, 100.0f }, 0.25, 2, true },
        { "zoomed: D = 800, o = 200", 0.25, 0.5, { 200.0f, 100.0f }, { 240.0f, 100.0f }, 0.55, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LayerInContainer fixture;
        fixture.setWindow (c.start, c.length);
        auto& layer = *fixture.layer;
        // Added first, so it has index 0 and the grabbed point has index 1. Its line at column 320
        // is too far from the press at 200 or 205 to compete for the grab.
        auto* other = rightLocator (0.8);
        auto* grabbed = leftLocator (0.5);
        layer.addCuePoint (other);
        layer.addCuePoint (grabbed);

        // The fade runs from index 0 to index 1, which makes the grabbed point one of its ends.
        // That is what turns the expected command from 1 into 2.
        if (c.fadeEnd)
            layer.addFade (0, 1, 1, 0x3300adff, 0xff00adff, 0.0, 1.0, 1);

        ChangeCounter changes;
        grabbed->addChangeListener (&changes);
        other->addChangeListener (&changes);
        // Delivers anything the set-up posted, so that the clear below drops it and the later
        // comparison sees just the drag's command.
        runMessageLoopFor (20);
        layer.commands.clear();

        fixture.drag (c.from, c.to);
        runMessageLoopFor (30);

        // The new position is (x - grab offset + o) / D, limited to 0 and 1. Grabbed at 205 with
        // offset 5 and released at 105, the line lands on column 100, and 100 / 400 = 0.25. In the
        // zoomed case 40 pixels are 40 / 800 = 0.05 of the file, hence 0.55.
        EXPECT_NEAR (grabbed->getCuePosition(), c.expected, 1e-12);
        EXPECT_EQ (other->getCuePosition(), 0.8) << "no other cue point moves";
        ASSERT_EQ (changes.sources.size(), 1);
        EXPECT_EQ (changes.sources[0], grabbed);
        EXPECT_EQ (layer.commands, juce::Array<int> ({ c.command }));
        // Rebuilds the layout's column: both products use 400 / length and are cut to int
        // separately. Zoomed, this is 440 - 200 = 240, the release column; at position 1 it is 400
        // - 0 - 1 = 399.
        EXPECT_EQ (lineColumn (*grabbed), (int) (c.expected * (800.0 / (c.length * 2.0))) - (int) (c.start * (400.0 / c.length)) - (c.expected == 1.0 ? 1 : 0));
        // The listener is declared after the fixture and so is destroyed before it. It has to be
        // taken off first, or the cue points would keep a pointer to a dead object.
        grabbed->removeChangeListener (&changes);
        other->removeChangeListener (&changes);
    }
}

TEST (CuePoints, ADragThatEndsWhereItStartedSendsNothingAndAPlayMarkerCanBeDragged)
{
    LayerInContainer fixture;
    auto& layer = *fixture.layer;
    auto* playMarker = marker (0.5);
    layer.addCuePoint (playMarker);
    ChangeCounter changes;
    playMarker->addChangeListener (&changes);
    runMessageLoopFor (20);
    layer.commands.clear();

    // Moves 50 pixels down but none sideways. Height plays no part in a position, so the gesture
    // counts as no change.
    fixture.drag ({ 202.0f, 100.0f }, { 202.0f, 150.0f });
    runMessageLoopFor (20);
    EXPECT_TRUE (changes.sources.isEmpty());
    EXPECT_TRUE (layer.commands.isEmpty());

    // The grab is 2 pixels right of the line at column 200. Released at 302, the line goes to
    // column 300, which is 0.75 of 400.
    fixture.drag ({ 202.0f, 100.0f }, { 302.0f, 100.0f });
    runMessageLoopFor (20);
    EXPECT_EQ (playMarker->getCuePosition(), 0.75);
    EXPECT_EQ (changes.sources.size(), 1);
    playMarker->removeChangeListener (&changes);
}

TEST (CuePoints, AddFadeIgnoresInvalidIndexesAndMarksTheEnds)
{
    CuePointsAndFadesContainer layer;
    for (int i = 0; i < 4; ++i)
        layer.addCuePoint (leftLocator (0.1 * i));

    // Valid indexes here are 0 to 3. Each refused fade has one valid end, point 0 in the first and
    // point 2 in the second.
    layer.addFade (0, 4, 1, 0, 0, 0.0, 1.0, 1);
    layer.addFade (-1, 2, 1, 0, 0, 0.0, 1.0, 1);
    EXPECT_TRUE (layer.getFades().empty());

    layer.addFade (1, 3, 1, 0, 0, 0.0, 1.0, 1);
    ASSERT_EQ (layer.getFades().size(), 1u);
    // Points 0 and 2 must stay unmarked, which shows that a refused fade does not mark its valid
    // end. Point 2 also lies between the ends of the accepted fade, and lying inside is not enough
    // to be marked.
    const bool expected[] = { false, true, false, true };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layer.getCuePoint (i)->isInFade(), expected[i]) << i;
}

//==============================================================================
namespace
{
// The y of the curve's outline in a column: the first row from the top whose pixel is
// the opaque line colour, or -1.
int outlineY (const juce::Image& image, int x, int top, int bottom)
{
    // The limit of 100 lies between the fill's alpha of 0x33, which is 51, and the outline's 0xff,
    // so the fill is never taken for the curve. The bottom row is excluded, which lets stacked
    // rows be searched one at a time.
    for (int y = top; y < bottom; ++y)
        if (image.getPixelAt (x, y).getAlpha() > 100)
            return y;
    return -1;
}
} // namespace

TEST (Fades, OutlinesFollowTheCurveInEveryRowAndTheVisibleEnds)
{
    struct Case
    {
        const char* name;
        double start, length;
        int type, rows;
        double from, to;
        std::function<double (double u)> curve;
        std::function<double (int x)> uAt; // the region's value at a column
    };

    // Cue points at 0 and 1; the layer is 400 x 200, so the region spans columns 0..399.
    const Case cases[] = {
        { "fade-linear", 0.0, 1.0, 1, 1, 0.0, 1.0, [] (double u) { return u; }, [] (int x) { return x / 399.0; } },
        { "fade-equal-power-rising", 0.0, 1.0, 2, 1, 0.0, 1.0, [] (double u) { return std::sqrt (u); }, [] (int x) { return x / 399.0; } },
        { "fade-equal-power-falling", 0.0, 1.0, 3, 1, 0.0, 1.0, [] (double u) { return std::sqrt (1.0 - u); }, [] (int x) { return x / 399.0; } },
        { "fade-falling-linear", 0.0, 1.0, 1, 1, 1.0, 0.0, [] (double u) { return u; }, [] (int x) { return 1.0 - x / 399.0; } },
        // Scrolled to the second half: the region is drawn from its value 0.5 at the left edge.
        { "fade-scrolled", 0.5, 0.5, 1, 1, 0.0, 1.0, [] (double u) { return u; }, [] (int x) { return 0.5 + 0.5 * x / 399.0; } },
        { "fade-two-rows", 0.0, 1.0, 1, 2, 0.0, 1.0, [] (double u) { return u; }, [] (int x) { return x / 399.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LayerInContainer fixture;
        fixture.setWindow (c.start, c.length);
        auto& layer = *fixture.layer;
        layer.addCuePoint (fadeOut (0.0));
        layer.addCuePoint (fadeOut (1.0));
        layer.addFade (0, 1, c.type, 0x3300adff, 0xff00adff, c.from, c.to, c.rows);

        // Starts fully transparent, so alpha alone tells outline, fill and untouched pixels apart.
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        {
            // The inner block ends the graphics context before any pixel is read back.
            juce::Graphics g (image);
            layer.paint (g);
        }
        // Puts the result on black for a picture named after the case. The checks keep reading the
        // transparent image, since on black every pixel would be opaque.
        paintImage (c.name, 400, 200, [&] (juce::Graphics& g) { g.fillAll (juce::Colours::black); g.drawImageAt (image, 0, 0); });

        const int rowHeight = 200 / c.rows;

        for (int row = 0; row < c.rows; ++row)
        {
            for (int x : { 2, 50, 101, 200, 301, 396 })
            {
                // The square-root curves are too steep near their ends to read one row.
                if (c.type != 1 && (x < 20 || x > 380))
                    continue;

                // Value 1 is at the top of a row and 0 at its bottom, and adding 0.5 rounds to the
                // nearest pixel. For the linear fade at column 200, u = 200 / 399 = 0.501, so
                // 0.499 * 200 + 0.5 is cut to 100. With two rows of 100 the same column gives 50
                // and 150.
                const int expected = row * rowHeight + (int) ((1.0 - c.curve (c.uAt (x))) * rowHeight + 0.5);
                const int found = outlineY (image, x, row * rowHeight, (row + 1) * rowHeight);
                // Sampled every 4 pixels: between samples the outline is a straight line.
                EXPECT_NEAR (found, expected, c.type == 1 ? 1.5 : 2.5) << "row " << row << " column " << x;

                // Below the outline the fill, above it nothing.
                if (expected - 4 > row * rowHeight)
                    EXPECT_EQ (image.getPixelAt (x, expected - 4).getAlpha(), 0) << "above the curve at " << x;
                // Four pixels clear the outline and its tolerance. Near an end that can leave the
                // row: the linear curve at column 2 is expected at 199, and 203 would be outside
                // the image, or in the next row when there are two. Such columns skip the check.
                if (expected + 4 < (row + 1) * rowHeight)
                    EXPECT_TRUE (coloursClose (image.getPixelAt (x, expected + 4), juce::Colour (0x3300adff), 3))
                        << "fill at " << x << ": " << image.getPixelAt (x, expected + 4).toString();
            }
        }
    }
}

TEST (Fades, RegionsWithoutLengthRowsOrVisibleColumnsAreNotDrawn)
{
    struct Case
    {
        const char* what;
        double p1, p2;
        int rows;
        double start, length;
    };

    // The first two have a width that is negative or zero. The window from 0.5 puts 0.1 and 0.2 at
    // columns -320 and -240. The far positions give products such as 1.0e7 * 800, beyond the range
    // of a 32-bit int, and must not wrap round into view.
    const Case cases[] = {
        { "second left of first", 0.6, 0.4, 1, 0.0, 1.0 },
        { "no length", 0.5, 0.5, 1, 0.0, 1.0 },
        { "no rows", 0.2, 0.6, 0, 0.0, 1.0 },
        { "scrolled out of view", 0.1, 0.2, 1, 0.5, 0.5 },
        { "far beyond the file's end, zoomed in", 1.0e7, 2.0e7, 1, 0.25, 0.5 },
        { "far before the file's start, zoomed in", -2.0e7, -1.0e7, 1, 0.25, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LayerInContainer fixture;
        fixture.setWindow (c.start, c.length);
        fixture.layer->addCuePoint (fadeOut (c.p1));
        fixture.layer->addCuePoint (fadeOut (c.p2));
        // Fill and line are both opaque here, so even a single stray column would be counted.
        fixture.layer->addFade (0, 1, 1, 0xff00adff, 0xff00adff, 0.0, 1.0, c.rows);
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        {
            juce::Graphics g (image);
            // Calls paint itself, which leaves out child components. The cue points' own handles
            // therefore cannot add pixels to the count.
            fixture.layer->paint (g);
        }
        EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour p) { return p.getAlpha() > 0; }), 0);
    }
}

TEST (CuePoints, PaintingUsesContrastTextAndTheKindsShapes)
{
    LayerInContainer fixture;
    auto& layer = *fixture.layer;
    layer.addCuePoint (leftLocator (0.1));  // line 40, handle 40..54 top
    layer.addCuePoint (fadeIn (0.3));       // line 120, handle 120..159 bottom
    layer.addCuePoint (crossFade (0.6));    // handle 210..239 bottom, no line
    layer.addCuePoint (marker (0.8));       // line 320, triangle 315..325 top

    // Unlike paint, paintEntireComponent also draws the children, and here those are the cue
    // points. Dark grey is 85 away from black in each channel, more than the text tolerance of 60,
    // so bare background is not counted as black text.
    const auto image = paintImage ("cue-points", 400, 200, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::darkgrey);
        layer.paintEntireComponent (g, true);
    });

    // The default tolerance of 10 suits flat colours. Text needs 60, because its smoothed edges
    // blend with the handle behind it.
    auto count = [&] (juce::Rectangle<int> area, juce::Colour colour, int tolerance = 10)
    {
        return countPixels (image, area, [&] (juce::Colour p) { return coloursClose (p, colour, tolerance); });
    };

    const auto white = juce::Colours::white, black = juce::Colours::black;

    // Text: white on "L" and "X-Fade", black on "Fade-In".
    EXPECT_GT (count ({ 41, 2, 13, 16 }, white, 60), 3) << "white text on the red locator";
    EXPECT_EQ (count ({ 41, 2, 13, 16 }, black, 60), 0);
    EXPECT_GT (count ({ 121, 182, 38, 16 }, black, 60), 3) << "black text on the fade handle";
    EXPECT_GT (count ({ 211, 182, 28, 16 }, white, 60), 3) << "white text on the cross-fade handle";

    // Lines: the locator's and the fade-in's over the full height, none for the cross-fade.
    EXPECT_EQ (count ({ 40, 30, 1, 140 }, juce::Colours::red), 140);
    // The fade colour's alpha 0x80 is about one half, so the expected pixel is an even mix of the
    // opaque colour and the background. Rows 30 to 169 stay clear of the handles at the top and
    // bottom.
    EXPECT_GT (count ({ 120, 30, 1, 140 }, juce::Colour (0x8000adff).withAlpha (1.0f).interpolatedWith (juce::Colours::darkgrey, 0.5f), 12), 130);
    EXPECT_EQ (count ({ 224, 30, 1, 140 }, juce::Colours::darkgrey, 2), 140);

    // The play marker: a white line with half-transparent black beside it, a white triangle at the top.
    EXPECT_EQ (count ({ 320, 10, 1, 180 }, white, 2), 180);
    EXPECT_EQ (count ({ 319, 10, 1, 180 }, juce::Colours::darkgrey.interpolatedWith (black, 0.5f), 4), 180);
    EXPECT_EQ (count ({ 321, 10, 1, 180 }, juce::Colours::darkgrey.interpolatedWith (black, 0.5f), 4), 180);
    // The triangle is 5 pixels high. Row 1 crosses it just under its 11-pixel base, while row 5 is
    // already below it, where little more than the line's own white pixel is left.
    const int triangleTop = count ({ 314, 1, 13, 1 }, white, 40);
    const int triangleLow = count ({ 314, 5, 13, 1 }, white, 40);
    EXPECT_GE (triangleTop, 7) << "the triangle's base spans the handle";
    EXPECT_LE (triangleLow, 3) << "the triangle narrows downwards";
}
