/*
 * Paints a bevel into a small transparent image and reads back single pixels to check its colour
 * and opacity. The helper draws the same 14 by 12 rectangle at (2, 3) each time, varying
 * thickness, sharp side and clip, with red and blue as the two edge colours. One test samples each
 * ring on the four sides, the other demands an empty image.
 */
#include "gui/Bevel.h"
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

using plakoris::test::coloursClose;
using plakoris::test::paintImage;

namespace
{
const juce::Colour red { 0xffff0000 }, blue { 0xff0000ff };

juce::Image bevel (const char* name, int thickness, bool sharpOutside, juce::Rectangle<int> clip = { 0, 0, 20, 20 })
{
    return paintImage (name, 20, 20, [&] (juce::Graphics& g) {
        g.reduceClipRegion (clip);
        VxLib::drawBevel (g, 2, 3, 14, 12, thickness, red, blue, sharpOutside);
    });
}
} // namespace

TEST (Bevel, RowsAndColumnsCarryTheirEdgesColourAndOpacity)
{
    struct Case { bool sharpOutside; int ring; int alpha; };
    // Thickness 2: the outer ring (i = 0) and the inner ring (i = 1).
    const Case cases[] = { { true, 0, 255 }, { true, 1, 128 }, { false, 0, 0 }, { false, 1, 128 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sharp outside " << c.sharpOutside << ", ring " << c.ring);
        const auto image = bevel (c.sharpOutside ? "bevel_sharp_outside" : "bevel_sharp_inside", 2, c.sharpOutside);
        const int i = c.ring;
        // Samples each side away from the corners. For ring 1 the rows are 4 and 13 and the
        // columns 3 and 14.
        const auto top = image.getPixelAt (8, 3 + i), bottom = image.getPixelAt (8, 3 + 12 - i - 1);
        const auto left = image.getPixelAt (2 + i, 9), right = image.getPixelAt (2 + 14 - i - 1, 9);

        EXPECT_NEAR (top.getAlpha(), c.alpha, 1);
        EXPECT_NEAR (bottom.getAlpha(), c.alpha, 1);
        // The sides carry three quarters of the opacity of top and bottom: 255 gives 191 and 128
        // gives 96.
        EXPECT_NEAR (left.getAlpha(), juce::roundToInt (c.alpha * 0.75), 1);
        EXPECT_NEAR (right.getAlpha(), juce::roundToInt (c.alpha * 0.75), 1);

        // A fully transparent pixel has no colour to compare.
        if (c.alpha > 0)
        {
            EXPECT_TRUE (coloursClose (top.withAlpha ((juce::uint8) 255), red, 3));
            EXPECT_TRUE (coloursClose (left.withAlpha ((juce::uint8) 255), red, 3));
            EXPECT_TRUE (coloursClose (bottom.withAlpha ((juce::uint8) 255), blue, 3));
            EXPECT_TRUE (coloursClose (right.withAlpha ((juce::uint8) 255), blue, 3));
        }
    }

    // Nothing inside the frame and nothing outside the rectangle.
    const auto image = bevel ("bevel_sharp_outside", 2, true);
    EXPECT_EQ (image.getPixelAt (8, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (8, 15).getAlpha(), 0);
}

TEST (Bevel, OutsideTheClipOrWithoutThicknessNothingIsPainted)
{
    // The bevel ends at column 15, so a clip starting at column 17 misses it.
    for (const auto& image : { bevel ("bevel_clipped", 2, true, { 17, 0, 3, 20 }), bevel ("bevel_thin", 0, true) })
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
