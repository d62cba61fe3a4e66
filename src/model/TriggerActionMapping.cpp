/*
 * Edits copy the writers' list, change the copy and pass it to commit together with the entries
 * that fell out. Commit publishes a snapshot of the new list, raises the version, runs the
 * callback and then frees what has no holder left. Lookups by trigger, note, group or queue go
 * through a ReadScope, which counts them in so that the snapshot they walk stays alive. Edits that
 * can leave a pool file without a user finish with the pool clean-up, which has to follow the
 * commit because it collects its ids from the writers' list.
 */
#include "model/TriggerActionMapping.h"

#include "model/ModelKeys.h"

#include <atomic>
#include <utility>

namespace VxLib
{
namespace
{
// An item's codeNum is taken as a pool item id only after this test; counting and collecting ids
// both depend on it.
bool playsPoolItem (const TriggerAction& entry) noexcept
{
    return entry.action.atype == PlayPlanAction::PlaySampleAction;
}

// Keeps clipboard entries out of the note and group lookups. The pool id lookups do not use it, so
// a file that only the clipboard needs stays in the pool.
bool isParkedOnClipboard (const TriggerAction& entry) noexcept
{
    return entry.trigger.getType() == Trigger::ClipboardTrigger;
}
} // namespace

TriggerActionMapping::TriggerActionMapping (AudioPoolItemRemover* pool)
    : audioPool (pool)
{
    // An empty snapshot is published at once, so a ReadScope finds a list to read even before the
    // first edit.
    published.store (new Snapshot());
}

TriggerActionMapping::~TriggerActionMapping()
{
    // Listeners are told first, while the entries and snapshots are still intact and the writer
    // lock is not held.
    notifyDeletionListeners();

    const juce::ScopedLock sl (writerLock);
    undoPoolItemIds.clear();

    // No lookup runs any more: the snapshots go first, then the entries, last first.
    delete published.exchange (nullptr);
    retiredSnapshots.clear();

    // The snapshots shared these entries, so it is only now that removing one from the list can
    // free it.
    while (! entries.empty())
        entries.pop_back();

    droppedEntries.clear();
}

TriggerActionMapping::ReadScope::ReadScope (const TriggerActionMapping& mapping) noexcept
    : owner (mapping)
{
    // Counted in before the snapshot is read: a writer that sees no lookup after its swap
    // knows that every later lookup reads the new snapshot.
    owner.activeLookups.fetch_add (1);
    snapshot = owner.published.load();
}

TriggerActionMapping::ReadScope::~ReadScope()
{
    owner.activeLookups.fetch_sub (1);
}

void TriggerActionMapping::freeRetiredSnapshots()
{
    // The count does not tell which snapshot a lookup is in, so a single running lookup keeps all
    // retired ones until a later attempt. At zero none can be reached, because each was swapped
    // out before it was retired.
    if (! retiredSnapshots.empty() && activeLookups.load() == 0)
        retiredSnapshots.clear();
}

juce::Identifier TriggerActionMapping::getName() const
{
    return ModelKeys::TriggerActionMapping;
}

//==============================================================================
template <typename Visitor>
void TriggerActionMapping::visitEntries (Visitor&& visitor) const
{
    // The scope spans the whole walk, so the visitor may use the entry references it gets, but has
    // to copy the pointer to keep an entry longer.
    const ReadScope scope (*this);

    for (const auto& entry : scope.entries())
        visitor (entry);
}

int TriggerActionMapping::indexOfFirst (const Trigger& trigger) const noexcept
{
    // Walks the writers' list, not the snapshot, so the caller must hold the writer lock for as
    // long as it uses the index.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->trigger == trigger)
            return (int) i;

    return -1;
}

TriggerActionPtr TriggerActionMapping::findActionForTrigger (const Trigger& trigger) const
{
    const ReadScope scope (*this);

    // The returned pointer is copied before the scope ends, so the entry has a holder of its own
    // by the time the snapshot may be freed.
    for (const auto& entry : scope.entries())
        if (entry->trigger == trigger)
            return entry;

    return nullptr;
}

TriggerAction TriggerActionMapping::getActionForTrigger (const Trigger& trigger) const
{
    // The copy allocates, so it is made after the lock is gone.
    if (const auto entry = findActionForTrigger (trigger))
        return *entry;

    return {};
}

void TriggerActionMapping::getActionsForMidiNote (TriggerActionList& list, int noteNumber, int channel) const
{
    visitEntries ([&] (const EntryPtr& entry)
    {
        if (! isParkedOnClipboard (*entry) && entry->action.midiNote.matches (channel, noteNumber))
            list.addIfNotAlreadyThere (entry);
    });
}

void TriggerActionMapping::addActionsOfTriggerGroup (TriggerActionList& list, int group) const
{
    // Without this check, a number that means "no group" would gather the entries that carry the
    // same number.
    if (! PlayPlanAction::isGroup (group))
        return;

    visitEntries ([&] (const EntryPtr& entry)
    {
        if (! isParkedOnClipboard (*entry) && entry->action.triggerGroup == group)
            list.addIfNotAlreadyThere (entry);
    });
}

int TriggerActionMapping::getHighestQueuePosition (int queueId) const
{
    // An empty queue and one with a single entry at position 0 both give 0. Codes 30000, 30002 and
    // 30005 give 5 for queue 3.
    int highest = 0;

    visitEntries ([&] (const EntryPtr& entry)
    {
        const auto& t = entry->trigger;

        if (t.getType() == Trigger::QueueItemTrigger && t.getQueueId() == queueId)
            highest = juce::jmax (highest, t.getQueuePosition());
    });

    return highest;
}

int TriggerActionMapping::countActionsUsingPoolItem (int poolItemId) const
{
    int count = 0;

    visitEntries ([&] (const EntryPtr& entry)
    {
        // Counts entries, not distinct items: the same file on two keys gives 2.
        if (playsPoolItem (*entry) && entry->action.codeNum == poolItemId)
            ++count;
    });

    return count;
}

juce::Array<int> TriggerActionMapping::collectUsedPoolItemIds (bool includeUndoIds) const
{
    // Writers are the only ones who change the list, so their lock alone makes it stable.
    const juce::ScopedLock sl (writerLock);
    juce::Array<int> ids;

    for (const auto& entry : entries)
        if (playsPoolItem (*entry))
            ids.addIfNotAlreadyThere (entry->action.codeNum);

    // Undo ids keep files that no entry plays now but that an undo step could bring back.
    if (includeUndoIds)
        for (const auto id : undoPoolItemIds)
            ids.addIfNotAlreadyThere (id);

    return ids;
}

int TriggerActionMapping::getNumEntries() const
{
    const ReadScope scope (*this);
    return (int) scope.entries().size();
}

std::vector<TriggerActionPtr> TriggerActionMapping::getAllActions() const
{
    const juce::ScopedLock sl (writerLock);
    return { entries.cbegin(), entries.cend() };
}

//==============================================================================
void TriggerActionMapping::commit (EntryList newEntries, EntryList dropped)
{
    // The snapshot gets its own copy of the list before the swap, because afterwards newEntries
    // holds the old list.
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->entries = newEntries;
    entries.swap (newEntries);

    retiredSnapshots.emplace_back (published.exchange (snapshot.release()));
    // Raised after the exchange, so a thread that sees the new version also finds the new
    // snapshot, or a later one.
    version.fetch_add (1);

    // Holders of derived data let go of the entries they no longer need first.
    if (entriesChanged != nullptr)
        entriesChanged();

    // The old list goes here; the entries it dropped wait until nobody else holds them.
    newEntries.clear();
    // A replaced entry is now held by the old snapshot, dropped and droppedEntries. With no lookup
    // running and no outside holder, clearing dropped and freeing the snapshot leaves a count of
    // 1, so it goes in this same commit; otherwise it waits for a later one.
    droppedEntries.insert (droppedEntries.end(), dropped.begin(), dropped.end());
    dropped.clear();
    releaseUnusedEntries();
}

void TriggerActionMapping::releaseUnusedEntries()
{
    // Commit calls this with the lock already held, which works because juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (writerLock);

    // Old snapshots hold entries too: they go first when they can.
    freeRetiredSnapshots();
    EntryList unused;

    for (auto it = droppedEntries.begin(); it != droppedEntries.end();)
    {
        // An entry out of the list can gain no new holders, so a count of one is final.
        if (it->use_count() == 1)
        {
            // Entries are only moved aside here, so that their destructors run after the fence
            // below.
            unused.push_back (std::move (*it));
            it = droppedEntries.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Pairs with the release of the other holders' last decrement before the entries go.
    std::atomic_thread_fence (std::memory_order_acquire);
    unused.clear();
}

void TriggerActionMapping::setEntriesChangedCallback (std::function<void()> callback) const
{
    const juce::ScopedLock sl (writerLock);
    entriesChanged = std::move (callback);
}

void TriggerActionMapping::setActionForTrigger (const Trigger& trigger, const PlayPlanAction& action, juce::Colour colour)
{
    const juce::ScopedLock sl (writerLock);
    auto replacement = std::make_shared<TriggerAction> (trigger, action, colour);
    auto newEntries = entries;
    const auto index = indexOfFirst (trigger);

    if (index < 0)
    {
        newEntries.push_back (std::move (replacement));
        // An added entry cannot leave a file without a user, so this path needs no clean-up.
        commit (std::move (newEntries), {});
        sendChangeMessage();
        return;
    }

    // The index was found in entries but also fits newEntries, which is still an unchanged copy of
    // it.
    EntryList dropped { std::exchange (newEntries[(size_t) index], std::move (replacement)) };
    commit (std::move (newEntries), std::move (dropped));
    sendChangeMessage();
    removeUnusedPoolItems();
}

bool TriggerActionMapping::editActionForTrigger (const Trigger& trigger, const std::function<void (TriggerAction&)>& edit)
{
    const juce::ScopedLock sl (writerLock);
    const auto index = indexOfFirst (trigger);

    if (index < 0)
        return false;

    auto edited = std::make_shared<TriggerAction> (*entries[(size_t) index]);

    // The edit works on a private copy while lookups go on reading the old entry. The index was
    // taken before this call, so changing the list from inside it would make the index stale.
    if (edit)
        edit (*edited);

    // Undoes any change the edit made to the trigger, which could otherwise put two entries on one
    // trigger.
    edited->trigger = trigger;

    auto newEntries = entries;
    EntryList dropped { std::exchange (newEntries[(size_t) index], std::move (edited)) };
    commit (std::move (newEntries), std::move (dropped));
    sendChangeMessage();
    return true;
}

void TriggerActionMapping::removeActionOfTrigger (const Trigger& trigger)
{
    const juce::ScopedLock sl (writerLock);

    if (const auto index = indexOfFirst (trigger); index >= 0)
    {
        auto newEntries = entries;
        EntryList dropped { newEntries[(size_t) index] };
        newEntries.erase (newEntries.begin() + index);
        commit (std::move (newEntries), std::move (dropped));
    }

    sendChangeMessage();
    removeUnusedPoolItems();
}

void TriggerActionMapping::moveAction (const Trigger& from, const Trigger& to)
{
    const juce::ScopedLock sl (writerLock);
    int source = -1, target = -1;

    // Each later match overwrites the earlier one, which is how the last entry on a trigger wins.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i]->trigger == from) source = (int) i;
        if (entries[i]->trigger == to)   target = (int) i;
    }

    if (source < 0 || source == target)
        return;

    auto moved = std::make_shared<TriggerAction> (*entries[(size_t) source]);
    moved->trigger = to;

    auto newEntries = entries;
    // The moved entry goes in before the target is erased, as erasing shifts later indices: with
    // source 4 and target 1 it ends up at 3.
    EntryList dropped { std::exchange (newEntries[(size_t) source], std::move (moved)) };

    if (target >= 0)
    {
        dropped.push_back (newEntries[(size_t) target]);
        newEntries.erase (newEntries.begin() + target);
    }

    commit (std::move (newEntries), std::move (dropped));
    sendChangeMessage();
    removeUnusedPoolItems();
}

void TriggerActionMapping::removeEntriesWhere (const std::function<bool (const TriggerAction&)>& shouldRemove)
{
    const juce::ScopedLock sl (writerLock);
    EntryList kept, dropped;
    kept.reserve (entries.size());

    for (const auto& entry : entries)
        (shouldRemove (*entry) ? dropped : kept).push_back (entry);

    // Without a match the list, snapshot and version stay as they are, though the change message
    // and the clean-up still follow.
    if (! dropped.empty())
        commit (std::move (kept), std::move (dropped));

    sendChangeMessage();
    removeUnusedPoolItems();
}

void TriggerActionMapping::removeActionsOfTriggerType (int triggerType)
{
    removeEntriesWhere ([triggerType] (const TriggerAction& entry)
    {
        return entry.trigger.getType() == triggerType;
    });
}

void TriggerActionMapping::removeActionsOfQueue (int queueId)
{
    removeEntriesWhere ([queueId] (const TriggerAction& entry)
    {
        // The type has to be tested too: key code 105 divided by 10000 gives 0, so keys would pass
        // for entries of queue 0.
        return entry.trigger.getType() == Trigger::QueueItemTrigger && entry.trigger.getQueueId() == queueId;
    });
}

void TriggerActionMapping::removeUnusedPoolItems()
{
    if (audioPool == nullptr)
        return;

    // The writer lock keeps the ids true while the pool works; the audio thread's lookups
    // only need the entry lock, which is free meanwhile.
    const juce::ScopedLock sl (writerLock);
    audioPool->removeUnusedItems (collectUsedPoolItemIds (true));
}

void TriggerActionMapping::setUndoPoolItemIds (const juce::Array<int>& ids)
{
    const juce::ScopedLock sl (writerLock);
    // Only recorded here; the ids take effect at the next clean-up.
    undoPoolItemIds = ids;
}

juce::Array<int> TriggerActionMapping::getUndoPoolItemIds() const
{
    const juce::ScopedLock sl (writerLock);
    return undoPoolItemIds;
}

//==============================================================================
void TriggerActionMapping::store()
{
    const juce::ScopedLock sl (writerLock);

    for (const auto& entry : entries)
        addChildToList (ModelKeys::KeyMappingList, *entry);
}

void TriggerActionMapping::restore()
{
    const juce::ScopedLock sl (writerLock);
    // A missing list reads as an invalid tree with no children, so restoring from it empties the
    // mapping.
    const auto numStored = state->getChildWithName (ModelKeys::KeyMappingList).getNumChildren();
    EntryList restored;
    restored.reserve ((size_t) numStored);

    for (int i = 0; i < numStored; ++i)
    {
        // Each entry starts from the defaults, which remain for whatever its stored form lacks.
        auto entry = std::make_shared<TriggerAction>();
        restoreChildFromList (*state, ModelKeys::KeyMappingList, i, *entry);
        restored.push_back (std::move (entry));
    }

    // All old entries count as dropped, even where an equal one was restored, since the restored
    // ones are new objects.
    auto dropped = entries;
    commit (std::move (restored), std::move (dropped));
    sendChangeMessage();
}
} // namespace VxLib
