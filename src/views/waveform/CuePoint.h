#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A marker on a file: a full-height component at a position (fraction 0..1 of the file,
    -1 until set), with an optional one-pixel line at its horizontal centre and a labelled
    handle (a box beside the line or a triangle on it, at the top or bottom edge).

    It never takes mouse clicks itself: its CuePointsAndFadesContainer hit-tests and drags
    it, and each drag step that moves it sends one asynchronous change message. Positions
    set by its owner send none.

    Threads: message thread only.
*/
class CuePoint : public juce::Component,
                 public juce::ChangeBroadcaster
{
public:
    enum LabelPlacement
    {
        centredOnLine = 1,
        rightOfLine = 2,
        leftOfLine = 3
    };

    struct Style
    {
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        bool triangleMarker = false;
        int handleWidth = 31;
        int handleHeight = 20;
        int labelPlacement = rightOfLine;
        bool outlinedLine = false;
        bool handleAtTop = true;
        bool drawsLine = true;
    };

    CuePoint (const juce::String& name, juce::uint32 colour, bool triangleMarker, int handleWidth, int handleHeight,
              double position, int labelPlacement, bool outlinedLine, juce::int64 tag, bool handleAtTop, bool drawsLine);

    CuePoint (const Style& style, double position, juce::int64 tag);

    /** The handle in component coordinates. */
    juce::Rectangle<int> getHandleBounds() const;

    /** Whether a point in component coordinates grabs the cue point: inside the handle, or
        closer than 7 pixels to the line when it has one. */
    bool grabsAt (juce::Point<int> point) const;

    /** The column of the line in component coordinates. */
    int getLineX() const noexcept { return getWidth() / 2; }

    void paint (juce::Graphics& g) override;

    /** Asks the parent container to lay the cue points out again after the position
        changed: command 2 (repaint the fades too) when the cue point ends a fade, else 1. */
    void postLayoutRequest();

    const juce::String& getCueName() const noexcept { return name; }
    double getCuePosition() const noexcept { return position; }
    void setCuePosition (double newPosition) noexcept { position = newPosition; }
    juce::int64 getTag() const noexcept { return tag; }
    void setTag (juce::int64 newTag) noexcept { tag = newTag; }
    juce::Colour getColour() const noexcept { return juce::Colour (colour); }
    bool isTriangleMarker() const noexcept { return triangleMarker; }
    bool hasOutlinedLine() const noexcept { return outlinedLine; }
    int getLabelPlacement() const noexcept { return labelPlacement; }
    int getHandleWidth() const noexcept { return handleWidth; }
    int getHandleHeight() const noexcept { return handleHeight; }
    bool isHandleAtTop() const noexcept { return handleAtTop; }
    bool drawsLineOverHeight() const noexcept { return drawsLine; }
    bool isInFade() const noexcept { return inFade; }
    void setInFade (bool isInAFade) noexcept { inFade = isInAFade; }

    /** Distance from the line, in pixels, below which a click grabs a cue point with a line. */
    static constexpr int lineGrabDistance = 7;

private:
    juce::String name;
    double position;
    juce::uint32 colour;
    bool triangleMarker;
    bool outlinedLine;
    int labelPlacement;
    juce::int64 tag;
    int handleWidth;
    int handleHeight;
    bool inFade = false;
    bool handleAtTop;
    bool drawsLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CuePoint)
};
} // namespace VxLib
