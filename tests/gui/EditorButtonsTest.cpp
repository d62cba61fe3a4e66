/*
 * Paints editor buttons straight into images and samples their pixels, so colours, letters and
 * shapes can be compared between states. Outside the popup chooser the tests share Painted, which
 * gives a button known fills and a size and returns an image of its state at that moment; inkIn()
 * and countPixels() then reduce an area to a number. State therefore has to be changed before the
 * paint() call that should show it. The flash, the blinking and the popup menu depend on JUCE's
 * message loop, so those checks wait in runMessageLoopUntil().
 */
#include <gtest/gtest.h>

#include "gui/ABSwitchButton.h"
#include "gui/AnalyzerButton.h"
#include "gui/ArrowButton.h"
#include "gui/TextButtonWithPopupChooser.h"
#include "gui/WarningButton.h"
#include "support/TestHelpers.h"

#include "MenuWatcher.h"
#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
// Told apart by channel: the on text is red without green, while white and the green on background
// both fail a test for high red with low green. Brightness separates the black off text from all
// three others.
constexpr juce::uint32 offBackground = 0xffffffff, onBackground = 0xff00ff00, offText = 0xff000000, onText = 0xffff0000;

/** Gives a button plain fills and distinct colours for each state. */
template <typename ButtonType>
struct Painted
{
    // Holds the button by reference, so the button must outlive this object. Declaring Painted
    // after the button gives that order.
    explicit Painted (ButtonType& b, int w = 80, int h = 24) : button (b)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (w, h);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (offBackground));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (onBackground));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (offText));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (onText));
    }
    // The look and feel is a member that dies with this object, so the button must let go of it
    // first.
    ~Painted() { button.setLookAndFeel (nullptr); }

    // Calls paintButton() directly, which needs neither a parent nor a window. The image takes the
    // button's current size, so a setSize() after construction is followed.
    juce::Image paint (const juce::String& name, bool down = false)
    {
        return paintImage (name, button.getWidth(), button.getHeight(),
                           [&] (juce::Graphics& g) { button.paintButton (g, false, down); });
    }

    PlainButtonLookAndFeel lookAndFeel;
    ButtonType& button;
};

// Counts pixels that differ from the background by more than the tolerance of 40, so faint
// antialiased edges do not count as ink.
int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    return countPixels (image, area, [background] (juce::Colour c) { return ! coloursClose (c, background, 40); });
}
} // namespace

TEST (ABButtons, TheCurrentSlotsLetterIsBold)
{
    VxLib::ABSwitchButton button;
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_TRUE (button.aIsActive);
    Painted painted (button);
    const auto background = juce::Colour (offBackground);

    const auto aActive = painted.paint ("ab-switch-a");
    button.aIsActive = false;
    const auto bActive = painted.paint ("ab-switch-b");
    const juce::Rectangle<int> leftHalf (0, 0, 40, 24), rightHalf (40, 0, 40, 24);
    // Bold shows as more ink. The same half is compared across the two images, because A and B
    // have different shapes and their ink could not be compared with each other.
    EXPECT_GT (inkIn (aActive, leftHalf, background), inkIn (bActive, leftHalf, background)) << "bold A";
    EXPECT_GT (inkIn (bActive, rightHalf, background), inkIn (aActive, rightHalf, background)) << "bold B";
    EXPECT_GT (inkIn (aActive, { 0, 0, 12, 24 }, background), 0) << "A at the left edge";
    EXPECT_GT (inkIn (aActive, { 66, 0, 14, 24 }, background), 0) << "B at the right edge";

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = painted.paint ("ab-switch-on");
    // The pixel at the middle of the top edge lies clear of both letters, so it can be compared
    // exactly.
    EXPECT_EQ (on.getPixelAt (40, 1), juce::Colour (onBackground));
    // Antialiasing blends the red letters with the green fill, hence thresholds instead of an
    // exact colour.
    EXPECT_GT (countPixels (on, leftHalf, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 100; }), 0)
        << "letters in the on text colour";
}

TEST (ABButtons, CopyFlashEndsAfterItsTimeAndTheArrowPointsAtTheTarget)
{
    VxLib::ABCopyButton button;
    Painted painted (button, 80, 24);
    const auto background = juce::Colour (offBackground);

    // The arrow's head lies at the slot it writes (A on the left, B on the right).
    const juce::Rectangle<int> nearB (42, 9, 5, 2), nearA (37, 9, 5, 2);
    const auto toB = painted.paint ("ab-copy-to-b");
    button.copiesAToB = false;
    const auto toA = painted.paint ("ab-copy-to-a");
    // The two strips are equal in size and meet at x = 42, and both are read from one image, so
    // the wider spread of the arrowhead decides the comparison.
    EXPECT_GT (inkIn (toB, nearB, background), inkIn (toB, nearA, background));
    EXPECT_GT (inkIn (toA, nearA, background), inkIn (toA, nearB, background));

    button.flash();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.flashTimer.getTimerInterval(), VxLib::ABCopyButton::flashMs);
    // The timer callback runs from the message loop, so the toggle state cannot fall back until
    // the loop is run. The timer must then have stopped itself, making the flash a single shot.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! button.getToggleState(); }));
    EXPECT_FALSE (button.flashTimer.isTimerRunning());
}

TEST (ArrowButton, TriangleInsetByAThirdOfTheWidthAndItsZeroHeightCase)
{
    // The expected inset is 0.35 of the width: 0.35 * 40 = 14 on both sides leaves 40 - 28 = 12.
    // At a width of 100 it is 35, and 60 - 70 would be negative, so the height becomes 0.
    EXPECT_EQ (VxLib::ArrowButton::trianglePath (40, 40, false).getBounds(), juce::Rectangle<float> (14, 14, 12, 12));
    EXPECT_EQ (VxLib::ArrowButton::trianglePath (100, 60, true).getBounds().getHeight(), 0.0f)
        << "60 high is less than twice the inset of 35";

    VxLib::ArrowButton right;
    EXPECT_EQ (right.getName(), juce::String ("ArrowButton"));
    Painted painted (right, 40, 40);
    auto image = painted.paint ("arrow-right");
    // The triangle spans 14 to 26 both ways. One pixel inside the left edge at mid-height is
    // filled, while (25, 15) is beside the narrow tip and stays background.
    EXPECT_TRUE (coloursClose (image.getPixelAt (15, 20), juce::Colour (offText))) << "the broad end on the left";
    EXPECT_TRUE (coloursClose (image.getPixelAt (25, 15), juce::Colour (offBackground))) << "the tip on the right";

    right.pointsLeft = true;
    image = painted.paint ("arrow-left");
    EXPECT_TRUE (coloursClose (image.getPixelAt (25, 20), juce::Colour (offText)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (15, 15), juce::Colour (offBackground)));

    right.setSize (100, 60);
    image = painted.paint ("arrow-flat");
    EXPECT_EQ (inkIn (image, { 0, 0, 100, 60 }, juce::Colour (offBackground)), 0) << "only the background";

    right.setEnabled (false);
    // Back to a size with a visible triangle, as the flat one at 100 x 60 has no pixel to sample.
    // The arrow still points left, so (24, 20) lies inside its broad end.
    right.setSize (40, 40);
    image = painted.paint ("arrow-disabled");
    EXPECT_NEAR (image.getPixelAt (24, 20).getBrightness(), 0.5f, 0.05f) << "black at half alpha over white";
}

TEST (WarningButton, BlinksOnlyWhileVisible)
{
    // The parent is never put on the desktop, so the timer has to follow the button's own visible
    // flag and not whether it is really on screen.
    juce::Component parent;
    VxLib::WarningButton button (true);
    EXPECT_EQ (button.getName(), juce::String ("WarningButton"));
    EXPECT_FALSE (button.isTimerRunning());
    parent.addAndMakeVisible (button);
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_EQ (button.getTimerInterval(), VxLib::WarningButton::blinkMs);
    button.setVisible (false);
    EXPECT_FALSE (button.isTimerRunning());
    button.setVisible (true);
    EXPECT_TRUE (button.isTimerRunning()) << "resumes when shown again";

    Painted painted (button, 30, 30);
    // No message loop has run since the button was shown, so the timer cannot have changed the
    // phase yet.
    auto image = painted.paint ("warning-on");
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (onBackground));
    EXPECT_GT (countPixels (image, { 10, 0, 10, 30 }, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80; }), 5);

    const bool before = button.blinkPhase;
    // Called by hand to step the phase once without waiting; the real timer is checked at the end.
    button.timerCallback();
    EXPECT_NE (button.blinkPhase, before);
    image = painted.paint ("warning-off");
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (offBackground));

    const bool phase = button.blinkPhase;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return button.blinkPhase != phase; })) << "the timer blinks it";
}

TEST (AnalyzerButton, ActiveIndicationAndSymbolColours)
{
    VxLib::AnalyzerButton button;
    EXPECT_EQ (button.getName(), juce::String ("AnalyzerButton"));
    EXPECT_FALSE (button.getShowActive());
    ASSERT_NE (button.getSymbol(), nullptr);
    Painted painted (button, 36, 36);

    auto image = painted.paint ("analyzer-off");
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (offBackground));
    // Brightness here is the largest channel, so pure green and pure red both score 1.0 and just
    // the black bars fall below 0.2, whichever background is painted.
    EXPECT_GT (countPixels (image, { 3, 6, 30, 24 }, [] (juce::Colour c) { return c.getBrightness() < 0.2f; }), 40)
        << "the bars in the off text colour";

    // Active state and toggle state are independent: the first switches the background, the second
    // the symbol colour.
    button.setShowActive (true);
    image = painted.paint ("analyzer-active");
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (onBackground)) << "the on background while active";
    EXPECT_GT (countPixels (image, { 3, 6, 30, 24 }, [] (juce::Colour c) { return c.getBrightness() < 0.2f; }), 40)
        << "still the off symbol colour when not toggled on";

    button.setToggleState (true, juce::dontSendNotification);
    image = painted.paint ("analyzer-on");
    EXPECT_GT (countPixels (image, { 3, 6, 30, 24 }, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80; }), 40);
    EXPECT_EQ (button.getSymbolColour(), juce::Colour (onText));
}

TEST (TextButtonWithPopupChooser, TextAndAlphaFollowTheTickedItem)
{
    VxLib::TextButtonWithPopupChooser chooser;
    // Declared after the chooser, so it is destroyed first; the chooser has to be detached from it
    // before the test ends.
    PlainButtonLookAndFeel lookAndFeel;
    chooser.setLookAndFeel (&lookAndFeel);
    chooser.setSize (120, 24);
    // With nothing behind the arrow and text, a pixel's alpha is the alpha they were drawn with.
    chooser.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    chooser.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);
    chooser.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    EXPECT_TRUE (chooser.getButtonText().isEmpty());
    EXPECT_FALSE (chooser.isSelectedItemEnabled());

    // The two flags are enabled and ticked, in that order.
    chooser.addItem ("Plain", true, false, {});
    EXPECT_TRUE (chooser.getButtonText().isEmpty()) << "an item that is not ticked changes nothing";
    EXPECT_FALSE (chooser.isSelectedItemEnabled());

    // Repaints on each call and uses countPixels() as a plain visitor, ignoring its count. The
    // maximum picks a fully covered pixel, so antialiased edges do not lower the result.
    const auto maxAlphaIn = [&] (const juce::String& name, juce::Rectangle<int> area) {
        const auto image = paintImage (name, 120, 24, [&] (juce::Graphics& g) { chooser.paintButton (g, false, false); });
        int maxAlpha = 0;
        countPixels (image, area, [&] (juce::Colour c) { maxAlpha = juce::jmax (maxAlpha, (int) c.getAlpha()); return true; });
        return maxAlpha;
    };
    const juce::Rectangle<int> arrowArea (96, 9, 24, 6), textArea (8, 0, 80, 24);

    chooser.addItem ("Off choice", false, true, {});
    EXPECT_EQ (chooser.getButtonText(), juce::String ("Off choice"));
    EXPECT_FALSE (chooser.isSelectedItemEnabled());
    // 0x33 is 51 of 255, a fifth of full alpha; the extra 1 allows for rounding.
    EXPECT_LE (maxAlphaIn ("chooser-disabled", arrowArea), 0x33 + 1);
    EXPECT_LE (maxAlphaIn ("chooser-disabled", textArea), 0x33 + 1);
    // A lower bound as well, since an area with no text at all would pass the upper one.
    EXPECT_GT (maxAlphaIn ("chooser-disabled", textArea), 0x10);

    // The earlier ticked item stays in the menu, so the ticked item added last decides text and
    // alpha.
    chooser.addItem ("On choice", true, true, {});
    EXPECT_EQ (chooser.getButtonText(), juce::String ("On choice"));
    EXPECT_GE (maxAlphaIn ("chooser-enabled", arrowArea), 0xe6 - 2);
    EXPECT_LE (maxAlphaIn ("chooser-enabled", arrowArea), 0xe6 + 1);
    EXPECT_EQ (chooser.getMenu().getNumItems(), 3);

    chooser.clearItems();
    EXPECT_TRUE (chooser.getButtonText().isEmpty());
    EXPECT_FALSE (chooser.isSelectedItemEnabled());
    EXPECT_EQ (chooser.getMenu().getNumItems(), 0);
    chooser.setLookAndFeel (nullptr);
}

// Needs the X display: the menu opens in a window of its own.
TEST (TextButtonWithPopupChooser, OpensItsMenuAsynchronouslyAtLeastAsWideAsTheButton)
{
    // Created before the click so that it is already watching when the menu opens.
    MenuWatcher watcher;

    juce::Component window;
    window.setBounds (200, 200, 300, 100);
    VxLib::TextButtonWithPopupChooser chooser;
    chooser.setBounds (10, 10, 180, 22);
    window.addAndMakeVisible (chooser);
    window.addToDesktop (0);
    window.setVisible (true);
    int chosen = 0;
    chooser.addItem ("First", true, true, [&] { chosen = 1; });
    chooser.addItem ("Second", true, false, [&] { chosen = 2; });

    // triggerClick() posts the click instead of running it, which is why the count is still 0 on
    // the next line.
    chooser.triggerClick();
    EXPECT_EQ (watcher.opened, 0) << "nothing opens before the loop runs";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return watcher.opened > 0; }));
    EXPECT_GE (watcher.menuWidth, chooser.getWidth());
    EXPECT_EQ (chosen, 0);

    juce::PopupMenu::dismissAllActiveMenus();
    auto& desktop = juce::Desktop::getInstance();
    // Waits until the test window is the one component left on the desktop and no fade is running,
    // so the menu does not reach into later tests.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() == 1 && ! desktop.getAnimator().isAnimating(); }));
    window.removeFromDesktop();
}
