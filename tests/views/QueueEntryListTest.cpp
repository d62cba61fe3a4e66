#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::PlayPlanAction;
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

        // The rows of the 440-pixel view: the gap of the row below its edge reaches 2 pixels in.
        const int shown = juce::jmin (c.size, 12);
        ASSERT_EQ (l.getKeys().size(), shown);
        ASSERT_EQ (l.getGaps().size(), shown);
        EXPECT_EQ (panel().getEntries(), l.getKeys());

        for (int p = 0; p < shown; ++p)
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

    show (queue().getSize(), 200, 460);
    EXPECT_EQ (list().getContentHeight(), 400000);

    panel().getViewport().setViewPosition (0, 400000);
    ASSERT_FALSE (list().getKeys().isEmpty());
    EXPECT_EQ (list().getKeys().getFirst()->getTrigger(), Trigger::forQueueItem (queueId(), 9990));
    EXPECT_EQ (list().getKeys().getLast()->getTrigger(), Trigger::forQueueItem (queueId(), 9999));
}

TEST_F (QueueEntryList, OnlyTheRowsInViewHaveComponentsAndScrollingBringsTheirs)
{
    // A long queue: every position holds an item named after it, 507 is selected and 733
    // is playing.
    const int id = queueId(), count = 1000;

    for (int p = 0; p < count; ++p)
    {
        PlayPlanAction item (PlayPlanAction::AudioInAction);
        item.textDesc = "entry " + juce::String (p);
        map (Trigger::forQueueItem (id, p), item, colourOfEntry (p));
    }

    PlayPlanAction sample (PlayPlanAction::PlaySampleAction);
    sample.codeNum = addToneFile ("tone.wav", 1, 441000);
    sample.textDesc = "entry 733";
    sample.playMode = PlayPlanAction::PlayOnce;
    map (Trigger::forQueueItem (id, 733), sample, colourOfEntry (733));
    pool().executePlayPlanAction (sample, Trigger::forQueueItem (id, 733), 44100.0);
    ASSERT_EQ (pool().getPlayingVoicesInfo().size(), 1u);

    project().updateQueueSize (id);
    services->selection.add (Trigger::forQueueItem (id, 507).getTriggerId());
    show (queue().getSize(), 200, 460); // a view of 400 pixels over 1009 positions
    auto& view = panel().getViewport();
    auto& l = list();
    ASSERT_EQ (view.getViewHeight(), 400);
    ASSERT_EQ (l.getContentHeight(), 40360);

    struct Case
    {
        int viewY, first, last;
    };

    // The top (the gap of row 10 reaches 2 pixels into the view), rows cut at both edges,
    // a jump back, the end (positions without items), a row's exact edge.
    const Case cases[] = { { 0, 0, 10 }, { 20210, 505, 515 }, { 29100, 727, 737 }, { 4000, 100, 110 },
                           { 39960, 999, 1008 }, { 39960 - 398, 989, 999 }, { 20, 0, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("view at " + juce::String (c.viewY));
        view.setViewPosition (0, c.viewY);
        ASSERT_EQ (view.getViewPositionY(), c.viewY);

        // The list's children are the arrow and one entry and one gap per row in view, in
        // position order, and nothing else.
        int numKeys = 0, numGaps = 0;

        for (auto* child : l.getChildren())
        {
            numKeys += dynamic_cast<Pk_keyb*> (child) != nullptr ? 1 : 0;
            numGaps += dynamic_cast<Pk_BetweenListDragTarget*> (child) != nullptr ? 1 : 0;
        }

        const int rows = c.last - c.first + 1;
        EXPECT_EQ (numKeys, rows);
        EXPECT_EQ (numGaps, rows);
        EXPECT_EQ (l.getNumChildComponents(), 2 * rows + 1);
        ASSERT_EQ (l.getKeys().size(), rows);
        ASSERT_EQ (l.getGaps().size(), rows);
        EXPECT_EQ (panel().getEntries(), l.getKeys());

        for (int i = 0; i < rows; ++i)
        {
            const int p = c.first + i;
            SCOPED_TRACE (p);
            auto* key = l.getKeys()[i];
            auto* gap = l.getGaps()[i];
            EXPECT_EQ (key->getTrigger(), Trigger::forQueueItem (id, p));
            EXPECT_EQ (gap->getTrigger(), Trigger::forQueueItem (id, p));
            EXPECT_EQ (key->getBounds(), juce::Rectangle<int> (30, 40 * p, l.getWidth() - 30, 40));
            EXPECT_EQ (gap->getBounds(), juce::Rectangle<int> (20, 40 * p - 2, l.getWidth() - 20, 4));
            EXPECT_EQ (key->getCaption(), p < count ? "entry " + juce::String (p) : juce::String());
            EXPECT_EQ (key->getItemColour(), p < count ? colourOfEntry (p) : juce::Colour (Pk_keyb::defaultItemArgb));
            EXPECT_EQ (key->isSelected(), p == 507);
            EXPECT_EQ (key->getPlayState().showPlaySymbol, p == 733) << "a row shows its voice as it comes into view";
            EXPECT_EQ (l.getComponentAt (60, 40 * p + 20), key);

            EXPECT_EQ (l.getComponentAt (60, 40 * p), gap) << "the gap lies over the entries around it";
        }
    }

    // For a person to look at: rows cut at both edges, one of them selected.
    view.setViewPosition (0, 20210);
    const auto image = paintComponent ("queue-panel-scrolled", panel());
    EXPECT_EQ (image.getWidth(), 200);

    // A click in the view moves the position, and the view follows it.
    view.setViewPosition (0, 20210);
    l.mouseDown (mouseEvent (l, { 10.0f, 20290.0f }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return l.getPositionPointer().getY() == 40 * 507; }));
    EXPECT_EQ (view.getViewPositionY(), 40 * 507 - 200);
    EXPECT_EQ (l.getKeys().getFirst()->getTrigger(), Trigger::forQueueItem (id, 502));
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

namespace
{
/** A queue of 300 entries whose position stands far down, saved with its project. */
struct StoredPosition : public QueueEntryList
{
    static constexpr int size = 300, position = 250;

    StoredPosition()
    {
        const int id = queueId();

        for (int p = 0; p < size; ++p)
            map (Trigger::forQueueItem (id, p), PlayPlanAction (PlayPlanAction::AudioInAction), colourOfEntry (p));

        project().updateQueueSize (id);
        queue().getPosition().set (position);
        EXPECT_TRUE (container->saveDocument (projectFile).wasOk());
    }

    /** Opens the saved project; the restored position's own broadcast goes by before any
        panel is there to hear it, as when the window comes after the project. */
    void openSavedProject()
    {
        ASSERT_TRUE (container->loadDocument (projectFile).wasOk());
        services->project = container->getProject();
        ASSERT_EQ (queue().getCurrentPosition(), position);
        queue().getPosition().timerCallback();
    }

    /** The arrow lies in the panel's view, its entry's top edge in the middle. */
    void expectPositionShown()
    {
        auto& view = panel().getViewport();
        ASSERT_GT (view.getViewHeight(), 40);
        EXPECT_EQ (view.getViewPositionY(), 40 * position - view.getHeight() / 2);
        EXPECT_TRUE (view.getViewArea().contains (list().getPositionPointer().getBounds()))
            << "view " << view.getViewArea().toString() << ", arrow " << list().getPositionPointer().getBounds().toString();
        ASSERT_NE (list().getKey (position), nullptr) << "the current entry's row is made";
    }

    juce::File projectFile = folder.getChildFile ("show.plakor");
};

TEST_F (StoredPosition, AProjectOpensWithItsQueueShowingTheCurrentPosition)
{
    // The project opened at start-up, before the window and its panels.
    deleteEditor();
    openSavedProject();
    makeEditor (1400, 800);
    services->updateForNewProject.sendChangeMessage();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->topComponent->queuePanels.size() == 1; }));
    expectPositionShown();

    // A project opened into the running window: the panels are made anew for it.
    queue().getPosition().set (0);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return panel().getViewport().getViewPositionY() == 0; }));
    openSavedProject();
    markPanels();
    services->updateForNewProject.sendChangeMessage();
    ASSERT_TRUE (waitForRebuild());
    expectPositionShown();
}

TEST_F (StoredPosition, APanelMadeAgainOrOpenedFromMinimisedShowsTheCurrentPosition)
{
    openSavedProject();
    markPanels();
    services->updateForNewProject.sendChangeMessage();
    ASSERT_TRUE (waitForRebuild());
    expectPositionShown();

    // Minimised and opened again with "+": the new panel shows the position, not the top.
    panel().getSizeButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return panel().isMinimised(); }));
    markPanels();
    panel().getSizeButton().triggerClick();
    ASSERT_TRUE (waitForRebuild());
    ASSERT_FALSE (panel().isMinimised());
    expectPositionShown();

    // A rebuild for another reason (a rename) keeps the position in view too.
    markPanels();
    panel().getNameLabel().setText ("Evening", juce::sendNotificationSync);
    ASSERT_TRUE (waitForRebuild());
    expectPositionShown();
}
} // namespace
