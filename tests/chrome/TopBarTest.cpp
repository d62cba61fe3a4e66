// The editor top bar inside the standard frame: its layout over widths and option bits,
// the connected edges, the home-page rule, the Presets label, panel switches, A/B, bypass
// blinking, aux-send naming, the diagnostics report, the logo click and its painting.

#include "../gui/MouseTestSupport.h"
#include "../gui/PaintTestSupport.h"
#include "ChromeFrameSupport.h"
#include "chrome/AboutBox.h"
#include "chrome/PresetTreeContainer.h"

#include <gtest/gtest.h>

#include <map>

using plakoris::test::FrameFixture;
using plakoris::test::runMessageLoopUntil;
using VxLib::StandardTopComponent;
using Rect = juce::Rectangle<int>;

namespace
{
constexpr int left = juce::Button::ConnectedOnLeft, right = juce::Button::ConnectedOnRight,
              top = juce::Button::ConnectedOnTop, bottom = juce::Button::ConnectedOnBottom;
}

// The row is built from the right edge inwards. At width 800 the options button ends at 797, the
// preset group spans 597 to 757 and the A/B pair 557 to 592, with gaps of 5 pixels between them.
// The analyser button joins the A/B pair without a gap, at 557 - 35 = 522.
TEST (TopBar, LayoutOfTheEqualizersButtons)
{
    FrameFixture f (5);
    auto& bar = f.bar();
    EXPECT_EQ (bar.getBounds(), Rect (0, 0, 800, 40));

    struct Placed
    {
        juce::Button* button;
        Rect bounds;
        int edges;
    };

    // The A/B buttons split the 32-pixel height into two halves of 16, so they connect to each
    // other vertically and both connect to the analyser button on their left. The edges are
    // compared as a whole set, so an edge that is not listed must be clear.
    const Placed expected[] = {
        { &bar.optionsButton, { 762, 4, 35, 32 }, 0 },
        { &bar.nextPresetButton, { 737, 4, 20, 32 }, left },
        { &bar.presetsButton, { 617, 4, 120, 32 }, left | right },
        { &bar.previousPresetButton, { 597, 4, 20, 32 }, right },
        { &bar.abSwitchButton, { 557, 4, 35, 16 }, bottom | left },
        { &bar.abCopyButton, { 557, 20, 35, 16 }, top | left },
        { &bar.analyserButton, { 522, 4, 35, 32 }, right },
    };

    for (const auto& e : expected)
    {
        EXPECT_TRUE (e.button->isVisible()) << e.button->getName();
        EXPECT_EQ (e.button->getBounds(), e.bounds) << e.button->getName();
        EXPECT_EQ (e.button->getConnectedEdgeFlags(), e.edges) << e.button->getName();
    }

    EXPECT_EQ (bar.buttonRowLeft, 522);
    EXPECT_EQ (bar.statusTextRight, 482);
    for (auto* hidden : std::initializer_list<juce::Component*> { &bar.homePageButton, &bar.auxSendButton, &bar.bypassButton,
                                                                   &bar.refreshButton, &bar.warningButton, &bar.topPanelButton })
        EXPECT_FALSE (hidden->isShowing()) << hidden->getName();
    EXPECT_EQ (bar.abSwitchButton.getTooltip(), StandardTopComponent::abHelpText);
    EXPECT_EQ (bar.abCopyButton.getTooltip(), StandardTopComponent::abHelpText);
    EXPECT_EQ (bar.presetsButton.getName(), "Presets");
    EXPECT_EQ (bar.analyserButton.getName(), "AnalyzerButton");
}

TEST (TopBar, LayoutOverWidthsAndOptionBits)
{
    struct Case
    {
        int options, width;
        int rowLeft, statusRight;
        std::vector<std::pair<juce::String, int>> xs; // button name -> x
        bool homePage;
    };

    // 0x78 brings the four panel switches, 0x2 the aux send, 0x4000 bypass and 0x2000 the home
    // page. Bits 0x1 and 0x4 are left out, so the aux-send button comes straight after the preset
    // arrows, which start at 1000 - 203: 203 + 5 + 35 = 243.
    const int all = 0x2 | 0x78 | 0x100 | 0x200 | 0x4000 | 0x2000;

    // Left of the aux send, a joined button adds 35 to the distance from the edge, up to 418 for
    // bypass. The warning and refresh buttons add 40, because a gap of 5 goes before each. For the
    // home page, width 525 puts the row at 247 and leaves 247 - 5 - 111 = 131 pixels, just enough;
    // width 524 leaves 130 and the button goes.
    const Case cases[] = {
        { all, 1000, 1000 - 498, 1000 - 498,
          { { "aux", 1000 - 243 }, { "right", 1000 - 278 }, { "bottom", 1000 - 313 }, { "top", 1000 - 348 },
            { "left", 1000 - 383 }, { "bypass", 1000 - 418 }, { "warning", 1000 - 458 }, { "refresh", 1000 - 498 } },
          true },
        // Without preset navigation and options the row starts nearer the edge.
        { 0x1 | 0x400 | 0x800, 500, 500 - 78, 500 - 118, { { "analyser", 500 - 78 } }, false },
        // The home page needs 131 pixels between the logo and the buttons.
        { 5 | 0x2000, 800, 522, 482, {}, true },
        { 5 | 0x2000, 400, 122, 82, {}, false },
        { 5 | 0x2000, 111 + 131 + 5 + 278, 111 + 131 + 5, 111 + 131 + 5 - 40, {}, true },
        { 5 | 0x2000, 111 + 130 + 5 + 278, 111 + 130 + 5, 111 + 130 + 5 - 40, {}, false },
    };

    for (const auto& c : cases)
    {
        FrameFixture f (c.options, c.width);
        auto& bar = f.bar();
        // The map points into this case's bar, so it must be rebuilt with it. at() throws on an
        // unknown name, so a misspelt entry in the table fails the test instead of being skipped.
        const std::map<juce::String, juce::Component*> byName {
            { "aux", &bar.auxSendButton }, { "right", &bar.rightPanelButton }, { "bottom", &bar.bottomPanelButton },
            { "top", &bar.topPanelButton }, { "left", &bar.leftPanelButton }, { "bypass", &bar.bypassButton },
            { "warning", &bar.warningButton }, { "refresh", &bar.refreshButton }, { "analyser", &bar.analyserButton },
        };

        EXPECT_EQ (bar.buttonRowLeft, c.rowLeft) << c.options << " at " << c.width;
        EXPECT_EQ (bar.statusTextRight, c.statusRight) << c.options << " at " << c.width;
        for (const auto& [name, x] : c.xs)
            EXPECT_EQ (byName.at (name)->getX(), x) << name << " " << c.options;

        EXPECT_EQ (bar.homePageButton.isVisible(), c.homePage) << c.options << " at " << c.width;
        if (c.homePage)
            EXPECT_EQ (bar.homePageButton.getBounds(), Rect (111, 4, c.rowLeft - 5 - 111, 32));
    }

    // The 35-pixel buttons form one joined group; the refresh and warning buttons stand apart.
    FrameFixture f (all, 1000);
    auto& bar = f.bar();
    // The aux send is the right end of the joined group, so it connects only on its left; bypass
    // is the left end. A panel switch in between connects on both sides.
    EXPECT_EQ (bar.auxSendButton.getConnectedEdgeFlags(), left);
    EXPECT_EQ (bar.topPanelButton.getConnectedEdgeFlags(), left | right);
    EXPECT_EQ (bar.bypassButton.getConnectedEdgeFlags(), right);
    EXPECT_EQ (bar.warningButton.getConnectedEdgeFlags(), 0);
    EXPECT_EQ (bar.refreshButton.getConnectedEdgeFlags(), 0);

    // Narrower again: the home page goes.
    FrameFixture narrowing (5 | 0x2000, 800);
    EXPECT_TRUE (narrowing.bar().homePageButton.isVisible());
    // At 400 the row starts at 122, which leaves 122 - 5 - 111 = 6 pixels. The pages are laid out
    // explicitly, so the new width is in effect before the button is read.
    narrowing.editor.setSize (400, 600);
    narrowing.frame->layoutPages();
    EXPECT_FALSE (narrowing.bar().homePageButton.isVisible());

    // Bit 0x1000: built and laid out, but hidden.
    FrameFixture hidden (5 | 0x1000);
    EXPECT_FALSE (hidden.bar().isVisible());
    EXPECT_EQ (hidden.bar().getBounds(), Rect (0, 0, 800, 40));
}

// The label is made from the active preset's name: the folder, the extension and the words
// starting with # go, __slash__ becomes a slash, and a star marks a modified preset. If nothing is
// left, the label falls back to the plain word Presets.
TEST (TopBar, PresetsLabelAndNavigation)
{
    FrameFixture f;
    auto& bar = f.bar();
    auto& p = *f.processor;
    EXPECT_EQ (bar.presetsButton.getButtonText(), "Presets");

    struct Case
    {
        juce::String active;
        bool modified;
        juce::String label;
    };

    // A backslash separates folders too, and a name without the extension is accepted. The last
    // two rows are marked as modified, yet the fallback label carries no star.
    const Case cases[] = {
        { "Factory Presets/Vocal #warm." + juce::String (p.presetFileExtension), true, "Vocal*" },
        { "Factory Presets/Vocal #warm." + juce::String (p.presetFileExtension), false, "Vocal" },
        { "A__slash__B." + juce::String (p.presetFileExtension), false, "A/B" },
        { "Sub\\Deep #x #y", false, "Deep" },
        { "#only #tags", true, "Presets" },
        { "", true, "Presets" },
    };

    for (const auto& c : cases)
    {
        // The label is refreshed by a direct call here, so the result does not depend on when a
        // change message arrives.
        p.setActivePresetModified (c.modified);
        p.setActivePresetName (c.active);
        bar.updatePresetsLabel();
        EXPECT_EQ (bar.presetsButton.getButtonText(), c.label) << c.active;
    }

    // The label follows the active preset's change message.
    p.setActivePresetModified (false);
    p.setActivePresetName ("Late." + juce::String (p.presetFileExtension));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bar.presetsButton.getButtonText() == "Late"; }));

    // Presets opens and closes the preset page; its toggle follows the pager.
    bar.buttonClicked (&bar.presetsButton);
    // The page changes within the click, so it is checked at once. The toggle state follows by
    // message and has to be waited for.
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), f.frame->presetPage.get());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bar.presetsButton.getToggleState(); }));
    bar.buttonClicked (&bar.presetsButton);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! bar.presetsButton.getToggleState(); }));

    // The arrows step the preset page's box.
    for (const auto* name : { "One", "Two" })
    {
        p.content = name;
        ASSERT_TRUE (f.frame->presetPage->getPresetBox().addPreset (name).saved);
    }
    p.setActivePresetName ("One." + juce::String (p.presetFileExtension));
    bar.buttonClicked (&bar.nextPresetButton);
    EXPECT_EQ (p.getActivePresetName(), "Two." + juce::String (p.presetFileExtension));
    // The active name changes within the click, but the box may still be at work. Waiting until it
    // is idle keeps the next step from meeting an unfinished one. That step starts at Two, the
    // last preset, and wraps round to One.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.frame->presetPage->getPresetBox().isIdle(); }));
    bar.buttonClicked (&bar.nextPresetButton);
    EXPECT_EQ (p.getActivePresetName(), "One." + juce::String (p.presetFileExtension));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.frame->presetPage->getPresetBox().isIdle(); }));
}

// A click on a panel switch writes visibility flags into the processor's permanent data, and the
// buttons light up later from those flags. Bit 0x80 makes the top and right panels exclude each
// other; the bottom and left panels take no part in this.
TEST (TopBar, PanelSwitchesWriteTheFlagsAndFollowThem)
{
    FrameFixture f (0x78 | 0x80);
    auto& bar = f.bar();
    auto& p = *f.processor;
    // Gives the four flags as one string in the order top, right, bottom, left, so 0100 means that
    // just the right panel is open. A flag that was never written reads as 0.
    const auto flags = [&p]
    {
        juce::String s;
        for (const auto* key : { "topBarVisible", "rightBarVisible", "bottomBarVisible", "leftBarVisible" })
            s << (p.getPermanentDataBool (key, false) ? "1" : "0");
        return s;
    };

    bar.buttonClicked (&bar.rightPanelButton);
    EXPECT_EQ (flags(), "0100");
    bar.buttonClicked (&bar.topPanelButton); // excludes the right panel
    EXPECT_EQ (flags(), "1000");
    bar.buttonClicked (&bar.rightPanelButton); // excludes the top panel
    EXPECT_EQ (flags(), "0100");
    bar.buttonClicked (&bar.bottomPanelButton);
    bar.buttonClicked (&bar.leftPanelButton);
    EXPECT_EQ (flags(), "0111");
    bar.buttonClicked (&bar.leftPanelButton);
    EXPECT_EQ (flags(), "0110");

    // The lit states follow the flags through the change message, not the click.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bar.rightPanelButton.getToggleState() && bar.bottomPanelButton.getToggleState(); }));
    // These checks mean something only after the wait, because before the messages arrive the
    // buttons would be unlit anyway.
    EXPECT_FALSE (bar.topPanelButton.getToggleState());
    EXPECT_FALSE (bar.leftPanelButton.getToggleState());

    // Without bit 0x80 both may be on.
    FrameFixture free (0x78);
    free.bar().buttonClicked (&free.bar().rightPanelButton);
    free.bar().buttonClicked (&free.bar().topPanelButton);
    EXPECT_TRUE (free.processor->getPermanentDataBool ("topBarVisible", false));
    EXPECT_TRUE (free.processor->getPermanentDataBool ("rightBarVisible", false));
}

// The processor keeps one stored state beside its current one. Copy writes the current state into
// the store, and switch exchanges the two, so a second switch brings back what the first one put
// away.
TEST (TopBar, ABCopyAndSwitch)
{
    FrameFixture f;
    auto& bar = f.bar();
    auto& p = *f.processor;

    p.content = "A settings";
    bar.buttonClicked (&bar.abCopyButton);
    EXPECT_TRUE (bar.abCopyButton.getToggleState());
    juce::MemoryBlock now;
    p.writeState (now);
    EXPECT_EQ (p.abStateBlock, now);

    p.content = "B settings";
    bar.buttonClicked (&bar.abSwitchButton);
    // The first switch loads the copy made above and puts "B settings" into the store. The texts
    // do not name the sides: "A settings" is now the content of side B.
    EXPECT_EQ (p.content, "A settings");
    EXPECT_FALSE (p.isABStateA());
    EXPECT_FALSE (bar.abSwitchButton.aIsActive);
    // The copy direction follows the active side, so with B active a copy no longer goes from A to
    // B.
    EXPECT_FALSE (bar.abCopyButton.copiesAToB);

    bar.buttonClicked (&bar.abSwitchButton);
    EXPECT_EQ (p.content, "B settings");
    EXPECT_TRUE (bar.abSwitchButton.aIsActive);
}

// The click sets the bypass parameter at once. The button lights up and starts its 500 ms blink
// timer only when the change reaches it through the message loop.
TEST (TopBar, BypassButtonSwitchesAndBlinksWhileBypassed)
{
    FrameFixture f (0x4000);
    auto& bar = f.bar();
    auto& p = *f.processor;

    bar.buttonClicked (&bar.bypassButton);
    EXPECT_GE (p.getBypassParameter()->getValue(), 0.5f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.bypassButton.getToggleState(); }));
    EXPECT_TRUE (bar.bypassButton.blinkTimer.isTimerRunning());
    EXPECT_EQ (bar.bypassButton.blinkTimer.getTimerInterval(), 500);

    bar.buttonClicked (&bar.bypassButton);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! bar.bypassButton.getToggleState(); }));
    EXPECT_FALSE (bar.bypassButton.blinkTimer.isTimerRunning());
    // The phase has to be reset as well as the timer, or the button could stay in the middle of a
    // blink after bypass ends.
    EXPECT_FALSE (bar.bypassButton.blinkPhase);
}

// Follows an aux send through naming, switching off, where the processor remembers it, and
// switching on again. Three processors ask for the same name, and the second and third get a
// number in brackets.
TEST (TopBar, AuxSendsAreNamedUniquelyAndReactivated)
{
    FrameFixture a (0x2), b (0x2), c (0x2);
    // The exact suffixes hold only if no other send has this name yet, so a random part keeps it
    // apart from sends made elsewhere.
    const juce::String name = "Drums-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

    a.bar().confirmAuxSendName (name);
    b.bar().confirmAuxSendName (name);
    c.bar().confirmAuxSendName (name);
    ASSERT_NE (a.processor->getActiveAuxSend(), nullptr);
    EXPECT_EQ (StandardTopComponent::getAuxSendName (*a.processor), name);
    EXPECT_EQ (StandardTopComponent::getAuxSendName (*b.processor), name + " (1)");
    EXPECT_EQ (StandardTopComponent::getAuxSendName (*c.processor), name + " (2)");
    EXPECT_NE (a.processor->getActiveAuxSend()->id, b.processor->getActiveAuxSend()->id);

    // Off, then on again under a new name: the same send, renamed.
    const auto id = a.processor->getActiveAuxSend()->id;
    a.bar().buttonClicked (&a.bar().auxSendButton);
    EXPECT_EQ (a.processor->getActiveAuxSend(), nullptr);
    ASSERT_NE (a.processor->getRememberedAuxSend(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! a.bar().auxSendButton.getToggleState(); }));

    a.bar().confirmAuxSendName (name + " renamed");
    ASSERT_NE (a.processor->getActiveAuxSend(), nullptr);
    // The unchanged id shows that the remembered send was taken up again and no new one was made.
    // The memory is emptied at the same time, so the send is not both active and remembered.
    EXPECT_EQ (a.processor->getActiveAuxSend()->id, id);
    EXPECT_EQ (a.processor->getRememberedAuxSend(), nullptr);
    EXPECT_EQ (StandardTopComponent::getAuxSendName (*a.processor), name + " renamed");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return a.bar().auxSendButton.getToggleState(); }));

    // Confirming while a send is active changes nothing; an empty name is "no name".
    a.bar().confirmAuxSendName ("other");
    EXPECT_EQ (StandardTopComponent::getAuxSendName (*a.processor), name + " renamed");
    FrameFixture d (0x2);
    d.bar().confirmAuxSendName ({});
    EXPECT_TRUE (StandardTopComponent::getAuxSendName (*d.processor).startsWith ("no name"));
}

TEST (TopBar, ShiftClickOnOptionsShowsTheDiagnosticsReport)
{
    FrameFixture f;
    auto& bar = f.bar();
    const auto report = bar.makeDiagnosticsReport();
    EXPECT_TRUE (report.startsWith ("Diagnostics Report:\n===================\n"));
    EXPECT_TRUE (report.endsWith ("\n-------\n"));

    // One section per provider after the system information, each closed by the separator.
    juce::StringArray names;
    f.processor->getDiagnostics().forEachProvider ([&] (const VxLib::Diagnostics::Key& key, const juce::String&) { names.add (key.name); });
    ASSERT_GE (names.size(), 1);
    // The cut removes the system information together with its closing separator. What is left has
    // one separator line for each provider, so the two counts can be compared directly.
    const auto sections = juce::StringArray::fromTokens (report.fromFirstOccurrenceOf ("\n\n\n-------\n", false, false), "\n", {});
    int separators = 0;
    for (const auto& line : sections)
        separators += line == "-------" ? 1 : 0;
    EXPECT_EQ (separators, names.size());
    EXPECT_TRUE (sections[0].startsWith (names[0] + " "));

    // A click with Shift held: the message page shows it with "Close".
    bar.optionsButton.clicked (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (f.frame->switcher.getCurrentComponent(), f.frame->messageBox.get());
    const auto shown = f.frame->messageBox->getCurrentMessage();
    EXPECT_TRUE (shown.text.startsWith ("Diagnostics Report:"));
    EXPECT_EQ (shown.firstButtonText, "Close");
    EXPECT_TRUE (shown.secondButtonText.isEmpty());
}

// The logo toggles the about page, and a right click leaves the pager alone. When no page is open,
// the pager's current component is null.
TEST (TopBar, LogoClicksOpenAndCloseTheAboutPage)
{
    FrameFixture f;
    auto& bar = f.bar();
    auto& pager = f.frame->switcher;

    bar.mouseDown (plakoris::test::mouseEvent (bar, { 20.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (pager.getCurrentComponent(), nullptr);

    bar.mouseDown (plakoris::test::mouseEvent (bar, { 20.0f, 20.0f }));
    EXPECT_EQ (pager.getCurrentComponent(), f.frame->aboutBox.get());
    bar.mouseDown (plakoris::test::mouseEvent (bar, { 20.0f, 20.0f }));
    EXPECT_EQ (pager.getCurrentComponent(), nullptr);

    // Right of the row's start is not the logo area.
    bar.mouseDown (plakoris::test::mouseEvent (bar, { 530.0f, 20.0f }));
    EXPECT_EQ (pager.getCurrentComponent(), nullptr);
}

TEST (TopBar, PaintsGradientLogoAndTexts)
{
    FrameFixture f (5 | 0x2, 800, 600, true);
    f.processor->prepareToPlay (48000.0, 256);
    f.processor->topBarText = "Product text";
    f.bar().confirmAuxSendName ("Painted " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    // The timer callback is called by hand, so the status text is up to date without waiting for
    // the timer.
    f.bar().timerCallback();
    EXPECT_TRUE (f.bar().statusText.startsWith (f.processor->getVersionDescription() + " AP32 x"));
    EXPECT_TRUE (f.bar().statusText.endsWith (" 2/2/2/-1"));

    const auto image = plakoris::test::paintComponent ("chrome_top_bar", f.bar());
    // The logo at the left, vertically centred in (6, 9, 28 high).
    EXPECT_TRUE (plakoris::test::coloursClose (image.getPixelAt (50, 22), juce::Colours::orange, 3));
    // x = 3 lies left of the logo's start at 6, so the logo colour must not appear there. y = 22
    // is close to the logo's centre, 9 + 14 = 23.
    EXPECT_FALSE (plakoris::test::coloursClose (image.getPixelAt (3, 22), juce::Colours::orange, 3));
    // The bottom line in its skin colour.
    const juce::Colour line = f.bar().bottomLineColour;
    EXPECT_TRUE (plakoris::test::coloursClose (image.getPixelAt (400, 39), line, 3));
}
