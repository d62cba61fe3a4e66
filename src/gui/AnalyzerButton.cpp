/*
 * Draws a toggle button with a bar symbol whose background and symbol colours follow different
 * states. The toggle state and showActive both feed the background, whereas the symbol follows the
 * toggle state alone, so a running but untoggled button has the on background with the off symbol
 * colour.
 */
#include "gui/AnalyzerButton.h"

#include "gui/ColourRules.h"

#include <cstring>

namespace VxLib
{
// The bars share the baseline y = 17, for example 10 + 7 and 2 + 15, so a changed height needs a
// matching y.
const char AnalyzerButton::analyzerSymbolSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"18\" viewBox=\"0 0 18 18\">"
    "<rect x=\"2\" y=\"10\" width=\"2\" height=\"7\" fill=\"#000000\"/>"
    "<rect x=\"5\" y=\"6\" width=\"2\" height=\"11\" fill=\"#000000\"/>"
    "<rect x=\"8\" y=\"8\" width=\"2\" height=\"9\" fill=\"#000000\"/>"
    "<rect x=\"11\" y=\"2\" width=\"2\" height=\"15\" fill=\"#000000\"/>"
    "<rect x=\"14\" y=\"6\" width=\"2\" height=\"11\" fill=\"#000000\"/>"
    "</svg>";

// strlen leaves out the terminating zero, which sizeof would count as part of the SVG data.
AnalyzerButton::AnalyzerButton() : SVGButton (analyzerSymbolSvg, std::strlen (analyzerSymbolSvg))
{
    setName ("AnalyzerButton");
}

AnalyzerButton::~AnalyzerButton() = default;

void AnalyzerButton::setShowActive (bool shouldShowActive)
{
    if (showActive == shouldShowActive)
        return;
    showActive = shouldShowActive;
    repaint();
}

void AnalyzerButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const bool on = getToggleState();
    const auto background = findColour (on || showActive ? juce::TextButton::buttonOnColourId
                                                         : juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, background, isHighlighted, isDown);

    const auto colour = dimmedUnlessEnabled (findColour (on ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId),
                                             isEnabled());
    // The symbol's box keeps 3 pixels free at each side and 12 in height. Pressing moves it from y
    // = 6 to y = 7 without resizing it.
    symbolInColour (colour).drawWithin (g, juce::Rectangle<float> (3.0f, isDown ? 7.0f : 6.0f, (float) getWidth() - 6.0f,
                                                                   (float) getHeight() - 12.0f),
                                        juce::RectanglePlacement::centred, 1.0f);
}
} // namespace VxLib
