/*
 * Works out a dialog's desktop bounds in physical pixels, then converts them back to the body's
 * own unscaled units.
 */
#include "gui/NonModalDialogContainer.h"

#include <cmath>

namespace VxLib
{
juce::Rectangle<int> placeDialogOnDesktop (juce::Point<int> bodySize, float scale, juce::Rectangle<int> targetOnScreen,
                                           juce::Rectangle<int> userArea)
{
    if (scale <= 0.0f)
        scale = 1.0f;

    // A 400 x 300 body at scale 2 covers 800 x 600. Centred on (1000, 500) it starts at (600,
    // 200), which is returned as (300, 100).
    auto physical = juce::Rectangle<float> ((float) bodySize.x * scale, (float) bodySize.y * scale)
                        .withCentre (targetOnScreen.toFloat().getCentre());

    const auto area = userArea.toFloat();
    physical.setPosition (juce::jmax (physical.getX(), area.getX()), juce::jmax (physical.getY(), area.getY()));
    physical.translate (-juce::jmax (0.0f, physical.getRight() - area.getRight()),
                        -juce::jmax (0.0f, physical.getBottom() - area.getBottom()));

    return (physical / scale).getSmallestIntegerContainer();
}
} // namespace VxLib
