#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace VxLib
{
/** The kit's disabled dimming: alpha times 0.5, rounded to the nearest integer, at most 255. */
inline juce::Colour withDisabledAlpha (juce::Colour colour)
{
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5)));
}

/** The colour dimmed when the component (or a parent) is disabled, unchanged otherwise. */
inline juce::Colour dimmedUnlessEnabled (juce::Colour colour, bool enabled)
{
    return enabled ? colour : withDisabledAlpha (colour);
}

/** Black for a light background and white for a dark one: black when the perceived
    brightness sqrt(0.241 R² + 0.691 G² + 0.068 B²) (channels 0..1) is above 0.5. */
inline juce::Colour blackOrWhiteContrasting (juce::Colour background)
{
    const double r = background.getFloatRed(), g = background.getFloatGreen(), b = background.getFloatBlue();
    return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b) > 0.5 ? juce::Colour (0xff000000)
                                                                           : juce::Colour (0xffffffff);
}
} // namespace VxLib
