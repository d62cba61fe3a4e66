#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace VxLib
{
/** The abstract component on which the kit's frequency diagrams are drawn.

    The X axis carries frequency as a fraction 0..1 of a logarithmic range, the Y axis level
    in dB with its start at the top. The diagram keeps coordinate lines: grid lines (id -1),
    rebuilt as a whole by setAxisRanges, and marker lines (id 0 or more) that a client adds
    and the user drags in a DiagramWithAxes. It paints background, grid, the subclass's
    content, an optional mouse read-out and an outline.

    Invalid ranges (a minimum frequency not above 0 or not below the maximum, a bottom level
    not below the top, an empty visible range) give no grid lines and draw no line, rather
    than lines at non-finite pixels.

    Threads: message thread only; gridChanged and readoutChanged deliver asynchronously.
*/
class DiagramDisplay : public juce::Component
{
public:
    /** One axis: its visible and whole range, the mouse read-out and its length in pixels. */
    struct Axis
    {
        double visibleStart = 0.0;
        double visibleEnd = 1.0;
        double fullStart = 0.0;
        double fullEnd = 1.0;
        double fractionStart = 0.0;
        double fractionEnd = 1.0;
        double readoutValue = -1.0;
        juce::String readoutText;
        std::function<int()> extent;

        /** Recomputes the visible range as fractions of the whole range. */
        void updateFractions() noexcept;
        /** The axis length; 0 when no extent function is set. */
        int getExtent() const;
        /** The pixel of a value (truncated toward zero), or false when the range is empty. */
        bool pixelOf (double value, bool positionIsFraction, int& pixel) const;
        /** The exact pixel position of a value; non-finite for an empty range. */
        double exactPixelOf (double value, bool positionIsFraction) const;
        /** The value at a pixel, in the visible range (or the fractions) of the axis. */
        double valueAt (double pixel, bool positionIsFraction) const;
    };

    /** A vertical (axis 0) or horizontal (axis 1) line at an axis value, with a label. */
    class CoordinateLine : public juce::Value::Listener
    {
    public:
        CoordinateLine (DiagramDisplay& owner, int axis, double value);
        ~CoordinateLine() override;

        void valueChanged (juce::Value&) override;
        double getValue() const { return (double) value.getValue(); }

        juce::uint8 axis;
        bool positionIsFraction = false;
        juce::String text;
        bool showLabel = true;
        juce::Colour colour;
        bool labelAtStart = false;
        bool labelAtEnd = false;
        juce::int32 id = -1;
        juce::int32 handleKind = 0;
        juce::Value value;
        DiagramDisplay* owner;
    };

    DiagramDisplay();
    ~DiagramDisplay() override;

    /** Sets both axes and rebuilds the frequency and level grid; every grid line (id -1)
        goes, markers stay. */
    void setAxisRanges (juce::Colour levelColour, juce::Colour frequencyColour, double minFrequency,
                        double maxFrequency, double bottomLevel, double topLevel);
    /** Adds the horizontal level lines strictly between bottom and top. */
    void addLevelGridLines (juce::Colour colour, double bottomLevel, double topLevel);
    /** Adds one grid line (id -1) before all markers and returns it. */
    CoordinateLine& addCoordinateLine (int axis, double value, const juce::String& text, bool showLabel,
                                       juce::Colour colour, bool labelAtStart, bool labelAtEnd);
    /** Adds a marker line with the given id (0 or more) after all grid lines and returns it. */
    CoordinateLine& addMarkerLine (int axis, double value, int id, const juce::String& text, juce::Colour colour,
                                   int handleKind = 0);

    /** The nearest marker on an axis to a pixel (earlier line on a tie), or -1. */
    int findNearestLine (int axis, int pixel) const;
    /** The pixel of the first line with the id, 0 when there is none. */
    int getLinePosition (int id) const;
    /** Moves every line with the id to the pixel, limited to the visible range. */
    void setLinePosition (int id, int pixel);

    const juce::OwnedArray<CoordinateLine>& getLines() const noexcept { return lines; }
    const Axis& getXAxis() const noexcept { return xAxis; }
    const Axis& getYAxis() const noexcept { return yAxis; }
    bool isReadoutActive() const noexcept { return mouseOver; }

    /** The read-out cursor's picture: a small translucent crosshair, hotspot (7, 7). */
    static juce::Image createReadoutCursorImage();

    virtual bool wantsMouseReadout (const juce::MouseEvent&) { return false; }
    virtual juce::String getXReadoutText (double value) { return juce::String (value); }
    virtual juce::String getYReadoutText (double value) { return juce::String (value); }
    virtual void paintBackground (juce::Graphics& g);
    virtual void paintBehindGrid (juce::Graphics&) {}
    virtual void paintContent (juce::Graphics& g) = 0;
    virtual juce::AttributedString getBubbleText (double value);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<juce::AttributedString (double)> bubbleTextFormatter;
    juce::ChangeBroadcaster gridChanged;
    juce::ChangeBroadcaster readoutChanged;

protected:
    juce::OwnedArray<CoordinateLine> lines;
    bool mouseOver = false;
    std::unique_ptr<juce::MouseCursor> readoutCursor;
    Axis xAxis, yAxis;
    int minimumLevelLineSpacing = 40;

    SkinColourReference backgroundColour;
    SkinColourReference contentColour;
    SkinColourReference linesColour;
    SkinColourReference negativeLinesColour;
    SkinColourReference thresholdColour;
    SkinColourReference outlineColour;
    SkinColourReference labelsColour;
    SkinColourReference markerColour;

public:
    const SkinColourReference& getLabelsColour() const noexcept { return labelsColour; }

private:
    void addFrequencyGridLines (juce::Colour colour, double minFrequency, double maxFrequency);
    void lineListChanged();
    const Axis& axisOf (const CoordinateLine& line) const noexcept { return line.axis == 0 ? xAxis : yAxis; }

    JUCE_DECLARE_NON_COPYABLE (DiagramDisplay)
};
} // namespace VxLib
