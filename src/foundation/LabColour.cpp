/*
 * Converts between 8-bit sRGB colours and L*a*b*, and makes lighter or darker shades. A
 * juce::Colour is decoded to linear light, taken through XYZ relative to the reference white and
 * kept as L, a and b. The way back undoes these steps with the lightness passed in separately, so
 * toColour and withLuminanceOffset share one path. Decoding works on a 0..100 scale, encoding on
 * 0..1.
 */
#include "foundation/LabColour.h"

#include <cmath>

namespace VxLib
{
namespace
{
// D65 reference white on the 0..100 scale.
constexpr float whiteX = 95.047f;
constexpr float whiteY = 100.0f;
constexpr float whiteZ = 108.883f;

constexpr float labEpsilon = 0.008856f;
constexpr float labSlope = 7.787f;
constexpr float labOffset = 16.0f / 116.0f;

// Both branches on the 0..100 scale, so dark channels land on the same scale as bright ones.
float decodeSrgbChannel (juce::uint8 channel)
{
    const auto s = (float) channel / 255.0f;

    if (s > 0.04045f)
        return std::pow ((s + 0.055f) / 1.055f, 2.4f) * 100.0f;

    return s / 12.92f * 100.0f;
}

float encodeSrgbChannel (float linear)
{
    // A channel outside the gamut can be negative; it takes the linear branch, so pow never gets a
    // negative base, which would give NaN.
    const auto v = linear > 0.0031308f ? 1.055f * std::pow (linear, 1.0f / 2.4f) - 0.055f
                                       : 12.92f * linear;
    return juce::jlimit (0.0f, 1.0f, v);
}

juce::uint8 toByte (float unit)
{
    // Opacity comes here without the encoder's limit, so the range has to be enforced before the
    // cast.
    if (unit <= 0.0f)
        return 0;

    if (unit >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (unit * 255.0f);
}

float labForward (float t)
{
    return t > labEpsilon ? std::cbrt (t) : labSlope * t + labOffset;
}

float labInverse (float f)
{
    // Testing the cube lets both directions share one threshold. For L = 0, f is 16/116, its cube
    // (about 0.0026) is below it, and the line gives 0.
    const auto cube = f * f * f;
    return cube > labEpsilon ? cube : (f - labOffset) / labSlope;
}
} // namespace

LabColour::LabColour (float lightness, float aAxis, float bAxis, float opacity) noexcept
    : L (lightness), a (aAxis), b (bAxis), alpha (opacity)
{
}

LabColour::LabColour (juce::Colour colour) noexcept
{
    const auto red = decodeSrgbChannel (colour.getRed());
    const auto green = decodeSrgbChannel (colour.getGreen());
    const auto blue = decodeSrgbChannel (colour.getBlue());

    const auto x = red * 0.4124f + green * 0.3576f + blue * 0.1805f;
    const auto y = red * 0.2126f + green * 0.7152f + blue * 0.0722f;
    const auto z = red * 0.0193f + green * 0.1192f + blue * 0.9505f;

    const auto fx = labForward (x / whiteX);
    const auto fy = labForward (y / whiteY);
    const auto fz = labForward (z / whiteZ);

    L = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
    alpha = (float) colour.getAlpha() / 255.0f;
}

juce::Colour LabColour::toColourWithLightness (float lightness) const noexcept
{
    const auto fy = (juce::jlimit (0.0f, 100.0f, lightness) + 16.0f) / 116.0f;
    // a and b are distances from fy, so they carry over unchanged to whatever lightness was asked
    // for.
    const auto fx = fy + a / 500.0f;
    const auto fz = fy - b / 200.0f;

    // XYZ on the 0..1 scale from here on.
    const auto x = labInverse (fx) * whiteX / 100.0f;
    const auto y = labInverse (fy);
    const auto z = labInverse (fz) * whiteZ / 100.0f;

    const auto red = x * 3.2406f + y * -1.5372f + z * -0.4986f;
    const auto green = x * -0.9689f + y * 1.8758f + z * 0.0415f;
    const auto blue = x * 0.0557f + y * -0.2040f + z * 1.0570f;

    return juce::Colour (toByte (encodeSrgbChannel (red)),
                         toByte (encodeSrgbChannel (green)),
                         toByte (encodeSrgbChannel (blue)),
                         toByte (alpha));
}

juce::Colour LabColour::toColour() const noexcept
{
    return toColourWithLightness (L);
}

juce::Colour LabColour::withLuminanceOffset (float offset) const noexcept
{
    // With L = 90 and offset 0.2 the brightness is 1.1: the shade is made at the limit of 100 and
    // then blended (1.1 - 1) × 5 = half way to white.
    const auto brightness = juce::jmax (L / 100.0f + offset, 0.0f);
    const auto shade = toColourWithLightness (L + offset * 100.0f);

    if (brightness > 1.0f)
        return shade.interpolatedWith (juce::Colours::white, (brightness - 1.0f) * 5.0f);

    return shade;
}
} // namespace VxLib
