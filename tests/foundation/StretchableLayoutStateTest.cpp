/*
 * Checks that the positions in a juce::StretchableLayoutManager can be saved to a juce::ValueTree
 * and put back. A fixture lays out three items of known size, a helper reads the saved positions
 * as a list, and the tests compare them with the layout's own figures. The second test restores
 * hand-made trees into one layout, so each restore starts from where the one before left it.
 */
#include <gtest/gtest.h>

#include "foundation/StretchableLayoutState.h"

namespace
{
struct ThreeItems
{
    ThreeItems()
    {
        layout.setItemLayout (0, 10, 1000, 100);
        layout.setItemLayout (1, 10, 1000, 50);
        layout.setItemLayout (2, 10, 1000, 250);
        // The preferred sizes 100, 50 and 250 add up to the width of 400, so they fit without
        // stretching. No components are passed: the call only works out sizes.
        layout.layOutComponents (nullptr, 0, 0, 0, 400, 100, false, true);
    }

    juce::StretchableLayoutManager layout;
};

std::vector<int> positionsOf (const juce::ValueTree& tree)
{
    std::vector<int> positions;
    for (const auto& item : tree)
        positions.push_back (item.getProperty ("position"));
    return positions;
}
} // namespace

TEST (StretchableLayoutState, StoresTheRunningSumOfSizesForFourItems)
{
    ThreeItems three;
    const int p = three.layout.getItemCurrentAbsoluteSize (0);
    const int q = three.layout.getItemCurrentAbsoluteSize (1);
    const int r = three.layout.getItemCurrentAbsoluteSize (2);
    ASSERT_EQ (p + q + r, 400);

    const auto tree = VxLib::saveStretchableLayoutState (three.layout);
    EXPECT_EQ (tree.getType().toString(), "StretchableLayoutManagerState");
    for (const auto& item : tree)
        EXPECT_EQ (item.getType().toString(), "Item");
    // Three items give four entries because the total comes last: 0, 100, 150, 400.
    EXPECT_EQ (positionsOf (tree), (std::vector<int> { 0, p, p + q, p + q + r }));
}

TEST (StretchableLayoutState, RestoreMovesItemsAndIgnoresOtherTrees)
{
    const auto stateWith = [] (const juce::Identifier& type, juce::var secondPosition)
    {
        juce::ValueTree second ("Item");
        // A void argument leaves the property out altogether, which is not the same as storing a
        // zero.
        if (! secondPosition.isVoid())
            second.setProperty ("position", secondPosition, nullptr);
        return juce::ValueTree (type, {}, { juce::ValueTree ("Item", { { "position", 0 } }), second });
    };

    ThreeItems target;
    const auto before = positionsOf (VxLib::saveStretchableLayoutState (target.layout));
    ASSERT_EQ (before[1], 100);

    // The tree holds a usable position, so only its type can be the reason that nothing moves.
    VxLib::restoreStretchableLayoutState (target.layout, stateWith ("Other", 150));
    EXPECT_EQ (positionsOf (VxLib::saveStretchableLayoutState (target.layout)), before);

    VxLib::restoreStretchableLayoutState (target.layout, stateWith ("StretchableLayoutManagerState", 150));
    EXPECT_EQ (target.layout.getItemCurrentPosition (1), 150);

    // A number stored as text has to work like the number itself.
    VxLib::restoreStretchableLayoutState (target.layout, stateWith ("StretchableLayoutManagerState", "170"));
    EXPECT_EQ (target.layout.getItemCurrentPosition (1), 170);

    // Without "position" the item goes to 0, which the layout limits to the earliest place
    // it allows (item 0's minimum size); absurd stored numbers are limited the same way.
    VxLib::restoreStretchableLayoutState (target.layout, stateWith ("StretchableLayoutManagerState", {}));
    EXPECT_EQ (target.layout.getItemCurrentPosition (1), 10);

    VxLib::restoreStretchableLayoutState (target.layout, stateWith ("StretchableLayoutManagerState", -1.0e300));
    EXPECT_EQ (target.layout.getItemCurrentPosition (1), 10);
}
