// The top bar's own buttons: the panel frames as painted, the home-page button's two-press
// sequence, and the A=B flash.

#include "../gui/MouseTestSupport.h"
#include "../gui/PaintTestSupport.h"
#include "chrome/TopBarButtons.h"
#include "gui/ABSwitchButton.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using plakoris::test::countPixels;
using plakoris::test::paintComponent;
using VxLib::PanelButton;

namespace
{
// Panel buttons are painted into images and checked pixel by pixel, while the home-page and copy
// buttons are driven by direct calls and the message loop is run so that their timers can fire.
// The three colours are far apart, so a single pixel tells background, off and on from each other.
const juce::Colour background (0xff202020), textOff (0xffff0000), textOn (0xff00ff00);

// The look-and-feel is declared after the button and so is destroyed before it; the destructor has
// to detach it first. The fixed size of 35 by 32 is what the pixel positions in the test are
// measured against.
struct PaintedPanel
{
    PanelButton button;
    plakoris::test::PlainButtonLookAndFeel lookAndFeel;

    explicit PaintedPanel (bool left, bool right, bool top, bool bottom) : button (left, right, top, bottom)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::TextButton::buttonColourId, background);
        button.setColour (juce::TextButton::textColourOffId, textOff);
        button.setColour (juce::TextButton::textColourOnId, textOn);
        button.setSize (35, 32);
    }

    ~PaintedPanel() { button.setLookAndFeel (nullptr); }
};

// The small tolerance allows for rounding when colours are drawn.
bool isColour (const juce::Image& image, int x, int y, juce::Colour colour)
{
    return plakoris::test::coloursClose (image.getPixelAt (x, y), colour, 3);
}
} // namespace

TEST (TopBarButtons, PanelButtonsDrawTheirFrameAndEdgeBars)
{
    struct Case
    {
        const char* name;
        bool left, right, top, bottom;
        juce::Rectangle<int> bar;
    };

    // The bars are given as x, y, width and height in the unpressed state; the pressed position is
    // derived from them.
    const Case cases[] = {
        { "top", false, false, true, false, { 7, 7, 20, 2 } },
        { "right", false, true, false, false, { 25, 7, 2, 18 } },
        { "bottom", false, false, false, true, { 7, 18, 21, 2 } },
        { "left", true, false, false, false, { 7, 7, 2, 18 } },
    };

    for (const auto& c : cases)
    {
        PaintedPanel panel (c.left, c.right, c.top, c.bottom);
        EXPECT_EQ (panel.button.getName(), "PanelButton");

        for (const bool on : { false, true })
        {
            panel.button.setToggleState (on, juce::dontSendNotification);
            const auto image = paintComponent (juce::String ("chrome_panel_") + c.name + (on ? "_on" : ""), panel.button);
            const auto colour = on ? textOn : textOff;
            const auto shift = on ? 1 : 0;

            // Outline (5, 5, 24, 22): its corners; pressed, one pixel lower.
            EXPECT_TRUE (isColour (image, 5, 5 + shift, colour)) << c.name << on;
            // The last pixel of the outline is 5 + 24 - 1 = 28 across and 5 + 22 - 1 = 26 down.
            EXPECT_TRUE (isColour (image, 28, 26 + shift, colour)) << c.name << on;
            // The pixel just above the top edge. When on, this is row 5, where the outline lies
            // when off, so it shows that the frame moved rather than grew.
            EXPECT_TRUE (isColour (image, 15, 4 + shift, background)) << c.name << on;

            const auto bar = c.bar.translated (0, shift);
            // Every pixel of the bar must have the colour: for "top" that is 20 x 2 = 40.
            EXPECT_EQ (countPixels (image, bar, [&] (juce::Colour p) { return plakoris::test::coloursClose (p, colour, 3); }),
                       bar.getWidth() * bar.getHeight())
                << c.name << on;
        }
    }

    // Disabled: the drawing colour at half alpha over the background.
    PaintedPanel panel (false, false, true, false);
    panel.button.setEnabled (false);
    const auto image = paintComponent ("chrome_panel_disabled", panel.button);
    // The point (10, 8) lies in the top bar, which covers rows 7 and 8.
    EXPECT_TRUE (isColour (image, 10, 8, background.interpolatedWith (textOff, 0.5f)));
}

TEST (TopBarButtons, HomePageButtonOpensOnlyOnASecondPressWithinASecond)
{
    VxLib::VelHomePageTextButton button;
    button.setSize (200, 32);
    const auto address = button.getButtonText();
    EXPECT_EQ (address, "www.velmora.com");

    int opened = 0, clicks = 0;
    // Replaces the opening of the page by a counter, so the test starts no browser.
    button.openHomePage = [&] { ++opened; };
    button.onClick = [&] { ++clicks; };
    // Sends the press without a release: the button acts on mouse-down.
    const auto press = [&] { button.mouseDown (plakoris::test::mouseEvent (button, { 20.0f, 10.0f })); };

    press();
    EXPECT_EQ (button.getButtonText(), "open website");
    EXPECT_TRUE (button.restoreTimer.isTimerRunning());
    EXPECT_EQ (opened, 0);

    // The second passes without a press: the address comes back, nothing opened.
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return button.getButtonText() == address; }));
    EXPECT_EQ (opened, 0);

    press();
    // The restored address has also reset the sequence, so the press before this one counts as a
    // first press again and this one opens the page.
    press();
    EXPECT_EQ (opened, 1);

    button.mouseDoubleClick (plakoris::test::mouseEvent (button, { 20.0f, 10.0f }));
    // A double click opens the page by itself, with no press before it.
    EXPECT_EQ (opened, 2);
    EXPECT_EQ (clicks, 0);
}

TEST (TopBarButtons, CopyButtonLightsForEachClickAndGoesOffAgain)
{
    // The toolkit's timers may fire up to a timer-thread sleep early under load, so only the
    // re-arming and the end are checked, not the exact duration.
    VxLib::ABCopyButton button;
    button.flash();
    EXPECT_TRUE (button.getToggleState());
    plakoris::test::runMessageLoopFor (100);
    // A flash while the button is still lit starts the timer again with the full interval instead
    // of being ignored.
    button.flash();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (button.flashTimer.isTimerRunning());
    EXPECT_EQ (button.flashTimer.getTimerInterval(), VxLib::ABCopyButton::flashMs);
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return ! button.getToggleState(); }));
    // The timer must stop itself once the light is off; otherwise it would go on firing for
    // nothing.
    EXPECT_FALSE (button.flashTimer.isTimerRunning());
}
