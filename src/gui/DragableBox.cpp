/*
 * Turns presses and movements on a box into change messages and, past a small distance, into a
 * drag-and-drop operation. A press resets dragStarted and the first qualifying movement sets it,
 * which holds back further starts until the next press. A shaded box is drawn in paint, beneath
 * the child label, so the label's background is transparent then.
 */
#include "gui/DragableBox.h"

#include "gui/ContrastColour.h"
#include "gui/VXLookAndFeel.h"

namespace VxLib
{
DragableBox::DragableBox (const juce::String& boxText, const juce::String& description, bool canDrag, bool shaded,
                          juce::Colour boxColour)
    : draggable (canDrag), dragDescription (description), text (boxText), shiny (shaded), colour (boxColour)
{
    label = std::make_unique<juce::Label> (text, text);
    // Without this the label, which covers the whole box, would take the mouse events itself.
    label->setInterceptsMouseClicks (false, false);
    label->setColour (juce::Label::backgroundColourId, shiny ? juce::Colours::transparentBlack : colour);
    label->setColour (juce::Label::textColourId, contrastColourFor (colour));
    addAndMakeVisible (*label);
}

DragableBox::~DragableBox() = default;

void DragableBox::resized()
{
    label->setBounds (getLocalBounds());
}

void DragableBox::paint (juce::Graphics& g)
{
    if (shiny)
        VXLookAndFeel::drawShinyButtonShape (g, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 5.0f, colour, false,
                                             false, false, false, false, false);
}

void DragableBox::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
    sendChangeMessage();
}

void DragableBox::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggable)
        return;

    // isEnabled() is false when the box or any parent is disabled.
    const bool popupGesture = e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    // Moving 3 right and 3 down is 4.24, rounded to 4, and starts nothing; 3 and 4 give 5 and do.
    if (isEnabled() && ! dragStarted && e.mouseWasDraggedSinceMouseDown()
        && juce::roundToInt (e.getDistanceFromDragStart()) >= dragThreshold && ! popupGesture)
    {
        dragStarted = true;

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            // The conversion to ARGB supplies the alpha channel that multiplyAllAlphas needs.
            auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
            image.multiplyAllAlphas (0.6f);
            // With the mouse at (12, 8) the picture is offset by (-12, -8), so it appears exactly
            // over the box.
            const auto offset = -e.getPosition();
            container->startDragging (juce::var (dragDescription), this, juce::ScaledImage (image, 1.0), true, &offset,
                                      &e.source);
        }
    }

    sendChangeMessage();
}

TextTable::Cell::Ptr TextTable::Cell::getDefault()
{
    // Callers share this one object, so a change made through the pointer shows for every holder.
    static const Ptr defaultCell (new Cell());
    return defaultCell;
}
} // namespace VxLib
