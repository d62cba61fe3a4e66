#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** The divider positions of a layout as a tree "StretchableLayoutManagerState" with four
    "Item" children whose "position" is the layout's current position of items 0 to 3
    (the sum of the current sizes before it; items the layout lacks add nothing). */
juce::ValueTree saveStretchableLayoutState (const juce::StretchableLayoutManager& layout);

/** Moves item i to the "position" of child i (0 when absent), for every child in order.
    A tree of another type changes nothing. Call on the message thread. */
void restoreStretchableLayoutState (juce::StretchableLayoutManager& layout, const juce::ValueTree& tree);
} // namespace VxLib
