#pragma once

#include "gui/DiagramDisplay.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>
#include <vector>

namespace VxLib
{
/** The container of a DiagramDisplay: it owns the diagram, leaves label margins on up to
    four sides and writes the labels of the diagram's lines there, lets the user drag marker
    lines (vertical markers by their handles in the top margin, horizontal ones anywhere
    beside the diagram's height; with ctrl or command every marker of the axis moves) and
    shows the dragged vertical marker's value in a bubble.

    An optional overlay host, also owned, takes the diagram in while the host is visible.

    Threads: message thread only.
*/
class DiagramWithAxes : public juce::Component,
                        public juce::ChangeListener,
                        public juce::ComponentListener
{
public:
    /** Takes ownership of the diagram (not null) and of the host (may be null). A label
        width of 0 switches the left and right margins off, a label height of 0 the top and bottom. */
    DiagramWithAxes (DiagramDisplay* diagram, juce::Component* overlayHost, int labelWidth, int labelHeight,
                     bool topMargin, bool leftMargin, bool bottomMargin, bool rightMargin);
    ~DiagramWithAxes() override;

    DiagramDisplay& getDiagram() const noexcept { return *diagram; }
    juce::Component* getOverlayHost() const noexcept { return overlayHost.get(); }
    int getLabelWidth() const noexcept { return labelWidth; }
    int getLabelHeight() const noexcept { return labelHeight; }
    int getDraggedId() const noexcept { return draggedId; }
    juce::BubbleMessageComponent& getBubble() noexcept { return bubble; }

    /** Font height of the labels; 0 or below picks the smaller of label width and height. */
    void setLabelFontHeight (float height) { labelFontHeight = height; repaint(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A label of the x axis where paint draws it, in this component's pixels. */
    struct PlacedLabel
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    /** The x axis labels paint draws above (atStart) or below the diagram: inside this
        component and apart from each other. */
    std::vector<PlacedLabel> getPlacedXAxisLabels (bool atStart) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void componentVisibilityChanged (juce::Component& component) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::Font getLabelFont() const;
    /** The line's pixel along its axis when it has a label and lies in the visible range. */
    std::optional<double> labelPixelOf (const DiagramDisplay::CoordinateLine&) const;
    juce::Rectangle<int> diagramArea() const;
    void updateBubble();

    juce::Component::SafePointer<juce::Component> bubbleParent;
    juce::BubbleMessageComponent bubble { 150 };
    std::unique_ptr<juce::Component> overlayHost;
    std::unique_ptr<DiagramDisplay> diagram;
    const int labelWidth;
    const int labelHeight;
    bool topMargin, leftMargin, bottomMargin, rightMargin;
    int draggedId = -1;
    int dragStartPixel = 0;
    juce::Array<std::pair<int, int>> groupStart;
    int dragAxis = 0;
    float labelFontHeight = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (DiagramWithAxes)
};
} // namespace VxLib
