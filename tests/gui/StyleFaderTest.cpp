/*
 * Tests a fader whose thumb is a picture, and a popup that holds a fader. Geometry is checked as
 * numbers, from the options and the size alone; drawing is checked by rendering a fader into an
 * image and finding the thumb by its fully opaque pixels. The popup test runs through a table of
 * types, where the type decides the scale's unit and labels, or that there is no fader at all.
 */
#include <gtest/gtest.h>

#include "gui/SliderPopup.h"
#include "gui/StyleFader.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::Fader;
using VxLib::StyleFader;

namespace
{
/** The bounds of the fully opaque pixels: the thumb image, since groove and ticks are translucent or absent. */
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    // Stays empty when no pixel is fully opaque, so callers must rule that out before comparing
    // sizes.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}
} // namespace

TEST (StyleFader, ThumbImagesHaveTheirSizeForEveryStyle)
{
    // Styles 2, 3 and 4 have pictures of their own; 0 and 99 are numbers without one and must
    // still load a valid image.
    for (int style : { 2, 3, 4, 0, 99 })
    {
        const auto image = StyleFader::loadThumbImage (style);
        ASSERT_TRUE (image.isValid()) << style;
        EXPECT_EQ (image.getWidth(), 40) << style;
        EXPECT_EQ (image.getHeight(), 53) << style;
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << style; // transparent around the cap
    }
    // Three different pictures; unknown styles take the wide cap.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < 53; ++y)
            for (int x = 0; x < 40; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_FALSE (same (StyleFader::loadThumbImage (2), StyleFader::loadThumbImage (3)));
    EXPECT_FALSE (same (StyleFader::loadThumbImage (4), StyleFader::loadThumbImage (3)));
    EXPECT_TRUE (same (StyleFader::loadThumbImage (99), StyleFader::loadThumbImage (3)));
}

TEST (StyleFader, GrooveRunsTwoPixelsPastTheThumbCentresTravel)
{
    struct Case
    {
        bool vertical, scaleLeftOrTop;
        int scaleWidth, width, height;
        juce::Rectangle<int> groove;
    };
    // The groove's length is the travel of the thumb's centre plus five: one pixel for the centre
    // itself and two beyond each end. The thumb takes 45 along the track, so a height of 200 gives
    // 155 + 5 = 160 and a width of 300 gives 255 + 5 = 260. At 45 the travel is zero, leaving 5;
    // at 10 even the one pixel is gone, leaving 4.
    const Case cases[] {
        { true, true, 42, 60, 200, { 47, 20, 5, 160 } },
        { false, false, 20, 300, 50, { 20, 14, 260, 5 } },
        { true, true, 42, 60, 45, { 47, 20, 5, 5 } },  // no travel: one pixel plus two on each side
        { true, true, 42, 60, 10, { 47, 20, 5, 4 } },  // shorter than the thumb: no length
    };
    for (const auto& c : cases)
    {
        const Fader::Options options (c.vertical, c.scaleLeftOrTop, c.scaleWidth, juce::Colours::white, 3);
        EXPECT_EQ (StyleFader::grooveRectangle (Fader::Geometry (options, c.width, c.height)), c.groove)
            << c.width << "x" << c.height;
    }
}

TEST (StyleFader, HorizontalFaderTurnsTheThumbAcrossTheTrack)
{
    StyleFader vertical (Fader::Options (true, true, 42, juce::Colours::white, 2), nullptr);
    vertical.setBounds (0, 0, 100, 300);
    vertical.setValue ({ 0.5, false }, false);
    const auto upright = opaqueBounds (paintComponent ("stylefader_vertical", vertical));

    StyleFader horizontal (Fader::Options (false, false, 20, juce::Colours::white, 2), nullptr);
    horizontal.setBounds (0, 0, 300, 100);
    horizontal.setValue ({ 0.5, false }, false);
    const auto turned = opaqueBounds (paintComponent ("stylefader_horizontal", horizontal));

    ASSERT_FALSE (upright.isEmpty());
    ASSERT_FALSE (turned.isEmpty());
    EXPECT_GT (upright.getHeight(), upright.getWidth());
    // The sides swap exactly: the picture is turned by a quarter, not scaled to fit the horizontal
    // track.
    EXPECT_EQ (turned.getWidth(), upright.getHeight());
    EXPECT_EQ (turned.getHeight(), upright.getWidth());

    // Centred on the thumb rectangle in both cases, within a pixel of integer halving.
    const auto thumbV = vertical.getGeometry().thumbRectangle (0.5);
    const auto thumbH = horizontal.getGeometry().thumbRectangle (0.5);
    EXPECT_NEAR (upright.getCentreX(), thumbV.getCentreX(), 1);
    EXPECT_NEAR (upright.getCentreY(), thumbV.getCentreY(), 1);
    EXPECT_NEAR (turned.getCentreX(), thumbH.getCentreX(), 1);
    EXPECT_NEAR (turned.getCentreY(), thumbH.getCentreY(), 1);

    // No border: the margin stays empty where the plain fader draws red.
    const auto image = paintComponent ("stylefader_border", vertical);
    EXPECT_EQ (image.getPixelAt (0, 150).getAlpha(), 0);
}

TEST (SliderPopup, SizesScalesAndTheEmptyItem)
{
    struct Case
    {
        int type;
        bool vertical;
        int width, height;
        bool hasFader;
        const char* firstLabel;
        const char* unit;
    };
    // The ideal size follows the direction, not the type: 80 across the track and 400 along it. A
    // null firstLabel means the label is not checked for that type, and the null unit belongs to
    // type 5, whose case ends before the scale is read.
    const Case cases[] {
        { 1, true, 80, 400, true, nullptr, "dB" },
        { 2, false, 400, 80, true, "0", "sec." },
        { 3, true, 80, 400, true, "Off", "Hz" },
        { 4, false, 400, 80, true, nullptr, "Hz" },
        { 5, true, 80, 400, false, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        VxLib::SliderPopup popup (c.type, c.vertical);
        int w = 0, h = 0;
        popup.getIdealSize (w, h);
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (h, c.height);
        ASSERT_EQ (popup.getFader() != nullptr, c.hasFader) << c.type;
        if (! c.hasFader)
            continue;

        auto& fader = *popup.getFader();
        // Sizing the popup lays out its fader, so this has to come before the bounds are compared.
        popup.setSize (w, h);
        EXPECT_EQ (fader.getBounds(), popup.getLocalBounds());
        EXPECT_EQ (fader.getOptions().vertical, c.vertical);
        EXPECT_TRUE (fader.getOptions().scaleLeftOrTop);
        EXPECT_EQ (fader.getOptions().scaleWidth, 45);
        EXPECT_EQ (fader.getOptions().thumbStyle, 3);
        EXPECT_TRUE (fader.getScale().areTicksBuilt());
        EXPECT_EQ (fader.getScale().getUnitSuffix(), juce::String (c.unit));
        if (c.firstLabel != nullptr)
            EXPECT_EQ (fader.getScale().getLabels()[0], juce::String (c.firstLabel));
        EXPECT_TRUE (fader.isVisible());
    }
    // Type 4 is off at its high end.
    VxLib::SliderPopup high (4, true);
    // Type 3 carries "Off" as its first label and type 4 as its last, so code that reads a scale
    // cannot take the low end for the off position.
    EXPECT_EQ (high.getFader()->getScale().getLabels().strings.getLast(), "Off");
}
