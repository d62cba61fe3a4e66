/*
 * Checks the table that gives the 78 keys of the on-screen keyboard their key codes, for layouts 1
 * to 12. The expected codes are built here independently: the German set is written out, and the
 * other layouts are listed as changes against it. The first tests compare the table itself and
 * look for codes used twice and for layout numbers out of range. The last two apply layouts to a
 * real keyboard and check codes, display modes, repaints and the lookup from code to key.
 */
#include <gtest/gtest.h>

#include "keyboard/KeyboardLayouts.h"
#include "keyboard/pk_VirtualKeyboard.h"
#include "KeyboardTestSupport.h"

#include <map>
#include <set>

namespace
{
using namespace plakoris::test;
using Codes = std::map<int, int>;

// Relies on JUCE numbering the ten keypad digits in sequence. These codes differ from the
// characters '0' to '9', which belong to the top row.
int numpad (int digit) { return juce::KeyPress::numberPad0 + digit; }

/** The German keyboard: every key that has a code in the base set, written out as the
    code a press of the key at that place reports. */
Codes germanCodes()
{
    Codes c;
    const char* digits = "1234567890";
    const char* upper = "QWERTZUIOP";
    const char* home = "ASDFGH";
    // Fills two rows at once: i = 0 gives key 1 the '1' and key 15 the 'Q', i = 9 gives key 10 the
    // '0' and key 24 the 'P'.
    for (int i = 0; i < 10; ++i)
    {
        c[1 + i] = digits[i];
        c[15 + i] = upper[i];
    }
    for (int i = 0; i < 6; ++i)
        c[29 + i] = home[i];

    c[11] = 0xdf; c[25] = 0xfc; c[26] = '+';
    c[35] = 'J'; c[36] = 'K'; c[37] = 'L'; c[38] = 0xf6; c[39] = 0xe4; c[40] = '#';
    c[42] = 'Y'; c[43] = 'X'; c[44] = 'C'; c[45] = 'V'; c[46] = 'B'; c[47] = 'N'; c[48] = 'M';
    c[49] = ','; c[50] = '.'; c[51] = '-'; c[56] = ' ';
    // The keypad block runs from its top row down, so its indexes do not follow the digits: 65 is
    // 7, while 1 is on 73 and 0 on 76.
    c[65] = numpad (7); c[66] = numpad (8); c[67] = numpad (9);
    c[70] = numpad (4); c[71] = numpad (5); c[72] = numpad (6);
    c[73] = numpad (1); c[74] = numpad (2); c[75] = numpad (3); c[76] = numpad (0);
    return c;
}

/** What each layout changes against the German keyboard (-1: the key loses its code). */
const std::map<int, Codes>& layoutChanges()
{
    // Built once and returned by reference. Layout 1 has no entry because it is the German set
    // itself, and a key not listed for a layout keeps its German code.
    static const std::map<int, Codes> changes {
        { 2, { { 11, '-' }, { 20, 'Y' }, { 25, '[' }, { 26, ']' }, { 38, ';' }, { 39, '\'' }, { 40, '\\' },
               { 42, 'Z' }, { 51, '/' } } },
        { 3, { { 1, '&' }, { 2, 0xe9 }, { 3, '"' }, { 4, '\'' }, { 5, '(' }, { 6, '-' }, { 7, 0xe8 }, { 8, '_' },
               { 9, 0xe7 }, { 10, 0xe0 }, { 11, ')' }, { 15, 'A' }, { 16, 'Z' }, { 20, 'Y' }, { 25, -1 },
               { 26, '$' }, { 29, 'Q' }, { 38, 'M' }, { 39, 0xf9 }, { 40, '*' }, { 42, 'W' }, { 48, ',' },
               { 49, ';' }, { 50, ':' }, { 51, '!' } } },
        { 4, { { 11, '+' }, { 20, 'Y' }, { 25, 0xe5 }, { 26, -1 }, { 40, '\'' }, { 42, 'Z' } } },
        { 5, { { 11, '-' }, { 20, 'Y' }, { 25, '[' }, { 38, ';' }, { 39, '\'' }, { 40, '\\' }, { 42, 'Z' }, { 51, '/' } } },
        { 6, { { 11, '/' }, { 20, 'Y' }, { 26, '*' }, { 38, '+' }, { 40, '<' }, { 42, 'Z' } } },
        { 7, { { 11, '\'' }, { 20, 'Y' }, { 25, 0xe8 }, { 38, 0xf2 }, { 39, 0xe0 }, { 40, 0xf9 }, { 42, 'Z' } } },
        { 8, { { 11, '+' }, { 20, 'Y' }, { 25, 0xe5 }, { 38, 0xf8 }, { 39, 0xe6 }, { 40, '\'' }, { 42, 'Z' } } },
        { 9, { { 11, '+' }, { 20, 'Y' }, { 25, 0xe5 }, { 40, '\'' }, { 42, 'Z' } } },
        { 10, { { 11, '-' }, { 20, 'Y' }, { 25, '[' }, { 26, ']' }, { 39, '\'' }, { 40, '\\' }, { 42, 'Z' }, { 51, '/' } } },
        { 11, { { 11, '\'' }, { 20, 'Y' }, { 38, 0xf1 }, { 40, 0xe7 }, { 42, 'Z' } } },
        { 12, { { 11, '-' }, { 20, 'Y' }, { 25, 0x445 }, { 26, 0x44a }, { 38, 0x436 }, { 39, 0x44d }, { 40, '\\' },
                { 42, 'Z' }, { 49, 0x431 }, { 50, 0x44e }, { 51, '.' } } },
    };
    return changes;
}

// Lays three layers over each other, later ones winning: no code, the German code, the layout's
// change. For layout 3, key 25 goes from -1 to 0xfc and back to -1; for layout 2, key 42 goes from
// 'Y' to 'Z'.
std::array<int, 78> expectedCodes (int layout)
{
    std::array<int, 78> codes;
    codes.fill (-1);
    for (const auto& [key, code] : germanCodes())
        codes[(size_t) key] = code;
    // The iterator and the end come from two separate calls, which can be compared only because
    // both return the same static map.
    if (auto it = layoutChanges().find (layout); it != layoutChanges().end())
        for (const auto& [key, code] : it->second)
            codes[(size_t) key] = code;
    return codes;
}

/** Keys that no layout gives a code. */
const std::set<int> keysWithoutCode { 0, 12, 13, 14, 27, 28, 41, 52, 53, 54, 55, 57, 58, 59, 60, 61, 62, 63, 64, 68, 69, 77 };

TEST (KeyboardLayouts, EveryLayoutGivesEveryKeyTheCodeOfItsPlace)
{
    for (int layout = 1; layout <= 12; ++layout)
    {
        SCOPED_TRACE (KeyboardLayouts::getLayoutName (layout));
        const auto expected = expectedCodes (layout);
        const auto actual = KeyboardLayouts::getKeyCodes (layout);

        for (int key = 0; key < 78; ++key)
            EXPECT_EQ (actual[(size_t) key], expected[(size_t) key]) << "key " << key;

        // A second check that does not depend on the expected table, so a code entered there by
        // mistake for one of these 22 keys would still show. The German set covers the other 56.
        for (int key : keysWithoutCode)
            EXPECT_EQ (actual[(size_t) key], -1) << "key " << key;

        // Keypad digits never share a code with another key, so a digit press reaches
        // the top row and a keypad press the keypad.
        for (int key : { 65, 66, 67, 70, 71, 72, 73, 74, 75, 76 })
            for (int other = 0; other < 78; ++other)
                if (other != key)
                    EXPECT_NE (actual[(size_t) key], actual[(size_t) other]) << key << " / " << other;
    }
}

TEST (KeyboardLayouts, OnlyNorwegianAndFinnishShareACodeBetweenTwoKeys)
{
    for (int layout = 1; layout <= 12; ++layout)
    {
        const auto codes = KeyboardLayouts::getKeyCodes (layout);
        std::map<int, std::vector<int>> keysOfCode;
        // Keys with -1 are skipped; otherwise all keys without a code would count as sharing one.
        // Going up through the indexes keeps each list sorted, which the comparison with { 11, 26
        // } needs.
        for (int key = 0; key < 78; ++key)
            if (codes[(size_t) key] != -1)
                keysOfCode[codes[(size_t) key]].push_back (key);

        for (const auto& [code, keys] : keysOfCode)
        {
            if (keys.size() == 1)
                continue;
            // "+" sits on key 11 by the layout and on key 26 by the base set; a press
            // reaches the lower index.
            EXPECT_TRUE ((layout == 8 || layout == 9) && code == '+' && keys == std::vector<int> ({ 11, 26 }))
                << "layout " << layout << " code " << code;
        }
    }
}

TEST (KeyboardLayouts, NumbersOutsideTheTableGiveTheBaseSet)
{
    const auto german = KeyboardLayouts::getKeyCodes (1);
    // Covers the numbers directly beside the valid range, 0 and 13, and values far from it on both
    // sides.
    for (int layout : { 0, 13, -5, 1000 })
        EXPECT_EQ (KeyboardLayouts::getKeyCodes (layout), german) << layout;

    // The comparison is exact, so the space at the end is part of the expected name.
    EXPECT_EQ (KeyboardLayouts::getLayoutName (1), "German QWERTZ ");
    EXPECT_EQ (KeyboardLayouts::getLayoutName (12), "Russian");
    EXPECT_TRUE (KeyboardLayouts::getLayoutName (0).isEmpty());
}

TEST (KeyboardLayouts, ApplyingLayoutsInAnyOrderLeavesNoStaleCodeAndRepaintsOnlyChangedKeys)
{
    TestKeyboardServices services;
    pk_VirtualKeyboard keyboard (services, nullptr);

    std::vector<RepaintCounter*> counters;
    // One counter per key, in the order of the keys, so that an index means the same key in both
    // lists.
    for (auto* key : keyboard.keys)
        counters.push_back (RepaintCounter::install (*key));

    auto resetCounts = [&] { for (auto& c : counters) c->count = 0; };

    // Every pair of layouts, each applied over the other.
    for (int from = 1; from <= 12; ++from)
    {
        for (int to = 1; to <= 12; ++to)
        {
            keyboard.applyKeyboardLayout (from);
            // Discards the repaints caused by the starting layout, so that only the change from
            // one layout to the other is counted.
            resetCounts();
            keyboard.applyKeyboardLayout (to);

            const auto before = KeyboardLayouts::getKeyCodes (from);
            const auto expected = KeyboardLayouts::getKeyCodes (to);

            for (int key = 0; key < 78; ++key)
            {
                const auto* k = keyboard.keys[key];
                ASSERT_EQ (k->getKeyCode(), expected[(size_t) key]) << from << " -> " << to << " key " << key;
                // Compares two truth values, so it fails both when a changed key is not repainted
                // and when an unchanged one is. From 1 to 2, key 42 must repaint for 'Y' to 'Z'
                // while key 15 keeps its 'Q' and must not. With equal layouts no key may repaint.
                EXPECT_EQ (counters[(size_t) key]->count > 0, before[(size_t) key] != expected[(size_t) key])
                    << from << " -> " << to << " key " << key;
                EXPECT_EQ (k->getDisplayMode(), expected[(size_t) key] == -1 ? Pk_keyb::disabledKey : Pk_keyb::keyboardKey)
                    << "key " << key;
            }
        }
    }
}

TEST (KeyboardLayouts, LayoutEdgeCasesFromTheKeyboard)
{
    TestKeyboardServices services;
    pk_VirtualKeyboard keyboard (services, nullptr);

    // Until a layout is applied, the keys have no code at all, not even the German one.
    for (auto* key : keyboard.keys)
        EXPECT_EQ (key->getKeyCode(), -1);

    keyboard.applyKeyboardLayout (3);
    EXPECT_EQ (keyboard.keys[25]->getKeyCode(), -1);
    EXPECT_EQ (keyboard.keys[25]->getDisplayMode(), Pk_keyb::disabledKey);
    keyboard.applyKeyboardLayout (1);
    // 252 is 0xfc, the German code. Key 25 lost its code in layout 3 and must get it back, so
    // being disabled is not permanent.
    EXPECT_EQ (keyboard.keys[25]->getKeyCode(), 252);

    keyboard.applyKeyboardLayout (8);
    // In layout 8 both key 11 and key 26 carry "+", and the lookup must settle on the lower index.
    EXPECT_EQ (keyboard.findKeyIndexForKeyCode ('+'), 11);

    keyboard.applyKeyboardLayout (12);
    // 1093 and 1073 are 0x445 and 0x431. Both exceed 255, so this also shows that codes reach the
    // keys without being cut to one byte.
    EXPECT_EQ (keyboard.keys[25]->getKeyCode(), 1093);
    EXPECT_EQ (keyboard.keys[49]->getKeyCode(), 1073);
}
} // namespace
