/*
 * Paints the two buttons whose face is the letters A and B. Both paint methods leave background
 * and letters to paintABFace; the switch button passes its flag to choose the bold letter, while
 * the copy button asks for plain letters and adds an arrow between them. The copy button also
 * borrows its own toggle state as a short highlight, turned on by flash() and off by the timer
 * callback set up in the constructor.
 */
#include "gui/ABSwitchButton.h"

#include "gui/ColourRules.h"

namespace VxLib
{
juce::Colour paintABFace (juce::Graphics& g, juce::Button& button, bool isHighlighted, bool isDown, bool boldA, bool boldB)
{
    const bool on = button.getToggleState();
    button.getLookAndFeel().drawButtonBackground (
        g, button, button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId),
        isHighlighted, isDown);

    const auto colour = dimmedUnlessEnabled (
        button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId), button.isEnabled());
    g.setColour (colour);

    const int w = button.getWidth(), h = button.getHeight();
    const int half = w / 2;
    // A pressed button moves its letters down one pixel; the copy arrow adds the same offset, so
    // letters and arrow shift together.
    const int y = isDown ? 1 : 0;
    const float fontHeight = 0.8f * (float) h;

    g.setFont (juce::Font (fontHeight, boldA ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText ("A", 3, y, half - 6, h, juce::Justification::left, 1);
    g.setFont (juce::Font (fontHeight, boldB ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText ("B", half + 3, y, half - 6, h, juce::Justification::right, 1);
    return colour;
}

//==============================================================================
ABSwitchButton::ABSwitchButton() : juce::TextButton (juce::String()) {}

ABSwitchButton::~ABSwitchButton() = default;

void ABSwitchButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    paintABFace (g, *this, isHighlighted, isDown, aIsActive, ! aIsActive);
}

//==============================================================================
ABCopyButton::ABCopyButton() : juce::TextButton (juce::String())
{
    // Turning the toggle state off without notification keeps button listeners from taking the end
    // of a flash for a click.
    flashTimer.callback = [this] { setToggleState (false, juce::dontSendNotification); };
}

ABCopyButton::~ABCopyButton()
{
    flashTimer.stopTimer();
}

void ABCopyButton::flash()
{
    setToggleState (true, juce::dontSendNotification);
    flashTimer.startTimer (flashMs);
}

void ABCopyButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    paintABFace (g, *this, isHighlighted, isDown, false, false);

    // No colour is set here: the arrow takes the text colour paintABFace left in the graphics
    // context. On a button 60 wide the shaft runs from x = 27 to x = 36, and swapping its ends
    // moves the head to the other side.
    const float y = (float) ((isDown ? 1 : 0) + getHeight() / 2);
    const float left = (float) (getWidth() / 2 - 3), right = (float) (getWidth() / 2 + 6);
    const auto line = copiesAToB ? juce::Line<float> (left, y, right, y) : juce::Line<float> (right, y, left, y);
    g.drawArrow (line, 1.0f, 4.0f, 4.0f);
}
} // namespace VxLib
