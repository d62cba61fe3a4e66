/*
 * Draws a diagram with grid lines, movable marker lines and a crosshair readout under the mouse.
 * Two axes convert between values and pixels, reading the component's current size at each call;
 * lines store a value or a fraction rather than a pixel, so they follow a resize. setAxisRanges
 * must run before the automatic grid appears, and it replaces the old grid while keeping markers.
 * Mouse events store readout values and texts in the axes, which paint then draws. Changes to the
 * line list and to the readout go out through two separate broadcasters.
 */
#include "gui/DiagramDisplay.h"

#include "foundation/SkinColourIds.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace VxLib
{
namespace
{
juce::Colour withAlphaTimes (juce::Colour colour, double factor)
{
    // The product is rounded and clamped before the narrowing cast, so a factor above 1 cannot
    // wrap around: alpha 200 times 0.7 gives 140, and times 2 gives 255.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) std::lround (colour.getAlpha() * factor)));
}

juce::String frequencyText (double frequency)
{
    if (frequency < 1000.0)
    {
        // The classic locale fixes the decimal point whatever the global locale is, and the stream
        // drops trailing zeros: 50 gives "50". From 1000 on, one decimal is kept, so 2500 gives
        // "2.5k" and 1000 gives "1.0k".
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out << frequency;
        return out.str();
    }

    return juce::String (frequency / 1000.0, 1) + "k";
}
} // namespace

//==============================================================================
void DiagramDisplay::Axis::updateFractions() noexcept
{
    // With a full range of 0 to 10 and a visible range of 2 to 7 the fractions are 0.2 and 0.7. An
    // empty full range gives non-finite fractions, which pixelOf refuses.
    const double full = fullEnd - fullStart;
    fractionStart = (visibleStart - fullStart) / full;
    fractionEnd = (visibleEnd - fullStart) / full;
}

int DiagramDisplay::Axis::getExtent() const
{
    // An axis whose extent function is not set counts as having no length.
    return extent ? extent() : 0;
}

double DiagramDisplay::Axis::exactPixelOf (double value, bool positionIsFraction) const
{
    const double s = positionIsFraction ? fractionStart : visibleStart;
    const double e = positionIsFraction ? fractionEnd : visibleEnd;
    // The start may be above the end, as on the level axis. With 12 at the top, -12 at the bottom
    // and 240 pixels, the value 6 gives 240 * (6 - 12) / -24 = 60.
    return getExtent() * (value - s) / (e - s);
}

bool DiagramDisplay::Axis::pixelOf (double value, bool positionIsFraction, int& pixel) const
{
    const double exact = exactPixelOf (value, positionIsFraction);

    // An empty range gives infinity or NaN, and converting such a value or a huge one to int is
    // undefined, so both are refused. The caller's pixel is then left unchanged.
    if (! std::isfinite (exact) || std::abs (exact) > 1.0e9)
        return false;

    pixel = (int) exact;
    return true;
}

double DiagramDisplay::Axis::valueAt (double pixel, bool positionIsFraction) const
{
    const double s = positionIsFraction ? fractionStart : visibleStart;
    const double e = positionIsFraction ? fractionEnd : visibleEnd;
    const int length = getExtent();
    // This inverts exactPixelOf: pixel 60 of 240 on an axis from 12 to -12 gives 12 - 24 * 60 /
    // 240 = 6. An axis without length yields its start instead of dividing by zero.
    return length != 0 ? s + (e - s) * pixel / length : s;
}

//==============================================================================
DiagramDisplay::CoordinateLine::CoordinateLine (DiagramDisplay& o, int lineAxis, double initialValue)
    : axis ((juce::uint8) lineAxis), value (initialValue), owner (&o)
{
    value.addListener (this);
}

DiagramDisplay::CoordinateLine::~CoordinateLine()
{
    value.removeListener (this);
}

void DiagramDisplay::CoordinateLine::valueChanged (juce::Value&)
{
    // A moved line changes the picture but not the list, so this repaints without a grid change
    // message.
    owner->repaint();
}

//==============================================================================
DiagramDisplay::DiagramDisplay()
    : backgroundColour (SkinColourIds::Diagram_Background),
      contentColour (SkinColourIds::Diagram_Content),
      linesColour (SkinColourIds::Diagram_Lines),
      negativeLinesColour (SkinColourIds::Diagram_NegativeLines),
      thresholdColour (SkinColourIds::Diagram_Treshold),
      outlineColour (SkinColourIds::Diagram_Outline),
      labelsColour (SkinColourIds::Diagram_Labels),
      markerColour (SkinColourIds::Diagram_Marker)
{
    // The axes ask for the size through these functions, so no resized handler has to keep them up
    // to date.
    xAxis.extent = [this] { return getWidth(); };
    yAxis.extent = [this] { return getHeight(); };
    xAxis.updateFractions();
    yAxis.updateFractions();
    // An opaque component gets nothing painted behind it by JUCE, which is why paint begins by
    // filling the whole area.
    setOpaque (true);
}

DiagramDisplay::~DiagramDisplay() = default;

void DiagramDisplay::lineListChanged()
{
    gridChanged.sendChangeMessage();
    repaint();
}

void DiagramDisplay::setAxisRanges (juce::Colour levelColour, juce::Colour frequencyColour, double minFrequency,
                                    double maxFrequency, double bottomLevel, double topLevel)
{
    // Lines with id -1 are the old grid; markers have ids from 0 up and survive. Counting down
    // keeps the indices valid during removal.
    for (int i = lines.size(); --i >= 0;)
        if (lines.getUnchecked (i)->id == -1)
            lines.remove (i);

    lineListChanged();

    // The x axis runs from 0 to 1 over the logarithm of the frequency, so lines on it hold such
    // positions, not frequencies.
    xAxis.visibleStart = xAxis.fullStart = 0.0;
    xAxis.visibleEnd = xAxis.fullEnd = 1.0;
    xAxis.fractionStart = 0.0;
    xAxis.fractionEnd = 1.0;
    // Pixel 0 is at the top, so the level axis starts with the top level and runs downwards.
    yAxis.visibleStart = yAxis.fullStart = topLevel;
    yAxis.visibleEnd = yAxis.fullEnd = bottomLevel;
    yAxis.fractionStart = 0.0;
    yAxis.fractionEnd = 1.0;

    lineListChanged();

    // Label gaps and level steps are chosen from the width and height at this moment. A later
    // resize moves the lines, but the choice stands until this method is called again.
    addFrequencyGridLines (frequencyColour, minFrequency, maxFrequency);
    addLevelGridLines (levelColour, bottomLevel, topLevel);
}

void DiagramDisplay::addFrequencyGridLines (juce::Colour colour, double minFrequency, double maxFrequency)
{
    // Written as a negation so that NaN fails too. The logarithm needs a positive minimum, and a
    // non-empty range keeps the span from being zero.
    if (! (minFrequency > 0.0 && minFrequency < maxFrequency && std::isfinite (maxFrequency)))
        return;

    const double lnMin = std::log (minFrequency);
    const double lnSpan = std::log (maxFrequency) - lnMin;
    const auto strong = withAlphaTimes (colour, 0.7);
    const auto weak = withAlphaTimes (colour, 0.25);
    const double width = (double) xAxis.getExtent();
    double lastLabel = 0.0;

    for (double decade : { 10.0, 100.0, 1000.0, 10000.0 })
    {
        // The last line of a decade is at nine times its start, so a decade whose successor starts
        // at or below the minimum has nothing to add: a minimum of 100 skips the decade of 10.
        if (minFrequency >= 10.0 * decade)
            continue;

        const double nextDecade = 10.0 * decade >= maxFrequency ? 1.0 : (std::log (10.0 * decade) - lnMin) / lnSpan;
        // The strong colour goes to the first line actually drawn in a decade, which need not be
        // the decade itself: with a minimum of 20, the line at 20 is strong.
        auto lineColour = strong;

        for (int j = 1; j <= 9; ++j)
        {
            const double f = j * decade;

            if (f < minFrequency)
                continue;
            // Frequencies rise through both loops, so the first one above the maximum ends the
            // whole grid.
            if (f > maxFrequency)
                return;

            // The two ends are set exactly, so that rounding in the logarithms cannot push a
            // border line off 0 or 1.
            const double p = f == minFrequency ? 0.0 : (f >= maxFrequency ? 1.0 : (std::log (f) - lnMin) / lnSpan);
            const double x = p * width;
            // A label needs more than 27 pixels to the previous label and to the next decade,
            // whose own label matters more. From 20 to 20000 over 600 pixels, 30, 50 and 70 are
            // labelled; 90, at about 131, is too close to 100, at about 140. As lastLabel starts
            // at 0, the left edge stays free too.
            const bool show = x - lastLabel > 27.0 && width * nextDecade - x > 27.0;

            if (show)
                lastLabel = x;

            addCoordinateLine (0, p, frequencyText (f), show, lineColour, false, true);
            lineColour = weak;
        }
    }
}

void DiagramDisplay::addLevelGridLines (juce::Colour colour, double bottomLevel, double topLevel)
{
    if (! (bottomLevel < topLevel) || ! std::isfinite (bottomLevel) || ! std::isfinite (topLevel))
        return;

    const double span = topLevel - bottomLevel;
    const double height = (double) yAxis.getExtent();
    const int m = minimumLevelLineSpacing;
    auto pixelsPer = [&] (int step) { return height / (span / step); };

    // Each test measures the gap of the step chosen so far and refines it when there is room. If m
    // were 20, a height of 240 over a span of 48 gives 60 pixels per 12, so 6; that gives 30, so
    // 3; that gives 15, which is not above 30, so 3 stays.
    int step = pixelsPer (12) > m ? 6 : 12;
    if (pixelsPer (step) > m)
        step = 3;
    if (pixelsPer (step) > m + m / 2)
        step = 1;

    // The remainder keeps the sign of the level. For a bottom of -50 and step 12 it is -2, so the
    // first line is at -48; for a bottom of 50 it is 2, and 48 lies below the range, so the loop
    // starts at 60.
    const double r = (double) ((long long) bottomLevel % step);
    const double first = bottomLevel - r;

    // A line exactly on the bottom or top level is left out, as it would fall on the diagram's
    // edge.
    for (double v = first > bottomLevel ? first : first + step; v < topLevel; v += step)
    {
        // A fractional bottom level shifts the whole series, and ceil brings it back to whole
        // levels: -48.5 becomes -48. Rounding up -0.5 gives negative zero, which the assignment
        // below turns into plain zero.
        double lv = std::ceil (v);
        if (lv == 0.0)
            lv = 0.0;

        const auto lineColour = withAlphaTimes (colour, lv == 0.0 ? 0.5 : 0.25);
        addCoordinateLine (1, lv, juce::String (juce::roundToInt (lv)), true, lineColour, true, true);
    }
}

DiagramDisplay::CoordinateLine& DiagramDisplay::addCoordinateLine (int axis, double value, const juce::String& text,
                                                                   bool showLabel, juce::Colour colour,
                                                                   bool labelAtStart, bool labelAtEnd)
{
    auto* line = new CoordinateLine (*this, axis, value);
    line->text = text;
    line->showLabel = showLabel;
    line->colour = colour;
    line->labelAtStart = labelAtStart;
    line->labelAtEnd = labelAtEnd;

    // Grid lines precede all markers, each group in the order of addition.
    int index = 0;
    // Markers have ids of 0 or more, so the scan stops at the first one and the new line goes in
    // front of it.
    while (index < lines.size() && lines.getUnchecked (index)->id < 0)
        ++index;

    lines.insert (index, line);
    lineListChanged();
    return *line;
}

DiagramDisplay::CoordinateLine& DiagramDisplay::addMarkerLine (int axis, double value, int id, const juce::String& text,
                                                               juce::Colour colour, int handleKind)
{
    // The assertion works in debug builds only; the clamp below keeps a negative id from turning
    // the marker into a grid line that setAxisRanges would remove. Ids are not checked for
    // duplicates.
    jassert (id >= 0);
    auto* line = new CoordinateLine (*this, axis, value);
    line->text = text;
    line->colour = colour;
    line->id = juce::jmax (0, id);
    line->handleKind = handleKind;
    line->labelAtStart = true;
    line->labelAtEnd = true;
    lines.add (line);
    lineListChanged();
    return *line;
}

//==============================================================================
int DiagramDisplay::findNearestLine (int axis, int pixel) const
{
    // The result is a marker's id, not its index, and -1 when no marker on this axis can be
    // placed. Since marker ids are never negative, -1 also serves as "none found yet" in the loop.
    int best = -1;
    int bestDistance = 0;

    for (auto* line : lines)
    {
        int p = 0;
        if (line->id < 0 || line->axis != axis || ! axisOf (*line).pixelOf (line->getValue(), line->positionIsFraction, p))
            continue;

        const int distance = std::abs (p - pixel);
        // The strict comparison lets the line added first win when two are equally near.
        if (best < 0 || distance < bestDistance)
        {
            best = line->id;
            bestDistance = distance;
        }
    }

    return best;
}

int DiagramDisplay::getLinePosition (int id) const
{
    // The first line with the id decides. An unknown id and a line that cannot be placed both give
    // 0, which is also a valid position.
    for (auto* line : lines)
    {
        if (line->id == id)
        {
            int p = 0;
            return axisOf (*line).pixelOf (line->getValue(), line->positionIsFraction, p) ? p : 0;
        }
    }

    return 0;
}

void DiagramDisplay::setLinePosition (int id, int pixel)
{
    for (auto* line : lines)
    {
        if (line->id != id)
            continue;

        const auto& axis = axisOf (*line);
        // Without a length valueAt would return the axis start, and the line would jump there, so
        // it is left where it is.
        if (axis.getExtent() == 0)
            continue;

        const double s = line->positionIsFraction ? axis.fractionStart : axis.visibleStart;
        const double e = line->positionIsFraction ? axis.fractionEnd : axis.visibleEnd;
        const double v = axis.valueAt (pixel, line->positionIsFraction);
        // The limits are sorted because the level axis runs from high to low. On an axis from 12
        // to -60, a drag below the bottom edge therefore stops at -60. All lines sharing the id
        // move.
        line->value = juce::jlimit (juce::jmin (s, e), juce::jmax (s, e), v);
    }
}

//==============================================================================
juce::Image DiagramDisplay::createReadoutCursorImage()
{
    // The image is cleared to transparent and its centre pixel is 7, 7, which mouseMove passes as
    // the hot spot.
    juce::Image image (juce::Image::ARGB, 15, 15, true);
    const auto faint = juce::Colours::white.withAlpha ((juce::uint8) 0x33);
    const auto light = juce::Colours::white.withAlpha ((juce::uint8) 0x4c);

    for (auto [x, y] : { std::pair { 6, 6 }, { 6, 8 }, { 8, 6 }, { 8, 8 } })
        image.setPixelAt (x, y, faint);
    for (auto [x, y] : { std::pair { 6, 7 }, { 8, 7 }, { 7, 6 }, { 7, 8 } })
        image.setPixelAt (x, y, light);
    image.setPixelAt (7, 7, juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    return image;
}

void DiagramDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (! wantsMouseReadout (e))
    {
        // The cursor and the readout are reset once, on the first event that wants no readout;
        // later ones find mouseOver false and do nothing.
        if (mouseOver)
        {
            setMouseCursor (juce::MouseCursor::NormalCursor);
            mouseOver = false;
            readoutChanged.sendChangeMessage();
            repaint();
        }
        return;
    }

    const double xv = xAxis.valueAt (e.position.x, false);
    const double yv = yAxis.valueAt (e.position.y, false);

    // Both values must match exactly for the event to be skipped, which saves a message and a
    // repaint when the position has not changed.
    if (mouseOver && xv == xAxis.readoutValue && yv == yAxis.readoutValue)
        return;

    xAxis.readoutValue = xv;
    yAxis.readoutValue = yv;
    // The texts are built here once per move, so that paint can draw them without formatting.
    xAxis.readoutText = getXReadoutText (xv);
    yAxis.readoutText = getYReadoutText (yv);
    mouseOver = true;

    // The cursor is created at the first readout and kept for later ones.
    if (readoutCursor == nullptr)
        readoutCursor = std::make_unique<juce::MouseCursor> (createReadoutCursorImage(), 7, 7);

    setMouseCursor (*readoutCursor);
    readoutChanged.sendChangeMessage();
    repaint();
}

void DiagramDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE sends drags instead of moves while a button is held, so this keeps the readout
    // following the mouse.
    mouseMove (e);
}

void DiagramDisplay::mouseExit (const juce::MouseEvent&)
{
    if (! mouseOver)
        return;

    // The last values and texts stay in the axes; clearing the flag is enough to stop paint from
    // drawing them.
    mouseOver = false;
    readoutChanged.sendChangeMessage();
    repaint();
}

//==============================================================================
void DiagramDisplay::paintBackground (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

juce::AttributedString DiagramDisplay::getBubbleText (double value)
{
    if (bubbleTextFormatter)
        return bubbleTextFormatter (value);

    return juce::AttributedString (juce::var (value).toString());
}

void DiagramDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // The order sets the layers: background, anything behind the grid, lines, content, crosshair
    // and finally the outline, each covering the ones before.
    paintBackground (g);
    paintBehindGrid (g);

    for (auto* line : lines)
    {
        int p = 0;
        // Fully transparent lines and lines without a usable pixel are skipped; the others are
        // drawn one pixel thick across the whole diagram.
        if (line->colour.getAlpha() == 0 || ! axisOf (*line).pixelOf (line->getValue(), line->positionIsFraction, p))
            continue;

        g.setColour (line->colour);
        if (line->axis == 0)
            g.fillRect (p, 0, 1, h);
        else
            g.fillRect (0, p, w, 1);
    }

    // The colour is set beforehand so that paintContent starts with the line colour.
    g.setColour (linesColour);
    paintContent (g);

    if (mouseOver)
    {
        // Full alpha keeps the crosshair distinct from grid lines of the same, possibly
        // translucent, colour.
        const auto cursorColour = linesColour.getColour().withAlpha ((juce::uint8) 255);
        // pixelOf leaves its output alone when it fails, so the zeros are needed as defined
        // values.
        int px = 0, py = 0;
        xAxis.pixelOf (xAxis.readoutValue, false, px);
        yAxis.pixelOf (yAxis.readoutValue, false, py);

        g.setColour (cursorColour);
        g.fillRect (px, 0, 1, h);
        g.fillRect (0, py, w, 1);

        // The x text sits at the top and moves to the bottom when the horizontal hair is within 49
        // pixels of the top edge, where the two would meet.
        const int textY = py > 49 ? 5 : h - 25;
        // The text is 150 wide with a gap of 5. In a diagram 400 wide, px = 230 puts it at 235 to
        // 385, while px = 240 flips it to the left, at 85 to 235.
        if (px > w - 170)
            g.drawText (xAxis.readoutText, px - 155, textY, 150, 20, juce::Justification::right, true);
        else
            g.drawText (xAxis.readoutText, px + 5, textY, 150, 20, juce::Justification::left, true);

        // The y text goes above the horizontal hair, or below it when there is no room: at py = 31
        // it starts at 6, at py = 30 it starts at 35.
        const int yTextY = py < 31 ? py + 5 : py - 25;
        // The text box on the left spans 5 to 155, so it is used once the vertical hair has passed
        // it; otherwise the text goes to the right edge.
        if (px > 154)
            g.drawText (yAxis.readoutText, 5, yTextY, 150, 20, juce::Justification::left, true);
        else
            g.drawText (yAxis.readoutText, w - 155, yTextY, 150, 20, juce::Justification::right, true);
    }

    g.setColour (outlineColour);
    g.drawRect (getLocalBounds(), 1);
}
} // namespace VxLib
