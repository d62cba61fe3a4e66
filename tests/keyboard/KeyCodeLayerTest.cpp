/*
 * Checks how a key press or a held key is matched to a key of the on-screen keyboard. Part of the
 * tests run without a display, feeding in JUCE key presses and a made-up list of held keys; the
 * others press keys on an X display through XKeyboardDriver and are skipped where there is none.
 * In those, a KeyCatcher window receives the presses from JUCE and asks the KeyCodeLayer at once
 * for the key and its modifiers, and the test compares the answers with what the layout table
 * leads it to expect. The layer has to watch the window before any key is pressed, and the
 * display's layout is restored at the end.
 */
#include <gtest/gtest.h>

#include "keyboard/KeyCodeLayer.h"
#include "keyboard/KeyboardLayouts.h"
#include "keyboard/pk_VirtualKeyboard.h"
#include "KeyboardTestSupport.h"
#include "XKeyboardDriver.h"

#include <map>
#include <set>
#include <string>

namespace
{
using namespace plakoris::test;

// Only the case of a letter is ignored. '1' and '!' share a key on many keyboards but are
// different codes, and so are the 0 of the number pad and the 0 of the top row. -1 equals only
// itself.
TEST (KeyCodeLayer, CodesCompareLettersOfAnyScriptInEitherCase)
{
    const std::tuple<int, int, bool> cases[] = {
        { 'q', 'Q', true },    { 'Q', 'Q', true },     { 0xfc, 0xdc, true },  { 0x445, 0x425, true },
        { 0x3c3, 0x3a3, true }, { '1', '!', false },   { 'Q', 'W', false },   { -1, -1, true },
        { -1, 'Q', false },     { juce::KeyPress::numberPad0, '0', false },
        { juce::KeyPress::numberPad0, juce::KeyPress::numberPad0, true },
    };
    for (const auto& [a, b, same] : cases)
        EXPECT_EQ (KeyCodeLayer::sameCode (a, b), same) << a << " / " << b;
}

TEST (KeyCodeLayer, WithoutADisplayPressesComeFromJuceAndTheInjectedQueryAnswers)
{
    std::vector<PhysicalKey> down;
    // The lambda refers to the local list, so each later assignment to it changes what the layer
    // reports as held.
    auto layer = KeyCodeLayer::createWithoutDisplay ([&] { return down; });

    TestKeyboardServices services;
    pk_VirtualKeyboard keyboard (services, nullptr);
    keyboard.applyKeyboardLayout (12);

    struct Case
    {
        juce::KeyPress press;
        int keyIndex;
    };
    // The indices are those of keyNames below: 15 is AD01, 25 is AD11 and 70 is KP4. Both cases of
    // a letter lead to one key, and -1 means that no on-screen key has the code.
    const Case cases[] = {
        { juce::KeyPress ('q'), 15 },           { juce::KeyPress ('Q', juce::ModifierKeys::shiftModifier, 'Q'), 15 },
        { juce::KeyPress (0x445), 25 },         { juce::KeyPress (0x425), 25 },
        { juce::KeyPress (0x431), 49 },         { juce::KeyPress ('.'), 51 },
        { juce::KeyPress (juce::KeyPress::numberPad0 + 4), 70 }, { juce::KeyPress ('!'), -1 },
        { juce::KeyPress (juce::KeyPress::deleteKey), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyboard.findKeyIndexForPhysicalKey (layer->identifyKeyPress (c.press)), c.keyIndex)
            << c.press.getTextDescription();

    EXPECT_FALSE (keyboard.isKeyDown (25, *layer));
    down = { { 0x445, -1, false } };
    EXPECT_TRUE (keyboard.isKeyDown (25, *layer));
    EXPECT_FALSE (keyboard.isKeyDown (15, *layer));
    // A held key that pairs the Cyrillic code 0x439 with 'Q' has to read as key 15, the same one
    // that a plain 'q' press reaches.
    down = { { 0x439, 'Q', false } };
    EXPECT_TRUE (keyboard.isKeyDown (15, *layer));
}

//==============================================================================
/** The physical key at each on-screen key's place, by XKB key name. */
const char* const keyNames[78] = {
    "TLDE", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09", "AE10", "AE11", "AE12", "BKSP",
    "TAB",  "AD01", "AD02", "AD03", "AD04", "AD05", "AD06", "AD07", "AD08", "AD09", "AD10", "AD11", "AD12", "RTRN",
    "CAPS", "AC01", "AC02", "AC03", "AC04", "AC05", "AC06", "AC07", "AC08", "AC09", "AC10", "AC11", "BKSL",
    "LFSH", "AB01", "AB02", "AB03", "AB04", "AB05", "AB06", "AB07", "AB08", "AB09", "AB10", "RTSH",
    "LCTL", "LWIN", "LALT", "SPCE", "RALT", "RWIN", "MENU", "RCTL",
    "NMLK", "KPDV", "KPMU", "KPSU", "KP7",  "KP8",  "KP9",  "KPAD", "KPEN", "KP4",  "KP5",  "KP6",
    "KP1",  "KP2",  "KP3",  "KP0",  "KPDL"
};

/** Modifier and lock keys: pressed only as modifiers. */
bool isModifierPlace (int keyIndex)
{
    // The ranges follow keyNames: 28 is caps lock, 41 and 52 are the shift keys, 53 to 55 and 57
    // to 61 are the rest of the bottom row and num lock. Index 56, the space bar, is left out
    // because it is an ordinary key.
    return keyIndex == 28 || keyIndex == 41 || keyIndex == 52 || (keyIndex >= 53 && keyIndex <= 55)
        || (keyIndex >= 57 && keyIndex <= 61);
}

/** Collects the presses JUCE reports, identified at once as the main editor does. */
struct KeyCatcher : public juce::Component
{
    KeyCatcher() { setWantsKeyboardFocus (true); }

    // The press is identified first and its modifiers are asked for afterwards, since both answers
    // concern the press being handled. Returning true marks it as used, so JUCE does not pass it
    // on.
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (layer != nullptr ? layer->identifyKeyPress (key) : PhysicalKey {});
        // Asking twice about one press has to give the same key. Differences are counted here and
        // checked at the end of the layout test.
        if (layer != nullptr && ! (layer->identifyKeyPress (key) == keys.back()))
            ++changedOnSecondAsk;
        presses.push_back (key);
        modifiers.push_back (layer != nullptr ? layer->getModifiersOfPress (key) : key.getModifiers());
        return true;
    }

    /** Shows the window on the desktop and lets the layer watch it; its X window. */
    unsigned long show (KeyCodeLayer& l)
    {
        layer = &l;
        setBounds (50, 50, 200, 100);
        addToDesktop (0);
        setVisible (true);
        // The window gets time to appear before the layer watches it; its native handle exists
        // only from addToDesktop() on.
        runMessageLoopFor (100);
        layer->watch (*this);
        return (unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle();
    }

    // Leaves changedOnSecondAsk alone, so that it adds up over all the taps of a test.
    void clear()
    {
        keys.clear();
        presses.clear();
        modifiers.clear();
    }

    KeyCodeLayer* layer = nullptr;
    std::vector<PhysicalKey> keys;
    std::vector<juce::KeyPress> presses;
    std::vector<juce::ModifierKeys> modifiers;
    int changedOnSecondAsk = 0;
};

/** Keys that are dead keys in X11's layouts: they type nothing, so no press reaches the
    on-screen key that keeps the German description there. */
bool isDeadKey (const std::string& xLayout, const std::string& keyName)
{
    static const std::map<std::string, std::set<std::string>> dead {
        { "de", { "TLDE", "AE12" } }, { "fr", { "AD11" } }, { "se", { "AD12" } }, { "nl", { "AD11", "AC11" } },
        { "no", { "AD12" } },         { "fi", { "AD12" } }, { "gr", { "AC10" } }, { "es", { "AD11", "AC11" } },
    };
    // A layout that is not in the table has no dead keys among the places tested.
    const auto it = dead.find (xLayout);
    return it != dead.end() && it->second.count (keyName) != 0;
}

/** Where X11's layout puts a layout table's character on another key than the table's:
    X11's Japanese layout has "[" right of "@", one key further right than the table. */
int reachedInsteadByX11 (const std::string& xLayout, const std::string& keyName)
{
    // 25 is AD11, the place left of AD12. -2 says that there is no exception, which has to differ
    // from -1, the value for a press that reaches no key.
    return xLayout == "jp" && keyName == "AD12" ? 25 : -2;
}

/** Presses the key with the modifiers, in their order, through the display; the window has
    what JUCE reported (nothing for dead keys). */
void tapKey (XKeyboardDriver& driver, KeyCatcher& window, unsigned long handle, unsigned keycode,
             const std::vector<unsigned>& modifiers)
{
    // An attempt without a report is final if the window still has the focus, which is the normal
    // outcome for a dead key. Only a lost focus leads to another attempt, three in all, and
    // clearing at the start of each keeps their reports apart.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        window.clear();
        driver.focus (handle);
        window.grabKeyboardFocus();
        for (auto m : modifiers)
            driver.press (m);
        driver.press (keycode);
        driver.release (keycode);
        for (auto m : modifiers)
            driver.release (m);
        runMessageLoopUntil ([&] { return ! window.keys.empty(); }, 150);

        // Another program on the display may have taken the focus: try again.
        if (! window.keys.empty() || driver.hasFocus (handle))
            break;
    }
}

// Puts the layout back when the test leaves its scope, including by a failed ASSERT or a skip, and
// leaves num lock off. It refers to the driver, so it must be declared after it.
struct LayoutRestorer
{
    XKeyboardDriver& driver;
    std::string original;
    ~LayoutRestorer()
    {
        driver.setLayout (original);
        driver.setNumLock (false);
    }
};

// Goes through twelve layouts, with num lock on and off, and taps each place plain, with shift,
// and with ctrl and shift. The modifiers change the character typed but must not change which
// on-screen key is reached.
TEST (KeyCodeLayer, RealKeysReachTheirOnScreenKeysInEveryLayout)
{
    auto driver = XKeyboardDriver::open();
    auto layer = KeyCodeLayer::createForDisplay();
    if (driver == nullptr || layer == nullptr)
        GTEST_SKIP() << "needs an X display with XTest and setxkbmap";

    LayoutRestorer restorer { *driver, driver->queryLayout() };

    KeyCatcher window;
    const auto handle = window.show (*layer);

    TestKeyboardServices services;
    pk_VirtualKeyboard keyboard (services, nullptr);

    const unsigned shift = driver->keycodeOf ("LFSH"), ctrl = driver->keycodeOf ("LCTL");

    /** Presses the key with the modifiers; the keys JUCE reported (none for dead keys). */
    auto tap = [&] (unsigned keycode, const std::vector<unsigned>& modifiers)
    {
        tapKey (*driver, window, handle, keycode, modifiers);
        return window.keys;
    };

    const std::pair<int, const char*> layouts[] = { { 1, "de" }, { 2, "us" }, { 3, "fr" }, { 4, "se" },
                                                    { 5, "jp" }, { 6, "nl" }, { 7, "it" }, { 8, "no" },
                                                    { 9, "fi" }, { 10, "gr" }, { 11, "es" }, { 12, "ru" } };

    for (const auto& [layout, xLayout] : layouts)
    {
        SCOPED_TRACE (xLayout);
        ASSERT_TRUE (driver->setLayout (xLayout));
        // Gives the program time to take in the display's new layout before the first key is
        // tapped.
        runMessageLoopFor (50);
        keyboard.applyKeyboardLayout (layout);

        for (const bool numLock : { true, false })
        {
            driver->setNumLock (numLock);

            for (int i = 0; i < 78; ++i)
            {
                const auto keycode = driver->keycodeOf (keyNames[i]);
                // Keycode 0 means that the display has no key of that name. With num lock off only
                // places 62 to 77 are repeated, the number pad without the num lock key, since the
                // rest does not depend on it.
                if (keycode == 0 || isModifierPlace (i) || (! numLock && ! (i >= 62 && i <= 77)))
                    continue;

                // A press of the key reaches the first on-screen key with its code, or none.
                const int code = keyboard.keys[i]->getKeyCode();
                // If two on-screen keys share a code, the first one is expected for both. A key
                // without a code, or a dead key, is expected to reach none.
                int expected = code == -1 || isDeadKey (xLayout, keyNames[i]) ? -1 : keyboard.findKeyIndexForKeyCode (code);
                if (reachedInsteadByX11 (xLayout, keyNames[i]) != -2)
                    expected = reachedInsteadByX11 (xLayout, keyNames[i]);

                for (const auto& modifiers : { std::vector<unsigned> {}, std::vector<unsigned> { shift },
                                               std::vector<unsigned> { ctrl, shift } })
                {
                    // Checks whatever JUCE reported for the tap; a dead key reports nothing and so
                    // has nothing to compare.
                    for (const auto& key : tap (keycode, modifiers))
                        EXPECT_EQ (keyboard.findKeyIndexForPhysicalKey (key), expected)
                            << keyNames[i] << " (key " << i << ") with " << modifiers.size() << " modifiers, numlock "
                            << numLock << ": code " << key.code << ", place " << key.positionCode;
                }

                // Held, the key reads down until it is released.
                if (expected != -1)
                {
                    // No message loop runs between the press and the question, so the answer
                    // cannot rest on a press that JUCE has already delivered. It has to come from
                    // the state of the keys themselves.
                    driver->press (keycode);
                    EXPECT_TRUE (keyboard.isKeyDown (expected, *layer)) << keyNames[i];
                    driver->release (keycode);
                    EXPECT_FALSE (keyboard.isKeyDown (expected, *layer)) << keyNames[i];

                    // Let JUCE report this press too before the next key.
                    window.clear();
                    runMessageLoopUntil ([&] { return ! window.keys.empty(); }, 150);
                }
            }
        }
    }

    EXPECT_EQ (window.changedOnSecondAsk, 0);
    window.removeFromDesktop();
}

// The modifiers the layer gives for a press must depend on which keys are held and not on the
// order they went down in: shift then alt and alt then shift both have to yield shift and alt.
// Either alt key counts as alt.
TEST (KeyCodeLayer, ModifiersOfAPressAreTheDisplaysWhateverOrderTheyWentDownIn)
{
    auto driver = XKeyboardDriver::open();
    auto layer = KeyCodeLayer::createForDisplay();
    if (driver == nullptr || layer == nullptr)
        GTEST_SKIP() << "needs an X display with XTest and setxkbmap";

    LayoutRestorer restorer { *driver, driver->queryLayout() };
    ASSERT_TRUE (driver->setLayout ("us"));

    KeyCatcher window;
    const auto handle = window.show (*layer);

    const unsigned shift = driver->keycodeOf ("LFSH"), ctrl = driver->keycodeOf ("LCTL"),
                   leftAlt = driver->keycodeOf ("LALT"), rightAlt = driver->keycodeOf ("RALT");
    const unsigned f10 = driver->keycodeOf ("FK10"), q = driver->keycodeOf ("AD01");
    ASSERT_NE (leftAlt, 0u);
    ASSERT_NE (f10, 0u);

    using M = juce::ModifierKeys;
    struct Case
    {
        const char* name;
        std::vector<unsigned> held;
        unsigned key;
        int expected;
    };
    const Case cases[] = {
        { "shift, alt, F10", { shift, leftAlt }, f10, M::shiftModifier | M::altModifier },
        { "alt, shift, F10", { leftAlt, shift }, f10, M::shiftModifier | M::altModifier },
        { "shift, right alt, F10", { shift, rightAlt }, f10, M::shiftModifier | M::altModifier },
        { "ctrl, shift, alt, F10", { ctrl, shift, leftAlt }, f10, M::ctrlModifier | M::shiftModifier | M::altModifier },
        { "shift, F10", { shift }, f10, M::shiftModifier },
        { "F10", {}, f10, 0 },
        { "shift, alt, Q", { shift, leftAlt }, q, M::shiftModifier | M::altModifier },
        { "ctrl, Q", { ctrl }, q, M::ctrlModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tapKey (*driver, window, handle, c.key, c.held);
        // Exactly one press is expected although up to four keys go down, because JUCE does not
        // report modifier keys as key presses.
        ASSERT_EQ (window.modifiers.size(), 1u);
        // Limits the comparison to the three keyboard modifiers, so other flags, such as those for
        // mouse buttons, cannot disturb it.
        constexpr int keyModifiers = M::shiftModifier | M::ctrlModifier | M::altModifier;
        EXPECT_EQ (window.modifiers[0].getRawFlags() & keyModifiers, c.expected)
            << "JUCE reported " << window.presses[0].getTextDescription();

        // Asked again about the same press, the answer holds; another press has its own.
        EXPECT_EQ (layer->getModifiersOfPress (window.presses[0]), window.modifiers[0]);
        // A press other than the one just identified must get back the modifiers it carries
        // itself, not the ones remembered for F10 or Q.
        const juce::KeyPress other ('x', M (M::commandModifier), 'x');
        EXPECT_EQ (layer->getModifiersOfPress (other), other.getModifiers());
    }

    window.removeFromDesktop();
}

TEST (KeyCodeLayer, WithoutADisplayModifiersAreThePresses)
{
    // No query for held keys is needed here, as the test never asks whether a key is down.
    auto layer = KeyCodeLayer::createWithoutDisplay (nullptr);
    for (const int flags : { 0, (int) juce::ModifierKeys::shiftModifier,
                             juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier })
    {
        const juce::KeyPress press (juce::KeyPress::F10Key, juce::ModifierKeys (flags), 0);
        // Identifies the press before asking for its modifiers, in the same order as KeyCatcher.
        // Without a display to ask, the press's own flags have to come back unchanged.
        layer->identifyKeyPress (press);
        EXPECT_EQ (layer->getModifiersOfPress (press).getRawFlags(), flags);
    }
}
} // namespace
