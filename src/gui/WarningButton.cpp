/*
 * Ties a blink timer to the button's visibility, and each tick flips the phase that paintButton
 * uses to choose its colours.
 */
#include "gui/WarningButton.h"

#include "gui/ColourRules.h"

namespace VxLib
{
WarningButton::WarningButton (bool initialBlinkPhase) : juce::Button ("WarningButton"), blinkPhase (initialBlinkPhase) {}

WarningButton::~WarningButton()
{
    stopTimer();
}

void WarningButton::visibilityChanged()
{
    // Hiding keeps the phase, so blinking resumes where it stopped.
    if (isVisible())
        startTimer (blinkMs);
    else
        stopTimer();
}

void WarningButton::timerCallback()
{
    blinkPhase = ! blinkPhase;
    repaint();
}

void WarningButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    getLookAndFeel().drawButtonBackground (
        g, *this, findColour (blinkPhase ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId),
        isHighlighted, isDown);

    // Moves only the mark down a pixel when pressed; the background is already drawn.
    if (isDown)
        g.setOrigin (0, 1);

    g.setColour (dimmedUnlessEnabled (
        findColour (blinkPhase ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId), isEnabled()));
    // The font follows the button's height: 30 pixels give 24.
    g.setFont (0.8f * (float) getHeight());
    g.drawFittedText ("!", getLocalBounds(), juce::Justification::centred, 1);
}
} // namespace VxLib
