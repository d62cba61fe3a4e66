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
} // namespace VxLib
