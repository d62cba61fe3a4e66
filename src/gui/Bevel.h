#pragma once

#include <juce_graphics/juce_graphics.h>

namespace VxLib
{
/** Paints a bevelled frame of the given thickness inside (x, y, width, height): rows in the
    top-left colour along the top and the left, in the bottom-right colour along the bottom
    and the right, the left and right columns at three quarters of the rows' opacity. With
    sharpEdgeOnOutside the outermost line is the most opaque, otherwise the innermost.
    Paints nothing when the rectangle lies outside the clip region. Message thread (or any
    thread painting into its own image). */
void drawBevel (juce::Graphics& g, int x, int y, int width, int height, int thickness,
                juce::Colour topLeft, juce::Colour bottomRight, bool sharpEdgeOnOutside);
} // namespace VxLib
