/*
 * Checks what FlatLookAndFeel draws and sets up, by rendering into images and then probing single
 * pixels or counting the pixels of a region. Several tests make a local look, call one of its draw
 * methods through paintImage at hand-picked sizes and compare the result with positions worked out
 * from the geometry. The tab test paints a whole component instead, and the alert window test
 * measures the window against a plain JUCE one. The shared instance has a user count that outlives
 * a single test, so the first test needs it to be zero when it starts.
 */
#include <gtest/gtest.h>

#include "gui/FlatLookAndFeel.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::FlatLookAndFeel;

TEST (FlatLookAndFeel, TheSharedInstanceIsCountedAndRecreated)
{
    // An assertion and not an expectation: the counts below are absolute, so a user left over from
    // elsewhere would make them meaningless.
    ASSERT_EQ (FlatLookAndFeel::getSharedUserCount(), 0);
    {
        // Two holders alive together must give one object and a count of 2. Both go at the closing
        // brace, which brings the count back to 0.
        FlatLookAndFeel::ScopedSharedInstance a, b;
        EXPECT_EQ (&a.get(), &b.get());
        EXPECT_EQ (FlatLookAndFeel::getSharedUserCount(), 2);
        // The odd colour id serves as a marker on the shared object. If the object survived its
        // last user, the marker would still be found after the next acquire.
        a->setColour (0x12345678, juce::Colours::red);
    }
    EXPECT_EQ (FlatLookAndFeel::getSharedUserCount(), 0);

    // The same counting through the raw calls. The handle must start as null; acquireShared fills
    // it in and releaseShared sets it back to null, which is what makes a repeated release
    // harmless to the count.
    FlatLookAndFeel::SharedHolder* handle = nullptr;
    FlatLookAndFeel::acquireShared (handle);
    ASSERT_NE (handle, nullptr);
    EXPECT_FALSE (handle->lookAndFeel->isColourSpecified (0x12345678)) << "a fresh instance";
    FlatLookAndFeel::releaseShared (handle);
    EXPECT_EQ (handle, nullptr);
    FlatLookAndFeel::releaseShared (handle);   // a second release of the same handle does nothing
    EXPECT_EQ (FlatLookAndFeel::getSharedUserCount(), 0);
}

// The radius follows from the size as half of it less 3: 18 gives 6, 20 gives 7 and 80 gives 37.
// At radius 6 nothing at all is painted, at 7 the knob appears.
TEST (FlatLookAndFeel, TheRotaryKnobNeedsARadiusAboveSix)
{
    FlatLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    // The double-click value is where the value arc begins. At 0.0 it coincides with the start
    // angle; the test moves it to 0.5 further down.
    slider.setDoubleClickReturnValue (true, 0.0);
    // The angles are in radians, clockwise from twelve o'clock. The sweep is 1.6 pi, so a position
    // of 0.5 points to 2 pi, straight up.
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    // The position goes straight into the draw call, so the pointer can be placed without changing
    // the slider's own value. The slider supplies the double-click value and the enabled state.
    auto paintKnob = [&] (const juce::String& name, int size, float position)
    {
        return paintImage (name, size, size, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, start, end, slider);
        });
    };

    const auto tiny = paintKnob ("flat_knob_r6", 18, 0.5f);
    EXPECT_EQ (countPixels (tiny, tiny.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);

    const auto smallest = paintKnob ("flat_knob_r7", 20, 0.5f);
    EXPECT_GT (countPixels (smallest, smallest.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 100);

    // The value arc (half-transparent black) runs from the double-click value to the pointer.
    auto arcAt = [] (const juce::Image& image, float angle)
    {
        // Radius 37: the arc ring lies between 40 x 37 / 38.5 and 40 around the centre.
        juce::Colour strongest;
        // The ring is only about one and a half pixels wide, so a single probe could miss it
        // through rounding. Walking outwards in steps of 0.2 and keeping the strongest alpha finds
        // it at any angle.
        for (float r = 38.4f; r < 40.0f; r += 0.2f)
        {
            // Sine goes with x and negative cosine with y because angle 0 points up and y grows
            // downwards. Subtracting 0.5 turns a position into the index of the pixel whose centre
            // lies there.
            const auto c = image.getPixelAt (juce::roundToInt (40.0f + r * std::sin (angle) - 0.5f),
                                             juce::roundToInt (40.0f - r * std::cos (angle) - 0.5f));
            if (c.getAlpha() > strongest.getAlpha())
                strongest = c;
        }
        return strongest;
    };
    // With the pointer at 0.25 and the arc starting at 0, the probe at 0.1 of the sweep is inside
    // the arc and the one at 0.5 is beyond it.
    const auto fromStart = paintKnob ("flat_knob_arc_from_start", 80, 0.25f);
    EXPECT_GT (arcAt (fromStart, start + 0.1f * (end - start)).getAlpha(), 60);
    EXPECT_EQ (arcAt (fromStart, start + 0.5f * (end - start)).getAlpha(), 0);

    // The arc now covers 0.25 to 0.5 of the sweep, running backwards from the double-click value
    // to the pointer. The probe at 0.1 therefore becomes empty and 0.4 is covered.
    slider.setDoubleClickReturnValue (true, 0.5);
    const auto fromMiddle = paintKnob ("flat_knob_arc_from_middle", 80, 0.25f);
    EXPECT_EQ (arcAt (fromMiddle, start + 0.1f * (end - start)).getAlpha(), 0);
    EXPECT_GT (arcAt (fromMiddle, start + 0.4f * (end - start)).getAlpha(), 60);

    // Disabled: the whole knob at half opacity.
    slider.setEnabled (false);
    const auto disabled = paintKnob ("flat_knob_disabled", 80, 0.25f);
    slider.setEnabled (true);
    const auto enabled = paintKnob ("flat_knob_enabled", 80, 0.25f);
    // The probe lies 15 pixels below the centre, well within the radius of 37. The margin of 2
    // absorbs the rounding of the halved alpha.
    EXPECT_NEAR (disabled.getPixelAt (40, 55).getAlpha(), enabled.getPixelAt (40, 55).getAlpha() / 2, 2);
}

// Paints three tabs as one row, 300 by 30, and tells a rounded corner from a square one by whether
// the pixel near it is opaque.
TEST (FlatLookAndFeel, TabRowsAreJoinedWithOnlyTheOuterCornersRounded)
{
    FlatLookAndFeel lookAndFeel;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lookAndFeel);
    for (auto* name : { "One", "Two", "Three" })
        bar.addTab (name, juce::Colour (0xff80a0c0), -1);
    bar.setCurrentTabIndex (0);
    bar.setBounds (0, 0, 300, 30);

    const auto image = paintComponent ("flat_tab_row", bar);
    // The image is finished, so the bar can let go of the look here. Tab bounds read afterwards
    // come from the layout already done.
    bar.setLookAndFeel (nullptr);

    const auto second = bar.getTabButton (1)->getBounds(), third = bar.getTabButton (2)->getBounds();
    // One pixel of difference is allowed in either direction, as the widths of the tabs may be
    // rounded.
    EXPECT_LE (std::abs (bar.getTabButton (0)->getRight() - second.getX()), 1) << "tabs touch without overlapping";

    // Probes one pixel inside each tab's top corners, on the body's first row (y 1).
    auto opaque = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 200; };
    EXPECT_FALSE (opaque (1, 1)) << "first tab: rounded on the outer side";
    EXPECT_TRUE (opaque (second.getX() - 1, 1)) << "first tab: square towards the second";
    EXPECT_TRUE (opaque (second.getX(), 1));
    EXPECT_TRUE (opaque (second.getRight() - 1, 1)) << "middle tab: square on both sides";
    EXPECT_TRUE (opaque (third.getX(), 1));
    // The last column is getRight() - 1, so getRight() - 2 is one pixel in from the edge, the
    // mirror image of the probe at x 1 on the first tab.
    EXPECT_FALSE (opaque (third.getRight() - 2, 1)) << "last tab: rounded on the outer side";
}

TEST (FlatLookAndFeel, TickBoxesAndDisabledTickBoxes)
{
    FlatLookAndFeel lookAndFeel;
    juce::ToggleButton toggle;
    // An opaque box colour makes alpha a direct measure of the opacity used: 255 when enabled and
    // about 128, half of it, when disabled.
    toggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colours::red);

    auto paintTick = [&] (const char* name, bool ticked, bool enabled)
    {
        return paintImage (name, 24, 24, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawTickBox (g, toggle, 0, 0, 24, 24, ticked, enabled, false, false);
        });
    };

    // The tick's middle point (3, 5.5) of the 7.5-unit box, scaled by 20 / 7.5.
    const int tickX = juce::roundToInt (3.0f * 20.0f / 7.5f), tickY = juce::roundToInt (2.0f + 5.5f * 20.0f / 7.5f) - 1;
    const auto ticked = paintTick ("tick_on", true, true);
    EXPECT_TRUE (coloursClose (ticked.getPixelAt (tickX, tickY), juce::Colours::red, 40)) << ticked.getPixelAt (tickX, tickY).toString();

    const auto unticked = paintTick ("tick_off", false, true);
    EXPECT_EQ (unticked.getPixelAt (10, 12).getAlpha(), 255);
    EXPECT_EQ (unticked.getPixelAt (22, 12).getAlpha(), 0) << "the box leaves 4 pixels on the right";

    const auto disabled = paintTick ("tick_disabled", false, false);
    EXPECT_NEAR (disabled.getPixelAt (10, 12).getAlpha(), 128, 2);

    const auto disabledTicked = paintTick ("tick_disabled_on", true, false);
    // Pure red has a red value of 255, so a reading below 240 shows that the disabled tick is not
    // drawn at full strength.
    EXPECT_LT (disabledTicked.getPixelAt (tickX, tickY).getRed(), 240);
}

TEST (FlatLookAndFeel, NarrowTextButtonsUseSmallIndents)
{
    FlatLookAndFeel lookAndFeel;

    // Draws the text alone on an empty image and searches for its leftmost column and topmost row.
    // The two minima may come from different pixels.
    auto leftmostText = [&] (int width, bool down, const juce::String& text, juce::Point<int>* firstRow = nullptr)
    {
        juce::TextButton button (text);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        button.setSize (width, 20);
        const auto image = paintImage ("text_button_" + juce::String (width) + (down ? "_down" : ""), width, 20,
                                       [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, down); });
        // Both start just past the image, so a button without text returns its own width. That is
        // how the 4-pixel case below recognises that nothing was drawn.
        int left = width, top = 20;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < width; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 60)
                {
                    left = juce::jmin (left, x);
                    top = juce::jmin (top, y);
                }
        if (firstRow != nullptr)
            *firstRow = { left, top };
        return left;
    };

    // Widths 30 and 31 sit on either side of the limit: the first still gets the small indents,
    // the second already the normal ones.
    EXPECT_LT (leftmostText (30, false, "WWW"), 5) << "indents of 2";
    EXPECT_GE (leftmostText (31, false, "WWW"), 6) << "the normal indents";
    EXPECT_EQ (leftmostText (4, false, "W"), 4) << "no text on a 4-pixel button";

    juce::Point<int> up, down;
    leftmostText (80, false, "Text", &up);
    leftmostText (80, true, "Text", &down);
    EXPECT_EQ (down.y, up.y + 1) << "a pressed button's text sits one pixel lower";
}

TEST (FlatLookAndFeel, AlertWindowsGrowAndMoveTheirButtons)
{
    FlatLookAndFeel lookAndFeel;

    // The caller owns the returned window, so it goes straight into a unique_ptr. The empty
    // strings leave the second and third buttons without text, as only one is asked for.
    std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow ("Title", "A message for the user.", "OK",
                                                                              "", "", juce::MessageBoxIconType::WarningIcon,
                                                                              1, nullptr));
    // JUCE's own layout of the same window with this look.
    juce::AlertWindow plain ("Title", "A message for the user.", juce::MessageBoxIconType::WarningIcon);
    // Both windows must share the look, since it supplies fonts and button sizes; otherwise the
    // two layouts could not be compared.
    plain.setLookAndFeel (&lookAndFeel);
    plain.addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));

    // The window's top left corner moves by (-25, -25). A button moved by (25, 40) inside it thus
    // keeps its horizontal place on the screen and ends up 15 pixels lower.
    EXPECT_EQ (window->getBounds(), plain.getBounds().expanded (25));
    EXPECT_EQ (window->getNumButtons(), 1);

    // Finds the first text button among the direct children. It returns null if there is none, so
    // the assertion below has to come before the results are dereferenced.
    auto buttonOf = [] (juce::Component& c) -> juce::Component*
    {
        for (auto* child : c.getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                return child;
        return nullptr;
    };
    ASSERT_NE (buttonOf (*window), nullptr);
    EXPECT_EQ (buttonOf (*window)->getPosition(), buttonOf (plain)->getPosition().translated (25, 40));
    EXPECT_EQ (buttonOf (*window)->getHeight(), 40);

    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (window->findColour (juce::AlertWindow::outlineColourId).getARGB(), 0xff000000u);

    // A later skin change does not reach the open window.
    VxLib::SkinDb::SharedSkinStore store;
    auto& entry = store->findOrCreateColourEntry (VxLib::SkinColourIds::FlatDesign_Default_Background);
    entry.colour = juce::Colour (0xff224466);
    entry.colourInitialized = true;
    store->applyAndNotify();
    // Gives queued messages a chance to be delivered; checking the colour at once could pass
    // merely because a notification was still waiting.
    runMessageLoopFor (20);
    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xffffffffu);
    // Switches the entry off and applies the store again, so that the test colour is not left
    // marked as initialised.
    entry.colourInitialized = false;
    store->applyAndNotify();
    runMessageLoopFor (20);

    plain.setLookAndFeel (nullptr);
    window->setLookAndFeel (nullptr);
}

TEST (FlatLookAndFeel, AlertBoxesDrawTheirIconSquareAndTextWhereTheRulesSay)
{
    FlatLookAndFeel lookAndFeel;

    // Title and message stay empty because the visible text comes from the layout passed to
    // drawAlertBox. The number of buttons is a parameter because the icon's size depends on it.
    auto paintAlert = [&] (const char* name, juce::MessageBoxIconType icon, int width, int height, int buttons = 1)
    {
        juce::AlertWindow window ("", "", icon);
        for (int i = 0; i < buttons; ++i)
            window.addButton ("B" + juce::String (i), i);
        window.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::white);
        window.setColour (juce::AlertWindow::outlineColourId, juce::Colours::black);
        window.setColour (juce::AlertWindow::textColourId, juce::Colours::blue);
        window.setSize (width, height);

        juce::AttributedString text;
        text.append ("Message text", juce::Font (16.0f), juce::Colours::blue);
        juce::TextLayout layout;
        layout.createLayout (text, 300.0f);

        return paintImage (name, width, height, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawAlertBox (g, window, { 0, 0, 300, 40 }, layout);
        });
    };

    // The red limit keeps the icon out of the count: its colour over white has a red value of
    // about 153, while blue text stays near 0.
    auto blue = [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 120; };

    const auto withoutIcon = paintAlert ("alert_no_icon", juce::MessageBoxIconType::NoIcon, 400, 100);
    EXPECT_GT (countPixels (withoutIcon, { 1, 30, 40, 40 }, blue), 0) << "text from x = 1";
    EXPECT_EQ (withoutIcon.getPixelAt (200, 50), juce::Colours::white);

    // 100 pixels high: icon size 118, square from (-11, -11): its circle's centre is at (48, 48).
    const auto info = paintAlert ("alert_info", juce::MessageBoxIconType::InfoIcon, 400, 100);
    // The icon colour has alpha 0x66, which is 40 percent, so the expected pixel is that colour
    // mixed with the white background.
    const auto iconColour = juce::Colours::white.overlaidWith (juce::Colour (0x6600b0b9));
    EXPECT_TRUE (coloursClose (info.getPixelAt (20, 80), iconColour, 3)) << info.getPixelAt (20, 80).toString();
    EXPECT_EQ (info.getPixelAt (115, 48), juce::Colours::white) << "the circle ends at x = 107";
    EXPECT_TRUE (coloursClose (info.getPixelAt (100, 48), iconColour, 3));
    EXPECT_EQ (countPixels (info, { 1, 30, 80, 40 }, blue), 0) << "text from x = 81";
    // With an icon the text starts 80 pixels further right, at 81 and not 1, hence the empty
    // region up to x 80 just before.
    EXPECT_GT (countPixels (info, { 81, 30, 60, 40 }, blue), 0);

    // 200 high with three buttons and a text area 40 high: icon size 90 from (-9, -9), a
    // circle of radius 45 around (36, 36).
    const auto question = paintAlert ("alert_question_three_buttons", juce::MessageBoxIconType::QuestionIcon, 400, 200, 3);
    // From the centre (36, 36) this probe is about 42 pixels away, inside the radius of 45. The
    // next one, at (78, 60), is about 48 away and must be white.
    EXPECT_TRUE (coloursClose (question.getPixelAt (70, 60), iconColour, 3)) << question.getPixelAt (70, 60).toString();
    EXPECT_EQ (question.getPixelAt (78, 60), juce::Colours::white);

    // A warning triangle hangs from the middle of the square's top edge.
    const auto warning = paintAlert ("alert_warning", juce::MessageBoxIconType::WarningIcon, 400, 100);
    // The icon square is again 118 wide from (-11, -11), so the tip is at x 48. At y 20 the
    // triangle spans only about 32 to 64, which leaves x 8 white; at y 95 it reaches past x 20.
    const auto warningColour = juce::Colours::white.overlaidWith (juce::Colour (0x66ff2a00));
    EXPECT_TRUE (coloursClose (warning.getPixelAt (20, 95), warningColour, 3)) << warning.getPixelAt (20, 95).toString();
    EXPECT_EQ (warning.getPixelAt (8, 20), juce::Colours::white);

    // The outline is drawn in its own colour at the very edge.
    EXPECT_LT (info.getPixelAt (200, 0).getBrightness(), 0.6f);
}
