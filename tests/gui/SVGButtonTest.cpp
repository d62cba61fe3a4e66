/*
 * Tests the symbol buttons by painting them into off-screen images and reading pixels, and by
 * calling timer callbacks by hand so that no test depends on exact timing. Colours set on a button
 * show up in two places: the background, read near a corner, and the symbol, read on its ring. The
 * symbol is recoloured as the button is painted, so the tests paint before they ask for the
 * coloured symbol or its colour. Clicks and the self-running blink need the message loop.
 */
#include <gtest/gtest.h>

#include "gui/SVGButton.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
// Holds an options button with a transparent background and a red symbol, so that the alpha of a
// painted pixel comes from the symbol alone. The parent is there for the case where it, not the
// button, is disabled.
struct ButtonFixture : public ::testing::Test
{
    ButtonFixture()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 100, 100);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        parent.addAndMakeVisible (button);
        parent.setBounds (0, 0, 100, 100);
    }
    // Runs before any member is destroyed, so the button lets go of the look-and-feel while that
    // still exists.
    ~ButtonFixture() override { button.setLookAndFeel (nullptr); }

    // A point inside the cog wheel's ring, between its hole and its teeth.
    static constexpr int ringX = 78, ringY = 50;

    PlainButtonLookAndFeel lookAndFeel;
    juce::Component parent;
    VxLib::OptionsButton button;
};
} // namespace

TEST (SVGButton, EverySymbolParsesIntoItsSquareViewBox)
{
    VxLib::OptionsButton options;
    VxLib::RefreshButton refresh;
    VxLib::BypassButton bypass;
    VxLib::AuxSendButton aux;
    const std::tuple<VxLib::SVGButton*, float, const char*> cases[] { { &options, 17.979f, "options" },
                                                                      { &refresh, 17.979f, "refresh" },
                                                                      { &bypass, 800.0f, "bypass" },
                                                                      { &aux, 180.0f, "auxsend" } };
    for (auto& [b, side, name] : cases)
    {
        EXPECT_EQ (b->getName(), juce::String ("SVGButton"));
        ASSERT_NE (b->getSymbol(), nullptr);
        const auto bounds = b->getSymbol()->getDrawableBounds();
        // The tolerance scales with the view box: 1% is about 0.18 for a side of 17.979, but 8 for
        // a side of 800.
        EXPECT_NEAR (bounds.getWidth(), side, side * 0.01f);
        EXPECT_NEAR (bounds.getHeight(), side, side * 0.01f);
        // Nothing has been painted yet, so this is the colour the symbol starts with, not one
        // taken from the button.
        EXPECT_EQ (b->getSymbolColour().getARGB(), 0xff000000u);
        EXPECT_FALSE (b->blinkTimer.isTimerRunning());
    }

    // Each symbol, painted black on white, for a look.
    for (auto& [b, side, name] : cases)
    {
        b->setBounds (0, 0, 64, 64);
        b->setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        const auto image = paintComponent (juce::String ("symbol_") + name, *b);
        // More than 100 of the 64 x 64 = 4096 pixels must be dark, which a blank or unparsed
        // symbol would fail.
        EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 100);
    }
}

TEST_F (ButtonFixture, ADisabledButtonOrParentHalvesTheSymbolsAlpha)
{
    auto alphaAtRing = [&] (const char* name) { return paintComponent (name, button).getPixelAt (ringX, ringY); };

    const auto enabled = alphaAtRing ("options_enabled");
    EXPECT_EQ (enabled.getAlpha(), 255);
    EXPECT_EQ (enabled.getRed(), 255);

    button.setEnabled (false);
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ (alphaAtRing ("options_disabled").getAlpha(), 128);

    button.setEnabled (true);
    // The button's own flag is on again here, but a component counts as disabled while its parent
    // is. Only the button is painted, so the halved alpha must come from the button's own drawing.
    parent.setEnabled (false);
    EXPECT_EQ (alphaAtRing ("options_parent_disabled").getAlpha(), 128);

    // The hole in the middle stays clear.
    EXPECT_EQ (paintComponent ("options_hole", button).getPixelAt (50, 50).getAlpha(), 0);
}

TEST_F (ButtonFixture, BlinkingTintsTheBackgroundWithTheSymbolColour)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
    // Outside the symbol, so this pixel shows only the background fill.
    const juce::Point<int> corner (2, 2);

    EXPECT_EQ (paintComponent ("blink_off", button).getPixelAt (corner.x, corner.y), juce::Colours::blue);

    // Each callback flips the phase, so calling it directly steps the blink without starting the
    // timer.
    button.blinkTimer.timerCallback();
    EXPECT_TRUE (button.blinkPhase);
    const auto tinted = paintComponent ("blink_on", button).getPixelAt (corner.x, corner.y);
    // The tint is three quarters background and one quarter symbol colour: red is 255 * 0.25 =
    // 63.75, rounded to 64.
    EXPECT_TRUE (coloursClose (tinted, juce::Colours::red.interpolatedWith (juce::Colours::blue, 0.75f), 1)) << tinted.toString();
    EXPECT_EQ (tinted.getRed(), 64);

    button.blinkTimer.timerCallback();
    EXPECT_FALSE (button.blinkPhase);
    EXPECT_EQ (paintComponent ("blink_off_again", button).getPixelAt (corner.x, corner.y), juce::Colours::blue);

    // The blink runs by itself once its owner starts the timer.
    button.blinkTimer.startTimer (20);
    // The phase keeps alternating while the timer runs, so the wait ends at the first tick that
    // turns it on.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return button.blinkPhase; }));
    button.blinkTimer.stopTimer();
}

TEST_F (ButtonFixture, TheColouredSymbolIsRebuiltOnlyWhenTheColourChanges)
{
    paintComponent ("rebuild_1", button);
    // Kept only to compare addresses: the same pointer after another paint means the symbol was
    // reused.
    const auto* first = button.getColouredSymbol();
    EXPECT_EQ (button.getSymbolColour(), juce::Colours::red);

    paintComponent ("rebuild_2", button);
    EXPECT_EQ (button.getColouredSymbol(), first);

    button.setColour (juce::TextButton::textColourOffId, juce::Colours::green);
    const auto image = paintComponent ("rebuild_3", button);
    EXPECT_NE (button.getColouredSymbol(), first);
    EXPECT_EQ (button.getSymbolColour(), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (ringX, ringY), juce::Colours::green);

    // Toggled on, the on-colours apply.
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::yellow);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    // The toggle state selects the on-colours for both background and symbol, and the symbol
    // follows although only its colour id has changed. No click callbacks are involved.
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = paintComponent ("toggled_on", button);
    EXPECT_EQ (on.getPixelAt (2, 2), juce::Colours::yellow);
    EXPECT_EQ (on.getPixelAt (ringX, ringY), juce::Colours::black);
}

TEST (RefreshButton, TwentyTicksMakeOneTurnAndStoppingPutsItUpright)
{
    VxLib::RefreshButton refresh;
    refresh.setBounds (0, 0, 60, 40);

    refresh.stopAndReset();   // not turning: nothing to do
    // The interval of 100 seconds keeps the timer from firing during the test, while it still
    // counts as running for stopAndReset. The ticks come from the loop below.
    refresh.startTimer (100000);
    for (int i = 0; i < 20; ++i)
        refresh.timerCallback();

    // Each tick adds 2 * pi / 20, about 0.314 or 18 degrees. The tolerance covers the rounding of
    // twenty float additions.
    EXPECT_NEAR (refresh.getRotationAngle(), juce::MathConstants<float>::twoPi, 1e-5);
    // The pivot (30, 20) is the centre of the 60 by 40 button. A wrong pivot would show in the
    // translation terms mat02 and mat12.
    const auto expected = juce::AffineTransform::rotation (refresh.getRotationAngle(), 30.0f, 20.0f);
    EXPECT_NEAR (refresh.getSymbolTransform().mat02, expected.mat02, 1e-4);
    EXPECT_NEAR (refresh.getSymbolTransform().mat12, expected.mat12, 1e-4);

    refresh.timerCallback();
    EXPECT_GT (refresh.getRotationAngle(), juce::MathConstants<float>::twoPi) << "the angle is never wrapped";

    refresh.stopAndReset();
    EXPECT_FALSE (refresh.isTimerRunning());
    EXPECT_EQ (refresh.getRotationAngle(), 0.0f);
    // An exact identity, which turning back by the summed angle could miss through rounding.
    EXPECT_TRUE (refresh.getSymbolTransform().isIdentity());
}

TEST (OptionsButton, ShiftClickRunsItsFunctionAndListenersHearEveryClick)
{
    VxLib::OptionsButton options;
    int clicks = 0, shiftClicks = 0;
    options.onClick = [&] { ++clicks; };

    // The current modifiers are global to the process, so they are saved here and put back at the
    // end for later tests.
    const auto previous = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    options.triggerClick();
    // The click is handled inside the loop, so the shift state must stay set until this returns.
    runMessageLoopFor (10);
    EXPECT_EQ (clicks, 1) << "no function set: only the listeners";

    options.onShiftClick = [&] { ++shiftClicks; };
    options.triggerClick();
    runMessageLoopFor (10);
    // The shift function runs in addition to the ordinary click, not in place of it.
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (shiftClicks, 1);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    options.triggerClick();
    runMessageLoopFor (10);
    EXPECT_EQ (clicks, 3);
    EXPECT_EQ (shiftClicks, 1);
    juce::ModifierKeys::currentModifiers = previous;
}
