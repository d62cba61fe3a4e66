/*
 * Shows the tooltip of the hovered component by polling. On a timer tick, textFor works out the
 * text for the component under the mouse and timerCallback keeps it in shownText, which is what
 * paint draws.
 */
#include "gui/TooltipBar.h"

#include "foundation/SkinColourIds.h"

namespace VxLib
{
TooltipBar::TooltipBar() : textColour (SkinColourIds::Tool_Tip_Colour)
{
    // The mouse lookup in timerCallback thus passes over the bar and finds what lies behind it.
    setInterceptsMouseClicks (false, false);
    startTimer (pollIntervalMs);
}

TooltipBar::~TooltipBar()
{
    stopTimer();
}

juce::String TooltipBar::textFor (juce::Component* hovered) const
{
    juce::String text;

    if (hovered != nullptr)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (hovered))
        {
            // With no modal component everything is reachable; otherwise only the modal component,
            // its descendants and the components it lets events through to are.
            auto* modal = juce::Component::getCurrentlyModalComponent();
            const bool reachable = modal == nullptr || modal == hovered || modal->isParentOf (hovered)
                                   || modal->canModalEventBeSentToComponent (hovered);

            if (! hovered->isMouseButtonDown (false) && reachable)
                text = client->getTooltip();
        }
    }

    return text.isEmpty() ? idleText : text;
}

void TooltipBar::timerCallback()
{
    const auto text = textFor (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());

    if (text != shownText)
    {
        shownText = text;
        repaint();
    }
}

void TooltipBar::paint (juce::Graphics& g)
{
    const int h = getHeight();
    g.setFont (juce::Font ((float) h * 0.7f, juce::Font::bold));
    g.setColour (textColour.getColour());
    g.drawFittedText (shownText, 10, 0, getWidth() - 12, h, juce::Justification::centredLeft, 1);
}
} // namespace VxLib
