/*
 * Frames a diagram with label margins and turns mouse drags over this component into marker
 * movements. The lines stay in the diagram: labelPixelOf yields a line's pixel there, and painting
 * adds the margin to reach this component's coordinates. A press picks a marker and records start
 * pixels, drag steps write positions back through setLinePosition, and the release clears
 * draggedId, on which the bubble depends. The diagram's parent is either this component or the
 * overlay host, so layout checks the parent and mouse code converts coordinates.
 */
#include "gui/DiagramWithAxes.h"

#include "gui/LibraryEditorMarker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace VxLib
{
DiagramWithAxes::DiagramWithAxes (DiagramDisplay* diagramToOwn, juce::Component* hostToOwn, int widthOfLabels,
                                  int heightOfLabels, bool top, bool left, bool bottom, bool right)
    : overlayHost (hostToOwn),
      diagram (diagramToOwn),
      labelWidth (widthOfLabels),
      labelHeight (heightOfLabels),
      topMargin (top && heightOfLabels != 0),
      leftMargin (left && widthOfLabels != 0),
      bottomMargin (bottom && heightOfLabels != 0),
      rightMargin (right && widthOfLabels != 0)
{
    jassert (diagram != nullptr);

    if (overlayHost != nullptr)
    {
        addAndMakeVisible (*overlayHost);
        overlayHost->addComponentListener (this);
    }

    addAndMakeVisible (*diagram);
    diagram->gridChanged.addChangeListener (this);

    // The host became visible before the listener was registered, so the handler is called by hand
    // to move the diagram into it.
    if (overlayHost != nullptr)
        componentVisibilityChanged (*overlayHost);
}

// Listeners come off while both objects still exist. The diagram is deleted before the host, which
// may be its parent, so it detaches from a live component.
DiagramWithAxes::~DiagramWithAxes()
{
    if (overlayHost != nullptr)
        overlayHost->removeComponentListener (this);

    diagram->gridChanged.removeChangeListener (this);
    diagram.reset();
    overlayHost.reset();
}

juce::Rectangle<int> DiagramWithAxes::diagramArea() const
{
    const int top = topMargin ? labelHeight : 0;
    const int left = leftMargin ? labelWidth : 0;
    const int bottom = bottomMargin ? labelHeight : 0;
    const int right = rightMargin ? labelWidth : 0;
    return { left, top, getWidth() - left - right, getHeight() - top - bottom };
}

void DiagramWithAxes::resized()
{
    const auto area = diagramArea();

    if (diagram->getParentComponent() == this)
    {
        diagram->setBounds (area);
    }
    else if (overlayHost != nullptr)
    {
        overlayHost->setBounds (area);
        diagram->setBounds (overlayHost->getLocalBounds());
    }
}

// Reparents the diagram when the host is shown or hidden. The test uses the host's own visible
// flag, so hiding a parent of the host changes nothing. The closing resized() is needed because
// the diagram's bounds are relative to its parent, and because a hidden host is not laid out by
// resized().
void DiagramWithAxes::componentVisibilityChanged (juce::Component& component)
{
    if (&component != overlayHost.get())
        return;

    if (overlayHost->isVisible())
    {
        removeChildComponent (diagram.get());
        overlayHost->addChildComponent (*diagram);
    }
    else
    {
        overlayHost->removeChildComponent (diagram.get());
        addChildComponent (*diagram);
    }

    diagram->setVisible (true);
    resized();
}

void DiagramWithAxes::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

//==============================================================================
juce::Font DiagramWithAxes::getLabelFont() const
{
    const float fontHeight = labelFontHeight > 0.0f ? labelFontHeight : (float) juce::jmin (labelWidth, labelHeight);
    // The floor of 0.1 keeps the height positive when a label dimension is 0 and no font height
    // was set.
    return juce::Font (juce::jmax (0.1f, fontHeight));
}

std::optional<double> DiagramWithAxes::labelPixelOf (const DiagramDisplay::CoordinateLine& line) const
{
    if (! line.showLabel)
        return std::nullopt;

    const auto& axis = line.axis == 0 ? diagram->getXAxis() : diagram->getYAxis();
    const double s = line.positionIsFraction ? axis.fractionStart : axis.visibleStart;
    const double e = line.positionIsFraction ? axis.fractionEnd : axis.visibleEnd;
    const double value = line.getValue();

    // Ordering the two ends lets a falling axis work: from 0 to -60 dB, a line at -30 passes and
    // one at -70 does not.
    if (value < juce::jmin (s, e) || value > juce::jmax (s, e))
        return std::nullopt;

    // With an empty range, a line exactly on its single value passes the check above but has no
    // finite pixel, and callers cast the result to int.
    const double exact = axis.exactPixelOf (value, line.positionIsFraction);
    if (! std::isfinite (exact))
        return std::nullopt;

    return exact;
}

std::vector<DiagramWithAxes::PlacedLabel> DiagramWithAxes::getPlacedXAxisLabels (bool atStart) const
{
    const auto strip = atStart ? juce::Rectangle<int> (0, 0, getWidth(), labelHeight)
                               : juce::Rectangle<int> (0, getHeight() - labelHeight, getWidth(), labelHeight);
    const auto font = getLabelFont();
    const int gap = 3;
    std::vector<PlacedLabel> placed;

    if (! (atStart ? topMargin : bottomMargin))
        return placed;

    // Labels centred on their lines and kept inside the strip; a label that would touch one
    // already placed is left out. Lines added later (markers, the lines an owner adds over
    // the grid) are placed first, so the grid gives way to them.
    const auto& lines = diagram->getLines();

    for (int i = lines.size(); --i >= 0;)
    {
        const auto& line = *lines.getUnchecked (i);
        const auto exact = line.axis == 0 ? labelPixelOf (line) : std::nullopt;

        if (! exact.has_value() || ! (atStart ? line.labelAtStart : line.labelAtEnd) || line.text.isEmpty())
            continue;

        const int x = (int) std::floor (*exact) + (leftMargin ? labelWidth : 0);
        // Capping the width at the strip keeps the upper limit of the jlimit below from dropping
        // under the lower one. A 31-pixel label on a line at x 10 would start at -5 and is moved
        // to 0.
        const int width = juce::jmin (strip.getWidth(), (int) std::ceil (font.getStringWidthFloat (line.text)) + 1);
        const auto area = strip.withWidth (width).withX (juce::jlimit (strip.getX(), strip.getRight() - width, x - width / 2));

        // Widening the placed label by the gap keeps 3 pixels free: beside one that covers 0 to
        // 31, another may start at 34 but not at 33.
        const bool overlaps = std::any_of (placed.begin(), placed.end(),
                                           [&] (const PlacedLabel& other) { return other.area.expanded (gap, 0).intersects (area); });

        if (! overlaps)
            placed.push_back ({ line.text, area });
    }

    return placed;
}

void DiagramWithAxes::paint (juce::Graphics& g)
{
    g.setFont (getLabelFont());
    const auto labels = diagram->getLabelsColour().getColour();
    const int w = getWidth();

    for (auto* line : diagram->getLines())
    {
        const auto pixel = labelPixelOf (*line);
        if (! pixel.has_value())
            continue;

        const double exact = *pixel;

        if (line->axis == 1)
        {
            const int y = (int) std::floor (exact) + (topMargin ? labelHeight : 0);
            const int gap = (int) (labelWidth * 0.1);
            g.setColour (labels);

            if (leftMargin && line->labelAtStart)
                g.drawText (line->text, 0, y - 100, labelWidth - gap, 200, juce::Justification::right, false);
            if (rightMargin && line->labelAtEnd)
                g.drawText (line->text, w - labelWidth + gap, y - 100, labelWidth - gap, 200, juce::Justification::left, false);
            continue;
        }

        const int x = (int) std::floor (exact) + (leftMargin ? labelWidth : 0);

        if (line->id >= 0)
        {
            // Handles are unit triangles with the tip at (0, 1), scaled by the label height so
            // that the tip ends at the bottom of a top margin. The offset is in pixels, added
            // after scaling, and aligns the shape with the line's pixel column. With height 20 and
            // x 50, kind 0 has its tip at (50.5, 20) and its upper corners at 40.5 and 60.5. A
            // kind outside -1 to 1 leaves the path empty.
            juce::Path handle;
            float offset = 0.0f;
            switch (line->handleKind)
            {
                case -1: handle.addTriangle (0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f); break;
                case 0: handle.addTriangle (0.0f, 1.0f, -0.5f, 0.0f, 0.5f, 0.0f); offset = 0.5f; break;
                case 1: handle.addTriangle (0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f); offset = 1.0f; break;
                default: break;
            }

            if (! handle.isEmpty())
            {
                g.setColour (line->colour);
                g.fillPath (handle, juce::AffineTransform::scale ((float) labelHeight).translated ((float) x + offset, 0.0f));
            }
        }
    }

    g.setColour (labels);

    for (bool atStart : { true, false })
        for (const auto& label : getPlacedXAxisLabels (atStart))
            g.drawText (label.text, label.area, juce::Justification::centred, false);
}

//==============================================================================
void DiagramWithAxes::mouseDown (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    const auto area = getLocalArea (diagram.get(), diagram->getLocalBounds());
    const auto point = e.position.roundToInt();

    draggedId = -1;
    groupStart.clearQuick();

    // A press level with the diagram selects among horizontal lines, measured from its top; one
    // above or below selects among vertical lines, measured from its left edge.
    const bool withinHeight = point.y >= area.getY() && point.y < area.getBottom();
    const int axis = withinHeight ? 1 : 0;
    const int pixel = withinHeight ? point.y - area.getY() : point.x - area.getX();

    draggedId = diagram->findNearestLine (axis, pixel);
    dragAxis = axis;

    if (draggedId >= 0)
    {
        dragStartPixel = diagram->getLinePosition (draggedId);

        for (auto* line : diagram->getLines())
            if (line->id >= 0 && line->axis == axis)
                groupStart.add ({ (int) line->id, diagram->getLinePosition (line->id) });
    }

    updateBubble();
}

// Each step adds the total offset since the press to the stored start pixels. A marker that
// started at 100 and was stopped at the edge therefore returns to 100 when the mouse does, and a
// group regains its spacing. The modifier is read at each step: releasing it leaves the other
// markers where they are while the dragged one goes on.
void DiagramWithAxes::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedId < 0)
        return;

    const auto e = event.getEventRelativeTo (this);
    const auto offset = e.position - e.mouseDownPosition;
    const int delta = juce::roundToInt (dragAxis == 0 ? offset.x : offset.y);

    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        for (const auto& [id, pixel] : groupStart)
            diagram->setLinePosition (id, pixel + delta);
    }
    else
    {
        diagram->setLinePosition (draggedId, dragStartPixel + delta);
    }

    repaint();
    updateBubble();
}

void DiagramWithAxes::mouseUp (const juce::MouseEvent&)
{
    draggedId = -1;
    updateBubble();
}

void DiagramWithAxes::updateBubble()
{
    // The bubble hides itself 2000 ms after the last showAt. If that happens during a pause in the
    // drag, the next step finds it invisible and shows it again.
    if (! bubble.isVisible() && draggedId >= 0)
    {
        bubbleParent = nullptr;

        // The bubble joins the nearest ancestor of these kinds, because as a child of this
        // component it would be clipped to its bounds. Without such an ancestor no bubble appears.
        for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        {
            if (dynamic_cast<LibraryEditorMarker*> (p) != nullptr || dynamic_cast<juce::AudioProcessorEditor*> (p) != nullptr
                || dynamic_cast<juce::TopLevelWindow*> (p) != nullptr)
            {
                bubbleParent = p;
                break;
            }
        }

        if (bubbleParent != nullptr)
        {
            bubbleParent->addChildComponent (bubble);
            bubble.setVisible (true);
            bubble.setAlwaysOnTop (true);
            bubble.setAllowedPlacement (juce::BubbleComponent::above);
        }
    }
    else if (bubble.isVisible() && draggedId < 0)
    {
        bubble.setVisible (false);
        if (bubble.isOnDesktop())
            bubble.removeFromDesktop();
    }

    if (! bubble.isVisible() || draggedId < 0 || bubbleParent == nullptr)
        return;

    const auto& xAxis = diagram->getXAxis();
    const auto parentOnScreen = bubbleParent->localAreaToGlobal (bubbleParent->getLocalBounds()).toFloat();
    const auto diagramOnScreen = diagram->localPointToGlobal (juce::Point<float>());
    // Converts screen distances to the parent's units: a parent 400 wide that covers 800 on screen
    // gives 0.5, so a diagram 100 to its right on screen gets dx 50.
    const float sx = parentOnScreen.getWidth() > 0 ? (float) bubbleParent->getWidth() / parentOnScreen.getWidth() : 1.0f;
    const float sy = parentOnScreen.getHeight() > 0 ? (float) bubbleParent->getHeight() / parentOnScreen.getHeight() : 1.0f;
    const auto relative = diagramOnScreen - parentOnScreen.getPosition();
    const int dx = juce::roundToInt (relative.x * sx), dy = juce::roundToInt (relative.y * sy);

    for (auto* line : diagram->getLines())
    {
        if (line->id != draggedId || line->axis != 0)
            continue;

        const double exact = xAxis.exactPixelOf (line->getValue(), line->positionIsFraction);
        if (! std::isfinite (exact))
            continue;

        const int px = (int) std::floor (exact);
        // The line's value is read as a fraction of the whole range: from 2 to 6, 0.25 becomes 3.
        const auto text = diagram->getBubbleText (xAxis.fullStart + line->getValue() * (xAxis.fullEnd - xAxis.fullStart));
        bubble.showAt ({ px + dx - 1, dy - 21, 3, 3 }, text, 2000, false, false);
        bubble.toFront (false);
    }
}
} // namespace VxLib
