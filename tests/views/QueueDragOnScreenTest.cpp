#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "gui/MouseTestSupport.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
// Needs the X display: the editor is a window on the desktop and the drag arrives as the
// windowing system's mouse events through its peer.
TEST_F (QueueTest, ARealDragOfAnEntryOntoAGapInsertsItThere)
{
    makeEditor (1400, 800);
    addQueues (1);
    const int id = queue().getListId();
    fillQueue (id, { 0, 1, 2, 3, 4, 5 });
    editor->refreshQueuePanels();

    // Entry 4 is the selection the drag carries.
    services->selection.add (Trigger::forQueueItem (id, 4).getTriggerId());
    editor->refreshQueuePanels();

    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    runMessageLoopFor (200);

    auto& list = panel().getContentList();
    auto* entry = list.getKeys()[4];
    auto* gap = list.getGaps()[1];
    ASSERT_TRUE (entry->isShowing() && gap->isShowing());

    const auto from = editor->getLocalPoint (entry, entry->getLocalBounds().getCentre()).toFloat();
    const auto to = editor->getLocalPoint (gap, juce::Point<int> (gap->getWidth() / 2, 2)).toFloat();
    ASSERT_EQ (editor->getComponentAt (to.roundToInt()), gap);

    sendPeerDrag (*peer, from, to);
    runMessageLoopUntil ([&] { return entriesOf (id).count (5) != 0 && entriesOf (id).at (1) == 4; });

    EXPECT_EQ (entriesOf (id), (std::map<int, int> { { 0, 0 }, { 1, 4 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 5 } }));
    EXPECT_EQ (project().getUndoDescription(), "Items Moved");
    EXPECT_TRUE (services->selection.contains (Trigger::forQueueItem (id, 1).getTriggerId())) << "the moved entry stays selected";
    EXPECT_FALSE (gap->isHighlighted());
    editor->removeFromDesktop();
}
} // namespace
