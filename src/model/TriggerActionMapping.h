#pragma once

#include "foundation/DeletionBroadcaster.h"
#include "model/AudioPoolItemRemover.h"
#include "model/TriggerActionList.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
/** The project's key mapping: the list of its items, each an entry placed on a trigger
    with a key colour. Keys, queue positions, MIDI notes, trigger groups and the editing
    operations all reach items through it, and it decides which files of the audio pool
    are still needed.

    The mapping keeps at most one entry per trigger through its own operations; restored
    data is taken as stored, in stored order. Where several entries share a trigger, the
    lookups by trigger use the first, moveAction the last.

    Entries are immutable once added: every edit builds a new entry and swaps it in (copy,
    change, set), so whoever holds a TriggerActionPtr reads a whole entry, never one that
    is half edited, and the pointer stays valid after the entry has left the mapping. The
    mapping keeps each entry it dropped until nobody holds it any more and frees it on a
    later edit, so a thread that lets go of an entry never frees it.

    Threads and locks:
    - Edits, restore, store and removeUnusedPoolItems run on the message thread. They are
      serialised by a writer lock that the audio thread never takes; the pool clean-up and
      store run under it, so those may take long without delaying the audio thread.
    - Lookups read an immutable snapshot of the entry list without any lock: every edit
      builds a new snapshot and swaps it in with one atomic exchange. A replaced snapshot
      is freed by a later edit (or releaseUnusedEntries) once no lookup is inside any
      snapshot, so a lookup never waits for anyone and never frees anything.
    - Lock order: the writer lock, then the audio pool's locks (removeUnusedPoolItems).
    - Real-time safe, for the audio thread (MIDI notes, queue steps): findActionForTrigger,
      getActionsForMidiNote, addActionsOfTriggerGroup, getHighestQueuePosition,
      countActionsUsingPoolItem, getNumEntries. They allocate nothing and free nothing.
      A list given to the lookups needs room for getNumEntries() entries (sized on the
      message thread): a list without room drops entries and says so (hasOverflowed).
    - getActionForTrigger may run on any thread but copies the entry (allocates) after
      releasing the lock: use findActionForTrigger on the audio thread.
    - Change messages arrive later on the message thread (juce::ChangeBroadcaster).
    - Lifetime: the audio pool given to the constructor outlives the mapping; the audio
      thread holds no entry of the mapping when the mapping is destroyed.
*/
class TriggerActionMapping : public RestoreableObject,
                             public juce::ChangeBroadcaster,
                             public DeletionBroadcaster
{
public:
    /** No entries and no undo ids. Without a pool the clean-up of pool files does nothing. */
    explicit TriggerActionMapping (AudioPoolItemRemover* audioPool);
    ~TriggerActionMapping() override;

    //==============================================================================
    // Lookups.

    /** The first entry on the trigger, or null. Real-time safe. */
    TriggerActionPtr findActionForTrigger (const Trigger& trigger) const;

    /** A copy of the first entry on the trigger, or a default entry when there is none.
        Allocates: not on the audio thread. */
    TriggerAction getActionForTrigger (const Trigger& trigger) const;

    /** Appends every entry, in mapping order, whose item's MIDI note is on with this note
        number and with this channel (1..16) or any channel, except entries parked on the
        clipboard; each at most once. Real-time safe. */
    void getActionsForMidiNote (TriggerActionList& list, int noteNumber, int channel) const;

    /** Appends every entry, in mapping order, whose item is in the trigger group, except
        entries parked on the clipboard; each at most once. Numbers below 1 are no group
        and add nothing. Real-time safe. */
    void addActionsOfTriggerGroup (TriggerActionList& list, int group) const;

    /** The largest position among the entries of the queue; 0 when it has none.
        Real-time safe. */
    int getHighestQueuePosition (int queueId) const;

    /** How many "Play sample" entries play the pool item. Real-time safe. */
    int countActionsUsingPoolItem (int poolItemId) const;

    /** The distinct pool item ids of the "Play sample" entries in order of first
        appearance (parked entries included), optionally followed by the undo ids not yet
        listed. Message thread. */
    juce::Array<int> collectUsedPoolItemIds (bool includeUndoIds) const;

    int getNumEntries() const;

    /** Called on the writer's thread (the message thread) after every change of the
        entries, with the writer lock held: it may read the mapping but not edit it.
        For the audio pool, which keeps ready voices for the entries. */
    void setEntriesChangedCallback (std::function<void()> callback) const;

    /** Grows with every change of the entries; lets holders of derived data (the pool's
        ready voices) see that they are out of date. Any thread. */
    juce::uint64 getVersion() const noexcept { return version.load(); }

    /** Every entry, in mapping order. Allocates: message thread. */
    std::vector<TriggerActionPtr> getAllActions() const;

    //==============================================================================
    // Edits: message thread. Each sends a change message where noted.

    /** Replaces the item and colour of the first entry on the trigger, then removes the
        pool files nobody uses; or, when the trigger has no entry, appends a new one (no
        clean-up). Sends a change message. */
    void setActionForTrigger (const Trigger& trigger, const PlayPlanAction& action, juce::Colour colour);

    /** Changes the first entry on the trigger: `edit` gets a copy of it, and the changed
        copy replaces the entry. The entry keeps its trigger (moveAction moves entries).
        Sends a change message; no pool clean-up. False, and nothing sent, when the trigger
        has no entry. `edit` must not call into this mapping. */
    bool editActionForTrigger (const Trigger& trigger, const std::function<void (TriggerAction&)>& edit);

    /** Deletes the first entry on the trigger, if any; sends a change message and removes
        the pool files nobody uses in any case. */
    void removeActionOfTrigger (const Trigger& trigger);

    /** Gives the last entry on `from` the trigger `to`, deleting the last entry that was on
        `to`; sends a change message and removes unused pool files. Nothing happens, and
        nothing is sent, when `from` has no entry or equals `to`. */
    void moveAction (const Trigger& from, const Trigger& to);

    /** Deletes every entry of the trigger type; sends a change message and removes unused
        pool files. */
    void removeActionsOfTriggerType (int triggerType);

    /** Deletes every entry of the queue; sends a change message and removes unused pool
        files. */
    void removeActionsOfQueue (int queueId);

    /** Hands the pool the ids that entries and undo steps use; the pool deletes the
        others. The pool does its work with no lock held that the audio thread takes. */
    void removeUnusedPoolItems();

    /** The pool item ids that undo steps refer to; written by the project's undo. */
    void setUndoPoolItemIds (const juce::Array<int>& ids);
    juce::Array<int> getUndoPoolItemIds() const;

    /** Frees the dropped entries that nobody holds any more; edits do this as well. */
    void releaseUnusedEntries();

    juce::Identifier getName() const override;

protected:
    /** One "KeyMappingList" child with a "TriggerAction" per entry, in mapping order; no
        child without entries. */
    void store() override;

    /** Replaces all entries by those of the "KeyMappingList" child, in their stored
        order, and sends a change message; no pool clean-up. */
    void restore() override;

private:
    using EntryPtr = std::shared_ptr<TriggerAction>;
    using EntryList = std::vector<EntryPtr>;

    template <typename Visitor>
    void visitEntries (Visitor&& visitor) const;

    /** What lookups read: never changed once published. */
    struct Snapshot
    {
        EntryList entries;
    };

    /** Inside a snapshot for the scope's life; the snapshot is not freed meanwhile. */
    class ReadScope
    {
    public:
        explicit ReadScope (const TriggerActionMapping& mapping) noexcept;
        ~ReadScope();
        const EntryList& entries() const noexcept { return snapshot->entries; }

    private:
        const TriggerActionMapping& owner;
        const Snapshot* snapshot;
    };

    /** Frees replaced snapshots when no lookup is inside one. Writer lock held. */
    void freeRetiredSnapshots();

    int indexOfFirst (const Trigger& trigger) const noexcept;

    /** Swaps in the new list, keeps the dropped entries until nobody holds them, frees
        those nobody holds. Writer lock held. */
    void commit (EntryList newEntries, EntryList dropped);

    void removeEntriesWhere (const std::function<bool (const TriggerAction&)>& shouldRemove);

    AudioPoolItemRemover* const audioPool;

    /** Serialises writers (message thread); never taken by the audio thread. */
    juce::CriticalSection writerLock;

    // Writer lock: the writers' own list; every change is published as a new snapshot.
    EntryList entries;

    std::atomic<const Snapshot*> published { nullptr };
    mutable std::atomic<int> activeLookups { 0 };
    std::atomic<juce::uint64> version { 0 };
    std::vector<std::unique_ptr<const Snapshot>> retiredSnapshots; // writer lock
    mutable std::function<void()> entriesChanged;                  // writer lock

    // Writer lock.
    EntryList droppedEntries;
    juce::Array<int> undoPoolItemIds;

    JUCE_DECLARE_NON_COPYABLE (TriggerActionMapping)
};
} // namespace VxLib
