/*
 * Drives a Project through edits and checks its undo history: what files a step, what one undo
 * takes back, and what a kept step holds on to. Each test gets a fresh project on recording
 * services, and small helpers edit and read its key mapping. A ScopedUndo files its step when the
 * scope closes, while deferred edits are gathered into one step that the message loop files later,
 * so tests of the latter have to run the loop. In both cases the undo call comes before the edit,
 * because it marks the state to return to.
 */
#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "support/TestHelpers.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
class UndoFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = std::make_unique<Project> (services.services, nullptr, false);
    }

    /** Puts an item with the volume on the key inside an undo step. */
    void setVolumeOnKey (int key, double decibels, const juce::String& description = "change volume")
    {
        // Must be opened before the mapping is touched and closes at the end of the function, so
        // the step spans exactly this edit.
        const Project::ScopedUndo undo (*project, description);
        auto action = makeSampleAction (1);
        action.volume = decibels;
        mapping().setActionForTrigger (Trigger::forKey (key), action, juce::Colours::red);
    }

    double volumeOnKey (int key)
    {
        // A key without an entry reads as NaN, which equals nothing, so a comparison with an
        // expected volume fails instead of passing by chance.
        const auto entry = mapping().findActionForTrigger (Trigger::forKey (key));
        return entry != nullptr ? entry->action.volume : std::nan ("");
    }

    VxLib::TriggerActionMapping& mapping() { return project->getKeyMapping(); }

    // Declared before the project because members are destroyed in reverse order: the project
    // works on these services and must go first.
    RecordingProjectServices services;
    std::unique_ptr<Project> project;
};

//==============================================================================
TEST_F (UndoFixture, AnEditThatChangesNothingFilesNoStep)
{
    setVolumeOnKey (0, -3.0, "first");
    ChangeCounter filed;
    services.services.undoStepFiled.addChangeListener (&filed);

    setVolumeOnKey (0, -3.0, "same value again");
    // Gives a change message that is still queued the time to arrive; without it a count of 0
    // would prove little.
    runMessageLoopFor (20);

    EXPECT_EQ (project->getNumUndoSteps(), 1);
    EXPECT_EQ (project->getUndoDescription(), "first");
    EXPECT_EQ (filed.count, 0);
    // The counter is a local while the broadcaster lives on in the fixture, so it has to be taken
    // off before the test ends.
    services.services.undoStepFiled.removeChangeListener (&filed);
}

TEST_F (UndoFixture, ElevenEditsKeepTheNewestTen)
{
    // Volumes run from -1 to -11, one step each. The history holds ten, so the step "edit 1" drops
    // out.
    for (int i = 1; i <= 11; ++i)
        setVolumeOnKey (0, -(double) i, "edit " + juce::String (i));

    EXPECT_EQ (project->getNumUndoSteps(), 10);
    EXPECT_EQ (project->getUndoDescription(), "edit 11");

    for (int i = 11; i >= 2; --i)
    {
        EXPECT_EQ (project->getUndoDescription(), "edit " + juce::String (i));
        project->undo();
        // Undoing edit i brings back the volume set by edit i - 1: the first undo gives -10, the
        // last one -1.
        EXPECT_EQ (volumeOnKey (0), -(double) (i - 1));
    }

    EXPECT_EQ (project->getNumUndoSteps(), 0);
    EXPECT_EQ (project->getUndoDescription(), "");

    project->undo();
    EXPECT_EQ (volumeOnKey (0), -1.0) << "the first edit can no longer be undone";
}

TEST_F (UndoFixture, QuickContinuousEditsBecomeOneStepWithJoinedDescriptions)
{
    setVolumeOnKey (0, 0.0, "baseline");

    // A description that is repeated is joined only once, in the order of first use, so these four
    // give two names.
    for (const auto* description : { "change volume", "change volume", "change pitch", "change volume" })
    {
        project->addDeferredUndoEdit (description);
        mapping().editActionForTrigger (Trigger::forKey (0), [] (VxLib::TriggerAction& entry) { entry.action.volume -= 1.0; });
    }

    EXPECT_TRUE (project->isDeferredUndoStepPending());
    EXPECT_EQ (project->getNumUndoSteps(), 1) << "nothing is filed while the edits go on";

    // The second step is filed only by the running message loop, once the edits have paused.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return project->getNumUndoSteps() == 2; }));
    EXPECT_EQ (project->getUndoDescription(), "change volume, change pitch");

    project->undo();
    // The four edits took the volume from 0 to -4, and the single undo returns to the state before
    // the first of them.
    EXPECT_EQ (volumeOnKey (0), 0.0) << "one undo takes back all four edits";
}

TEST_F (UndoFixture, AnUndoStepFilesAPendingDeferredStepFirst)
{
    // Creating a queue files a step of its own, which is the first of the three counted below.
    const auto queueId = project->createQueue ("Q");
    project->addDeferredUndoEdit ("change volume");
    mapping().setActionForTrigger (Trigger::forKey (0), makeSampleAction (1), juce::Colours::red);

    // An ordinary step must not overtake the waiting one: the volume edit is filed first, so the
    // history keeps the order in which the edits were made.
    project->editQueue (queueId, "change solo-play queue", [] (Queue& q) { q.setSoloPlay (false); });

    EXPECT_FALSE (project->isDeferredUndoStepPending());
    ASSERT_EQ (project->getNumUndoSteps(), 3);
    EXPECT_EQ (project->getUndoDescription(), "change solo-play queue");

    project->undo();
    EXPECT_TRUE (project->findQueue (queueId)->isSoloPlay());
    EXPECT_EQ (project->getUndoDescription(), "change volume");

    project->undo();
    // The key had no entry before the deferred edit, so taking that edit back removes the entry
    // altogether.
    EXPECT_EQ (mapping().findActionForTrigger (Trigger::forKey (0)), nullptr);
    EXPECT_EQ (project->getUndoDescription(), "create new queue: Q");
}

TEST_F (UndoFixture, UndoDuringAPendingDeferredStepTakesBackThatEditOnly)
{
    setVolumeOnKey (0, -3.0, "set level");

    // A fader drag that has just ended: its step is still waiting for its second.
    project->addDeferredUndoEdit ("change volume");
    mapping().editActionForTrigger (Trigger::forKey (0), [] (VxLib::TriggerAction& entry) { entry.action.volume = -20.0; });
    ASSERT_TRUE (project->isDeferredUndoStepPending());

    project->undo();
    EXPECT_EQ (volumeOnKey (0), -3.0) << "the drag is taken back, the step before stays";
    // The undo uses up the waiting step, so nothing is left for the timer to file.
    EXPECT_FALSE (project->isDeferredUndoStepPending());
    EXPECT_EQ (project->getUndoDescription(), "set level");

    // No step turns up later to re-apply the drag.
    ASSERT_TRUE (runMessageLoopForTimerTicks (Project::deferredUndoDelayMs));
    EXPECT_EQ (volumeOnKey (0), -3.0);
    EXPECT_EQ (project->getNumUndoSteps(), 1);
    EXPECT_EQ (project->getUndoDescription(), "set level");
}

TEST_F (UndoFixture, UndoingADeletedQueueBringsItBackWithItsEntriesAndFiles)
{
    const auto queueId = project->createQueue ("Songs");
    // Changes a setting away from what a new queue has, so that the check after the undo can tell
    // the old queue from one newly made.
    project->editQueue (queueId, "change repeat-all queue", [] (Queue& q) { q.setRepeatAll (false); });
    mapping().setActionForTrigger (Trigger::forQueueItem (queueId, 0), makeSampleAction (41), juce::Colours::red);
    mapping().setActionForTrigger (Trigger::forQueueItem (queueId, 1), makeSampleAction (42), juce::Colours::red);
    project->triggerQueue (queueId, 48000.0);

    project->deleteQueue (queueId);
    ASSERT_EQ (project->findQueue (queueId), nullptr);

    // The step keeps the files of its entries in the pool.
    EXPECT_TRUE (mapping().collectUsedPoolItemIds (true).contains (41));
    // The recorded list is read as the ids to keep, so finding 42 in it means that the file stays.
    EXPECT_TRUE (services.log.removeRequests.back().contains (42));

    ChangeCounter rebuilt;
    services.services.updateForNewProject.addChangeListener (&rebuilt);
    project->undo();

    auto* queue = project->findQueue (queueId);
    ASSERT_NE (queue, nullptr);
    EXPECT_EQ (queue->getListName(), "Songs");
    EXPECT_EQ (queue->getCurrentPosition(), 1);
    EXPECT_FALSE (queue->isRepeatAll());
    EXPECT_NE (mapping().findActionForTrigger (Trigger::forQueueItem (queueId, 1)), nullptr);
    // The rebuild notice arrives through the message loop, so the test waits for it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rebuilt.count == 1; }));
    // A counter set back with the rest of the state could hand out the id of the restored queue a
    // second time.
    EXPECT_EQ (project->createQueue ("next"), 1) << "the id counter is not undone";
    services.services.updateForNewProject.removeChangeListener (&rebuilt);
}

TEST_F (UndoFixture, AStepKeepsTheFilesOfTheStateItRestoresForAsLongAsItIsKept)
{
    {
        // The braces matter: each guard files its step on leaving its block, and a second guard
        // opened inside the first would join it.
        const Project::ScopedUndo undo (*project, "drop file");
        mapping().setActionForTrigger (Trigger::forKey (7), makeSampleAction (41), juce::Colours::red);
    }

    {
        const Project::ScopedUndo undo (*project, "delete item");
        mapping().removeActionOfTrigger (Trigger::forKey (7));
    }

    // Nine more steps push "drop file" out of the history; "delete item" still restores 41.
    for (int i = 1; i <= 9; ++i)
        setVolumeOnKey (0, -(double) i);

    // Two scoped steps and nine volume edits make 11; the limit of ten drops the oldest.
    ASSERT_EQ (project->getNumUndoSteps(), 10);
    // No key refers to 41 any more, so it can only be reported on account of the kept step.
    EXPECT_TRUE (mapping().collectUsedPoolItemIds (true).contains (41));

    // Emptied so that back() below reads the request of the next call and not an earlier one.
    services.log.removeRequests.clear();
    mapping().removeUnusedPoolItems();
    EXPECT_TRUE (services.log.removeRequests.back().contains (41));
}

TEST_F (UndoFixture, UndoReleasesOnlyTheVoicesWhoseItemsVanished)
{
    const auto keyA = Trigger::forKey (0), keyB = Trigger::forKey (1), keyC = Trigger::forKey (2), keyE = Trigger::forKey (4);
    // These three edits run outside any undo scope and file no step; they are the state the undo
    // returns to.
    mapping().setActionForTrigger (keyA, makeSampleAction (5), juce::Colours::red);
    mapping().setActionForTrigger (keyB, makeSampleAction (9), juce::Colours::red);
    mapping().setActionForTrigger (keyE, makeSampleAction (3), juce::Colours::red);

    {
        const Project::ScopedUndo undo (*project, "edit");
        // Four kinds of change in one step: A gets another file, B loses its item, C gains one,
        // and E keeps file 3 with a lower volume.
        mapping().setActionForTrigger (keyA, makeSampleAction (6), juce::Colours::red);
        mapping().removeActionOfTrigger (keyB);
        mapping().setActionForTrigger (keyC, makeSampleAction (8), juce::Colours::red);
        auto volumeOnly = makeSampleAction (3);
        volumeOnly.volume = -12.0;
        mapping().setActionForTrigger (keyE, volumeOnly, juce::Colours::red);
    }

    auto& pool = RecordingProjectServices::poolOf (*project);
    // Voices that match the mapping after the edit, plus one that belongs to no trigger.
    pool.voices = { { keyA, 6 }, { keyC, 8 }, { keyE, 3 }, { Trigger(), -1 } };
    project->undo();

    // A now plays another file and C is gone; E's item is still there, only quieter.
    EXPECT_EQ (services.log.releasedVoiceTriggers, (std::vector<Trigger> { keyA, keyC }));
    EXPECT_EQ (services.log.lastFadeSeconds, Project::undoReleaseFadeSeconds);
    // Of the four voices E's and the one without a trigger remain; the latter must not be mistaken
    // for one whose item vanished.
    ASSERT_EQ (pool.voices.size(), 2u);
    EXPECT_EQ (pool.voices[0].trigger, keyE);
}

TEST_F (UndoFixture, RedoChangesNothing)
{
    setVolumeOnKey (0, -4.0);
    project->undo();
    project->redo();
    // The undo removed the entry, and NaN shows that redo did not bring it back.
    EXPECT_TRUE (std::isnan (volumeOnKey (0)));
    EXPECT_EQ (project->getNumUndoSteps(), 0);
}

TEST_F (UndoFixture, AStepWithoutSnapshotIsNeverFiled)
{
    mapping().setActionForTrigger (Trigger::forKey (0), makeSampleAction (1), juce::Colours::red);
    // No ScopedUndo came before this call, so there is no earlier state for the step to hold.
    project->pushUndoStep ("no begin", true);

    EXPECT_EQ (project->getNumUndoSteps(), 0) << "undoing it would have emptied the mapping";
}
} // namespace

namespace
{
TEST_F (UndoFixture, ScopesOpenedInsideAnotherJoinItsOneStep)
{
    setVolumeOnKey (0, -1.0, "before");

    {
        const Project::ScopedUndo outer (*project, "Files Dropped");
        setVolumeOnKey (1, -2.0, "inner one");
        setVolumeOnKey (0, -3.0, "inner two");
        EXPECT_EQ (project->getNumUndoSteps(), 1) << "nothing is filed while the outer scope is open";
    }

    EXPECT_EQ (project->getNumUndoSteps(), 2);
    // The step carries the outer description alone; those of the inner scopes are not joined to it
    // as deferred ones are.
    EXPECT_EQ (project->getUndoDescription(), "Files Dropped");

    project->undo();
    // The inner scope had moved key 0 from -1 to -3; going back to -1 shows that the snapshot
    // dates from the opening of the outer scope.
    EXPECT_EQ (volumeOnKey (0), -1.0) << "one undo restores the state before the outer scope";
    EXPECT_EQ (mapping().findActionForTrigger (Trigger::forKey (1)), nullptr);

    // After the outer scope closed, scopes file their own steps again.
    setVolumeOnKey (2, -4.0, "alone");
    EXPECT_EQ (project->getUndoDescription(), "alone");
}
} // namespace
