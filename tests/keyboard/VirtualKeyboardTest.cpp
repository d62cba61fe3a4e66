/*
 * Checks the on-screen keyboard of 78 keys: where they lie, which ones are marked and which key
 * codes they stand for. Key index i belongs to trigger type 1 with code 100 + i and to design
 * rectangle i on a grid of 624 x 160 units, and the tests lean on that link throughout. The
 * fixture gives each test a new keyboard at design size, whose keys have no codes until
 * applyKeyboardLayout() is called.
 */
#include <gtest/gtest.h>

#include "keyboard/pk_VirtualKeyboard.h"
#include "KeyboardTestSupport.h"

namespace
{
using namespace plakoris::test;

struct VirtualKeyboardTest : public ::testing::Test
{
    // Declared before the keyboard, which takes it in its constructor: members are built in this
    // order and destroyed in reverse.
    TestKeyboardServices services;
    pk_VirtualKeyboard keyboard { services, nullptr };
};

TEST_F (VirtualKeyboardTest, KeysCarryTheirTriggersAndLieOnTheirDesignRectangles)
{
    // An assertion, because the loop below indexes keys up to 77.
    ASSERT_EQ (keyboard.keys.size(), 78);
    EXPECT_EQ (keyboard.getWidth(), 624);
    EXPECT_EQ (keyboard.getHeight(), 160);

    for (int i = 0; i < 78; ++i)
    {
        const auto* key = keyboard.keys[i];
        EXPECT_EQ (key->getTrigger(), VxLib::Trigger (1, 100 + i));
        EXPECT_EQ (key->getBounds(), pk_VirtualKeyboard::getDesignRectangle (i)) << i;
        EXPECT_EQ (key->getParentComponent(), &keyboard);
        EXPECT_TRUE (key->isVisible());
        // Without a layout applied, a key has no code and shows as disabled.
        EXPECT_EQ (key->getKeyCode(), -1);
        EXPECT_EQ (key->getDisplayMode(), Pk_keyb::disabledKey);
    }

    // A few rectangles straight from the drawing of the keyboard.
    EXPECT_EQ (pk_VirtualKeyboard::getDesignRectangle (27), juce::Rectangle<int> (440, 32, 40, 64));
    EXPECT_EQ (pk_VirtualKeyboard::getDesignRectangle (56), juce::Rectangle<int> (128, 128, 192, 32));
    EXPECT_EQ (pk_VirtualKeyboard::getDesignRectangle (68), juce::Rectangle<int> (592, 32, 32, 64));
    EXPECT_EQ (pk_VirtualKeyboard::getDesignRectangle (76), juce::Rectangle<int> (496, 128, 64, 32));
    // One past the last index gives an empty rectangle.
    EXPECT_TRUE (pk_VirtualKeyboard::getDesignRectangle (78).isEmpty());
}

TEST_F (VirtualKeyboardTest, TheDesignCoversTheTwoBlocksWithoutOverlapAndLeavesOnlyTheDesignedHoles)
{
    // Paint every key's design rectangle into a grid of design units.
    std::vector<int> owner (624 * 160, -1);
    // Right and bottom edges are exclusive, so keys that only touch share no unit. Key 27 at (440,
    // 32) with size 40 x 64 fills x 440 to 479 and y 32 to 95, starting at index 32 * 624 + 440 =
    // 20408.
    for (int i = 0; i < 78; ++i)
    {
        const auto r = pk_VirtualKeyboard::getDesignRectangle (i);
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                EXPECT_EQ (owner[(size_t) (y * 624 + x)], -1) << "keys " << i << " and " << owner[(size_t) (y * 624 + x)];
                owner[(size_t) (y * 624 + x)] = i;
            }
    }

    // The holes: the gap between the blocks, the row end beside Return.
    int holes = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 624; ++x)
            if (owner[(size_t) (y * 624 + x)] == -1)
            {
                ++holes;
                // Allowed are the columns 480 to 495 over the full height and the block 432 to 439
                // in the second row, just left of key 27.
                EXPECT_TRUE ((x >= 480 && x < 496) || (y >= 32 && y < 64 && x >= 432 && x < 440)) << x << ", " << y;
            }
    // The check above only limits where holes may be; the count of 2560 + 256 = 2816 units demands
    // that these areas are wholly empty.
    EXPECT_EQ (holes, 16 * 160 + 8 * 32);
}

TEST_F (VirtualKeyboardTest, KeysThatTouchInTheDesignTouchAtEverySize)
{
    // 312 x 80 is exactly half the design. Sizes such as 1001 x 257 and 97 x 31 do not divide
    // evenly and force rounding, and 0 x 0 must not give negative sizes.
    const std::pair<int, int> sizes[] = { { 624, 160 }, { 312, 80 }, { 585, 208 }, { 1001, 257 }, { 97, 31 }, { 0, 0 }, { 623, 159 } };

    for (const auto& [w, h] : sizes)
    {
        // The keys are laid out during this call, so their bounds can be read at once.
        keyboard.setSize (w, h);

        for (int i = 0; i < 78; ++i)
        {
            const auto di = pk_VirtualKeyboard::getDesignRectangle (i);
            const auto bi = keyboard.keys[i]->getBounds();
            EXPECT_GE (bi.getWidth(), 0);
            EXPECT_GE (bi.getHeight(), 0);

            // Keys are compared even when they lie in different rows, so one design edge must land
            // on one pixel everywhere. That needs edges to be rounded, not sizes: at width 585 key
            // 27 has x 412.5 and width 37.5, and rounding both up ends at 413 + 38 = 451, while
            // its right edge 480 scales to exactly 450.
            for (int j = 0; j < 78; ++j)
            {
                const auto dj = pk_VirtualKeyboard::getDesignRectangle (j);
                const auto bj = keyboard.keys[j]->getBounds();

                // Shared design edges are shared screen edges; design overlaps never occur,
                // so screen overlaps must not either.
                if (di.getRight() == dj.getX())
                    EXPECT_EQ (bi.getRight(), bj.getX()) << w << "x" << h << " keys " << i << ", " << j;
                if (di.getBottom() == dj.getY())
                    EXPECT_EQ (bi.getBottom(), bj.getY()) << w << "x" << h << " keys " << i << ", " << j;
                if (i != j && w > 0 && h > 0)
                    EXPECT_FALSE (bi.intersects (bj)) << w << "x" << h << " keys " << i << ", " << j;
            }
        }
    }

    keyboard.setSize (312, 80);
    EXPECT_EQ (keyboard.keys[56]->getBounds(), juce::Rectangle<int> (64, 64, 96, 16));

    // Only one side is zero here, which the sizes above leave out.
    keyboard.setSize (0, 80);
    for (auto* key : keyboard.keys)
        EXPECT_EQ (key->getWidth(), 0);
}

TEST_F (VirtualKeyboardTest, ShowOperationsMarkExactlyTheKeysInTheSetAndRepaintOnlyChangedOnes)
{
    std::vector<RepaintCounter*> counters;
    for (auto* key : keyboard.keys)
        counters.push_back (RepaintCounter::install (*key));

    // Packs triggers into a set of ids, the form the show operations take.
    auto ids = [] (std::initializer_list<VxLib::Trigger> triggers)
    {
        juce::SortedSet<juce::int64> set;
        for (const auto& t : triggers)
            set.add (t.getTriggerId());
        return set;
    };

    using Show = void (pk_VirtualKeyboard::*) (const juce::SortedSet<juce::int64>&);
    using Read = bool (Pk_keyb::*)() const noexcept;
    // Pairs each show operation with the getter of its mark, so both run through the same steps.
    // The last step is an empty set, which leaves the keys unmarked for the next operation.
    const std::pair<Show, Read> operations[] = { { &pk_VirtualKeyboard::showSelectedKeys, &Pk_keyb::isSelected },
                                                 { &pk_VirtualKeyboard::showPressedKeys, &Pk_keyb::isPressed } };

    for (const auto& [show, read] : operations)
    {
        // Ids of a queue entry and of other types with a key's code mark nothing.
        const std::pair<juce::SortedSet<juce::int64>, std::vector<int>> steps[] = {
            { ids ({ VxLib::Trigger (1, 100), VxLib::Trigger (1, 177), VxLib::Trigger (1, 140) }), { 0, 40, 77 } },
            { ids ({ VxLib::Trigger (1, 100), VxLib::Trigger (1, 141), VxLib::Trigger (3, 10001) }), { 0, 41 } },
            { ids ({ VxLib::Trigger (3, 105), VxLib::Trigger (51, 105), VxLib::Trigger (1, 99), VxLib::Trigger (1, 178) }), {} },
            { ids ({}), {} },
        };

        std::vector<int> before;
        for (const auto& [set, marked] : steps)
        {
            // Reset for each step, so a count belongs to this one call.
            for (auto* c : counters)
                c->count = 0;

            (keyboard.*show) (set);

            // From { 0, 40, 77 } to { 0, 41 } the keys 40, 41 and 77 must repaint, while key 0
            // stays marked and must not.
            for (int i = 0; i < 78; ++i)
            {
                const bool expected = std::find (marked.begin(), marked.end(), i) != marked.end();
                const bool was = std::find (before.begin(), before.end(), i) != before.end();
                EXPECT_EQ ((keyboard.keys[i]->*read)(), expected) << i;
                EXPECT_EQ (counters[(size_t) i]->count > 0, expected != was) << i;
            }
            before = marked;
        }
    }
}

TEST_F (VirtualKeyboardTest, KeyCodeLookupsFollowTheLayoutAndIgnoreOtherTriggers)
{
    EXPECT_EQ (keyboard.getKeyCodeForTrigger ({ 1, 101 }), -1);
    EXPECT_FALSE (keyboard.hasKeyCodeForTrigger ({ 1, 101 }));

    keyboard.applyKeyboardLayout (2);

    struct Case
    {
        VxLib::Trigger trigger;
        int code;
    };
    // Key 20 is Y and key 42 is Z, as on a QWERTY keyboard. Keys 13, 14 and 77 have no code in
    // this layout, 99 and 178 lie just outside the keys, and type 3 with code 101 must not pass
    // for key 1.
    const Case cases[] = {
        { { 1, 101 }, '1' },  { { 1, 120 }, 'Y' },  { { 1, 142 }, 'Z' }, { { 1, 156 }, ' ' },
        { { 1, 176 }, juce::KeyPress::numberPad0 }, { { 1, 113 }, -1 },  { { 1, 114 }, -1 },
        { { 1, 177 }, -1 },   { { 1, 99 }, -1 },    { { 1, 178 }, -1 },  { { 3, 101 }, -1 },
        { { 0, -1 }, -1 },    { { 51, 0 }, -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (keyboard.getKeyCodeForTrigger (c.trigger), c.code) << c.trigger.getType() << "/" << c.trigger.getCode();
        EXPECT_EQ (keyboard.hasKeyCodeForTrigger (c.trigger), c.code != -1) << c.trigger.getCode();
        // The way back gives the key index, not the trigger code: 'Y' leads to 120 - 100 = 20.
        if (c.code != -1 && c.trigger.getType() == 1)
            EXPECT_EQ (keyboard.findKeyIndexForKeyCode (c.code), c.trigger.getCode() - 100);
    }

    // -1 means no code, so it must find no key, although several keys answer with it.
    EXPECT_EQ (keyboard.findKeyIndexForKeyCode (-1), -1);
}
} // namespace
