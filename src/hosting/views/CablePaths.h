#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace VxLib
{
/** The two outlines of a drawn cable: `hitOutline`, the curve stroked 8 pixels wide for hit
    tests, and `drawnOutline`, the curve stroked 2.5 pixels wide with an arrow (a triangle 8
    long and 10 wide) at the middle of the ends, pointing from `from` to `to`. Any thread. */
inline void buildCableOutlines (const juce::Path& curve, juce::Point<float> from, juce::Point<float> to,
                                juce::Path& drawnOutline, juce::Path& hitOutline)
{
    hitOutline.clear();
    drawnOutline.clear();
    juce::PathStrokeType (8.0f).createStrokedPath (hitOutline, curve);
    juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (drawnOutline, curve);

    juce::Path arrow;
    arrow.addTriangle (-4.0f, 5.0f, -4.0f, -5.0f, 4.0f, 0.0f);
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi - std::atan2 (to.x - from.x, to.y - from.y))
                              .translated ((from + to) * 0.5f));
    drawnOutline.addPath (arrow);
    drawnOutline.setUsingNonZeroWinding (true);
}
} // namespace VxLib
