/*
 * Paints a button as the look-and-feel's background with a triangle on top. The geometry comes
 * from a static function of size and direction alone, so it can be computed without a button.
 */
#include "gui/ArrowButton.h"

#include "gui/ColourRules.h"

namespace VxLib
{
ArrowButton::ArrowButton (bool left) : juce::Button ("ArrowButton"), pointsLeft (left) {}

ArrowButton::~ArrowButton() = default;

juce::Path ArrowButton::trianglePath (int width, int height, bool left)
{
    // The inset comes from the width for both axes.
    const int inset = width * 35 / 100;
    // A 40 x 40 button has an inset of 14, which leaves a triangle 12 wide and 12 high. At 40 x 28
    // the height left is 0, so nothing is filled.
    const float x = (float) inset, y = (float) inset;
    const float w = (float) juce::jmax (0, width - 2 * inset), h = (float) juce::jmax (0, height - 2 * inset);

    juce::Path p;
    if (left)
        p.addTriangle (x + w, y, x, y + h / 2.0f, x + w, y + h);
    else
        p.addTriangle (x, y, x + w, y + h / 2.0f, x, y + h);
    return p;
}

void ArrowButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const bool on = getToggleState();
    getLookAndFeel().drawButtonBackground (
        g, *this, findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId), isHighlighted,
        isDown);

    // The origin moves after the background is drawn, so only the triangle shifts when pressed.
    if (isDown)
        g.setOrigin (0, 1);

    g.setColour (dimmedUnlessEnabled (findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId),
                                      isEnabled()));
    g.fillPath (trianglePath (getWidth(), getHeight(), pointsLeft));
}
} // namespace VxLib
