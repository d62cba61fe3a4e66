/*
 * Checks the drawing routines of VXLookAndFeel by rendering them into images and reading single
 * pixels or counting pixels of one colour; path building, highlight steps, file names and tab
 * overlap are checked from the results themselves. The probe positions follow from the sizes of
 * the shapes, so a changed inset, radius or threshold in the drawing code also moves the pixels
 * worth testing.
 */
#include <gtest/gtest.h>

#include "gui/VXLookAndFeel.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::VXLookAndFeel;

TEST (VXLookAndFeel, RoundedPathsFollowTheCornerRules)
{
    struct Case
    {
        bool tl, tr, bl, br;
        float cs;
    };
    // The flags run top-left, top-right, bottom-left, bottom-right. The last case asks for four
    // rounded corners of radius 0, which has to give a plain rectangle.
    const Case cases[] { { true, true, true, true, 5.0f }, { false, true, false, true, 5.0f },
                         { true, false, true, false, 8.0f }, { true, true, true, true, 0.0f } };

    for (auto& c : cases)
    {
        juce::Path p;
        VXLookAndFeel::createRoundedRectanglePath (p, c.tl, c.tr, c.bl, c.br, 10.0f, 20.0f, 60.0f, 30.0f, c.cs);
        EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (10.0f, 20.0f, 60.0f, 30.0f));

        // Starts at the top-left corner, or below it by the radius when rounded.
        juce::Path::Iterator it (p);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
        EXPECT_FLOAT_EQ (it.x1, 10.0f);
        EXPECT_FLOAT_EQ (it.y1, c.tl ? 20.0f + c.cs : 20.0f);

        const bool rounded = c.cs > 0.0f;
        // Each probe lies 0.3 inside a corner of the rectangle. With radius 5 the top-left arc is
        // centred on (15, 25), and (10.3, 20.3) is about 6.6 away from it, so it falls outside the
        // arc; a square corner contains it.
        EXPECT_EQ (p.contains (10.3f, 20.3f), ! (c.tl && rounded));
        EXPECT_EQ (p.contains (69.7f, 20.3f), ! (c.tr && rounded));
        EXPECT_EQ (p.contains (10.3f, 49.7f), ! (c.bl && rounded));
        EXPECT_EQ (p.contains (69.7f, 49.7f), ! (c.br && rounded));
        EXPECT_TRUE (p.contains (40.0f, 35.0f));
    }

    // The arc is made of straight segments every 0.05 radians, all on the circle.
    juce::Path p;
    VXLookAndFeel::createRoundedRectanglePath (p, true, false, false, false, 0.0f, 0.0f, 50.0f, 50.0f, 10.0f);
    // A quarter circle is 1.571 radians, which at 0.05 a step makes 31.4 segments. The range
    // allows for end points that rounding puts on either side of the filter below, which keeps
    // points strictly inside the 10 x 10 corner square.
    int arcPoints = 0;
    for (juce::Path::Iterator it (p); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::lineTo || it.x1 >= 10.0f || it.y1 >= 10.0f)
            continue;
        ++arcPoints;
        EXPECT_NEAR (juce::Point<float> (it.x1, it.y1).getDistanceFrom ({ 10.0f, 10.0f }), 10.0f, 1e-3f);
    }
    EXPECT_GE (arcPoints, 31);
    EXPECT_LE (arcPoints, 33);
}

TEST (VXLookAndFeel, ShapesRoundByHalfTheSmallerSideForANegativeCornerSize)
{
    const auto grey = juce::Colour (0xff808080);
    const auto pill = paintImage ("shape_negative_corner", 60, 24, [&] (juce::Graphics& g)
    {
        // Half of the smaller side, 20, is 10. Rounding that large leaves pixel (2, 2) empty while
        // the middle stays opaque.
        VXLookAndFeel::drawShinyButtonShape (g, 0, 0, 60, 20, -1.0f, grey, false, false, false, false, false, false);
    });
    EXPECT_EQ (pill.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (pill.getPixelAt (30, 10).getAlpha(), 255);

    // Corner size 0: the body (1, 1, 58, 18) and the highlight are square to the pixel; only
    // the outline layer keeps its extra 1.5 of rounding.
    auto paintCorner = [&] (const char* name, float cornerSize)
    {
        return paintImage (name, 60, 24, [&] (juce::Graphics& g)
        {
            VXLookAndFeel::drawShinyButtonShape (g, 0, 0, 60, 20, cornerSize, grey, false, false, false, false, false, false);
        });
    };
    const auto square = paintCorner ("shape_zero_corner", 0.0f);
    EXPECT_EQ (square.getPixelAt (1, 1).getAlpha(), 255);
    EXPECT_EQ (square.getPixelAt (58, 1).getAlpha(), 255);
    // The pixel that a square corner covers completely is now partly cut away.
    const auto rounded = paintCorner ("shape_corner_3", 3.0f);
    EXPECT_LT (rounded.getPixelAt (1, 1).getAlpha(), 200);

    // Flat sides have square corners.
    const auto flat = paintImage ("shape_flat_left", 60, 24, [&] (juce::Graphics& g)
    {
        VXLookAndFeel::drawShinyButtonShape (g, 0, 0, 60, 20, 8.0f, grey, true, true, false, false, false, false);
    });
    // Both corners on the left edge stay opaque despite the corner size of 8, while the right edge
    // is still rounded.
    EXPECT_EQ (flat.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (flat.getPixelAt (0, 19).getAlpha(), 255);
    EXPECT_LT (flat.getPixelAt (59, 0).getAlpha(), 128);
}

TEST (VXLookAndFeel, BrightGreysGetTheSmallerHighlightStep)
{
    // The smaller step needs equal channels as well as brightness. 0xffd2d2d2 is one level darker
    // than the 0xffd3d3d3 that still qualifies, and 0xffd4d3d3 is bright enough but off grey by
    // one, so both get 0.15.
    const std::pair<juce::uint32, float> cases[] { { 0xffffffff, 0.1f }, { 0xffd3d3d3, 0.1f }, { 0xffd2d2d2, 0.15f },
                                                   { 0xffff0000, 0.15f }, { 0xff808080, 0.15f }, { 0xffd4d3d3, 0.15f },
                                                   { 0xff000000, 0.15f } };
    for (auto& [argb, step] : cases)
        EXPECT_EQ (VXLookAndFeel::getHighlightStep (juce::Colour (argb)), step) << juce::String::toHexString ((int) argb);
}

TEST (VXLookAndFeel, APressedShapeWithoutOutlineHasNoShadowAndReachesOnePixelLower)
{
    const auto base = juce::Colour (0xff4080c0);
    auto paint = [&] (bool pressed)
    {
        return paintImage (pressed ? "shape_pressed" : "shape_unpressed", 40, 24, [&] (juce::Graphics& g)
        {
            VXLookAndFeel::drawShinyButtonShape (g, 0, 0, 40, 20, 3.0f, base, false, false, false, false, false, pressed);
        });
    };

    const auto unpressed = paint (false), pressed = paint (true);
    const auto shadow = VXLookAndFeel::shade (base, -0.7f);

    // Row 19 lies below the body: only the drop shadow covers it.
    EXPECT_TRUE (coloursClose (unpressed.getPixelAt (20, 19), shadow, 1)) << unpressed.getPixelAt (20, 19).toString();
    // The wider tolerance, 8 against 1, makes this negative check stricter: a colour merely near
    // the shadow's fails too.
    EXPECT_FALSE (coloursClose (pressed.getPixelAt (20, 19), shadow, 8));
    EXPECT_GT (pressed.getPixelAt (20, 19).getBrightness(), shadow.getBrightness());
    // The shape is 20 high, so the pressed face may reach row 19 but not row 20, and row 0 stays
    // clear above it.
    EXPECT_EQ (pressed.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (20, 0).getAlpha(), 0);

    // Without a highlight layer the pressed face is one gradient: darkest at the top.
    EXPECT_LT (pressed.getPixelAt (20, 1).getBrightness(), pressed.getPixelAt (20, 6).getBrightness());
}

namespace
{
// Paints file rows whose parts can be told apart by colour: the name is red and a selected row is
// filled with yellow, while size and date are looked for in grey. The same file name, size and
// date are passed for each row, so the width and the folder and selection flags alone decide what
// appears.
struct FileRowFixture : public ::testing::Test
{
    FileRowFixture()
    {
        lookAndFeel.hiddenFileExtensions.add ("TovennaEqualizerPreset");
        list.setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colours::red);
        list.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colours::yellow);
    }

    juce::Image paintRow (const juce::String& name, int width, bool isDirectory, bool selected = false)
    {
        return paintImage (name, width, 20, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawFileBrowserRow (g, width, 20, {}, "Warm.wav", nullptr, "1.2 MB", "12/12/2026",
                                            isDirectory, selected, 0, list);
        });
    }

    static int redPixels (const juce::Image& image, juce::Rectangle<int> region)
    {
        // The limits leave room for blended glyph edges; yellow's high green channel keeps the
        // highlight from being counted.
        return countPixels (image, region, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 100 && c.getAlpha() > 100; });
    }

    VXLookAndFeel lookAndFeel;
    // The list component refers to the contents and the contents to the thread, so the order of
    // these members matters: each is built after, and destroyed before, the one it uses.
    juce::TimeSliceThread thread { "file list" };
    juce::DirectoryContentsList contents { nullptr, thread };
    juce::FileListComponent list { contents };
};
} // namespace

TEST_F (FileRowFixture, HiddenExtensionsAreCutOnlyWhenTheirCaseMatches)
{
    // The extension is registered without its dot, yet the dot goes too. One extension is removed,
    // so a doubled one keeps the inner; a name that is just the bare extension has no dot before
    // it and stays whole.
    const std::pair<const char*, const char*> cases[] {
        { "Warm.TovennaEqualizerPreset", "Warm" },
        { "Warm.tovennaequalizerpreset", "Warm.tovennaequalizerpreset" },
        { "A.TovennaEqualizerPreset.TovennaEqualizerPreset", "A.TovennaEqualizerPreset" },
        { "TovennaEqualizerPreset", "TovennaEqualizerPreset" },
        { "Warm.wav", "Warm.wav" },
    };
    for (auto& [file, shown] : cases)
        EXPECT_EQ (lookAndFeel.getDisplayedFileName (file), juce::String (shown)) << file;
}

TEST_F (FileRowFixture, NarrowRowsShowNoNameAndWideFileRowsShowSizeAndDate)
{
    // One pixel of width decides: the name is missing at 37 and drawn at 38.
    const juce::Rectangle<int> nameArea (32, 0, 200, 20);
    EXPECT_EQ (redPixels (paintRow ("row_37", 37, false), nameArea), 0);
    EXPECT_GT (redPixels (paintRow ("row_38", 38, false), nameArea), 0);

    auto grey = [] (juce::Colour c) { return c.getAlpha() > 60 && std::abs (c.getRed() - c.getBlue()) < 20 && c.getRed() < 200; };
    // For a row 500 wide the columns are searched from 70 and 80 percent of the width, 350 and
    // 400. The 450 wide row below is searched from 315, the same 70 percent, to its right edge.
    const juce::Rectangle<int> sizeColumn (350, 0, 42, 20), dateColumn (400, 0, 92, 20);

    const auto wideFile = paintRow ("row_wide_file", 500, false);
    EXPECT_GT (countPixels (wideFile, sizeColumn, grey), 0);
    EXPECT_GT (countPixels (wideFile, dateColumn, grey), 0);
    EXPECT_EQ (redPixels (wideFile, { 350, 0, 150, 20 }), 0) << "the name stays left of the size column";

    const auto wideFolder = paintRow ("row_wide_folder", 500, true);
    EXPECT_EQ (countPixels (wideFolder, sizeColumn, grey), 0);
    EXPECT_EQ (countPixels (wideFolder, dateColumn, grey), 0);

    const auto narrowFile = paintRow ("row_450_file", 450, false);
    EXPECT_EQ (countPixels (narrowFile, { 315, 0, 135, 20 }, grey), 0);

    const auto selected = paintRow ("row_selected", 200, false, true);
    EXPECT_EQ (selected.getPixelAt (190, 2), juce::Colours::yellow);
}

TEST (VXLookAndFeel, RotaryKnobsAreSmallUpToRadiusTwelve)
{
    VXLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // Half travel lies at (1.2 + 2.8) / 2 = 2 pi, a full turn. JUCE measures rotary angles
    // clockwise from the top, so the pointer stands upright at position 0.5.
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    auto paintKnob = [&] (const char* name, int size, bool enabled)
    {
        slider.setEnabled (enabled);
        return paintImage (name, size, size, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, start, end, slider);
        });
    };

    // 30 x 30: radius 12, the small knob: a translucent blue ring and pointer.
    const auto small = paintKnob ("knob_small", 30, true);
    // Probes the ring 9 pixels to the right of the centre (15, 15). Its expected alpha, 0x59, is
    // 89 of 255, about 35 percent.
    const auto ring = small.getPixelAt (15 + 9, 15);
    EXPECT_GT (ring.getBlue(), 200);
    EXPECT_EQ (ring.getRed(), 0);
    EXPECT_NEAR (ring.getAlpha(), 0x59, 2);
    EXPECT_NEAR (small.getPixelAt (15, 6).getAlpha(), 0x59, 2) << "the pointer points up at half travel";
    EXPECT_EQ (small.getPixelAt (15 + 4, 15 + 4).getAlpha(), 0) << "the ring is hollow";

    const auto disabled = paintKnob ("knob_small_disabled", 30, false);
    EXPECT_TRUE (coloursClose (disabled.getPixelAt (24, 15), juce::Colour (0x80808080), 3)) << disabled.getPixelAt (24, 15).toString();

    // 32 x 32: radius 13, the large knob: a grey disc with a black pointer.
    const auto large = paintKnob ("knob_large", 32, true);
    const auto body = large.getPixelAt (22, 20);
    EXPECT_EQ (body.getAlpha(), 255);
    EXPECT_EQ (body.getRed(), body.getBlue());
    EXPECT_GT (body.getRed(), 180);
    EXPECT_LT (large.getPixelAt (16, 6).getBrightness(), 0.2f) << "pointer";
}

TEST (VXLookAndFeel, MenuBarsResizerBarsAndTabOverlap)
{
    VXLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffd3d3d3u);
    // Both results fit one plus a third of the depth in whole numbers: 30 / 3 + 1 = 11 and 2 / 3 +
    // 1 = 1, so even a very shallow tab overlaps by one.
    EXPECT_EQ (lookAndFeel.getTabButtonOverlap (30), 11);
    EXPECT_EQ (lookAndFeel.getTabButtonOverlap (2), 1);

    juce::MenuBarComponent menuBar;
    menuBar.setEnabled (false);
    const auto bar = paintImage ("menubar_disabled", 100, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawMenuBarBackground (g, 100, 20, false, menuBar);
    });
    EXPECT_EQ (bar.getPixelAt (0, 0).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (bar.getPixelAt (50, 19).getARGB(), 0xffd3d3d3u);

    const auto hovered = paintImage ("resizer_hover", 8, 60, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawStretchableLayoutResizerBar (g, 8, 60, true, true, false);
    });
    EXPECT_EQ (hovered.getPixelAt (0, 0).getARGB(), 0xff0000ffu);
    EXPECT_NE (hovered.getPixelAt (4, 30), juce::Colour (0xff0000ff)) << "a grip dot in the middle";
    EXPECT_NE (hovered.getPixelAt (4, 40), juce::Colour (0xff0000ff)) << "a grip dot 10 pixels lower";
    // The grip is short: 20 pixels below the middle the bar is plain hover blue again.
    EXPECT_EQ (hovered.getPixelAt (4, 50).getARGB(), 0xff0000ffu);
}
