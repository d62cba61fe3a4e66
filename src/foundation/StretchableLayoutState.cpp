#include "foundation/StretchableLayoutState.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/VarConversion.h"

namespace VxLib
{
namespace
{
constexpr int numStoredItems = 4;
} // namespace

juce::ValueTree saveStretchableLayoutState (const juce::StretchableLayoutManager& layout)
{
    juce::ValueTree tree (Keys::StretchableLayoutManagerState);
    int position = 0;

    for (int i = 0; i < numStoredItems; ++i)
    {
        juce::ValueTree item (Keys::Item);
        item.setProperty (Keys::position, position, nullptr);
        tree.appendChild (item, nullptr);
        position += layout.getItemCurrentAbsoluteSize (i);
    }

    return tree;
}

void restoreStretchableLayoutState (juce::StretchableLayoutManager& layout, const juce::ValueTree& tree)
{
    if (tree.getType() != Keys::StretchableLayoutManagerState)
        return;

    for (int i = 0; i < tree.getNumChildren(); ++i)
        layout.setItemPosition (i, varToInt (tree.getChild (i).getProperty (Keys::position, 0)));
}
} // namespace VxLib
