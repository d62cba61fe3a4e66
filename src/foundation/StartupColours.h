#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours fixed for the whole run, kept apart from the other start-up objects because
// they need the graphics module, which the engine-side headers do not include.
namespace VxLib
{
/** The colour of the stop entries of a new project's key mapping and of the "Stop all"
    elements: opaque red 204, green 197, blue 156. Immutable; any thread may read it. */
inline const juce::Colour stopActionColour { 0xffccc59cu };
} // namespace VxLib
