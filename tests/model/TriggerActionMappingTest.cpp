/*
 * Tests the mapping from triggers to actions: lookups, edits with their pool clean-up and change
 * messages, storage, and use from two threads. The shared fixture owns a recording pool, a mapping
 * that reports to it and a change counter. Tests place entries, which also discards the calls and
 * messages this caused, then act and inspect entry order, the ids given to the pool and the
 * messages delivered. Entries are handed out as shared pointers to const data, so a reader can
 * keep one while the mapping replaces it.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "model/ModelKeys.h"
#include "model/TriggerActionMapping.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

using VxLib::PlayPlanAction;
using VxLib::Trigger;
using VxLib::TriggerAction;
using VxLib::TriggerActionList;
using VxLib::TriggerActionMapping;
using VxLib::TriggerActionPtr;

namespace
{
// Stands in for the real pool. It keeps each list of ids it is told are in use, so a test can
// check both how often clean-up ran and what it would have spared.
class RecordingPool : public VxLib::AudioPoolItemRemover
{
public:
    void removeUnusedItems (const juce::Array<int>& idsInUse) override
    {
        calls.add (idsInUse);

        // Runs inside the mapping's clean-up, on the thread that made the edit, and after the call
        // was recorded. This lets a test act while the edit is still in progress.
        if (duringRemoval)
            duringRemoval();
    }

    juce::Array<juce::Array<int>> calls;
    std::function<void()> duringRemoval;
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// For a play-sample action codeNum is the pool item's id, which is what the clean-up tests look
// for. The other action helpers build on item 1.
PlayPlanAction sample (int poolItemId)
{
    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    item.codeNum = poolItemId;
    return item;
}

PlayPlanAction withMidiNote (bool on, int channel, int note)
{
    auto item = sample (1);
    item.midiNote.on = on;
    item.midiNote.channelNumber = channel;
    item.midiNote.noteNumber = note;
    return item;
}

PlayPlanAction inTriggerGroup (int group)
{
    auto item = sample (1);
    item.triggerGroup = group;
    return item;
}

Trigger key (int index) { return Trigger::forKey (index); }
Trigger clipboard (int index) { return { Trigger::ClipboardTrigger, index }; }
Trigger parked (int index) { return { Trigger::ParkedTrigger, index }; }
Trigger queueShift (int position) { return { Trigger::QueueShiftTrigger, position }; }
// Id and position are packed into a single code, so a trigger of another type can carry the same
// number. The trigger type must therefore be compared too.
Trigger queue (int id, int position) { return Trigger::forQueueItem (id, position); }

struct Placed
{
    Trigger trigger;
    PlayPlanAction action;
};

// Keeps the list's order, because the tests treat order as part of the result and not just
// membership.
std::vector<Trigger> triggersOf (const TriggerActionList& list)
{
    std::vector<Trigger> triggers;
    for (const auto& entry : list)
        triggers.push_back (entry->trigger);
    return triggers;
}

std::vector<Trigger> triggersOf (const TriggerActionMapping& mapping)
{
    std::vector<Trigger> triggers;
    for (const auto& entry : mapping.getAllActions())
        triggers.push_back (entry->trigger);
    return triggers;
}

// Takes the entry by value, so writing the text works on a private copy and not on the entry
// shared with the mapping.
juce::String textOf (TriggerAction entry)
{
    return entry.createXmlText (false);
}

juce::Array<int> ids (std::initializer_list<int> values) { return juce::Array<int> (values); }

class MappingTest : public ::testing::Test
{
protected:
    MappingTest() { mapping.addChangeListener (&changes); }
    ~MappingTest() override { mapping.removeChangeListener (&changes); }

    // Places entries in the given order, all in one colour, which the test for duplicate entries
    // relies on. A trigger that is already present is replaced where it stands, so placing a
    // second table merges it into the first.
    void place (const std::vector<Placed>& entries)
    {
        for (const auto& e : entries)
            mapping.setActionForTrigger (e.trigger, e.action, juce::Colours::aquamarine);

        settle();
    }

    /** Delivers pending change messages and forgets them and the pool calls. */
    void settle()
    {
        // Change messages are delivered through the message loop, so it must run before the
        // counter is reset. Otherwise a message from the set-up could arrive later and pass for
        // the result of the edit under test.
        plakoris::test::runMessageLoopFor (20);
        changes.count = 0;
        pool.calls.clear();
    }

    bool changeMessageArrives()
    {
        // Asks for at least one message, not an exact number, since JUCE may merge several pending
        // changes into one callback. Resetting the count makes the next check depend on a new
        // message.
        const auto arrived = plakoris::test::runMessageLoopUntil ([this] { return changes.count > 0; });
        changes.count = 0;
        return arrived;
    }

    bool noChangeMessageArrives()
    {
        // The absence of a message has no event to wait for, so the loop simply runs for a short
        // time before the count is read.
        plakoris::test::runMessageLoopFor (30);
        return changes.count == 0;
    }

    // Members are destroyed in reverse order, so the pool outlives the mapping that points to it.
    // The counter goes before the mapping, which is why the destructor unregisters it first.
    RecordingPool pool;
    TriggerActionMapping mapping { &pool };
    ChangeCounter changes;
};

//==============================================================================
// MIDI-note lookups: one mapping, a table of notes and channels.

const std::vector<Placed> midiEntries {
    { key (0), withMidiNote (true, -1, 60) },
    { key (1), withMidiNote (true, 3, 60) },
    { key (2), withMidiNote (true, 4, 60) },
    { key (3), withMidiNote (false, 3, 60) },
    { clipboard (0), withMidiNote (true, -1, 60) },
    { parked (0), withMidiNote (true, 3, 60) },
    { queueShift (1), withMidiNote (true, -1, 60) },
    { key (4), withMidiNote (true, 3, 61) },
    { queue (1, 2), withMidiNote (true, 3, 60) },
    { key (5), withMidiNote (true, 16, 127) },
    { key (6), sample (1) } // MIDI note at its default: off, note -1
};

// The expected triggers are in mapping order. Note 60 on channel 3 finds keys 0 and 1, parked 0,
// queue shift 1 and the queue entry; key 2 is on channel 4, key 3 is switched off and the
// clipboard entry is left out. Channel -1 in an entry matches whichever channel is asked for.
struct MidiCase
{
    int note, channel;
    std::vector<Trigger> expected;
};

class MidiLookup : public MappingTest, public ::testing::WithParamInterface<MidiCase> {};

TEST_P (MidiLookup, FindsSwitchedOnNotesOnTheirChannelOrAnyExceptClipboardEntries)
{
    place (midiEntries);
    // A lookup adds an entry at most once, so a capacity equal to the number of entries is enough
    // and the overflow flag must stay clear. Note -1 also matches nothing, although key 6 stores
    // that number, because its note is switched off.
    TriggerActionList list (mapping.getNumEntries());

    mapping.getActionsForMidiNote (list, GetParam().note, GetParam().channel);

    EXPECT_EQ (triggersOf (list), GetParam().expected);
    EXPECT_FALSE (list.hasOverflowed());
}

INSTANTIATE_TEST_SUITE_P (Notes, MidiLookup, ::testing::Values (
    MidiCase { 60, 3, { key (0), key (1), parked (0), queueShift (1), queue (1, 2) } },
    MidiCase { 60, 4, { key (0), key (2), queueShift (1) } },
    MidiCase { 60, 16, { key (0), queueShift (1) } },
    MidiCase { 61, 3, { key (4) } },
    MidiCase { 61, 1, {} },
    MidiCase { 127, 16, { key (5) } },
    MidiCase { 127, 15, {} },
    MidiCase { -1, 1, {} }));

//==============================================================================
// Trigger-group lookups.

const std::vector<Placed> groupEntries {
    { key (0), inTriggerGroup (2) },
    { key (1), inTriggerGroup (2) },
    { clipboard (0), inTriggerGroup (2) },
    { parked (1), inTriggerGroup (2) },
    { key (3), inTriggerGroup (3) },
    { key (4), inTriggerGroup (0) },
    { key (5), inTriggerGroup (-1) },
    { queue (0, 0), inTriggerGroup (14) }
};

struct GroupCase
{
    int group;
    std::vector<Trigger> expected;
};

class GroupLookup : public MappingTest, public ::testing::WithParamInterface<GroupCase> {};

// A group is found across keys, parked and queue triggers, in mapping order. For group 2 that is
// keys 0 and 1 and parked 1, while the clipboard entry with the same group is skipped.
TEST_P (GroupLookup, FindsTheGroupExceptClipboardEntriesAndNoGroupBelowOne)
{
    place (groupEntries);
    TriggerActionList list (mapping.getNumEntries());

    mapping.addActionsOfTriggerGroup (list, GetParam().group);

    EXPECT_EQ (triggersOf (list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Groups, GroupLookup, ::testing::Values (
    GroupCase { 2, { key (0), key (1), parked (1) } },
    GroupCase { 3, { key (3) } },
    GroupCase { 14, { queue (0, 0) } },
    // Stored 0 and -1 both read "none": firing them must not fire each other.
    GroupCase { 0, {} },
    GroupCase { -1, {} },
    GroupCase { 4, {} }));

TEST_F (MappingTest, ListsHoldEachEntryOnceBySameTriggerAndColour)
{
    place (groupEntries);
    // The eight placed entries plus two leave room for the ones added by hand, so a missing entry
    // cannot be blamed on a full list.
    TriggerActionList list (mapping.getNumEntries() + 2);

    // A copy of key 1's entry counts as the same entry; key 0 in another colour does not.
    list.addIfNotAlreadyThere (std::make_shared<TriggerAction> (key (1), inTriggerGroup (2), juce::Colours::aquamarine));
    list.addIfNotAlreadyThere (std::make_shared<TriggerAction> (key (0), inTriggerGroup (2), juce::Colours::red));

    // The first call skips key 1, which is already listed with the same colour, and adds key 0 and
    // parked 1. The second call finds them there and adds nothing, leaving four entries with the
    // aquamarine key 0 at index 2.
    mapping.addActionsOfTriggerGroup (list, 2);
    mapping.addActionsOfTriggerGroup (list, 2);

    EXPECT_EQ (triggersOf (list), (std::vector<Trigger> { key (1), key (0), key (0), parked (1) }));
    EXPECT_EQ (list[2].colour, juce::Colours::aquamarine);
}

TEST_F (MappingTest, AFullListDropsFurtherEntriesAndSaysSo)
{
    place (midiEntries);
    TriggerActionList list (2);

    // Five entries match but the list holds two, so the first two in mapping order stay and the
    // other three are dropped. The list does not grow, which keeps a lookup on the audio thread
    // free of allocation.
    mapping.getActionsForMidiNote (list, 60, 3);

    EXPECT_EQ (triggersOf (list), (std::vector<Trigger> { key (0), key (1) }));
    EXPECT_TRUE (list.hasOverflowed());

    // Clearing resets the overflow flag together with the contents but keeps the capacity, so one
    // list can be reused for many lookups.
    list.clear();
    EXPECT_FALSE (list.hasOverflowed());
    EXPECT_EQ (list.getCapacity(), 2);
}

//==============================================================================
// Queue and pool-item lookups.

struct QueueCase
{
    int queueId, highest;
};

class HighestQueuePosition : public MappingTest, public ::testing::WithParamInterface<QueueCase> {};

// Queue 1 receives position 7 before position 0, so returning the last entry instead of the
// largest would fail. Zero is also the answer for a queue without entries, so the result alone
// cannot tell that case from a queue holding just position 0.
TEST_P (HighestQueuePosition, IsTheLargestPositionOfTheQueueOrZero)
{
    // Code 10009 would read as queue 1, position 9, and code 30008 as queue 3, position 8. If the
    // type were ignored, those queues would report 9 and 8 instead of 7 and 0.
    place ({ { queue (1, 7), sample (1) },
             { queue (1, 0), sample (1) },
             { queue (2, 3), sample (1) },
             { queue (9999, 9999), sample (1) },
             // Same code, other types: not queue entries.
             { queueShift (10009), sample (1) },
             { { Trigger::KeyTrigger, 30008 }, sample (1) } });

    EXPECT_EQ (mapping.getHighestQueuePosition (GetParam().queueId), GetParam().highest);
}

INSTANTIATE_TEST_SUITE_P (Queues, HighestQueuePosition, ::testing::Values (
    QueueCase { 1, 7 }, QueueCase { 2, 3 }, QueueCase { 3, 0 }, QueueCase { 0, 0 }, QueueCase { 9999, 9999 }, QueueCase { -1, 0 }));

TEST_F (MappingTest, UsedPoolItemsComeFromPlaySampleEntriesThenUndoSteps)
{
    auto metronomeOnFile7 = PlayPlanAction (PlayPlanAction::MetronomeAction);
    metronomeOnFile7.codeNum = 7;

    place ({ { key (0), sample (5) },
             { key (1), sample (3) },
             { key (2), sample (5) },
             { key (3), metronomeOnFile7 },
             { clipboard (0), sample (8) } });
    // Undo steps may still need samples that no entry plays. Ids come in order of first use
    // without repeats: 5, 3 and 8 from the entries, clipboard included, then 9 from undo, as 3 is
    // already listed. The metronome's 7 is not a pool id.
    mapping.setUndoPoolItemIds (ids ({ 3, 9 }));

    EXPECT_EQ (mapping.collectUsedPoolItemIds (true), ids ({ 5, 3, 8, 9 }));
    EXPECT_EQ (mapping.collectUsedPoolItemIds (false), ids ({ 5, 3, 8 }));

    // Counts entries and not distinct ids, so 5 gives 2. Item 9 is held by undo alone and gives 0,
    // which means a count of 0 does not prove that an item may be deleted.
    EXPECT_EQ (mapping.countActionsUsingPoolItem (5), 2);
    EXPECT_EQ (mapping.countActionsUsingPoolItem (8), 1);
    EXPECT_EQ (mapping.countActionsUsingPoolItem (7), 0);
    EXPECT_EQ (mapping.countActionsUsingPoolItem (9), 0);
}

TEST_F (MappingTest, TriggerLookupsGiveTheEntryOrADefaultOne)
{
    place ({ { key (0), sample (5) }, { queue (3, 4), sample (6) } });

    ASSERT_NE (mapping.findActionForTrigger (queue (3, 4)), nullptr);
    EXPECT_EQ (mapping.findActionForTrigger (queue (3, 4))->action.codeNum, 6);
    EXPECT_EQ (mapping.findActionForTrigger (key (1)), nullptr);

    EXPECT_EQ (mapping.getActionForTrigger (key (0)).action.codeNum, 5);

    // The value lookup cannot return null, so a caller recognises a missing entry by its undefined
    // action. Code that has to tell the two apart directly uses the pointer lookup.
    const auto missing = mapping.getActionForTrigger (key (1));
    EXPECT_EQ (missing.action.atype, PlayPlanAction::UndefinedAction);
    EXPECT_EQ (missing.trigger, Trigger());
    EXPECT_EQ (missing.colour, juce::Colours::aquamarine);
}

//==============================================================================
// Edits.

TEST_F (MappingTest, SettingANewTriggerAppendsWithoutCleanUpAndAnOldOneReplacesInPlace)
{
    place ({ { key (0), sample (1) }, { key (1), sample (2) } });

    // Appending drops no entry, so no sample can have become unused and the pool is not called.
    mapping.setActionForTrigger (key (9), sample (3), juce::Colours::red);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), key (1), key (9) }));
    EXPECT_TRUE (pool.calls.isEmpty());
    EXPECT_TRUE (changeMessageArrives());

    // Replacing drops the entry that used item 1, so clean-up runs with the ids left in mapping
    // order: 4, 2, 3. The entry keeps its first place, which later lookups and the stored order
    // depend on.
    mapping.setActionForTrigger (key (0), sample (4), juce::Colours::blue);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), key (1), key (9) }));
    EXPECT_EQ (mapping.findActionForTrigger (key (0))->action.codeNum, 4);
    EXPECT_EQ (mapping.findActionForTrigger (key (0))->colour, juce::Colours::blue);
    ASSERT_EQ (pool.calls.size(), 1);
    EXPECT_EQ (pool.calls[0], ids ({ 4, 2, 3 }));
    EXPECT_TRUE (changeMessageArrives());
}

TEST_F (MappingTest, RemovingATriggerCleansUpAndAnnouncesEvenWhenItHadNoEntry)
{
    place ({ { key (0), sample (1) }, { key (1), sample (2) } });

    mapping.removeActionOfTrigger (key (5));
    EXPECT_EQ (mapping.getNumEntries(), 2);
    EXPECT_EQ (pool.calls.size(), 1);
    EXPECT_TRUE (changeMessageArrives());

    // The call for the absent trigger was recorded too and the pool has not been reset since, so
    // this removal is the second call. Item 1 is gone from its list, which leaves 2.
    mapping.removeActionOfTrigger (key (0));
    EXPECT_EQ (triggersOf (mapping), std::vector<Trigger> { key (1) });
    ASSERT_EQ (pool.calls.size(), 2);
    EXPECT_EQ (pool.calls[1], ids ({ 2 }));
    EXPECT_TRUE (changeMessageArrives());
}

struct MoveCase
{
    const char* name;
    Trigger from, to;
    std::vector<Trigger> triggersAfter;
    // Tells which entry survived: with ids 10, 11 and 12 on keys 0 to 2, moving key 2 onto key 0
    // must leave 12 there, not 10.
    int codeOnTarget; // pool id of the entry on `to` afterwards; -1 for unchanged mapping
};

// Found by GoogleTest through the type's namespace, so a failing case is reported by its name and
// not as raw bytes.
void PrintTo (const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveAction : public MappingTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P (MoveAction, MovesTheEntryAndDeletesWhatWasOnTheTarget)
{
    const auto& c = GetParam();
    place ({ { key (0), sample (10) }, { key (1), sample (11) }, { key (2), sample (12) } });

    // The moved entry keeps its place in the list and the target's old entry is taken out. Moving
    // key 0 onto key 2 turns 0, 1, 2 into 2, 1, and the reverse move gives 1, 0.
    mapping.moveAction (c.from, c.to);

    EXPECT_EQ (triggersOf (mapping), c.triggersAfter);

    // The unchanged cases must return here: after a move onto itself the source trigger still has
    // its entry, so the null check further down would fail.
    if (c.codeOnTarget < 0)
    {
        EXPECT_TRUE (pool.calls.isEmpty());
        EXPECT_TRUE (noChangeMessageArrives());
        return;
    }

    EXPECT_EQ (mapping.findActionForTrigger (c.to)->action.codeNum, c.codeOnTarget);
    EXPECT_EQ (mapping.findActionForTrigger (c.from), nullptr);
    // One clean-up is expected even when the target was free and nothing was deleted.
    EXPECT_EQ (pool.calls.size(), 1);
    EXPECT_TRUE (changeMessageArrives());
}

INSTANTIATE_TEST_SUITE_P (Cases, MoveAction, ::testing::Values (
    MoveCase { "ToAFreeTrigger", key (0), key (5), { key (5), key (1), key (2) }, 10 },
    MoveCase { "OntoAnOccupiedTrigger", key (0), key (2), { key (2), key (1) }, 10 },
    MoveCase { "BackwardsOntoAnOccupiedTrigger", key (2), key (0), { key (1), key (0) }, 12 },
    MoveCase { "ToItself", key (1), key (1), { key (0), key (1), key (2) }, -1 },
    MoveCase { "FromAnEmptyTrigger", key (7), key (1), { key (0), key (1), key (2) }, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MappingTest, RemovesEveryEntryOfATriggerTypeOrOfAQueueKeepingTheRestInOrder)
{
    const std::vector<Placed> entries { { key (0), sample (1) }, { queue (1, 0), sample (2) }, { queueShift (0), sample (3) },
                                        { queue (2, 0), sample (4) }, { queue (1, 5), sample (5) }, { queueShift (1), sample (6) } };
    place (entries);

    // A bulk removal makes a single pool call after the last entry is gone, not one for each
    // entry. Items 3 and 6 drop out, leaving 1, 2, 4 and 5.
    mapping.removeActionsOfTriggerType (Trigger::QueueShiftTrigger);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), queue (1, 0), queue (2, 0), queue (1, 5) }));
    ASSERT_EQ (pool.calls.size(), 1);
    EXPECT_EQ (pool.calls[0], ids ({ 1, 2, 4, 5 }));
    EXPECT_TRUE (changeMessageArrives());

    // Takes both entries of queue 1, although they are not neighbours, and leaves queue 2 alone.
    // The remaining ids are 1 and 4.
    mapping.removeActionsOfQueue (1);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), queue (2, 0) }));
    ASSERT_EQ (pool.calls.size(), 2);
    EXPECT_EQ (pool.calls[1], ids ({ 1, 4 }));
    EXPECT_TRUE (changeMessageArrives());
}

TEST_F (MappingTest, EditsReplaceTheEntryKeepItsTriggerAndLeaveHeldCopiesAlone)
{
    place ({ { key (0), sample (1) }, { key (1), sample (2) } });
    // Holding the pointer across the edit shows that an edit builds a new entry and swaps it in.
    // Had it written into the shared one, this copy would change under its reader.
    const auto before = mapping.findActionForTrigger (key (1));

    const auto edited = mapping.editActionForTrigger (key (1), [] (TriggerAction& entry)
    {
        entry.action.volume = -12.0;
        entry.colour = juce::Colours::red;
        // The edit must put the old trigger back. Letting this through would leave two entries on
        // key 0 and none on key 1.
        entry.trigger = key (0); // moving is moveAction's work
    });

    EXPECT_TRUE (edited);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), key (1) }));
    EXPECT_EQ (mapping.findActionForTrigger (key (1))->action.volume, -12.0);
    EXPECT_EQ (mapping.findActionForTrigger (key (1))->colour, juce::Colours::red);
    EXPECT_EQ (before->action.volume, 0.0);
    EXPECT_EQ (before->colour, juce::Colours::aquamarine);
    EXPECT_TRUE (pool.calls.isEmpty());
    EXPECT_TRUE (changeMessageArrives());

    // A failed edit returns false, adds no entry and sends no message, so a caller must use
    // setActionForTrigger to create one.
    EXPECT_FALSE (mapping.editActionForTrigger (key (5), [] (TriggerAction& entry) { entry.action.volume = 1.0; }));
    EXPECT_EQ (mapping.getNumEntries(), 2);
    EXPECT_TRUE (noChangeMessageArrives());
}

TEST_F (MappingTest, AnEntryRemovedWhileHeldIsFreedByTheMappingNotByTheHolder)
{
    place ({ { key (0), withMidiNote (true, -1, 60) } });
    TriggerActionList list (4);
    mapping.getActionsForMidiNote (list, 60, 1);
    // A weak pointer observes the entry without keeping it alive, so it shows exactly when the
    // last owner lets go.
    const std::weak_ptr<const TriggerAction> watched = list.getPointer (0);

    mapping.removeActionOfTrigger (key (0));
    EXPECT_EQ (list[0].trigger, key (0));

    // The list gives up its reference, but the mapping still keeps the removed entry. A list
    // cleared on the audio thread therefore does not run the destructor or free memory there.
    list.clear();
    EXPECT_FALSE (watched.expired());

    // This is the step that frees removed entries once no holder is left. Until it runs, they stay
    // in memory.
    mapping.releaseUnusedEntries();
    EXPECT_TRUE (watched.expired());
}

TEST (TriggerActionMapping, WithoutAPoolTheCleanUpDoesNothing)
{
    // A null pool is a valid setting. Replacing, removing and the direct call below each reach the
    // clean-up, which must then skip the pool.
    TriggerActionMapping mapping (nullptr);
    mapping.setActionForTrigger (key (0), sample (1), juce::Colours::red);
    mapping.setActionForTrigger (key (0), sample (2), juce::Colours::red);
    mapping.removeActionOfTrigger (key (0));
    mapping.removeUnusedPoolItems();
    EXPECT_EQ (mapping.getNumEntries(), 0);
}

TEST (TriggerActionMapping, TellsDeletionListenersWhenDestroyed)
{
    auto mapping = std::make_unique<TriggerActionMapping> (nullptr);
    // The checker registers with the mapping and outlives it, so the question is asked after the
    // mapping has been destroyed.
    VxLib::DeletionChecker checker (*mapping);

    mapping.reset();
    EXPECT_TRUE (checker.isGone());
}

//==============================================================================
// The pool does its thread stop and file work while the audio thread can still look up.

using CleaningEdit = std::function<void (TriggerActionMapping&)>;

// Each case is an edit that ends in one pool clean-up, so the threading test below can run them
// all in the same way.
struct CleanUpCase
{
    const char* name;
    CleaningEdit edit;
};

void PrintTo (const CleanUpCase& c, std::ostream* os) { *os << c.name; }

class CleanUpOffTheLock : public MappingTest, public ::testing::WithParamInterface<CleanUpCase> {};

TEST_P (CleanUpOffTheLock, AudioThreadLookupsFinishWhileThePoolWorks)
{
    place ({ { key (0), withMidiNote (true, -1, 60) }, { key (1), sample (2) }, { queue (1, 0), sample (3) } });

    bool lookupFinishedDuringRemoval = false;
    juce::WaitableEvent finished;
    std::thread audioThread;

    // Set after the entries are placed, so that it reacts to the edit under test alone. It runs on
    // the test thread in the middle of that edit, and it starts the other thread there because
    // that is the moment when a lock still held would block a lookup.
    pool.duringRemoval = [&]
    {
        audioThread = std::thread ([&]
        {
            TriggerActionList list (8);
            mapping.getActionsForMidiNote (list, 60, 1);
            mapping.getHighestQueuePosition (1);
            finished.signal();
        });

        // Only a failing build waits the whole time: the lookup is blocked by the lock.
        lookupFinishedDuringRemoval = finished.wait (plakoris::test::hangBoundMs);
    };

    GetParam().edit (mapping);

    // The thread exists only if the pool was called, and joining one that never started would
    // throw. Joining after the edit has returned also lets a blocked lookup finish in a failing
    // build, because the lock is free by then.
    if (audioThread.joinable())
        audioThread.join();

    EXPECT_EQ (pool.calls.size(), 1);
    EXPECT_TRUE (lookupFinishedDuringRemoval);
}

INSTANTIATE_TEST_SUITE_P (Edits, CleanUpOffTheLock, ::testing::Values (
    CleanUpCase { "ReplaceEntry", [] (TriggerActionMapping& m) { m.setActionForTrigger (key (1), sample (4), juce::Colours::red); } },
    CleanUpCase { "RemoveEntry", [] (TriggerActionMapping& m) { m.removeActionOfTrigger (key (1)); } },
    CleanUpCase { "MoveEntry", [] (TriggerActionMapping& m) { m.moveAction (key (1), key (0)); } },
    CleanUpCase { "RemoveType", [] (TriggerActionMapping& m) { m.removeActionsOfTriggerType (Trigger::KeyTrigger); } },
    CleanUpCase { "RemoveQueue", [] (TriggerActionMapping& m) { m.removeActionsOfQueue (1); } },
    CleanUpCase { "CleanUpAlone", [] (TriggerActionMapping& m) { m.removeUnusedPoolItems(); } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Store and restore.

TEST_F (MappingTest, RestoreIntoASecondMappingKeepsTheStoredOrder)
{
    auto loud = sample (4);
    loud.volume = 3.5;
    loud.midiNote.on = true;

    // Keys 20 and 3 are stored out of numeric order, so sorting on save or load would show. The
    // next colour is partly transparent, so losing the alpha value would show as well.
    mapping.setActionForTrigger (key (20), sample (1), juce::Colour (0xff010203));
    mapping.setActionForTrigger (queue (2, 7), loud, juce::Colour (0x0a112233));
    mapping.setActionForTrigger (clipboard (0), PlayPlanAction (PlayPlanAction::MetronomeAction), juce::Colours::red);
    mapping.setActionForTrigger (key (3), PlayPlanAction (PlayPlanAction::StopAllFadeOutAction), juce::Colours::green);
    settle();

    const auto text = mapping.createXmlText (true);

    RecordingPool otherPool;
    TriggerActionMapping restored (&otherPool);
    // This entry is not in the stored text and must be gone after the restore, which replaces the
    // contents and does not merge.
    restored.setActionForTrigger (key (70), sample (9), juce::Colours::blue);
    ChangeCounter restoredChanges;
    restored.addChangeListener (&restoredChanges);

    restored.restoreFromXmlText (text);

    EXPECT_EQ (triggersOf (restored), (std::vector<Trigger> { key (20), queue (2, 7), clipboard (0), key (3) }));

    const auto originals = mapping.getAllActions();
    const auto copies = restored.getAllActions();
    ASSERT_EQ (copies.size(), originals.size());

    for (size_t i = 0; i < copies.size(); ++i)
    {
        EXPECT_EQ (*copies[i], *originals[i]);
        // Comparing the text as well catches a stored field that operator== might leave out.
        EXPECT_EQ (textOf (*copies[i]), textOf (*originals[i]));
    }

    // Loading twice changes nothing, so a saved project stays unchanged.
    EXPECT_EQ (restored.createXmlText (true), text);
    restored.restoreFromXmlText (restored.createXmlText (true));
    EXPECT_EQ (restored.createXmlText (true), text);

    // A restore drops the entry that used item 9 without asking the pool to clean up, unlike the
    // edits. A caller that wants unused items gone after loading has to request it with
    // removeUnusedPoolItems.
    EXPECT_TRUE (otherPool.calls.isEmpty());
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return restoredChanges.count > 0; }));
    // The counter was declared after the mapping and is destroyed first, so it must be
    // unregistered before the scope ends.
    restored.removeChangeListener (&restoredChanges);
}

TEST_F (MappingTest, StoresUnderTheRoleNameTheProjectGivesAndRestoresFromThatTree)
{
    place ({ { key (1), sample (1) }, { key (0), sample (2) } });

    // A ValueTree is a handle to shared data, so the copy gives the test a tree that is
    // independent of the mapping. Restoring looks for the list inside and accepts the role name on
    // the outer tree.
    const auto tree = mapping.saveToValueTree ("KeyMapping").createCopy();
    EXPECT_EQ (tree.getType().toString(), "KeyMapping");

    const auto list = tree.getChildWithName (VxLib::ModelKeys::KeyMappingList);
    ASSERT_EQ (list.getNumChildren(), 2);
    EXPECT_EQ (list.getChild (0).getType().toString(), "TriggerAction");

    TriggerActionMapping restored (nullptr);
    restored.restoreFromValueTree (tree);
    EXPECT_EQ (triggersOf (restored), (std::vector<Trigger> { key (1), key (0) }));
}

TEST_F (MappingTest, AnEmptyMappingStoresNoListAndAMissingListEmptiesTheMapping)
{
    TriggerActionMapping empty (nullptr);
    // The two halves belong together. Because an empty mapping writes no list, a missing list has
    // to mean "no entries"; ignoring it would leave old entries in place when an empty mapping is
    // loaded.
    EXPECT_EQ (empty.saveToValueTree (empty.getName()).getNumChildren(), 0);

    place ({ { key (1), sample (1) } });
    mapping.restoreFromValueTree (juce::ValueTree (VxLib::ModelKeys::TriggerActionMapping));
    EXPECT_EQ (mapping.getNumEntries(), 0);
    EXPECT_TRUE (pool.calls.isEmpty());
    EXPECT_TRUE (changeMessageArrives());
}

TEST_F (MappingTest, StoredEntriesSharingATriggerAreKeptFirstFoundLastMoved)
{
    const auto tree = [this]
    {
        TriggerActionMapping source (nullptr);
        source.setActionForTrigger (key (0), sample (1), juce::Colours::red);
        source.setActionForTrigger (key (1), sample (2), juce::Colours::red);
        auto stored = source.saveToValueTree (source.getName()).createCopy();

        // A file with the first entry twice, the copy on the same trigger.
        auto list = stored.getChildWithName (VxLib::ModelKeys::KeyMappingList);
        // Setting triggers through the mapping cannot produce two entries on one trigger, so the
        // duplicate is made in the tree. It gets id 3 to tell it from the first entry's 1, and
        // appending through this handle also changes the tree that is returned.
        auto duplicate = list.getChild (0).createCopy();
        duplicate.getChildWithName (VxLib::ModelKeys::Action).setProperty (VxLib::ModelKeys::codeNum, 3, nullptr);
        list.appendChild (duplicate, nullptr);
        return stored;
    }();

    mapping.restoreFromValueTree (tree);
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), key (1), key (0) }));
    EXPECT_EQ (mapping.findActionForTrigger (key (0))->action.codeNum, 1);

    // Lookups take the first entry on a trigger, but a move takes the last one. The entry with id
    // 3 goes to key 5, and key 0 keeps the one with id 1.
    mapping.moveAction (key (0), key (5));
    EXPECT_EQ (triggersOf (mapping), (std::vector<Trigger> { key (0), key (1), key (5) }));
    EXPECT_EQ (mapping.findActionForTrigger (key (5))->action.codeNum, 3);
}

//==============================================================================
// Threads.

TEST_F (MappingTest, AudioThreadLookupsAllocateNothing)
{
    place (midiEntries);
    // The second table replaces the entries that share a trigger with the first and appends parked
    // 1 and the second queue, making 13. The lookups below then collect three entries by note and
    // three by group.
    place (groupEntries);
    TriggerActionList list (mapping.getNumEntries());

    // Counting starts after the set-up and the list's own storage, which may allocate. The count
    // is read before the other assertions so that their work is not included.
    plakoris::test::ScopedAllocationCounter allocations;
    mapping.getActionsForMidiNote (list, 60, 3);
    mapping.addActionsOfTriggerGroup (list, 2);
    const auto found = mapping.findActionForTrigger (queue (1, 2));
    const auto highest = mapping.getHighestQueuePosition (1);
    const auto users = mapping.countActionsUsingPoolItem (1);
    list.clear();

    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_NE (found, nullptr);
    EXPECT_EQ (highest, 2);
    EXPECT_GT (users, 0);
}

/** The writer stamps one number into several fields of an entry; a reader that ever
    sees two different numbers in one entry has seen a half-made edit. */
void stamp (TriggerAction& entry, int value)
{
    // For 1234 the fields become pitch 1234, volume -34, text "1234", gain 234 in slot 2 and
    // channel -1. Channels -1 and 1 both match a lookup on channel 1, so the reader finds the
    // entry whichever value was written.
    entry.action.pitch = value;
    // An editor that takes its time between fields makes a half-made entry easy to catch.
    std::this_thread::yield();
    entry.action.volume = -(value % 100);
    entry.action.textDesc = juce::String (value);
    entry.action.routing.setGain (0, value % 8, (float) (value % 500));
    entry.action.midiNote.channelNumber = value % 2 == 0 ? -1 : 1;
}

bool isWhole (const TriggerAction& entry)
{
    // Recovers the number from the pitch and works out the other fields from it. Exact comparison
    // holds because the values are small whole numbers. The note and its switch are not stamped,
    // so checking them shows that edits keep untouched fields.
    const auto value = (int) entry.action.pitch;
    return entry.action.volume == -(value % 100)
        && entry.action.textDesc == juce::String (value)
        && entry.action.routing.getGain (0, value % 8) == (float) (value % 500)
        && entry.action.midiNote.channelNumber == (value % 2 == 0 ? -1 : 1)
        && entry.action.midiNote.on && entry.action.midiNote.noteNumber == 60;
}

TEST_F (MappingTest, ReadersNeverSeeAHalfEditedEntry)
{
    place ({ { key (0), withMidiNote (true, -1, 60) }, { key (1), withMidiNote (true, -1, 60) } });
    // The entries as placed were not written by stamp, so both get the number 0 before the reader
    // starts and could report them as torn.
    mapping.editActionForTrigger (key (0), [] (TriggerAction& e) { stamp (e, 0); });
    mapping.editActionForTrigger (key (1), [] (TriggerAction& e) { stamp (e, 0); });

    std::atomic<bool> writing { true };
    std::atomic<int> reads { 0 }, tornReads { 0 };

    std::thread reader ([&]
    {
        TriggerActionList list (8);

        // The second condition guarantees one full pass even if the writer finishes before this
        // thread gets to run.
        while (writing.load() || reads.load() == 0)
        {
            list.clear();
            mapping.getActionsForMidiNote (list, 60, 1);

            for (const auto& entry : list)
                if (! isWhole (*entry))
                    ++tornReads;

            // If a restore let a reader see the mapping while it was empty, this lookup would give
            // the default entry, whose note is off, and that counts as torn. The list above would
            // merely be empty and show nothing.
            if (const auto copy = mapping.getActionForTrigger (key (1)); ! isWhole (copy))
                ++tornReads;

            ++reads;
        }
    });

    for (int value = 1; value <= 3000; ++value)
    {
        // Odd numbers go to key 1 and even ones to key 0, so the final 3000 lands on key 0. The
        // restore at that same value follows the edit, so the last check also needs the number to
        // survive storing and loading.
        mapping.editActionForTrigger (key (value % 2), [value] (TriggerAction& e) { stamp (e, value); });

        // Replacing and re-restoring whole lists as well as single entries.
        if (value % 500 == 0)
            mapping.restoreFromXmlText (mapping.createXmlText (false));
    }

    // The reader stops after its current pass, and joining it before the counters are checked
    // makes them final.
    writing = false;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (mapping.findActionForTrigger (key (0))->action.pitch, 3000.0);
}
} // namespace
