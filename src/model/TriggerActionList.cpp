/*
 * Collects shared entries in a vector that grows only through reserve, comparing by value so that
 * two pointers to equal entries count as one.
 */
#include "model/TriggerActionList.h"

#include <algorithm>

namespace VxLib
{
TriggerActionList::TriggerActionList (int capacity)
{
    reserve (capacity);
}

void TriggerActionList::reserve (int capacity)
{
    // A negative capacity counts as 0; cast to size_t it would become a huge request.
    entries.reserve ((size_t) std::max (0, capacity));
}

bool TriggerActionList::contains (const TriggerAction& entry) const noexcept
{
    return std::any_of (entries.cbegin(), entries.cend(),
                        [&entry] (const TriggerActionPtr& held) { return *held == entry; });
}

bool TriggerActionList::addIfNotAlreadyThere (const TriggerActionPtr& entry) noexcept
{
    // Duplicates are tested before room, so offering a held entry to a full list is not an
    // overflow.
    if (entry == nullptr || contains (*entry))
        return false;

    // Growing would allocate, which the audio thread must not do.
    if (entries.size() == entries.capacity())
    {
        overflowed = true;
        return false;
    }

    entries.push_back (entry);
    return true;
}

void TriggerActionList::clear() noexcept
{
    entries.clear();
    overflowed = false;
}
} // namespace VxLib
