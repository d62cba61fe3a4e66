/*
 * Draws one marker and decides which points grab it, working from the bounds its container gives
 * it. The line stands at half the component's width, and the name is fitted into the box from
 * getHandleBounds, which also serves the hit test. After a move the marker asks its parent for a
 * new layout and does not place itself.
 */
#include "views/waveform/CuePoint.h"

#include "gui/ContrastColour.h"

namespace VxLib
{
CuePoint::CuePoint (const juce::String& cueName, juce::uint32 cueColour, bool triangle, int width, int height,
                    double initialPosition, int placement, bool outlined, juce::int64 cueTag, bool atTop, bool line)
    : name (cueName), position (initialPosition), colour (cueColour), triangleMarker (triangle), outlinedLine (outlined),
      labelPlacement (placement), tag (cueTag), handleWidth (width), handleHeight (height), handleAtTop (atTop),
      drawsLine (line)
{
    setInterceptsMouseClicks (false, false);
}

CuePoint::CuePoint (const Style& style, double initialPosition, juce::int64 cueTag)
    : CuePoint (style.name, style.colour, style.triangleMarker, style.handleWidth, style.handleHeight, initialPosition,
                style.labelPlacement, style.outlinedLine, cueTag, style.handleAtTop, style.drawsLine)
{
}

juce::Rectangle<int> CuePoint::getHandleBounds() const
{
    const int width = getWidth();
    const int height = getHeight();
    const int y = handleAtTop ? 0 : height - handleHeight;

    if (triangleMarker)
        return { width / 2 - handleWidth / 2, y, handleWidth, (int) (handleHeight * 0.8) };

    // The box starts at the line: a width of 31 puts the line on column 15 and the box on columns
    // 15 to 29.
    if (labelPlacement == rightOfLine)
        return { width / 2, y, handleWidth / 2, handleHeight };

    return { juce::jmin (width - handleWidth, juce::jmax (0, width / 2 - handleWidth / 2)), y, handleWidth / 2, handleHeight };
}

bool CuePoint::grabsAt (juce::Point<int> point) const
{
    if (getHandleBounds().contains (point))
        return true;

    // The row is not tested, so the line can be grabbed over the full height. Both comparisons are
    // strict: a line at column 15 takes columns 9 to 21.
    const int line = getLineX();
    return drawsLine && point.x > line - lineGrabDistance && point.x < line + lineGrabDistance;
}

void CuePoint::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const int line = getLineX();
    const juce::Colour fill (colour);
    const auto contrast = contrastColourFor (fill);

    if (drawsLine && height > 0)
    {
        if (outlinedLine)
        {
            g.setColour (contrast.withAlpha ((juce::uint8) 0x80));
            g.fillRect (line - 1, 0, 1, height);
            g.fillRect (line + 1, 0, 1, height);
        }

        g.setColour (fill);
        g.fillRect (line, 0, 1, height);
    }

    g.setColour (fill);
    const auto handle = getHandleBounds();

    if (triangleMarker)
    {
        juce::Path triangle;
        triangle.addTriangle (0.0f, 0.0f, (float) width, 0.0f, (float) line + 0.5f, (float) handleHeight);
        g.fillPath (triangle);
    }
    else
    {
        g.fillRect (handle);
    }

    g.setColour (contrast);
    // A long name is squeezed down to 70 percent of its width before it is cut short.
    g.drawFittedText (name, handle, juce::Justification::centred, 1, 0.7f);
}

void CuePoint::postLayoutRequest()
{
    // The command is posted, so the new layout runs after the current mouse callback has returned.
    if (auto* parent = getParentComponent())
        parent->postCommandMessage (inFade ? 2 : 1);
}
} // namespace VxLib
