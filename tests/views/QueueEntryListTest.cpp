#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "gui/MouseTestSupport.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
struct QueueEntryList : public QueueTest
{
    QueueEntryList()
    {
        makeEditor (1400, 800);
        addQueues (1);
    }

    QueueComponent::QueueContentList& list() { return panel().getContentList(); }
    int queueId() { return queue().getListId(); }

    /** Gives the queue the size and lays the panel out at w x h. */
    void show (int size, int w, int h)
    {
        queue().setSize (size);
        panel().setBounds (0, 0, w, h);
        panel().refreshEntries();
    }
};

TEST_F (QueueEntryList, EntriesGapsAndArrowForSeveralSizesAndPositions)
{
    struct Case
    {
        int size, width, position;
    };

    // Growing, shrinking and empty lists, the arrow at the first, a middle and a far row.
    const Case cases[] = { { 10, 200, 0 }, { 25, 320, 7 }, { 12, 120, 11 }, { 3, 90, 2 }, { 0, 200, 0 }, { 14, 400, 30 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + " positions, width " + juce::String (c.width) + ", at " + juce::String (c.position));
        queue().getPosition().set (c.position);
        show (c.size, c.width, 500);
        auto& l = list();

        const int listWidth = c.width - (c.size * 40 > 440 ? panel().getViewport().getScrollBarThickness() : 0);
        EXPECT_EQ (l.getContentHeight(), c.size * 40);
        EXPECT_EQ (l.getBounds(), juce::Rectangle<int> (0, 0, listWidth, c.size * 40));
        ASSERT_EQ (l.getKeys().size(), c.size);
        ASSERT_EQ (l.getGaps().size(), c.size);
        EXPECT_EQ (panel().getEntries(), l.getKeys());

        for (int p = 0; p < c.size; ++p)
        {
            auto* key = l.getKeys()[p];
            auto* gap = l.getGaps()[p];
            EXPECT_EQ (key->getBounds(), juce::Rectangle<int> (30, 40 * p, listWidth - 30, 40)) << p;
            EXPECT_EQ (gap->getBounds(), juce::Rectangle<int> (20, 40 * p - 2, listWidth - 20, 4)) << p;
            EXPECT_EQ (key->getTrigger(), Trigger::forQueueItem (queueId(), p));
            EXPECT_EQ (gap->getTrigger(), Trigger::forQueueItem (queueId(), p));
            EXPECT_EQ (key->getDisplayMode(), Pk_keyb::queueEntry);
            EXPECT_TRUE (key->isVisible() && gap->isVisible());

            // The gap lies over the entry above and the one below it.
            EXPECT_EQ (l.getComponentAt (60, 40 * p), gap);
            EXPECT_EQ (l.getComponentAt (60, 40 * p + 1), gap);
            EXPECT_EQ (l.getComponentAt (60, 40 * p + 20), key);
        }

        EXPECT_EQ (l.getPositionPointer().getBounds(), juce::Rectangle<int> (0, 40 * c.position, 25, 40));
    }
}

TEST_F (QueueEntryList, EntriesShowTheirItemsAndTheSelection)
{
    map (Trigger::forQueueItem (queueId(), 1), VxLib::PlayPlanAction (VxLib::PlayPlanAction::StopAllNowAction), juce::Colours::red);
    services->selection.add (Trigger::forQueueItem (queueId(), 2).getTriggerId());
    panel().refreshEntries();

    const auto& keys = list().getKeys();
    EXPECT_EQ (keys[1]->getCaption(), "Stop all now");
    EXPECT_EQ (keys[1]->getItemColour(), juce::Colours::red);
    EXPECT_EQ (keys[0]->getCaption(), "");
    EXPECT_TRUE (keys[2]->isSelected());
    EXPECT_FALSE (keys[1]->isSelected());
}

TEST_F (QueueEntryList, PositionsPastTheLastQueuePositionAreNotShown)
{
    // Entries up to 9995 make a queue of 10005 positions; the list ends at 9999.
    map (Trigger::forQueueItem (queueId(), 9995), VxLib::PlayPlanAction (VxLib::PlayPlanAction::StopAllNowAction), juce::Colours::red);
    project().updateQueueSize (queueId());
    ASSERT_EQ (queue().getSize(), 10005);

    panel().refreshEntries();
    EXPECT_EQ (list().getKeys().size(), 10000);
    EXPECT_EQ (list().getKeys().getLast()->getTrigger(), Trigger::forQueueItem (queueId(), 9999));
    EXPECT_EQ (list().getContentHeight(), 400000);
}

TEST_F (QueueEntryList, AClickBesideTheEntriesMovesThePositionWithoutAnUndoStep)
{
    show (20, 200, 200); // a view of 140 pixels
    const int steps = project().getNumUndoSteps();

    struct Case
    {
        float y;
        int position;
        int viewY;
    };

    // The current entry's top edge goes to the middle of the view where the list allows.
    const Case cases[] = { { 85.0f, 2, 10 }, { 499.6f, 12, 410 }, { 10.0f, 0, 0 }, { 779.0f, 19, 660 }, { 125.0f, 3, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        list().mouseDown (mouseEvent (list(), { 10.0f, c.y }));
        EXPECT_EQ (queue().getCurrentPosition(), c.position);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return list().getPositionPointer().getY() == 40 * c.position; }))
            << "the arrow follows within the variable's tick";
        EXPECT_EQ (panel().getViewport().getViewPositionY(), c.viewY);
    }

    EXPECT_EQ (project().getNumUndoSteps(), steps);

    // A position set elsewhere (a queue step) scrolls the list as well.
    queue().getPosition().set (15);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel().getViewport().getViewPositionY() == 530; }));

    // Without its queue the list ignores clicks and broadcasts.
    auto& orphan = list();
    project().deleteQueue (queueId());
    orphan.mouseDown (mouseEvent (orphan, { 10.0f, 45.0f }));
    orphan.changeListenerCallback (nullptr);
    EXPECT_EQ (orphan.getPositionPointer().getY(), 600);
}
} // namespace
