/*
 * Checks the colour box on four fronts: the text form of a colour, copy and paste through the
 * system clipboard, the selector popups, and painting. The text test calls the two static
 * conversions alone, while the clipboard tests pass a menu item's id to handleMenuResult, so no
 * menu has to open. A ChangeCounter listens to the box where it matters whether a paste or an edit
 * was broadcast. A box made without alpha turns pasted colours, and those from its own selector,
 * opaque.
 */
#include <gtest/gtest.h>

#include <optional>

#include "gui/ColourSelectorBox.h"
#include "support/DisplayInput.h"
#include "support/TestHelpers.h"

#include "MenuWatcher.h"
#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
// Counts delivered broadcasts. juce::ChangeBroadcaster delivers through the message loop and
// merges messages still pending, so one callback can stand for several changes.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Looks at direct children only and skips hidden sliders, so the result is 3 for red, green and
// blue and 4 with alpha.
int visibleSliders (juce::Component& selector)
{
    int n = 0;
    for (auto* child : selector.getChildren())
        if (dynamic_cast<juce::Slider*> (child) != nullptr && child->isVisible())
            ++n;
    return n;
}
} // namespace

TEST (ColourSelectorBox, ClipboardTextIsLowerCaseHexAndReadsBackAsTheSameColour)
{
    // Leading zeros go only where 8 digits remain: an alpha below 0x10 keeps them.
    const std::pair<juce::uint32, const char*> toText[] {
        { 0xff336699, "ff336699" }, { 0x80FF0000, "80ff0000" }, { 0x10000000, "10000000" },
        { 0x00000000, "00000000" }, { 0x0000abcd, "0000abcd" }, { 0x00ff8000, "00ff8000" }, { 0x0f102030, "0f102030" },
    };

    for (auto [argb, text] : toText)
    {
        const auto copied = VxLib::ColourSelectorBox::toClipboardText (juce::Colour (argb));
        EXPECT_EQ (copied, juce::String (text));

        // Without the zero padding 0x0000abcd would read "abcd", which the table below refuses, so
        // the way back depends on the 8 digits.
        const auto pasted = VxLib::ColourSelectorBox::fromClipboardText (copied);
        ASSERT_TRUE (pasted.has_value()) << copied;
        EXPECT_EQ (pasted->getARGB(), argb) << copied;
    }

    // 6 hex digits are an opaque colour, 8 an ARGB one, optionally after "#" or "0x";
    // nothing else is a colour.
    const std::pair<const char*, std::optional<juce::uint32>> fromText[] {
        { "#FF00ff00", 0xff00ff00 }, { "ff336699", 0xff336699 }, { "0x80123456", 0x80123456 },
        { "#ff8000", 0xffff8000 }, { " 80ff8000\n", 0x80ff8000 }, { "0XAbCdEf", 0xffabcdef }, { "fabcde", 0xfffabcde },
        { "00000000", 0x00000000 }, { "000000", 0xff000000 },
        { "0", std::nullopt }, { "abcd", std::nullopt }, { "deadbee", std::nullopt }, { "fabcdef", std::nullopt },
        { "1ff336699", std::nullopt }, { "f1234", std::nullopt },
        { " 0x80 12 34 56 ", std::nullopt }, { "##ff8000", std::nullopt }, { "#0xff8000", std::nullopt },
        { "ff8000g", std::nullopt }, { "-ff8000", std::nullopt }, { "0x", std::nullopt }, { "#", std::nullopt },
    };

    for (auto [text, argb] : fromText)
    {
        const auto colour = VxLib::ColourSelectorBox::fromClipboardText (text);
        // Must stop the test on a mismatch, since argb is dereferenced below whenever colour holds
        // a value.
        ASSERT_EQ (colour.has_value(), argb.has_value()) << text;

        if (colour)
            EXPECT_EQ (colour->getARGB(), *argb) << text;
    }
}

// Needs the X display: the system clipboard and popup menus.
TEST (ColourSelectorBox, CopyAndPasteRoundTripThroughTheSystemClipboard)
{
    const ScopedDisplayInput clipboard;
    VxLib::ColourSelectorBox source (juce::Colour (0xff336699), "SomeColour", false);
    // Made with alpha, so a paste keeps it; without, 0x7f102030 would arrive as 0xff102030.
    VxLib::ColourSelectorBox target (juce::Colour (0xffffffff), "OtherColour", true);
    ChangeCounter changes;
    target.addChangeListener (&changes);

    for (auto argb : { 0xff336699u, 0x00336699u, 0x7f102030u, 0x0f102030u, 0x000f1234u, 0x00000000u })
    {
        source.setColour (juce::Colour (argb));
        // Copies the full ARGB value even though source was made without alpha.
        source.handleMenuResult (VxLib::ColourSelectorBox::copyColour);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), VxLib::ColourSelectorBox::toClipboardText (juce::Colour (argb)));
        target.handleMenuResult (VxLib::ColourSelectorBox::pasteColour);
        EXPECT_EQ (target.getColour().getARGB(), argb);
    }

    juce::SystemClipboard::copyTextToClipboard ("#FF00ff00");
    target.handleMenuResult (VxLib::ColourSelectorBox::pasteColour);
    EXPECT_EQ (target.getColour().getARGB(), 0xff00ff00u);
    // The broadcast is asynchronous, while the colour itself is already set when handleMenuResult
    // returns.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return changes.count > 0; })) << "a paste is broadcast";

    const int before = changes.count;
    // 0 is what a juce::PopupMenu returns when it is dismissed without a choice.
    target.handleMenuResult (0);
    runMessageLoopFor (30);
    EXPECT_EQ (changes.count, before) << "nothing chosen, nothing changed";
    target.removeChangeListener (&changes);
}

// Needs the X display: the system clipboard.
TEST (ColourSelectorBox, PasteIgnoresTextThatIsNoColourAndIsOpaqueWithoutAnAlphaControl)
{
    const ScopedDisplayInput clipboard;

    struct Case
    {
        const char* text;
        bool withAlpha;
        // Every box starts at 0xff336699, so a row expecting that colour is one whose text is
        // refused.
        juce::uint32 expected;
        // "#80123456" counts as a change without alpha too, but its 80 is replaced: 0xff123456.
        bool changes;
    };

    const Case cases[] {
        { "xyz? !", false, 0xff336699, false },
        { "", true, 0xff336699, false },
        { "   ", true, 0xff336699, false },
        { "Hello world", false, 0xff336699, false },
        { "Hello world", true, 0xff336699, false },
        { "red", true, 0xff336699, false },
        { "<html>bad</html>", true, 0xff336699, false },
        { "0x", true, 0xff336699, false },
        { "0", true, 0xff336699, false },
        { "#ff8000", false, 0xffff8000, true },
        { "#ff8000", true, 0xffff8000, true },
        { "deadbee", true, 0xff336699, false },
        { "80ff8000", true, 0x80ff8000, true },
        { "#80123456", false, 0xff123456, true },
        { "0x80123456", true, 0x80123456, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.text + "\" alpha " + juce::String ((int) c.withAlpha));
        VxLib::ColourSelectorBox box (juce::Colour (0xff336699), "SomeColour", c.withAlpha);
        ChangeCounter changes;
        box.addChangeListener (&changes);

        juce::SystemClipboard::copyTextToClipboard (c.text);
        box.handleMenuResult (VxLib::ColourSelectorBox::pasteColour);
        EXPECT_EQ (box.getColour().getARGB(), c.expected);

        // Delivers a pending broadcast at once, so the count can be compared exactly without
        // waiting.
        box.dispatchPendingMessages();
        EXPECT_EQ (changes.count, c.changes ? 1 : 0);

        box.removeChangeListener (&changes);
    }
}

TEST (ColourSelectorBox, SelectorHasAnAlphaSliderOnlyWhenAsked)
{
    // Made before the first popup so that it can count both.
    MenuWatcher watcher;
    juce::Component window;
    window.setBounds (100, 100, 200, 100);
    VxLib::ColourSelectorBox box (juce::Colour (0x80ff0000), "Translucent", false);
    box.setBounds (10, 10, 40, 20);
    window.addAndMakeVisible (box);
    window.addToDesktop (0);
    window.setVisible (true);
    ChangeCounter changes;
    box.addChangeListener (&changes);

    // A plain click opens the box's own kind of selector (here without alpha).
    box.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, &box, &box, juce::Time::getCurrentTime(), {},
                                     juce::Time::getCurrentTime(), 1, false));
    auto* selector = box.getSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getName(), juce::String ("KeyColourSelector"));
    EXPECT_EQ (visibleSliders (*selector), 3);
    runMessageLoopFor (50);

    // Without an alpha slider the edited colour is opaque.
    selector->setCurrentColour (juce::Colour (0x80123456), juce::sendNotification);
    // The selector's change reaches the box through the message loop, so the colour needs a wait:
    // 0x80123456 becomes 0xff123456.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return box.getColour().getARGB() == 0xff123456u; }))
        << box.getColour().toDisplayString (true);

    // Asks for alpha explicitly, which overrides the box's own setting for this selector: four
    // sliders, and the alpha of 0x40 survives.
    box.handleMenuResult (VxLib::ColourSelectorBox::openArgbSelector);
    // Fetched again, because opening another selector replaces the one the box refers to.
    selector = box.getSelector();
    EXPECT_EQ (visibleSliders (*selector), 4);
    selector->setCurrentColour (juce::Colour (0x40abcdef), juce::sendNotification);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return box.getColour().getARGB() == 0x40abcdefu; }))
        << box.getColour().toDisplayString (true);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return changes.count > 0; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return watcher.opened >= 2; })) << "each selector opens in a popup";

    juce::PopupMenu::dismissAllActiveMenus();
    auto& desktop = juce::Desktop::getInstance();
    // The window itself is the one component left. Waiting for the popups and their animations to
    // go keeps them from outliving box.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() == 1 && ! desktop.getAnimator().isAnimating(); }));
    box.removeChangeListener (&changes);
    window.removeFromDesktop();
}

TEST (ColourSelectorBox, PaintsACheckerboardInsideABlackBorder)
{
    VxLib::ColourSelectorBox box (juce::Colour (0x80ff0000), "Translucent", true);
    box.setSize (42, 22);
    const auto image = paintComponent ("colour-box", box);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (41, 21), juce::Colour (0xff000000));
    // Samples at x 5, 15 and 25 are 10 pixels apart and fall in neighbouring cells, so the first
    // and third match and the second differs.
    const auto cellA = image.getPixelAt (5, 5), cellB = image.getPixelAt (15, 5);
    EXPECT_NE (cellA, cellB) << "transparency shows as two cell colours";
    EXPECT_EQ (image.getPixelAt (25, 5), cellA);
    // Which cell comes first is left open: half-transparent red over light grey or over white both
    // pass.
    EXPECT_TRUE (coloursClose (cellA, juce::Colour (0xffdddddd).overlaidWith (juce::Colour (0x80ff0000)))
                 || coloursClose (cellA, juce::Colours::white.overlaidWith (juce::Colour (0x80ff0000))));
}
