/*
 * Checks LabColour, which converts an sRGB juce::Colour to CIE L*a*b* with alpha and back, and
 * makes lighter or darker shades of it. Reference values test the forward conversion, and exact
 * comparisons test that the way back lands on the same 8-bit channels. The shade tests go through
 * withLuminanceOffset, where an offset of 1 spans the whole lightness scale of 100. The last tests
 * cover alpha and fields outside their range.
 */
#include <gtest/gtest.h>

#include "foundation/LabColour.h"

namespace
{
using VxLib::LabColour;

juce::Colour grey (int level)
{
    return juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level);
}

void expectChannelsNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
}
} // namespace

TEST (LabColour, BlackAndWhiteSitAtTheEndsOfTheLightnessScale)
{
    const LabColour black (juce::Colours::black);
    EXPECT_NEAR (black.L, 0.0f, 1e-4f);
    EXPECT_NEAR (black.a, 0.0f, 1e-4f);
    EXPECT_NEAR (black.b, 0.0f, 1e-4f);
    EXPECT_EQ (black.alpha, 1.0f);

    const LabColour white (juce::Colours::white);
    EXPECT_NEAR (white.L, 100.0f, 1e-3f);
    // For white, a and b are differences of nearly equal terms, so a small rounding remainder is
    // allowed.
    EXPECT_NEAR (white.a, 0.0f, 0.02f);
    EXPECT_NEAR (white.b, 0.0f, 0.02f);
}

TEST (LabColour, KnownColoursHaveTheirPublishedLabValues)
{
    // Reference values of the CIE 1976 formulas with the D65 white (sRGB 128 grey: L* 53.59).
    struct Case { juce::Colour colour; float L, a, b; };

    for (auto c : { Case { grey (128), 53.59f, 0.0f, 0.0f },
                    Case { juce::Colour (255, 0, 0), 53.24f, 80.09f, 67.20f },
                    Case { juce::Colour (0, 0, 255), 32.30f, 79.19f, -107.86f } })
    {
        const LabColour lab (c.colour);
        EXPECT_NEAR (lab.L, c.L, 0.05f) << c.colour.toDisplayString (true);
        EXPECT_NEAR (lab.a, c.a, 0.1f) << c.colour.toDisplayString (true);
        EXPECT_NEAR (lab.b, c.b, 0.1f) << c.colour.toDisplayString (true);
    }
}

TEST (LabColour, ConvertsBackToTheSameColour)
{
    // Covers both ends of the scale, greys in the linear part of the sRGB curve, fully saturated
    // primaries at the edge of the gamut, and a translucent colour.
    for (auto colour : { juce::Colours::black, juce::Colours::white, grey (128), grey (10), grey (3),
                         juce::Colour (200, 5, 5), juce::Colour (255, 0, 0), juce::Colour (0, 255, 0),
                         juce::Colour (0, 0, 255), juce::Colour (12, 200, 97),
                         juce::Colour ((juce::uint8) 40, 90, 160, (juce::uint8) 128) })
        EXPECT_EQ (LabColour (colour).toColour(), colour) << colour.toDisplayString (true);
}

TEST (LabColour, DarkChannelsShareTheScaleOfBrightOnes)
{
    // Below the sRGB linear threshold the lightness still grows smoothly with the channel.
    const auto l10 = LabColour (grey (10)).L;
    const auto l11 = LabColour (grey (11)).L;
    const auto l12 = LabColour (grey (12)).L;
    EXPECT_NEAR (l10, 2.74f, 0.05f);
    EXPECT_GT (l11, l10);
    // The sRGB curve changes from its linear to its power part at 0.04045, about 10.3 of 255.
    // Level 10 lies below that and 11 above, so a mismatch between the two parts would make the
    // first step differ from the second.
    EXPECT_NEAR (l12 - l11, l11 - l10, 0.2f);
}

TEST (LabColour, LuminanceOffsetGivesTheExpectedShades)
{
    struct Case { juce::Colour base; float offset; juce::Colour expected; };

    // The offset times 100 is added to L. Black with 0.2 reaches L = 20, which is grey 48; grey
    // 128 with -0.3 goes from 53.59 to 23.59, which is grey 56. Sums below 0 end at black.
    for (auto c : { Case { juce::Colours::black, 0.2f, grey (48) },
                    Case { grey (128), 0.2f, grey (181) },
                    Case { grey (128), -0.3f, grey (56) },
                    Case { grey (128), -1.0f, juce::Colours::black },
                    Case { grey (250), -1.0f, juce::Colours::black },
                    Case { juce::Colours::white, -1.0f, juce::Colours::black },
                    Case { juce::Colours::white, 0.2f, juce::Colours::white },
                    Case { grey (128), 0.0f, grey (128) } })
        EXPECT_EQ (LabColour (c.base).withLuminanceOffset (c.offset), c.expected)
            << c.base.toDisplayString (true) << " " << c.offset;
}

TEST (LabColour, ShadeBeyondFullLightnessTurnsTowardsWhite)
{
    LabColour lab (juce::Colour (200, 60, 30));
    // Only L is raised while a and b keep their colour, which leaves 10 units up to full
    // lightness.
    lab.L = 90.0f;

    auto full = lab;
    full.L = 100.0f;

    // 90 + 20 is 10 above the scale and gives an even mix of white and the colour at L = 100. With
    // 0.3 the excess is 20 and the result is pure white.
    expectChannelsNear (lab.withLuminanceOffset (0.2f),
                        full.toColour().interpolatedWith (juce::Colours::white, 0.5f), 1, "half-way to white");
    EXPECT_EQ (lab.withLuminanceOffset (0.3f), juce::Colours::white);
    EXPECT_EQ (lab.L, 90.0f) << "the shade must not change the colour it was made from";
}

TEST (LabColour, AlphaPassesThroughUnlessBlendedWithWhite)
{
    const LabColour translucent (juce::Colour ((juce::uint8) 90, 120, 30, (juce::uint8) 128));
    EXPECT_EQ (translucent.toColour().getAlpha(), 128);
    EXPECT_EQ (translucent.withLuminanceOffset (-0.2f).getAlpha(), 128);
    // Lightness stays below 100 here, so no white is mixed in and alpha is kept.
    EXPECT_EQ (translucent.withLuminanceOffset (0.1f).getAlpha(), 128);

    const LabColour translucentWhite (juce::Colours::white.withAlpha ((juce::uint8) 128));
    // White already has L = 100, so any positive offset blends towards opaque white, which raises
    // alpha as well.
    EXPECT_GT (translucentWhite.withLuminanceOffset (0.1f).getAlpha(), 128);
}

TEST (LabColour, OutOfRangeFieldsAreClamped)
{
    LabColour lab (grey (128));

    // The fields can be written directly, so limits have to be applied when converting back.
    lab.L = 150.0f;
    EXPECT_EQ (lab.toColour(), juce::Colours::white);

    lab.L = -20.0f;
    EXPECT_EQ (lab.toColour(), juce::Colours::black);

    // Far outside the sRGB gamut: the channels clip instead of wrapping.
    const LabColour extremeRed (50.0f, 400.0f, 0.0f, 1.0f);
    // Without clipping, a channel value above 255 would wrap when narrowed to 8 bits: 300 would
    // become 44.
    EXPECT_EQ (extremeRed.toColour().getRed(), 255);
    EXPECT_EQ (extremeRed.toColour().getGreen(), 0);

    const LabColour extremeBlue (50.0f, 0.0f, -400.0f, 2.0f);
    EXPECT_EQ (extremeBlue.toColour().getBlue(), 255);
    // An alpha of 2.0 is limited to 1.0, which is 255.
    EXPECT_EQ (extremeBlue.toColour().getAlpha(), 255);
}
