#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace VxLib
