/*
 * Tests the position value behind a queue, the queue's stored form, and how a project steps
 * through queue entries. Most tests map entries to pool items, trigger the queue through the
 * project and compare what the recording pool logged with the position afterwards. Steps asked for
 * through requestQueueStepFromAudioThread wait until the message loop or runPendingQueueSteps
 * carries them out. Tests that count broadcasts call timerCallback and then run the message loop,
 * because setting a value does not by itself reach a listener.
 */
#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "model/ProjectKeys.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <thread>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
/** A project with one queue (id 0) whose entries play the pool items of their position. */
class QueueFixture : public ::testing::Test
{
protected:
    // The queue is the first in a new project and so gets id 0, which the default id of
    // placeEntries relies on.
    void SetUp() override
    {
        project = std::make_unique<Project> (services.services, nullptr, false);
        queueId = project->createQueue ("Q");
    }

    // Position p plays item 100 + p, so a logged codeNum of 103 shows that position 3 was played.
    void placeEntries (std::initializer_list<int> positions, int id = 0)
    {
        for (const auto position : positions)
            project->getKeyMapping().setActionForTrigger (Trigger::forQueueItem (id, position), makeSampleAction (100 + position),
                                                          juce::Colours::red);
    }

    // Dereferences without a check, so it must not be used once the queue has been deleted.
    Queue& queue() { return *project->findQueue (queueId); }

    /** The pool items played by `count` triggers, and the position after each. */
    void triggerTimes (int count, std::vector<int>& played, std::vector<int>& positions)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto before = services.log.executions.size();
            project->triggerQueue (queueId, 48000.0);
            // An unmapped position also logs an execution, so exactly one is expected per trigger,
            // and back() below belongs to this one. On failure ASSERT_EQ leaves only this helper;
            // the caller goes on with shorter vectors.
            ASSERT_EQ (services.log.executions.size(), before + 1);
            played.push_back (services.log.executions.back().codeNum);
            positions.push_back (queue().getCurrentPosition());
        }
    }

    // Declared before project, so that the project is destroyed first, while its environment and
    // log still exist.
    RecordingProjectServices services;
    std::unique_ptr<Project> project;
    int queueId = -1;
};

//==============================================================================
TEST (IntelligentVarTest, ChangesAreBroadcastOncePerTickAndStampTheTime)
{
    VxLib::IntelligentVar<int> var;
    ChangeCounter counter;
    var.addChangeListener (&counter);
    const auto constructed = var.getLastChangeTimeMs();

    var.set (0);
    // Called directly to stand for one timer tick without waiting for it. Running the message loop
    // then gives a broadcast the chance to arrive.
    var.timerCallback();
    runMessageLoopFor (20);
    EXPECT_EQ (counter.count, 0) << "an equal value is no change";
    EXPECT_EQ (var.getLastChangeTimeMs(), constructed);

    var.set (3);
    var.set (4);
    var.set (5);
    var.timerCallback();
    var.timerCallback();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count > 0; }));
    // The first delivery has already come; this extra time lets an unwanted second one show up
    // before the count is checked.
    runMessageLoopFor (20);
    EXPECT_EQ (counter.count, 1) << "changes within one tick give one broadcast";
    EXPECT_EQ (var.get(), 5);
    EXPECT_GE (var.getLastChangeTimeMs(), constructed);

    // The counter is declared after var and so dies first; left registered, it would be a dangling
    // listener.
    var.removeChangeListener (&counter);
}

TEST (IntelligentVarTest, ItsOwnTimerBroadcastsAChangeMadeOnAnotherThread)
{
    VxLib::IntelligentVar<int> var;
    ChangeCounter counter;
    var.addChangeListener (&counter);

    // No timerCallback call here: the broadcast has to come from the variable's own timer. Joining
    // first means the write is complete before the wait begins.
    std::thread writer ([&] { var.set (7); });
    writer.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count == 1; }));
    var.removeChangeListener (&counter);
}

//==============================================================================
TEST (QueueStateTest, StoresTheEightPropertiesInFileOrder)
{
    Queue queue;
    queue.initialise (4, "Intro & <Outro>");
    queue.getPosition().set (2);
    queue.setAutoReset (3);

    // isMinimized, size, soloPlay and repeatAll were not set above, so the text also pins their
    // defaults: 0, 10, 1 and 1. Escaping, the wrapped line and the CRLF endings are compared as
    // well.
    EXPECT_EQ (queue.createXmlText (false),
               "<PlayList listID=\"4\" listName=\"Intro &amp; &lt;Outro&gt;\" currentPosition=\"2\"\r\n"
               "          isMinimized=\"0\" size=\"10\" soloPlay=\"1\" repeatAll=\"1\" autoReset=\"3\"/>\r\n");
}

TEST (QueueStateTest, MissingPropertiesDefaultOrKeepAsTheFileFormatSays)
{
    // The values set here differ from the defaults, so that afterwards a kept value can be told
    // from a reset one: size 40 is kept, where a reset would give 10.
    Queue queue;
    queue.initialise (9, "old");
    queue.setMinimized (true);
    queue.setSize (40);
    queue.setSoloPlay (false);
    queue.setRepeatAll (false);
    queue.setAutoReset (6);
    queue.getPosition().set (5);

    queue.restoreFromValueTree (juce::ValueTree (VxLib::ProjectKeys::PlayList));

    EXPECT_EQ (queue.getListId(), -1);
    EXPECT_EQ (queue.getListName(), "");
    EXPECT_FALSE (queue.isMinimized()) << "a missing isMinimized is not minimized";
    EXPECT_EQ (queue.getSize(), 40) << "a missing size keeps the size";
    EXPECT_FALSE (queue.isSoloPlay());
    EXPECT_FALSE (queue.isRepeatAll());
    EXPECT_EQ (queue.getAutoReset(), 6);
    EXPECT_EQ (queue.getCurrentPosition(), 5);
}

TEST (QueueStateTest, StoredValuesAreTakenAsTheyAreExceptAnAbsurdSize)
{
    Queue queue;
    // Only the size is limited on restoring; the position of -4 passes through unchanged.
    queue.restoreFromXmlText ("<PlayList listID=\"3\" currentPosition=\"-4\" size=\"2000000000\"/>");

    EXPECT_EQ (queue.getListId(), 3);
    EXPECT_EQ (queue.getCurrentPosition(), -4);
    EXPECT_EQ (queue.getSize(), Queue::maxSize) << "a panel would build this many rows";
}

//==============================================================================
struct SteppingCase
{
    const char* name;
    bool repeatAll;
    std::vector<int> played;     // pool item of each trigger, -1 for nothing mapped
    std::vector<int> positions;  // position after each trigger
};

class QueueSteppingTest : public QueueFixture, public ::testing::WithParamInterface<SteppingCase>
{
};

// The gap at 2 takes a trigger of its own and plays nothing. With repeat, playing 103 at position
// 3, the last entry, wraps to 0, so the fifth trigger plays 100 again. Without repeat the position
// runs on to 4, 5 and 6, and the fifth and sixth triggers find nothing mapped.
TEST_P (QueueSteppingTest, EntriesAtZeroOneAndThree)
{
    const auto& c = GetParam();
    placeEntries ({ 0, 1, 3 });
    queue().setRepeatAll (c.repeatAll);

    std::vector<int> played, positions;
    // The length of the expected list sets the number of triggers, six in both cases.
    triggerTimes ((int) c.played.size(), played, positions);

    EXPECT_EQ (played, c.played);
    EXPECT_EQ (positions, c.positions);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Queues, QueueSteppingTest, ::testing::Values (
    SteppingCase { "repeatAll", true, { 100, 101, -1, 103, 100, 101 }, { 1, 2, 3, 0, 1, 2 } },
    SteppingCase { "noRepeat", false, { 100, 101, -1, 103, -1, -1 }, { 1, 2, 3, 4, 5, 6 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (QueueFixture, WithoutRepeatEveryTriggerFlagsAChangeEvenPastTheEnd)
{
    placeEntries ({ 0 });
    queue().setRepeatAll (false);
    ChangeCounter counter;
    queue().getPosition().addChangeListener (&counter);

    for (int i = 1; i <= 3; ++i)
    {
        project->triggerQueue (queueId, 48000.0);
        queue().getPosition().timerCallback();
        // Waiting for each delivery before the next trigger keeps the broadcasts from merging into
        // one. The count must reach 1, 2 and 3 although only position 0 has an entry.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count == i; }));
    }

    queue().getPosition().removeChangeListener (&counter);
}

TEST_F (QueueFixture, AnEmptyRepeatingQueueStaysAtZeroAndFlagsNothing)
{
    // One tick and a short loop run flush any change left over from the set-up. The counter is
    // then zeroed, so that only the three triggers can raise it.
    ChangeCounter counter;
    queue().getPosition().addChangeListener (&counter);
    queue().getPosition().timerCallback();
    runMessageLoopFor (20);
    counter.count = 0;

    for (int i = 0; i < 3; ++i)
        project->triggerQueue (queueId, 48000.0);

    queue().getPosition().timerCallback();
    runMessageLoopFor (20);

    EXPECT_EQ (queue().getCurrentPosition(), 0);
    EXPECT_EQ (counter.count, 0);
    // The position does not move, yet each trigger still reaches the pool, because position 0 has
    // no entry and the default one is sent.
    ASSERT_EQ (services.log.executions.size(), 3u);
    EXPECT_EQ (services.log.executions[0].trigger, Trigger()) << "nothing mapped: the default entry";
    EXPECT_EQ (services.log.executions[0].actionType, PlayPlanAction::UndefinedAction);
    queue().getPosition().removeChangeListener (&counter);
}

TEST_F (QueueFixture, SoloPlayReleasesTheQueuesVoicesBeforeTheEntryStarts)
{
    placeEntries ({ 0, 1 });

    for (const auto solo : { true, false })
    {
        queue().setSoloPlay (solo);
        // Cleared in each pass; otherwise the id logged with solo on would still be there when
        // solo off expects an empty list.
        services.log.fadedOutQueues.clear();
        project->triggerQueue (queueId, 48000.0);
        EXPECT_EQ (services.log.fadedOutQueues, solo ? std::vector<int> { queueId } : std::vector<int> {});
    }
}

// The two cases end differently. Position 10000 still reaches the pool, with a default trigger and
// an undefined action, while an unknown queue id stops before the pool and logs nothing.
TEST_F (QueueFixture, OutOfRangeIdsOrPositionsPlayTheDefaultTrigger)
{
    placeEntries ({ 0 });
    queue().getPosition().set (10000);
    project->triggerQueue (queueId, 48000.0);

    ASSERT_EQ (services.log.executions.size(), 1u);
    EXPECT_EQ (services.log.executions[0].trigger, Trigger());
    EXPECT_EQ (services.log.executions[0].actionType, PlayPlanAction::UndefinedAction);

    project->triggerQueue (12345, 48000.0);
    EXPECT_EQ (services.log.executions.size(), 1u) << "no queue with that id: nothing at all";
}

// The highest entry, 25, gives 35, which leaves ten rows beyond its position; with no entries left
// the size is 10.
TEST_F (QueueFixture, SizeFollowsTheHighestEntry)
{
    placeEntries ({ 3, 25 });
    project->updateQueueSize (queueId);
    EXPECT_EQ (queue().getSize(), 35);

    project->getKeyMapping().removeActionsOfQueue (queueId);
    project->updateQueueSize (queueId);
    EXPECT_EQ (queue().getSize(), 10);
}

TEST_F (QueueFixture, AutoResetReturnsToZeroOnlyAfterTheRestTime)
{
    queue().setAutoReset (3);
    queue().getPosition().set (2);
    queue().getPosition().timerCallback();
    const auto changedAt = queue().getPosition().getLastChangeTimeMs();

    // The time is passed in, so no real waiting is needed. The limit is strict: with a rest of 3
    // seconds, 3000 ms keeps position 2 and 3001 ms resets it.
    queue().applyAutoReset (changedAt + 3000);
    EXPECT_EQ (queue().getCurrentPosition(), 2) << "3.0 s is not more than 3 s";

    queue().applyAutoReset (changedAt + 3001);
    EXPECT_EQ (queue().getCurrentPosition(), 0);

    queue().setAutoReset (Queue::noAutoReset);
    queue().getPosition().set (1);
    queue().applyAutoReset (changedAt + 1000000);
    EXPECT_EQ (queue().getCurrentPosition(), 1) << "auto reset off";
}

TEST_F (QueueFixture, IdsCountUpAndAreNeverReused)
{
    EXPECT_EQ (Queue().getListId(), -1) << "until the project gives it an id";
    const auto second = project->createQueue ("B");
    const auto third = project->createQueue ("C");
    EXPECT_EQ (queueId, 0);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (third, 2);

    // Deleting is an undo step, so queue 2 may come back; the next queue gets 3 instead of the
    // freed id. Three queues remain: Q, B and D.
    project->deleteQueue (third);
    EXPECT_EQ (project->createQueue ("D"), 3);
    EXPECT_EQ (project->getQueues().size(), 3);
    EXPECT_EQ (project->getQueues().getLast()->getListName(), "D");
}

TEST_F (QueueFixture, DeletingAQueueRemovesOnlyItsEntries)
{
    const auto other = project->createQueue ("other");
    // Both queues have an entry at position 0, so only the queue id in the trigger tells them
    // apart. Key 3 checks that an entry outside any queue survives too.
    placeEntries ({ 0, 1 }, queueId);
    placeEntries ({ 0 }, other);
    project->getKeyMapping().setActionForTrigger (Trigger::forKey (3), makeSampleAction (7), juce::Colours::red);

    project->deleteQueue (queueId);

    auto& mapping = project->getKeyMapping();
    EXPECT_EQ (mapping.findActionForTrigger (Trigger::forQueueItem (queueId, 0)), nullptr);
    EXPECT_NE (mapping.findActionForTrigger (Trigger::forQueueItem (other, 0)), nullptr);
    EXPECT_NE (mapping.findActionForTrigger (Trigger::forKey (3)), nullptr);
    EXPECT_EQ (project->findQueue (queueId), nullptr);
    EXPECT_EQ (project->getUndoDescription(), "delete playlist");

    // The deleted entries' files stay in the pool while the undo step may bring them back.
    ASSERT_FALSE (services.log.removeRequests.empty());
    EXPECT_TRUE (services.log.removeRequests.back().contains (100));
}

//==============================================================================
TEST_F (QueueFixture, AudioThreadStepsReachTheMessageThreadWithoutAllocating)
{
    placeEntries ({ 0, 1 });
    // Starts at -1, so a measurement that never ran cannot pass for zero allocations.
    long long allocations = -1;
    bool accepted = false;

    std::thread audio ([&]
    {
        // Created inside the thread, so what std::thread allocates to start up is not counted. The
        // count is read while the counter is still in scope.
        const ScopedAllocationCounter counter;
        accepted = project->requestQueueStepFromAudioThread (queueId, 44100.0);
        allocations = counter.getCount();
    });
    audio.join();

    EXPECT_TRUE (accepted);
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (services.log.executions.empty()) << "the step runs on the message thread, later";

    // Asserted, because the next line reads the first element. The step plays position 0, item
    // 100, and then moves to 1.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! services.log.executions.empty(); }));
    EXPECT_EQ (services.log.executions[0].codeNum, 100);
    EXPECT_EQ (queue().getCurrentPosition(), 1);
}

// The requests come from the test's own thread with no message loop in between, so nothing drains
// the waiting steps. Ten requests over capacity return false and are lost; running the pending
// steps then logs one execution for each accepted one, even though this queue has no entries.
TEST_F (QueueFixture, AFullStepQueueRefusesFurtherSteps)
{
    int accepted = 0;

    for (int i = 0; i < Project::queueStepCapacity + 10; ++i)
        accepted += project->requestQueueStepFromAudioThread (queueId, 44100.0) ? 1 : 0;

    EXPECT_EQ (accepted, Project::queueStepCapacity);
    project->runPendingQueueSteps();
    EXPECT_EQ ((int) services.log.executions.size(), Project::queueStepCapacity);
}
} // namespace
