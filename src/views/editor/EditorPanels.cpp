/*
 * Draws two notices that lie over the on-screen keyboard and lays out the panel of draggable
 * elements. The notices compute their shapes from the current size at each paint and keep no
 * state. The panel stacks its children in the order they were added, so the caption must be added
 * after the boxes.
 */
#include "views/editor/EditorPanels.h"

#include "foundation/XMLMessage.h"
#include "gui/DragableBox.h"
#include "model/PlayPlanAction.h"

NoFocusComponent::NoFocusComponent()
{
    setInterceptsMouseClicks (false, false);
}

void NoFocusComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // At 600 by 200 the box is 240 wide and starts at x 180, y 50; below 240 it takes the full
    // width.
    const int m = juce::jmin (w, 240);
    const juce::Rectangle<int> box (w / 2 - m / 2, h / 2 - 50, m, 100);

    g.setColour (juce::Colour (0xa6ffffff));
    g.fillRoundedRectangle (box.toFloat(), 20.0f);
    g.setColour (juce::Colours::black);
    g.setFont (18.0f);
    g.drawFittedText (noticeText, box, juce::Justification::centred, 3);
}

NumLockComponent::NumLockComponent()
{
    setInterceptsMouseClicks (false, false);
}

void NumLockComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int y = h / 2 - 30;
    const juce::Rectangle<int> band (0, y, w, 60);

    // Band and arrow are blended as one layer, so their overlap does not look denser. The text is
    // drawn after the layer ends and stays fully opaque.
    g.beginTransparencyLayer (0.65f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (band.toFloat(), 20.0f);
    const float arrowX = 0.26f * (float) w;
    g.drawArrow (juce::Line<float> (arrowX, (float) y, arrowX, 10.0f), 10.0f, 20.0f, 20.0f);
    g.endTransparencyLayer();

    g.setColour (juce::Colours::black);
    // The font shrinks below a width of 270: at 150 it is 10 high.
    g.setFont (juce::jmin ((float) w / 15.0f, 18.0f));
    g.drawFittedText (noticeText, band, juce::Justification::centred, 3);
}

QElements::QElements() = default;

QElements::~QElements()
{
    // Last first, as they were added.
    for (int i = ownedChildren.size(); --i >= 0;)
        ownedChildren.remove (i);
}

juce::String QElements::dragDescriptionFor (int actionType, juce::uint32 argb)
{
    return VxLib::XMLMessage (elementsDragType, "mouseDrag", actionType, juce::String::toHexString ((juce::int64) argb), 0)
        .toString();
}

void QElements::addElement (int actionType, juce::uint32 argb)
{
    auto* box = ownedChildren.add (new VxLib::DragableBox (VxLib::PlayPlanAction::getActionTypeName (actionType),
                                                           dragDescriptionFor (actionType, argb), true, true,
                                                           juce::Colour (argb)));
    addAndMakeVisible (box);
}

void QElements::addCaption (const juce::String& text)
{
    auto* label = ownedChildren.add (new juce::Label ({}, text));
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (label);
}

void QElements::resized()
{
    // Rows are 50 apart and 30 high, so the third child starts at y 120.
    for (int i = 0; i < getNumChildComponents(); ++i)
        getChildComponent (i)->setBounds (20, 20 + 50 * i, getWidth() - 40, 30);
}
