#include "foundation/StretchableLayoutState.h"

#include "foundation/VarConversion.h"

namespace VxLib
{
namespace
{
const juce::Identifier stateType ("StretchableLayoutManagerState");
const juce::Identifier itemType ("Item");
const juce::Identifier positionKey ("position");
constexpr int numStoredItems = 4;
} // namespace

juce::ValueTree saveStretchableLayoutState (const juce::StretchableLayoutManager& layout)
{
    juce::ValueTree tree (stateType);
    int position = 0;

    for (int i = 0; i < numStoredItems; ++i)
    {
        juce::ValueTree item (itemType);
        item.setProperty (positionKey, position, nullptr);
        tree.appendChild (item, nullptr);
        position += layout.getItemCurrentAbsoluteSize (i);
    }

    return tree;
}

void restoreStretchableLayoutState (juce::StretchableLayoutManager& layout, const juce::ValueTree& tree)
{
    if (tree.getType() != stateType)
        return;

    for (int i = 0; i < tree.getNumChildren(); ++i)
        layout.setItemPosition (i, varToInt (tree.getChild (i).getProperty (positionKey, 0)));
}
} // namespace VxLib
