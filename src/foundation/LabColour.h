#pragma once

#include <juce_graphics/juce_graphics.h>

namespace VxLib
{
/** A colour in CIE 1976 L*a*b* (D65 white), so that lighter and darker shades can be made
    by moving the lightness alone while hue and chroma stay.

    A plain value: the fields may be changed freely; toColour() and withLuminanceOffset()
    clamp what they need. Converts through sRGB (IEC 61966-2-1) and CIE XYZ in single
    precision. No shared state: any thread may use its own instances.
*/
struct LabColour
{
    float L = 0.0f;      // lightness, 0 black to 100 the reference white
    float a = 0.0f;      // green (negative) to red (positive)
    float b = 0.0f;      // blue (negative) to yellow (positive)
    float alpha = 1.0f;  // opacity 0 to 1

    LabColour() noexcept = default;
    LabColour (float lightness, float aAxis, float bAxis, float opacity) noexcept;
    explicit LabColour (juce::Colour colour) noexcept;

    /** The colour of the current fields, with L limited to 0..100 and channels outside
        the sRGB gamut clipped. */
    juce::Colour toColour() const noexcept;

    /** A shade offset × 100 lightness units lighter (positive) or darker (negative).
        Beyond full lightness it turns towards white, reaching pure white when
        L / 100 + offset is 1.2 or more. This colour is not changed. */
    juce::Colour withLuminanceOffset (float offset) const noexcept;

private:
    juce::Colour toColourWithLightness (float lightness) const noexcept;
};
} // namespace VxLib
