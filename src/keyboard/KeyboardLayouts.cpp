/*
 * Works out which key code belongs to each on-screen key in a given layout. A layout is a list of
 * assignments: the base set, followed by the keys in which the layout differs. getKeyCodes writes
 * the list into an array from front to back, so a later entry for the same key replaces an earlier
 * one, and the order of the two parts matters. Descriptions become codes in that last step,
 * through juce::KeyPress.
 */
#include "keyboard/KeyboardLayouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeyboardLayouts
{
namespace
{
/** The descriptions the base set gives to the digits, the letters Q..P and A..H and the
    keypad digits; the other layouts move some of them to other keys. */
juce::String storedDescription (int keyIndex)
{
    static const char* const digits[] = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" };
    // This is the German order, with Z at position 5, which is key 20. Y belongs to key 42 in the
    // base set.
    static const char* const upperRow[] = { "Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P" };
    static const char* const homeRow[] = { "A", "S", "D", "F", "G", "H" };

    if (keyIndex >= 1 && keyIndex <= 10)
        return digits[keyIndex - 1];
    if (keyIndex >= 15 && keyIndex <= 24)
        return upperRow[keyIndex - 15];
    if (keyIndex >= 29 && keyIndex <= 34)
        return homeRow[keyIndex - 29];

    switch (keyIndex)
    {
        case 65: return "numpad 7";
        case 66: return "numpad 8";
        case 67: return "numpad 9";
        case 70: return "numpad 4";
        case 71: return "numpad 5";
        case 72: return "numpad 6";
        case 73: return "numpad 1";
        case 74: return "numpad 2";
        case 75: return "numpad 3";
        case 76: return "numpad 0";
        default: break;
    }

    // Reached for an index that hasStoredDescription refuses; callers pass indices from its
    // ranges.
    jassertfalse;
    return {};
}

// Has to accept exactly the indices storedDescription has a text for. An index accepted here alone
// would run into the assertion there.
bool hasStoredDescription (int keyIndex)
{
    return (keyIndex >= 1 && keyIndex <= 10) || (keyIndex >= 15 && keyIndex <= 24) || (keyIndex >= 29 && keyIndex <= 34)
        || (keyIndex >= 65 && keyIndex <= 67) || (keyIndex >= 70 && keyIndex <= 76);
}

// A description with hexadecimal digits after "#" names a character code: "#df" is 223, the sharp
// s. A lone "#" has no digits and stands for the character itself.
Assignment text (int keyIndex, const char* description)
{
    return { keyIndex, juce::String::fromUTF8 (description), false };
}

// Gives a key the base text of another key, whatever that other key types in the layout. stored
// (42, 20) puts "Z" on key 42, even though key 20 itself becomes "Y" in the same list.
Assignment stored (int keyIndex, int fromKey)
{
    return { keyIndex, storedDescription (fromKey), false };
}

// Takes the code away from a key. Leaving the key out of the overrides would not do that: Swedish
// key 26 would keep the base set's "+", which Swedish also gives to key 11, and two keys would
// share one code.
Assignment none (int keyIndex)
{
    return { keyIndex, {}, true };
}

juce::Array<Assignment> baseSet()
{
    juce::Array<Assignment> set;

    for (int i = 0; i < numKeys; ++i)
        if (hasStoredDescription (i))
            set.add (stored (i, i));

    // The remaining base keys. Indices that neither loop names, such as 0 and 12 to 14, have no
    // code in the base set.
    for (const auto& a : { text (11, "#df"), text (25, "#fc"), text (26, "+"), text (35, "J"), text (36, "K"),
                           text (37, "L"), text (38, "#f6"), text (39, "#e4"), text (40, "#"), text (42, "Y"),
                           text (43, "X"), text (44, "C"), text (45, "V"), text (46, "B"), text (47, "N"),
                           text (48, "M"), text (49, ","), text (50, "."), text (51, "-"), text (56, "spacebar") })
        set.add (a);

    return set;
}

// Lists differences from the base set only. Where Y moves to key 20, key 42 has to change too, or
// both would carry Y and no key Z. English, for instance, gives key 42 the "Z" of key 20.
juce::Array<Assignment> overrides (int layout)
{
    switch (layout)
    {
        case English:
            return { text (11, "-"), text (20, "Y"), text (25, "["), text (26, "]"), text (38, ";"),
                     text (39, "'"), text (40, "\\"), stored (42, 20), text (51, "/") };
        case French:
            // Letters trade places through their base texts: key 15 takes "A" from key 29 and key
            // 29 takes "Q" from key 15, key 16 takes "Z" and key 42 takes "W". M moves to key 38,
            // so keys 48 to 51 all get new punctuation. Keys 1 to 10 give up their digits, which
            // leaves the digits to the keypad.
            return { text (1, "&"), text (2, "#e9"), text (3, "\""), text (4, "'"), text (5, "("), text (6, "-"),
                     text (7, "#e8"), text (8, "_"), text (9, "#e7"), text (10, "#e0"), text (11, ")"),
                     stored (15, 29), stored (16, 20), text (20, "Y"), none (25), text (26, "$"), stored (29, 15),
                     text (38, "M"), text (39, "#f9"), text (40, "*"), stored (42, 16), text (48, ","),
                     text (49, ";"), text (50, ":"), text (51, "!") };
        case Swedish:
            return { text (11, "+"), text (20, "Y"), text (25, "#e5"), none (26), text (40, "'"), stored (42, 20) };
        case Japanese:
            return { text (11, "-"), text (20, "Y"), text (25, "["), text (38, ";"), text (39, "'"),
                     text (40, "\\"), stored (42, 20), text (51, "/") };
        case Dutch:
            // The keys right of P and second right of L are dead keys on X11's Dutch
            // layout: they type nothing and keep the base set's codes.
            return { text (11, "/"), text (20, "Y"), text (26, "*"), text (38, "+"), text (40, "<"), stored (42, 20) };
        case Italian:
            return { text (11, "'"), text (20, "Y"), text (25, "#e8"), text (38, "#f2"), text (39, "#e0"),
                     text (40, "#f9"), stored (42, 20) };
        case Norwegian:
            return { text (11, "+"), text (20, "Y"), text (25, "#e5"), text (38, "#f8"), text (39, "#e6"),
                     text (40, "'"), stored (42, 20) };
        case Finnish:
            return { text (11, "+"), text (20, "Y"), text (25, "#e5"), text (40, "'"), stored (42, 20) };
        case Greek:
            // The key first right of L is a dead key (tonos) on X11's Greek layout.
            return { text (11, "-"), text (20, "Y"), text (25, "["), text (26, "]"), text (39, "'"),
                     text (40, "\\"), stored (42, 20), text (51, "/") };
        case Spanish:
            // The keys right of P and second right of L are dead keys (grave, acute).
            return { text (11, "'"), text (20, "Y"), text (38, "#f1"), text (40, "#e7"), stored (42, 20) };
        case Russian:
            return { text (11, "-"), text (20, "Y"), text (25, "#445"), text (26, "#44a"), text (38, "#436"),
                     text (39, "#44d"), text (40, "\\"), stored (42, 20), text (49, "#431"), text (50, "#44e"),
                     text (51, ".") };
        default:
            return {};
    }
}
} // namespace

juce::String getLayoutName (int layout)
{
    switch (layout)
    {
        case German: return "German QWERTZ ";
        case English: return "English QWERTY";
        case French: return "French AZERTY";
        case Swedish: return "Swedish";
        case Japanese: return "Japanese";
        case Dutch: return "Dutch";
        case Italian: return "Italian";
        case Norwegian: return "Norwegian";
        case Finnish: return "Finnish";
        case Greek: return "Greek";
        case Spanish: return "Spanish";
        case Russian: return "Russian";
        default: return {};
    }
}

juce::Array<Assignment> getAssignments (int layout)
{
    auto all = baseSet();
    // Appended, not merged: the English list holds key 20 twice, first as "Z" and then as "Y".
    all.addArray (overrides (layout));
    return all;
}

// Keeps the key code alone and drops the modifiers a KeyPress can also hold. "A" gives 65 and
// "spacebar" gives 32.
int keyCodeForDescription (const juce::String& description)
{
    return juce::KeyPress::createFromDescription (description).getKeyCode();
}

std::array<int, numKeys> getKeyCodes (int layout)
{
    std::array<int, numKeys> codes;
    // The array starts uninitialised, and keys without an assignment are not written below, so
    // they need this value.
    codes.fill (noKeyCode);

    // The last entry for a key wins: Swedish key 26 first gets the code of "+", 43, and then
    // noKeyCode. The flag is tested first because such an entry has an empty description. Each
    // index must lie in 0..77, as it is used unchecked.
    for (const auto& a : getAssignments (layout))
        codes[(size_t) a.keyIndex] = a.noCode ? noKeyCode : keyCodeForDescription (a.description);

    return codes;
}
} // namespace KeyboardLayouts
