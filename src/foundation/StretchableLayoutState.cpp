/*
 * Turns a layout's divider positions into a value tree and puts them back. Saving adds up item
 * sizes into running positions; restoring checks the tree's type, then moves the items to the
 * positions as stored or scaled to a new total size.
 */
#include "foundation/StretchableLayoutState.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/VarConversion.h"

namespace VxLib
{
namespace
{
constexpr int numStoredItems = 4;
} // namespace

juce::ValueTree saveStretchableLayoutState (const juce::StretchableLayoutManager& layout, int totalSize)
{
    juce::ValueTree tree (Keys::StretchableLayoutManagerState);

    if (totalSize > 0)
        tree.setProperty (Keys::totalSize, totalSize, nullptr);
    int position = 0;

    for (int i = 0; i < numStoredItems; ++i)
    {
        juce::ValueTree item (Keys::Item);
        item.setProperty (Keys::position, position, nullptr);
        tree.appendChild (item, nullptr);
        // Added after the item is stored, so sizes 100, 8 and 200 give the positions 0, 100, 108
        // and 308.
        position += layout.getItemCurrentAbsoluteSize (i);
    }

    return tree;
}

bool isStretchableLayoutState (const juce::ValueTree& tree)
{
    return tree.getType() == Keys::StretchableLayoutManagerState;
}

void restoreStretchableLayoutState (juce::StretchableLayoutManager& layout, const juce::ValueTree& tree, int totalSize)
{
    if (! isStretchableLayoutState (tree))
        return;

    const auto positionOf = [&tree] (int i) { return varToInt (tree.getChild (i).getProperty (Keys::position, 0)); };
    const auto storedTotal = varToInt (tree.getProperty (Keys::totalSize, 0));

    // Without both totals there is no ratio to scale by, so the stored positions are applied
    // unchanged.
    if (totalSize <= 0 || storedTotal <= 0)
    {
        for (int i = 0; i < tree.getNumChildren(); ++i)
            layout.setItemPosition (i, positionOf (i));

        return;
    }

    const auto scale = (double) totalSize / (double) storedTotal;

    // A position of 100 stored at total 400 lands at 150 when the total is 600. The limit keeps
    // the product inside the int range before it is rounded.
    for (int i = tree.getNumChildren(); --i >= 0;)
        layout.setItemPosition (i, juce::roundToInt (juce::jlimit (-1.0e9, 1.0e9, positionOf (i) * scale)));
}
} // namespace VxLib
