/*
 * Draws the panel-switch icons and runs the two-step home-page link. The link's state is whether
 * restoreTimer is running: the first press starts it and changes the text, a press while it runs
 * opens the page, and its callback puts the address back.
 */
#include "chrome/TopBarButtons.h"

#include "chrome/MakerAddresses.h"
#include "foundation/SystemOpener.h"

namespace VxLib
{
PanelButton::PanelButton (bool left, bool right, bool top, bool bottom)
    : juce::Button ("PanelButton"), showLeft (left), showRight (right), showTop (top), showBottom (bottom)
{
}

void PanelButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // A switched-on button counts as pressed, so its icon stays one pixel lower until it is
    // toggled off.
    const auto pressed = isDown || getToggleState();
    const auto w = getWidth(), h = getHeight();

    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), isHighlighted, pressed);

    auto colour = findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const juce::Graphics::ScopedSaveState saved (g);

    if (pressed)
        g.addTransform (juce::AffineTransform::translation (0.0f, 1.0f));

    g.setColour (colour);
    // At width 35 the frame spans x 5 to 28 and the right bar x 25 to 26, leaving one clear pixel
    // between them.
    g.drawRect (5, 5, w - 11, h - 10, 1);

    if (showLeft)
        g.fillRect (7, 7, 2, h - 14);
    if (showRight)
        g.fillRect (w - 10, 7, 2, h - 14);
    if (showTop)
        g.fillRect (7, 7, w - 15, 2);
    if (showBottom)
        g.fillRect (7, h - 14, w - 14, 2);
}

//==============================================================================
VelHomePageTextButton::VelHomePageTextButton()
    : juce::TextButton (MakerAddresses::webAddress)
{
    openHomePage = [] { openWithSystemHandler (juce::String (MakerAddresses::homePage)); };
    restoreTimer.callback = [this] { setTextAndRepaint (MakerAddresses::webAddress); };
}

VelHomePageTextButton::~VelHomePageTextButton()
{
    // The timer's callback captures this, so it must not fire once destruction has begun.
    restoreTimer.stopTimer();
}

void VelHomePageTextButton::setTextAndRepaint (const juce::String& text)
{
    if (getButtonText() != text)
    {
        setButtonText (text);
        repaint();
    }
}

void VelHomePageTextButton::mouseDown (const juce::MouseEvent&)
{
    if (! restoreTimer.isTimerRunning())
    {
        setTextAndRepaint ("open website");
        restoreTimer.startTimer (confirmMs);
        return;
    }

    // Calling an empty std::function would throw, hence the test here and in mouseDoubleClick.
    if (openHomePage)
        openHomePage();
}

void VelHomePageTextButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (openHomePage)
        openHomePage();
}
} // namespace VxLib
