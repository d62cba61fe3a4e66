#pragma once

#include "EditorTestSupport.h"
#include "model/Queue.h"
#include "views/queue/QueueComponent.h"

namespace plakoris::test
{
/** A main editor with the project's queue panels: panels are found by queue index, the
    queue by its id. */
struct QueueTest : public EditorTest
{
    /** The panel of the queue at this index of the project's list. */
    QueueComponent& panel (int index = 0)
    {
        auto* p = dynamic_cast<QueueComponent*> (editor->topComponent->queuePanels[index]);
        EXPECT_NE (p, nullptr);
        return *p;
    }

    Queue& queue (int index = 0) { return *project().getQueues()[index]; }

    /** Marks the panels shown now, so that waitForRebuild can tell them from those a
        rebuild makes. An address can't: a new panel may get the deleted one's. */
    void markPanels()
    {
        for (auto* p : editor->topComponent->queuePanels)
            p->getProperties().set (builtBeforeMark, true);
    }

    /** Waits until the editor has rebuilt its panels after a project-update broadcast:
        none of those shown at markPanels() is left. */
    bool waitForRebuild()
    {
        return runMessageLoopUntil ([this]
        {
            for (auto* p : editor->topComponent->queuePanels)
                if (p->getProperties().contains (builtBeforeMark))
                    return false;

            return true;
        });
    }

    static inline const juce::Identifier builtBeforeMark { "builtBeforeTheRebuild" };

    /** A queue of `count` entries at positions 0.., each an "Audio In Trough" item whose
        colour's low bits name its position. */
    void fillQueue (int queueId, std::initializer_list<int> positions)
    {
        for (const int p : positions)
            map (VxLib::Trigger::forQueueItem (queueId, p), VxLib::PlayPlanAction (VxLib::PlayPlanAction::AudioInAction),
                 colourOfEntry (p));

        project().updateQueueSize (queueId);
    }

    static juce::Colour colourOfEntry (int position) { return juce::Colour (0xff000000u | (juce::uint32) (position + 1)); }

    /** Which original entry each position of the queue holds (by colour; -1 for an item of
        another colour), every filled position. */
    std::map<int, int> entriesOf (int queueId)
    {
        std::map<int, int> positions;

        for (const auto& e : project().getKeyMapping().getAllActions())
            if (e->trigger.getType() == VxLib::Trigger::QueueItemTrigger && e->trigger.getQueueId() == queueId)
            {
                const int low = (int) (e->colour.getARGB() & 0xffffff);
                positions[e->trigger.getQueuePosition()] = (e->colour.getAlpha() == 0xff && low <= 10000) ? low - 1 : -1;
            }

        return positions;
    }
};
} // namespace plakoris::test
