/*
 * Places cue points over the visible part of a file, lets the mouse drag them and paints fades
 * between pairs of them. File positions become view columns through the visible window, and a drag
 * turns columns back into positions by the reverse formula. A drag step stores the position first,
 * then tells the listeners and posts a command whose handler lays the cue points out again. Fades
 * name their cue points by index and read the positions at each paint.
 */
#include "views/waveform/CuePointsAndFadesContainer.h"

#include <cmath>

namespace VxLib
{
namespace
{
/** The view column of a file position, (int) (position x fileWidth) - offset. A position
    far outside the file, zoomed in, gives a product beyond int's range: it is limited to a
    little beyond the view on its side first, which places and clips it the same way. */
int columnOf (double position, int fileWidth, int offset, int width)
{
    const auto pixel = position * (double) fileWidth;
    const auto margin = (double) width + 2.0;

    // The negated comparison also sends a NaN position to the left side.
    if (! (pixel >= (double) offset - margin))
        return -(width + 2);

    if (pixel > (double) offset + margin)
        return 2 * width + 2;

    // For example, position 0.5 with a file width of 2000 and an offset of 600 gives column 400.
    return (int) pixel - offset;
}
} // namespace

CuePointsAndFadesContainer::CuePointsAndFadesContainer()
{
    setOpaque (false);
}

CuePointsAndFadesContainer::~CuePointsAndFadesContainer()
{
    cuePoints.clear();
}

int CuePointsAndFadesContainer::addCuePoint (CuePoint* cuePoint)
{
    cuePoints.add (cuePoint);
    addAndMakeVisible (cuePoint);
    resized();
    return cuePoints.size() - 1;
}

void CuePointsAndFadesContainer::removeCuePointsFrom (int index)
{
    // Taking from the end leaves the remaining indices as they are; a negative index removes every
    // cue point.
    while (cuePoints.size() > juce::jmax (0, index))
        cuePoints.removeLast();
}

void CuePointsAndFadesContainer::addFade (int firstIndex, int secondIndex, int type, juce::uint32 fillColour,
                                          juce::uint32 lineColour, double fromGain, double toGain, int rows)
{
    if (! juce::isPositiveAndBelow (firstIndex, cuePoints.size()) || ! juce::isPositiveAndBelow (secondIndex, cuePoints.size()))
        return;

    fades.push_back ({ firstIndex, fromGain, secondIndex, toGain, type, rows, fillColour, lineColour });

    // A cue point can end more than one fade, so each flag is worked out again from all fades. The
    // flag picks the command that postLayoutRequest sends.
    for (int i = 0; i < cuePoints.size(); ++i)
    {
        bool endsAFade = false;

        for (const auto& fade : fades)
            endsAFade = endsAFade || fade.firstIndex == i || fade.secondIndex == i;

        cuePoints[i]->setInFade (endsAFade);
    }
}

void CuePointsAndFadesContainer::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const auto window = getVisibleWindow (*this);
    const int fileWidth = window.fileWidth (width);
    const int offset = window.offset (fileWidth);

    for (auto* cue : cuePoints)
    {
        const double position = cue->getCuePosition();
        int x = columnOf (position, fileWidth, offset, width);

        // The end of the file stays visible on the last column.
        if (x == width && position == 1.0)
            x = width - 1;

        // Column width, one past the right edge, is still allowed and keeps the left half of the
        // handle in view. Beyond that the whole cue point goes: a 31 pixel handle then covers
        // columns -115 to -85.
        if (x < 0 || x > width)
            x = -100;

        cue->setBounds (x - cue->getHandleWidth() / 2, 0, cue->getHandleWidth(), height);
    }
}

void CuePointsAndFadesContainer::handleCommandMessage (int commandId)
{
    if (commandId == layOutCommand)
    {
        resized();
    }
    else if (commandId == layOutAndRepaintCommand)
    {
        resized();
        // The fades are painted by this component itself, so moving the children alone would leave
        // them out of date.
        repaint();
    }
}

void CuePointsAndFadesContainer::visibleRangeChanged()
{
    resized();
    repaint();
}

//==============================================================================
bool CuePointsAndFadesContainer::hits (const CuePoint& cue, juce::Point<int> point) const
{
    return cue.grabsAt (point - cue.getBounds().getPosition());
}

bool CuePointsAndFadesContainer::hitTest (int x, int y)
{
    // Only points that grab a cue point belong to this component; elsewhere the mouse reaches what
    // lies behind it.
    for (auto* cue : cuePoints)
        if (hits (*cue, { x, y }))
            return true;

    return false;
}

void CuePointsAndFadesContainer::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();

    // Backwards, so that of overlapping cue points the one added last, which JUCE draws in front,
    // is taken.
    for (int i = cuePoints.size(); --i >= 0;)
    {
        auto* cue = cuePoints[i];

        if (hits (*cue, point))
        {
            draggedCuePoint = cue;
            // Keeps the line from jumping to the mouse on the first drag step: a cue point at 85,
            // 31 wide, has its line at 100, so a click at 104 stores 4.
            grabOffset = point.x - cue->getX() - cue->getWidth() / 2;
            return;
        }
    }
}

void CuePointsAndFadesContainer::mouseDrag (const juce::MouseEvent& e)
{
    auto* cue = draggedCuePoint.getComponent();

    if (cue == nullptr)
        return;

    const int px = e.x - grabOffset;
    double position = 0.0;

    if (getContainer() != nullptr)
    {
        const auto window = getVisibleWindow (*this);
        const int fileWidth = window.fileWidth (getWidth());

        if (fileWidth != 0)
            position = (double) (window.offset (fileWidth) + px) / (double) fileWidth;
    }
    else if (getWidth() != 0)
    {
        position = (double) px / (double) getWidth();
    }

    position = juce::jlimit (0.0, 1.0, position);

    if (position != cue->getCuePosition())
    {
        cue->setCuePosition (position);
        cue->sendChangeMessage();
        cue->postLayoutRequest();
    }
}

void CuePointsAndFadesContainer::mouseUp (const juce::MouseEvent&)
{
    draggedCuePoint = nullptr;
}

//==============================================================================
double CuePointsAndFadesContainer::curveValue (int type, double u) noexcept
{
    u = juce::jlimit (0.0, 1.0, u);

    // At u = 0.5 this and the falling curve both give 0.707; the squares of the two add up to 1 at
    // every u.
    if (type == equalPowerRising)
        return std::sqrt (u);

    if (type == equalPowerFalling)
        return std::sqrt (1.0 - u);

    return u;
}

void CuePointsAndFadesContainer::paint (juce::Graphics& g)
{
    for (const auto& fade : fades)
        paintFade (g, fade);
}

void CuePointsAndFadesContainer::paintFade (juce::Graphics& g, const FadeRegion& fade) const
{
    if (fade.rows <= 0)
        return;

    const double p1 = cuePoints[fade.firstIndex]->getCuePosition();
    const double p2 = cuePoints[fade.secondIndex]->getCuePosition();

    // Also keeps the division by p2 - p1 in valueAt away from zero.
    if (p2 - p1 <= 0.0)
        return;

    const int width = getWidth();
    const int height = getHeight();
    const bool inContainer = getContainer() != nullptr;
    const auto window = getVisibleWindow (*this);
    const int fileWidth = window.fileWidth (width);
    const int offset = window.offset (fileWidth);

    const int x1 = juce::jmax (0, columnOf (p1, fileWidth, offset, width));
    const int x2 = juce::jmin (width - 1, columnOf (p2, fileWidth, offset, width));
    const int n = x2 - x1;

    if (n <= 0)
        return;

    auto filePositionOf = [&] (int x)
    {
        if (inContainer)
            return fileWidth != 0 ? (double) (offset + x) / (double) fileWidth : 0.0;

        return width != 0 ? (double) x / (double) width : 0.0;
    };

    auto valueAt = [&] (int x)
    {
        return juce::jlimit (0.0, 1.0, fade.fromGain + (fade.toGain - fade.fromGain) * (filePositionOf (x) - p1) / (p2 - p1));
    };

    // A region partly scrolled out of view is drawn with the values it has at the edges.
    const double uLeft = valueAt (x1);
    const double uRight = valueAt (x2);
    const double rowHeight = (double) height / (double) fade.rows;

    // The height within the top row, measured downwards and rounded: a curve value of 0.25 in a
    // row 100 high gives 75.
    auto yOf = [&] (double u) { return (float) (int) ((1.0 - curveValue (fade.type, u)) * rowHeight + 0.5); };

    juce::Path outline;
    // Steps of 4 columns with the rest in the last one: n = 10 gives lengths 4, 4 and 2.
    const int steps = (n + 3) / 4;

    for (int j = 0; j < steps; ++j)
    {
        const int stepLength = (j == steps - 1 && n % 4 != 0) ? n % 4 : 4;
        double ua = uLeft, ub = uRight;

        if (n >= 2)
        {
            ua = uLeft + (uRight - uLeft) * (double) (4 * j) / (double) n;
            // Ends the last step exactly on uRight: for n = 10 the factor is (8 + 2 - 1) / 9 = 1.
            // A single column skips this, as n - 1 would be 0.
            ub = uLeft + (uRight - uLeft) * (double) (4 * j + stepLength - 1) / (double) (n - 1);
        }

        if (j == 0)
            outline.startNewSubPath ((float) x1 + 0.5f, yOf (ua));

        outline.lineTo ((float) (x1 + 4 * j + stepLength) + 0.5f, yOf (ub));
    }

    // Only the copy is closed along the row's bottom edge; the outline stays open, so the stroke
    // follows the curve alone.
    juce::Path fill (outline);
    fill.lineTo ((float) x2 + 0.5f, (float) rowHeight);
    fill.lineTo ((float) x1 + 0.5f, (float) rowHeight);
    fill.closeSubPath();

    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (int row = 0; row < fade.rows; ++row)
    {
        const auto shift = juce::AffineTransform::translation (0.0f, (float) ((double) row * (double) height / (double) fade.rows));
        g.setColour (juce::Colour (fade.fillColour));
        g.fillPath (fill, shift);
        g.setColour (juce::Colour (fade.lineColour));
        g.strokePath (outline, stroke, shift);
    }
}
} // namespace VxLib
