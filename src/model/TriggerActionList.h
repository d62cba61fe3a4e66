#pragma once

#include "model/TriggerAction.h"

#include <memory>
#include <vector>

namespace VxLib
{
/** An entry handed out by the key mapping: shared and never changed afterwards. */
using TriggerActionPtr = std::shared_ptr<const TriggerAction>;

/** A list of key-mapping entries that the mapping's lookups fill (MIDI notes, trigger
    groups), each entry at most once.

    The capacity is fixed when the list is made or reserved: adding to a full list drops
    the entry and sets the overflow flag, so filling and clearing a list never allocates
    and the audio thread may use one it owns. A list never holds more distinct entries
    than its mapping has, so a capacity of TriggerActionMapping::getNumEntries() is
    always enough for lookups into one unchanged mapping.

    Clearing or destroying the list only drops references: the mapping keeps every entry
    it handed out until the list lets go, so the entry is freed on the mapping's side,
    never by the thread that clears the list - as long as the mapping itself outlives
    the references. Owned by one thread at a time.
*/
class TriggerActionList
{
public:
    /** Allocates room for `capacity` entries (not on the audio thread). */
    explicit TriggerActionList (int capacity);

    /** Makes room for at least `capacity` entries (allocates: not on the audio thread). */
    void reserve (int capacity);
    int getCapacity() const noexcept { return (int) entries.capacity(); }

    int size() const noexcept { return (int) entries.size(); }
    bool isEmpty() const noexcept { return entries.empty(); }

    /** The entry at an index in 0..size() - 1. */
    const TriggerAction& operator[] (int index) const noexcept { return *entries[(size_t) index]; }
    const TriggerActionPtr& getPointer (int index) const noexcept { return entries[(size_t) index]; }

    /** Whether an equal entry (same trigger and colour) is in the list. */
    bool contains (const TriggerAction& entry) const noexcept;

    /** Appends the entry unless an equal one is there. True when it was appended; false
        for a duplicate, or for a full list, which also sets the overflow flag. */
    bool addIfNotAlreadyThere (const TriggerActionPtr& entry) noexcept;

    /** Whether an entry was dropped because the list was full since the last clear(). */
    bool hasOverflowed() const noexcept { return overflowed; }

    /** Drops every entry and the overflow flag; keeps the capacity. */
    void clear() noexcept;

    auto begin() const noexcept { return entries.cbegin(); }
    auto end() const noexcept { return entries.cend(); }

private:
    std::vector<TriggerActionPtr> entries;
    bool overflowed = false;
};
} // namespace VxLib
