/*
 * Draws a frame as nested one-pixel rectangles, from the innermost line outwards, with an opacity
 * that changes linearly with the distance from the edge.
 */
#include "gui/Bevel.h"

namespace VxLib
{
namespace
{
juce::Colour scaledAlpha (juce::Colour colour, float factor)
{
    // The clamp to 0..255 comes before the cast, which would otherwise wrap.
    const int alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8) juce::jmax (0, alpha));
}
} // namespace

void drawBevel (juce::Graphics& g, int x, int y, int width, int height, int thickness,
                juce::Colour topLeft, juce::Colour bottomRight, bool sharpEdgeOnOutside)
{
    if (thickness <= 0 || ! g.clipRegionIntersects ({ x, y, width, height }))
        return;

    const juce::Graphics::ScopedSaveState state (g);

    for (int i = thickness - 1; i >= 0; --i)
    {
        // With a thickness of 4 the lines from outside to inside get 1, 0.75, 0.5 and 0.25 when
        // sharp outside, else 0, 0.25, 0.5 and 0.75.
        const float op = sharpEdgeOnOutside ? (float) (thickness - i) / (float) thickness
                                            : (float) i / (float) thickness;

        g.setColour (scaledAlpha (topLeft, op));
        g.fillRect (x + i, y + i, width - 2 * i, 1);
        g.setColour (scaledAlpha (topLeft, 0.75f * op));
        // Columns start below the top row and stop above the bottom one, so no corner pixel of a
        // translucent line is painted twice.
        g.fillRect (x + i, y + i + 1, 1, height - 2 * i - 2);
        g.setColour (scaledAlpha (bottomRight, op));
        g.fillRect (x + i, y + height - i - 1, width - 2 * i, 1);
        g.setColour (scaledAlpha (bottomRight, 0.75f * op));
        g.fillRect (x + width - i - 1, y + i + 1, 1, height - 2 * i - 2);
    }
}
} // namespace VxLib
