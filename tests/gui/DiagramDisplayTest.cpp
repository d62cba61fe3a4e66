/*
 * Checks DiagramDisplay, which maps values to pixels on two axes and draws grid lines and markers
 * there, and DiagramWithAxes, which puts such a diagram between label margins from which markers
 * can be dragged. X positions run from 0 to 1 across the width, with frequencies placed
 * logarithmically; the Y axis holds levels and, once setAxisRanges has run, starts with the
 * highest at the top. Sizes are chosen so that expected pixels can be worked out by hand.
 * setAxisRanges replaces the grid lines but keeps the markers, so a test that needs both calls it
 * before looking lines up.
 */
#include <gtest/gtest.h>

#include "gui/DiagramWithAxes.h"

#include "MouseTestSupport.h"
#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::DiagramDisplay;
using VxLib::DiagramWithAxes;

namespace
{
/** A diagram without content, with the read-out switched on when asked. */
struct TestDiagram : public DiagramDisplay
{
    void paintContent (juce::Graphics&) override {}
    bool wantsMouseReadout (const juce::MouseEvent&) override { return readout; }
    juce::String getXReadoutText (double v) override { return "x" + juce::String (v, 2); }

    void dropExtents() { xAxis.extent = nullptr; yAxis.extent = nullptr; }

    bool readout = false;
};

juce::Array<double> valuesOnAxis (const DiagramDisplay& d, int axis)
{
    juce::Array<double> values;
    for (auto* line : d.getLines())
        if (line->axis == axis)
            values.add (line->getValue());
    return values;
}

// Returns the first match or null. The line belongs to the diagram, and setAxisRanges drops grid
// lines, so look a line up again after that call instead of keeping the pointer.
const DiagramDisplay::CoordinateLine* lineWithText (const DiagramDisplay& d, int axis, const juce::String& text)
{
    for (auto* line : d.getLines())
        if (line->axis == axis && line->text == text)
            return line;
    return nullptr;
}
} // namespace

TEST (DiagramDisplay, FrequencyGridLinesStrengthAndLabels)
{
    TestDiagram d;
    d.setSize (600, 200);
    // The first colour is for the level lines and the second for the frequency lines; then come
    // lowest and highest frequency, lowest and highest level.
    d.setAxisRanges (juce::Colours::black, juce::Colours::blue, 20.0, 22050.0, -24.0, 24.0);

    juce::StringArray texts, shown, strong;
    for (auto* line : d.getLines())
    {
        if (line->axis != 0)
            continue;
        texts.add (line->text);
        if (line->showLabel)
            shown.add (line->text);
        // Alpha 179 is about 0.7 and marks the strong lines, alpha 64 about a quarter for the
        // others. The strong ones here are the powers of ten and 20, where the range starts.
        if (line->colour.getAlpha() == 179)
            strong.add (line->text);
        else
            EXPECT_EQ (line->colour.getAlpha(), 64) << line->text;
        EXPECT_FALSE (line->labelAtStart);
        EXPECT_TRUE (line->labelAtEnd);
        EXPECT_EQ (line->id, -1);
    }

    EXPECT_EQ (texts.joinIntoString (" "), "20 30 40 50 60 70 80 90 100 200 300 400 500 600 700 800 900 "
                                           "1.0k 2.0k 3.0k 4.0k 5.0k 6.0k 7.0k 8.0k 9.0k 10.0k 20.0k");
    EXPECT_EQ (strong, juce::StringArray ({ "20", "100", "1.0k", "10.0k" }));
    // Labels appear for the leading digits 1, 2, 3, 5 and 7, while 4, 6, 8 and 9 have lines
    // without one. 20 at position 0 and 20.0k at about 0.986 go unlabelled too, although 200 and
    // 2.0k have labels.
    EXPECT_EQ (shown.joinIntoString (" "), "30 50 70 100 200 300 500 700 1.0k 2.0k 3.0k 5.0k 7.0k 10.0k");

    auto* first = lineWithText (d, 0, "20");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getValue(), 0.0);
    // A position is ln (f / min) / ln (max / min), here 3.912 / 7.005, or about 0.558, so equal
    // frequency ratios take up equal widths.
    EXPECT_NEAR (lineWithText (d, 0, "1.0k")->getValue(), std::log (1000.0 / 20.0) / std::log (22050.0 / 20.0), 1e-12);

    // A maximum that is a grid frequency lies at position 1, and nothing lies above it.
    d.setAxisRanges (juce::Colours::black, juce::Colours::blue, 20.0, 20000.0, -24.0, 24.0);
    EXPECT_EQ (valuesOnAxis (d, 0).getLast(), 1.0);
    EXPECT_EQ (d.getLines().getFirst()->text, "20");
    d.setAxisRanges (juce::Colours::black, juce::Colours::blue, 10.0, 1.0e6, -24.0, 24.0);
    EXPECT_EQ (lineWithText (d, 0, "90.0k") != nullptr, true);
    // Four decades with nine lines each, 10 to 90 up to 10.0k to 90.0k, make 36; the range goes on
    // to 1.0e6, but the grid stops at 90.0k.
    EXPECT_EQ (valuesOnAxis (d, 0).size(), 36);
}

TEST (DiagramDisplay, LevelGridStepAndLines)
{
    struct Case
    {
        int height;
        double bottom, top;
        std::vector<double> lines;
    };
    // These rows use steps of 1, 3, 6 and 12 dB, wider when there are fewer pixels per dB: 48 dB
    // over 200 pixels take 6 dB, 25 pixels apart, and 12 dB over 600 pixels take 1 dB. Lines lie
    // at multiples of the step strictly inside the range, so -24 is missing from the first row but
    // present in the second, whose bottom is -25.
    const Case cases[] {
        { 200, -24.0, 24.0, { -18, -12, -6, 0, 6, 12, 18 } },
        { 200, -25.0, 24.0, { -24, -18, -12, -6, 0, 6, 12, 18 } },
        { 150, -72.0, 6.0, { -60, -48, -36, -24, -12, 0 } },
        { 100, -72.0, 12.0, { -60, -48, -36, -24, -12, 0 } },
        { 600, -6.0, 6.0, { -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5 } },
        { 300, -12.0, 12.0, { -9, -6, -3, 0, 3, 6, 9 } },
    };
    for (const auto& c : cases)
    {
        TestDiagram d;
        d.setSize (400, c.height);
        d.setAxisRanges (juce::Colours::red, juce::Colours::blue, 20.0, 20000.0, c.bottom, c.top);
        const auto values = valuesOnAxis (d, 1);
        EXPECT_EQ (std::vector<double> (values.begin(), values.end()), c.lines) << c.height << " " << c.bottom;

        for (auto* line : d.getLines())
        {
            if (line->axis != 1)
                continue;
            EXPECT_EQ (line->colour.getAlpha(), line->getValue() == 0.0 ? 128 : 64);
            EXPECT_EQ (line->text, juce::String (juce::roundToInt (line->getValue())));
            EXPECT_TRUE (line->labelAtStart && line->labelAtEnd && line->showLabel);
        }
    }
}

TEST (DiagramDisplay, SetAxisRangesKeepsMarkersAndDropsGridLines)
{
    TestDiagram d;
    d.setSize (400, 200);
    d.addCoordinateLine (0, 0.5, "Nyquist", true, juce::Colours::grey, true, false);
    d.addMarkerLine (0, 0.25, 3, "m", juce::Colours::red);
    d.addCoordinateLine (1, -3.0, "grid", true, juce::Colours::grey, true, true);

    // Grid lines before markers, in the order they came.
    ASSERT_EQ (d.getLines().size(), 3);
    EXPECT_EQ (d.getLines()[0]->text, "Nyquist");
    EXPECT_EQ (d.getLines()[1]->text, "grid");
    EXPECT_EQ (d.getLines()[2]->text, "m");

    d.setAxisRanges (juce::Colours::red, juce::Colours::blue, 20.0, 20000.0, -24.0, 24.0);
    EXPECT_EQ (lineWithText (d, 0, "Nyquist"), nullptr);
    EXPECT_EQ (lineWithText (d, 1, "grid"), nullptr);
    ASSERT_NE (lineWithText (d, 0, "m"), nullptr);
    EXPECT_EQ (d.getLines().getLast()->text, "m");
    EXPECT_EQ (d.getYAxis().visibleStart, 24.0);
    EXPECT_EQ (d.getYAxis().visibleEnd, -24.0);
}

TEST (DiagramDisplay, InvalidRangesAndMissingExtentsDrawNothingAndThrowNothing)
{
    TestDiagram d;
    d.setSize (400, 200);
    // Both ranges are the wrong way round here. The next call has a lowest frequency of 0, for
    // which no logarithmic position exists, and a level range of no width.
    d.setAxisRanges (juce::Colours::red, juce::Colours::blue, 20000.0, 20.0, 24.0, -24.0);
    EXPECT_EQ (d.getLines().size(), 0);
    d.setAxisRanges (juce::Colours::red, juce::Colours::blue, 0.0, 20000.0, 0.0, 0.0);
    EXPECT_EQ (d.getLines().size(), 0);

    // An empty level range maps nothing: the marker is neither painted nor found.
    d.addMarkerLine (1, 0.0, 1, "m", juce::Colours::red);
    const auto image = paintComponent ("diagram_empty_range", d);
    EXPECT_EQ (countPixels (image, { 1, 1, 398, 198 }, [] (juce::Colour c) { return c != juce::Colours::white; }), 0);
    EXPECT_EQ (d.findNearestLine (1, 10), -1);

    d.dropExtents();
    EXPECT_NO_THROW (d.getLinePosition (1));
    EXPECT_NO_THROW (d.setLinePosition (1, 5));
    EXPECT_NO_THROW (d.addLevelGridLines (juce::Colours::red, -12.0, 12.0));
}

TEST (DiagramDisplay, MarkerPositionsTiesAndClamping)
{
    TestDiagram d;
    d.setSize (100, 200);
    d.setAxisRanges (juce::Colours::red, juce::Colours::blue, 20.0, 20000.0, -10.0, 10.0);
    d.addMarkerLine (0, 0.2, 1, "a", juce::Colours::red);
    d.addMarkerLine (0, 0.4, 2, "b", juce::Colours::red);
    d.addMarkerLine (1, 5.0, 3, "c", juce::Colours::red);

    EXPECT_EQ (d.getLinePosition (1), 20);
    EXPECT_EQ (d.getLinePosition (2), 40);
    EXPECT_EQ (d.getLinePosition (3), 50); // 200 x (5 - 10) / (-10 - 10)
    // An unknown id gives 0, which is also a valid position at the left or top edge, so the result
    // alone does not tell the two apart.
    EXPECT_EQ (d.getLinePosition (9), 0);

    EXPECT_EQ (d.findNearestLine (0, 30), 1);   // a tie: the earlier line
    EXPECT_EQ (d.findNearestLine (0, 31), 2);
    EXPECT_EQ (d.findNearestLine (0, 1000), 2); // no distance limit
    EXPECT_EQ (d.findNearestLine (1, 0), 3);

    d.setLinePosition (1, 250);
    EXPECT_EQ (d.getLines().getLast()->getValue(), 5.0);
    EXPECT_EQ (lineWithText (d, 0, "a")->getValue(), 1.0);
    d.setLinePosition (3, -40);
    EXPECT_EQ (lineWithText (d, 1, "c")->getValue(), 10.0); // the top of a range that runs downwards
    d.setLinePosition (3, 150);
    EXPECT_DOUBLE_EQ (lineWithText (d, 1, "c")->getValue(), -5.0);
}

TEST (DiagramDisplay, PaintsGridLinesReadoutAndOutline)
{
    TestDiagram d;
    d.setSize (300, 200);
    d.setAxisRanges (juce::Colours::red, juce::Colours::transparentBlack, 20.0, 20000.0, -24.0, 24.0);
    auto image = paintComponent ("diagram_grid", d);

    // Level lines in red at a quarter alpha over white (the 0 dB line at half), frequency lines not drawn.
    const auto zeroRow = image.getPixelAt (150, 100);
    EXPECT_TRUE (coloursClose (zeroRow, juce::Colours::white.overlaidWith (juce::Colours::red.withAlpha ((juce::uint8) 128))));
    const int minus12 = (int) (200.0 * (-12.0 - 24.0) / (-24.0 - 24.0));
    EXPECT_TRUE (coloursClose (image.getPixelAt (150, minus12), juce::Colours::white.overlaidWith (juce::Colours::red.withAlpha ((juce::uint8) 64))));
    EXPECT_EQ (image.getPixelAt (150, 20), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colours::black);   // outline
    EXPECT_EQ (image.getPixelAt (299, 50), juce::Colours::black);

    // The read-out: cursor lines through the mouse point, texts from the subclass.
    d.readout = true;
    d.mouseMove (mouseEvent (d, { 60.0f, 150.0f }));
    EXPECT_TRUE (d.isReadoutActive());
    // 60 of 300 pixels is 0.2, and y 150 of 200 is 24 - 0.75 x 48 = -12 dB.
    EXPECT_DOUBLE_EQ (d.getXAxis().readoutValue, 0.2);
    EXPECT_DOUBLE_EQ (d.getYAxis().readoutValue, -12.0);
    EXPECT_EQ (d.getXAxis().readoutText, "x0.20");
    image = paintComponent ("diagram_readout", d);
    EXPECT_EQ (image.getPixelAt (60, 10), juce::Colours::black);
    // The red -12 dB line also runs at y 150, so black here shows that the cursor line covers it.
    EXPECT_EQ (image.getPixelAt (200, 150), juce::Colours::black);

    d.mouseExit (mouseEvent (d, { 60.0f, 150.0f }));
    EXPECT_FALSE (d.isReadoutActive());
    d.mouseMove (mouseEvent (d, { 60.0f, 150.0f }));
    // Clearing the flag changes nothing by itself; the next mouseMove asks wantsMouseReadout again
    // and ends the read-out.
    d.readout = false;
    d.mouseMove (mouseEvent (d, { 61.0f, 150.0f }));
    EXPECT_FALSE (d.isReadoutActive());
}

TEST (DiagramDisplay, CrosshairCursorPixels)
{
    const auto image = DiagramDisplay::createReadoutCursorImage();
    ASSERT_EQ (image.getWidth(), 15);
    ASSERT_EQ (image.getHeight(), 15);

    int visible = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            visible += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    // Nine visible pixels are exactly the 3 x 3 block around the centre (7, 7) checked below, so
    // the other 216 must be fully transparent.
    EXPECT_EQ (visible, 9);

    for (auto [x, y] : { std::pair { 6, 6 }, { 6, 8 }, { 8, 6 }, { 8, 8 } })
        EXPECT_TRUE (coloursClose (image.getPixelAt (x, y), juce::Colours::white.withAlpha ((juce::uint8) 0x33)));
    for (auto [x, y] : { std::pair { 6, 7 }, { 8, 7 }, { 7, 6 }, { 7, 8 } })
        EXPECT_TRUE (coloursClose (image.getPixelAt (x, y), juce::Colours::white.withAlpha ((juce::uint8) 0x4c)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (7, 7), juce::Colours::black.withAlpha ((juce::uint8) 0x4c)));
}

//==============================================================================
TEST (DiagramWithAxes, MarginsLayoutAndOverlayHost)
{
    auto* host = new juce::Component();
    // The numbers are the width of a side margin and the height of a label row; the four flags
    // switch the margins at top, bottom, left and right. With the top one off, 400 x 200 leaves
    // 400 - 2 x 30 = 340 by 200 - 12 = 188.
    DiagramWithAxes axes (new TestDiagram(), host, 30, 12, false, true, true, true);
    axes.setSize (400, 200);

    // The host is made visible at construction and takes the diagram in.
    EXPECT_EQ (axes.getDiagram().getParentComponent(), host);
    EXPECT_EQ (host->getBounds(), juce::Rectangle<int> (30, 0, 340, 188));
    EXPECT_EQ (axes.getDiagram().getBounds(), juce::Rectangle<int> (0, 0, 340, 188));

    // Hiding the host moves the diagram back into axes at the place the host had, so its rectangle
    // changes from { 0, 0 } to { 30, 0 } while it stays where it was as seen from axes. Showing
    // the host takes it in again.
    host->setVisible (false);
    EXPECT_EQ (axes.getDiagram().getParentComponent(), &axes);
    EXPECT_EQ (axes.getDiagram().getBounds(), juce::Rectangle<int> (30, 0, 340, 188));
    EXPECT_TRUE (axes.getDiagram().isVisible());

    host->setVisible (true);
    EXPECT_EQ (axes.getDiagram().getParentComponent(), host);

    // A label width of 0 switches the side margins off.
    DiagramWithAxes noSides (new TestDiagram(), nullptr, 0, 10, true, true, true, true);
    noSides.setSize (400, 200);
    EXPECT_EQ (noSides.getDiagram().getBounds(), juce::Rectangle<int> (0, 10, 400, 180));
}

TEST (DiagramWithAxes, WritesLabelsInTheMargins)
{
    auto* diagram = new TestDiagram();
    DiagramWithAxes axes (diagram, nullptr, 30, 12, true, true, true, false);
    axes.setSize (430, 224);
    // Both grid colours are transparent, so the dark pixels counted in the margins must come from
    // label text and not from lines.
    diagram->setAxisRanges (juce::Colours::transparentBlack, juce::Colours::transparentBlack, 20.0, 20000.0, -24.0, 24.0);
    axes.setLabelFontHeight (10.0f);

    const auto image = paintImage ("diagram_axes_labels", 430, 224, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white);
        axes.paintEntireComponent (g, true);
    });
    auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.5f; };

    // The 0 dB label sits right-aligned in the left margin, beside the middle of the diagram.
    const int zeroY = 12 + 100;
    EXPECT_GT (countPixels (image, { 10, zeroY - 6, 20, 12 }, dark), 3);
    EXPECT_EQ (countPixels (image, { 0, zeroY - 6, 8, 12 }, dark), 0);
    // Frequency labels below the diagram; none above (they are labelled at the end only).
    EXPECT_GT (countPixels (image, { 30, 212, 400, 12 }, dark), 20);
    EXPECT_EQ (countPixels (image, { 30, 0, 400, 12 }, dark), 0);
}

TEST (DiagramWithAxes, DragsMarkersAndGroupsWithControl)
{
    juce::DocumentWindow window ("diagram", juce::Colours::grey, 0);
    auto* diagram = new TestDiagram();
    DiagramWithAxes axes (diagram, nullptr, 30, 12, true, true, true, true);
    // Two side margins of 30 and two label rows of 12 leave 100 x 100, so one pixel of dragging is
    // 0.01 on the X axis.
    axes.setSize (160, 124);
    window.setContentNonOwned (&axes, true);
    window.setTopLeftPosition (900, 600);
    window.setVisible (true);

    // The diagram is 100 x 100 at (30, 12); no markers: a press finds nothing.
    axes.mouseDown (mouseEvent (axes, { 50.0f, 5.0f }));
    EXPECT_EQ (axes.getDraggedId(), -1);
    EXPECT_FALSE (axes.getBubble().isVisible());
    axes.mouseUp (mouseEvent (axes, { 50.0f, 5.0f }));

    diagram->addMarkerLine (0, 0.1, 1, "a", juce::Colours::red);
    diagram->addMarkerLine (0, 0.8, 2, "b", juce::Colours::red);
    diagram->addMarkerLine (1, 0.5, 3, "c", juce::Colours::red);

    // A press in the top margin takes the X axis; the nearest marker is "a" (x 10).
    axes.mouseDown (mouseEvent (axes, { 45.0f, 5.0f }));
    // x 45 is diagram pixel 15, which is 5 away from "a" at 10 and 65 from "b" at 80. The press
    // need not hit a marker exactly.
    EXPECT_EQ (axes.getDraggedId(), 1);
    EXPECT_TRUE (axes.getBubble().isVisible());
    EXPECT_TRUE (window.isParentOf (&axes.getBubble()));
    axes.mouseDrag (mouseEvent (axes, { 75.0f, 5.0f }, {}, { 45.0f, 5.0f }));
    // The marker moves by the distance dragged, 30 pixels from 0.1 to 0.4. It does not jump to the
    // mouse, which is at diagram pixel 45 and would give 0.45.
    EXPECT_DOUBLE_EQ (diagram->getLines()[0]->getValue(), 0.4);
    EXPECT_DOUBLE_EQ (diagram->getLines()[1]->getValue(), 0.8);

    // With ctrl every marker of the axis moves from where it was at the press, each clamped on its own.
    axes.mouseDrag (mouseEvent (axes, { 95.0f, 5.0f }, juce::ModifierKeys::ctrlModifier, { 45.0f, 5.0f }));
    // Counted from the press, 50 pixels take "a" from 0.1 to 0.6, regardless of the 0.4 the
    // previous drag left. "b" would reach 1.3 and is held at 1, while "c" lies on the other axis
    // and stays.
    EXPECT_DOUBLE_EQ (diagram->getLines()[0]->getValue(), 0.6);
    EXPECT_DOUBLE_EQ (diagram->getLines()[1]->getValue(), 1.0);
    EXPECT_DOUBLE_EQ (diagram->getLines()[2]->getValue(), 0.5);
    axes.mouseUp (mouseEvent (axes, { 95.0f, 5.0f }));
    EXPECT_EQ (axes.getDraggedId(), -1);
    EXPECT_FALSE (axes.getBubble().isVisible());

    // A press beside the diagram's height takes the Y axis.
    axes.mouseDown (mouseEvent (axes, { 5.0f, 60.0f }));
    EXPECT_EQ (axes.getDraggedId(), 3);
    axes.mouseUp (mouseEvent (axes, { 5.0f, 60.0f }));
    // axes is declared after window and so destroyed before it; the window lets go of it here
    // while both still exist.
    window.setContentNonOwned (nullptr, false);
}
