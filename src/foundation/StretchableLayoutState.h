#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** The divider positions of a layout as a tree "StretchableLayoutManagerState" with four
    "Item" children whose "position" is the layout's current position of items 0 to 3
    (the sum of the current sizes before it; items the layout lacks add nothing).
    A totalSize above 0 (the size the layout was laid out in) is kept as "totalSize", so
    that the positions can be applied in proportion at another size. */
juce::ValueTree saveStretchableLayoutState (const juce::StretchableLayoutManager& layout, int totalSize = 0);

/** Moves item i to the "position" of child i (0 when absent), for every child in order.
    A tree of another type changes nothing. Call on the message thread.

    With a totalSize above 0 and a tree that holds the "totalSize" it was taken at, every
    position is first scaled by totalSize / stored "totalSize", and the children are
    applied from the last to the first: a layout clamps each move to its fixed items, and
    this way the first divider, the one that sets the others' room, lands exactly. */
void restoreStretchableLayoutState (juce::StretchableLayoutManager& layout, const juce::ValueTree& tree,
                                    int totalSize = 0);

/** Whether the tree is a state restoreStretchableLayoutState applies. */
bool isStretchableLayoutState (const juce::ValueTree& tree);
} // namespace VxLib
