#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "gui/MouseTestSupport.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
// Needs the X display: the editor is a window on the desktop and the drag arrives as the
// windowing system's mouse events through its peer.
struct QueueOnScreen : public QueueTest
{
    /** An editor with one queue whose `count` entries are filled, entry 4 selected (the
        selection a drag carries), as a window on the desktop; returns its peer. */
    juce::ComponentPeer* showQueueOnDesktop (int count)
    {
        makeEditor (1400, 800);
        addQueues (1);
        const int id = queue().getListId();

        for (int p = 0; p < count; ++p)
            map (Trigger::forQueueItem (id, p), VxLib::PlayPlanAction (VxLib::PlayPlanAction::AudioInAction), colourOfEntry (p));

        project().updateQueueSize (id);
        services->selection.add (Trigger::forQueueItem (id, 4).getTriggerId());
        editor->refreshQueuePanels();

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoopFor (200);
        return editor->getPeer();
    }
};

TEST_F (QueueOnScreen, ARealDragOfAnEntryOntoAGapInsertsItThere)
{
    auto* peer = showQueueOnDesktop (6);
    ASSERT_NE (peer, nullptr);
    const int id = queue().getListId();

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

// The row of a dragged entry stays while the view scrolls away from it (a drag whose source
// goes ends), so the entry can be dragged to a gap far down a long queue.
TEST_F (QueueOnScreen, ADragGoesOnWhileTheListScrollsAwayFromItsEntry)
{
    auto* peer = showQueueOnDesktop (200);
    ASSERT_NE (peer, nullptr);
    const int id = queue().getListId();

    auto& list = panel().getContentList();
    auto& view = panel().getViewport();
    auto* entry = list.getKey (4);
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->isShowing());

    using Source = juce::MouseInputSource::InputSourceType;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::currentTimeMillis();
    const auto from = editor->getLocalPoint (entry, entry->getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (Source::mouse, from, {}, 0.0f, 0.0f, now);
    peer->handleMouseEvent (Source::mouse, from, left, 1.0f, 0.0f, now + 10);
    peer->handleMouseEvent (Source::mouse, from + juce::Point<float> (0.0f, 15.0f), left, 1.0f, 0.0f, now + 20);

    // Far down: the rows in view are made, the held one stays in the list.
    view.setViewPosition (0, 40 * 150 - 20);
    const auto inView = list.getRowsInView();
    ASSERT_GT (inView.getLength(), 3);
    EXPECT_EQ (list.getKeys().size(), inView.getLength() + 1);
    EXPECT_EQ (list.getKey (4), entry);
    EXPECT_EQ (entry->getParentComponent(), &list);
    EXPECT_EQ (list.getKey (3), nullptr);

    auto* gap = list.getGap (152);
    ASSERT_NE (gap, nullptr);
    ASSERT_TRUE (gap->isShowing());
    const auto to = editor->getLocalPoint (gap, juce::Point<int> (gap->getWidth() / 2, 2)).toFloat();
    ASSERT_EQ (editor->getComponentAt (to.roundToInt()), gap);
    peer->handleMouseEvent (Source::mouse, to, left, 1.0f, 0.0f, now + 30);
    peer->handleMouseEvent (Source::mouse, to, {}, 0.0f, 0.0f, now + 40);

    ASSERT_TRUE (runMessageLoopUntil ([&] { const auto e = entriesOf (id); return e.count (152) != 0 && e.at (152) == 4; }));
    const auto entries = entriesOf (id);
    EXPECT_EQ (entries.count (4), 0u) << "the entry left its place";
    EXPECT_EQ (entries.at (151), 151);
    EXPECT_EQ (entries.at (153), 152);
    EXPECT_EQ (entries.at (200), 199);
    EXPECT_EQ (project().getUndoDescription(), "Items Moved");

    // Once the button is up the row out of view goes.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return list.getKey (4) == nullptr; }));
    editor->removeFromDesktop();
}
} // namespace
