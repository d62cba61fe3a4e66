#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace VxLib
{
/** Whether a colour reads as light: its perceived brightness
    sqrt (0.241 R^2 + 0.691 G^2 + 0.068 B^2), channels 0..1, is above one half. Alpha is ignored. */
inline bool isPerceivedLight (juce::Colour colour) noexcept
{
    const double r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b) > 0.5;
}

/** Opaque black for text or marks over a light colour, opaque white over a dark one. */
inline juce::Colour contrastColourFor (juce::Colour background) noexcept
{
    return isPerceivedLight (background) ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

/** The relative luminance of a colour's red, green and blue (sRGB, 0 for black, 1 for
    white), as the web's readability guidelines define it. Alpha is ignored. */
inline double relativeLuminance (juce::Colour colour) noexcept
{
    auto linear = [] (double channel)
    {
        return channel <= 0.04045 ? channel / 12.92 : std::pow ((channel + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getFloatRed()) + 0.7152 * linear (colour.getFloatGreen())
         + 0.0722 * linear (colour.getFloatBlue());
}

/** The contrast ratio of text over an opaque background, 1 (none) to 21 (black on white):
    (lighter + 0.05) / (darker + 0.05) of the two luminances, the text blended over the
    background by its alpha first. */
inline double contrastRatio (juce::Colour text, juce::Colour background) noexcept
{
    const auto opaqueBackground = background.withAlpha (1.0f);
    const double a = relativeLuminance (opaqueBackground.overlaidWith (text));
    const double b = relativeLuminance (opaqueBackground);
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}

/** The smallest contrast ratio at which normal-sized text reads well. */
constexpr double minimumTextContrast = 4.5;

/** The text colour itself when it reads well on the background, else opaque black or white,
    whichever has the higher contrast ratio there. */
inline juce::Colour readableTextColourOn (juce::Colour background, juce::Colour text) noexcept
{
    if (contrastRatio (text, background) >= minimumTextContrast)
        return text;

    const juce::Colour black (0xff000000), white (0xffffffff);
    return contrastRatio (black, background) >= contrastRatio (white, background) ? black : white;
}
} // namespace VxLib
