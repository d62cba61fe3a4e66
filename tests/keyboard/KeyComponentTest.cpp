/*
 * Checks a single on-screen key through its text helpers, its messages and its repaint requests,
 * without looking at painted pixels. The first two tests run tables through static functions. The
 * mouse tests share a fixture that joins a key to a recorder of its messages: a press and a
 * release go in, the waiting messages are delivered, and the recorded XML texts are parsed back
 * into fields for comparison. The repaint test builds its own key and reads a counter attached to
 * it.
 */
#include <gtest/gtest.h>

#include "gui/MenuWatcher.h"
#include "gui/MouseTestSupport.h"
#include "keyboard/Pk_keyb.h"
#include "foundation/XMLMessage.h"
#include "KeyboardTestSupport.h"

namespace
{
using namespace plakoris::test;

// The mode picks the source of the label. In the mode 2 rows it comes from the key code: a keypad
// code gives its bare digit, while a space and -1 give an empty text. The mode 3 rows fit the
// trigger's second number modulo 10000, so 20007 gives "7" and 19999 gives "9999". The mode 1 row
// shows that number unchanged.
TEST (KeyComponent, LabelsFollowTheKeyNameRules)
{
    struct Case
    {
        int mode;
        int keyCode;
        VxLib::Trigger trigger;
        juce::String expected;
    };

    const Case cases[] = {
        { 2, '1', { 1, 101 }, "1" },
        { 2, 'Q', { 1, 115 }, "Q" },
        { 2, ',', { 1, 149 }, "," },
        { 2, '#', { 1, 140 }, "#" },
        { 2, 0xdf, { 1, 111 }, juce::String::charToString (0xdf) },
        { 2, 0xfc, { 1, 125 }, juce::String::charToString (0xfc) },
        // Code points beyond two hex digits show as their character too.
        { 2, 0x445, { 1, 125 }, juce::String::charToString (0x445) },
        { 2, 0x431, { 1, 149 }, juce::String::charToString (0x431) },
        { 2, juce::KeyPress::numberPad0, { 1, 176 }, "0" },
        { 2, juce::KeyPress::numberPad0 + 7, { 1, 165 }, "7" },
        { 2, ' ', { 1, 156 }, "" },
        { 2, -1, { 1, 125 }, "" },
        { 3, -1, { 3, 20007 }, "7" },
        { 3, -1, { 3, 19999 }, "9999" },
        { 1, -1, { 1, 105 }, "105" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Pk_keyb::getLabel (c.mode, c.keyCode, c.trigger), c.expected) << c.keyCode << " " << c.trigger.getCode();
}

TEST (KeyComponent, CaptionColourAndRemainingTime)
{
    // The two greys pin the switch between white and black text: 0x7f still counts as dark, 0x80
    // as light. Pure green counts as light but pure red and blue as dark, so a plain average of
    // the channels would not pass.
    const std::pair<juce::uint32, juce::Colour> colours[] = {
        { 0xffffe4c4, juce::Colours::black }, { 0xff000000, juce::Colours::white }, { 0xff00ff00, juce::Colours::black },
        { 0xffff0000, juce::Colours::white }, { 0xff0000ff, juce::Colours::white }, { 0xffffffff, juce::Colours::black },
        { 0xff7f7f7f, juce::Colours::white }, { 0xff808080, juce::Colours::black },
    };
    for (const auto& [argb, expected] : colours)
        EXPECT_EQ (Pk_keyb::getCaptionColour (juce::Colour (argb)), expected) << juce::String::toHexString ((int) argb);

    // The text is minutes, a colon and seconds rounded to one decimal, with a minus sign even at
    // zero. Seconds get no leading zero, so 65.27 becomes "-1:5.3", and minutes do not roll over
    // into hours, so 3600.5 becomes "-60:0.5".
    const std::pair<double, const char*> times[] = { { 65.27, "-1:5.3" }, { 0.0, "-0:0.0" }, { 59.94, "-0:59.9" },
                                                     { 125.0, "-2:5.0" }, { 3600.5, "-60:0.5" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ (Pk_keyb::formatRemainingTime (seconds), text) << seconds;
}

struct KeyComponentMouseTest : public ::testing::Test
{
    KeyComponentMouseTest()
    {
        key.setTrigger ({ 1, 115 });
        key.setKeyCode ('Q');
        key.setSize (32, 32);
        key.addActionListener (&recorder);
    }

    // The recorder is declared after the key and is therefore destroyed first. Detaching it here,
    // while both still exist, keeps the key from holding a pointer to a listener that is gone.
    ~KeyComponentMouseTest() override { key.removeActionListener (&recorder); }

    /** Press and release at a point; the messages sent, as (verb, para2, para3). */
    std::vector<std::array<juce::String, 3>> click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Drops what an earlier click or setup step left behind, so the result holds the messages
        // of this click alone.
        recorder.messages.clear();
        key.mouseDown (mouseEvent (key, at, mods));
        key.mouseUp (mouseEvent (key, at, {}));
        // Action messages arrive through the message queue rather than during the mouse calls, so
        // they must be delivered before the recorder is read.
        MessageRecorder::deliverPending();

        std::vector<std::array<juce::String, 3>> sent;
        for (const auto& text : recorder.messages)
        {
            const VxLib::XMLMessage m (text);
            // This has to be an EXPECT: the ASSERT macros return without a value and do not
            // compile in a function that returns a vector.
            EXPECT_EQ (m.type.toString(), "Pk_keyb");
            sent.push_back ({ m.para1.toString(), m.para2.toString(), m.para3.toString() });
        }
        return sent;
    }

    // Members are built in this order, and the key's constructor takes the services, so they must
    // be declared before it.
    TestKeyboardServices services;
    Pk_keyb key { services, nullptr };
    MessageRecorder recorder;
};

TEST_F (KeyComponentMouseTest, MouseAreasSendTheirMessages)
{
    const auto triggerText = Pk_keyb::triggerText ({ 1, 115 });
    EXPECT_TRUE (triggerText.startsWith ("<Trigger"));
    // Parsing the text back must give an equal trigger, which lets receivers rebuild the trigger
    // from a message field.
    EXPECT_EQ (VxLib::Trigger (triggerText), VxLib::Trigger (1, 115));

    // A "Clicked" message carries the modifier flags of the press as a decimal number. With Ctrl
    // held, the expected text is that of both flags combined.
    const auto left = juce::String (juce::ModifierKeys::leftButtonModifier);
    const auto ctrlLeft = juce::String (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    struct Case
    {
        juce::Point<float> at;
        juce::ModifierKeys mods;
        // The order matters, as a click in the left corner sends two messages. juce::String ('Q')
        // selects the int constructor, so the field expected there is the key code "81", not the
        // letter.
        std::vector<std::array<juce::String, 3>> expected;
    };

    // On a 32-pixel key the corners reach 9.6 pixels down; the left one 9.6 across, the
    // right one starts after 24.
    const Case cases[] = {
        { { 9.0f, 9.0f }, juce::ModifierKeys::leftButtonModifier,
          { { "ClickedLeftTop", juce::String ('Q'), triggerText }, { "TriggeredUp", juce::String ('Q'), "0" } } },
        { { 25.0f, 9.0f }, juce::ModifierKeys::leftButtonModifier, { { "ClickedRightTop", triggerText, "0" } } },
        { { 10.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { { "Clicked", triggerText, left } } },
        { { 24.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { { "Clicked", triggerText, left } } },
        { { 5.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, { { "Clicked", triggerText, left } } },
        { { 16.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
          { { "Clicked", triggerText, ctrlLeft } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (click (c.at, c.mods), c.expected) << c.at.toString();

    // An entry of a queue list measures the corners in its height, too.
    key.setDisplayMode (Pk_keyb::queueEntry);
    key.setTrigger ({ 3, 10003 });
    // Height 32 keeps the limits at 9.6 and 24 although the key is 200 wide. Measured in the width
    // they would be 60 and 150, and the click at x = 30 would land in the left corner instead of
    // the right one.
    key.setSize (200, 32);
    EXPECT_EQ (click ({ 30.0f, 5.0f })[0][0], "ClickedRightTop");
    EXPECT_EQ (click ({ 150.0f, 5.0f })[0][0], "ClickedRightTop");
    EXPECT_EQ (click ({ 20.0f, 15.0f })[0][0], "Clicked");
}

TEST_F (KeyComponentMouseTest, SelectedAndDisabledKeysSendNoClick)
{
    // Selection is looked up by trigger id in the shared services. It silences the body of the
    // key, but the left corner still sends its two messages.
    services.selection.add (VxLib::Trigger (1, 115).getTriggerId());
    EXPECT_TRUE (click ({ 16.0f, 20.0f }).empty());
    EXPECT_EQ (click ({ 2.0f, 2.0f }).size(), 2u);

    // The selection is emptied first, so that the silence checked below can only come from the
    // disabled mode that key code -1 brings.
    services.selection.clear();
    key.setKeyCode (-1);
    ASSERT_EQ (key.getDisplayMode(), Pk_keyb::disabledKey);
    for (const auto& at : { juce::Point<float> (2.0f, 2.0f), juce::Point<float> (30.0f, 2.0f), juce::Point<float> (16.0f, 20.0f) })
        EXPECT_TRUE (click (at).empty());
}

TEST_F (KeyComponentMouseTest, PopupMenuOffersPasteAloneOnAnEmptyKey)
{
    auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<int, juce::String>> items;
        // Separators are left out, so the comparison covers only the entries a user can choose, in
        // menu order.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.push_back ({ it.getItem().itemID, it.getItem().text });
        return items;
    };

    using Items = std::vector<std::pair<int, juce::String>>;
    EXPECT_EQ (itemsOf (key.createPopupMenu()), (Items { { 6, "paste" } }));

    // Giving the key content brings in the other five entries. Paste keeps id 6 in both menus, so
    // an id means the same action whichever menu was shown.
    key.setContent ("Intro", false, 3, true);
    EXPECT_EQ (itemsOf (key.createPopupMenu()), (Items { { 1, "delete" }, { 2, "play once" }, { 3, "stop playing" },
                                                         { 4, "cut" }, { 5, "copy" }, { 6, "paste" } }));

    const char* verbs[] = { "Delete", "Play", "Stop", "Cut", "Copy", "Paste" };
    // Runs one step past both ends of the valid ids 1 to 6. JUCE reports 0 when a menu is closed
    // without a choice, so that value must send nothing.
    for (int item = 0; item <= 7; ++item)
    {
        recorder.messages.clear();
        key.menuItemChosen (item);
        MessageRecorder::deliverPending();

        if (item >= 1 && item <= 6)
        {
            ASSERT_EQ (recorder.messages.size(), 1);
            const VxLib::XMLMessage m (recorder.messages[0]);
            EXPECT_EQ (m.para1.toString(), verbs[item - 1]);
            EXPECT_EQ (VxLib::Trigger (m.para2.toString()), VxLib::Trigger (1, 115));
        }
        else
        {
            EXPECT_TRUE (recorder.messages.isEmpty()) << item;
        }
    }
}

TEST_F (KeyComponentMouseTest, TheRightButtonOpensTheMenuInEveryDisplayMode)
{
    MenuWatcher watcher;

    for (int mode : { Pk_keyb::disabledKey, Pk_keyb::keyboardKey, Pk_keyb::queueEntry })
    {
        key.setDisplayMode (mode);
        // The menu opens asynchronously and the watcher's count carries over from mode to mode, so
        // the wait below looks for a rise above this reading.
        const int before = watcher.opened;
        key.mouseDown (mouseEvent (key, { 16.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return watcher.opened > before; })) << mode;
        // The open menu is closed and the message loop given a short run before the next mode, so
        // that its press starts without a menu on screen.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (20);
    }
}

TEST (KeyComponent, SetContentRepaintsOnlyOnChange)
{
    TestKeyboardServices services;
    Pk_keyb key (services, nullptr);
    // JUCE ignores repaint requests for a hidden component, so the counts below need a visible
    // key.
    key.setVisible (true);
    auto* counter = RepaintCounter::install (key);
    counter->count = 0;

    key.setContent ("A", false, 1, false);
    EXPECT_EQ (counter->count, 1);
    key.setContent ("A", false, 1, false);
    EXPECT_EQ (counter->count, 1);

    // Consecutive steps differ in exactly one argument of setContent, so leaving any of the four
    // out of the comparison would make one step fail.
    const std::function<void()> changes[] = { [&] { key.setContent ("B", false, 1, false); },
                                              [&] { key.setContent ("B", true, 1, false); },
                                              [&] { key.setContent ("B", true, 2, false); },
                                              [&] { key.setContent ("B", true, 2, true); } };
    for (const auto& change : changes)
    {
        const int before = counter->count;
        change();
        EXPECT_EQ (counter->count, before + 1);
    }

    // A default play state matches that of a fresh key, so the count stays at 5: one repaint for
    // "A" and four for the changes above. Moving the position to 0.25 makes it 6.
    Pk_keyb::PlayState state;
    key.setPlayState (state);
    EXPECT_EQ (counter->count, 5);
    state.playPosition = 0.25f;
    key.setPlayState (state);
    EXPECT_EQ (counter->count, 6);
}
} // namespace
