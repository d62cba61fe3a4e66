#include "foundation/DeletionBroadcaster.h"

namespace VxLib
{
DeletionBroadcaster::~DeletionBroadcaster()
{
    if (! deletionNotified.load())
        notifyDeletionListeners();

    // Listeners that were told may be gone by now: the list is only dropped, never read.
    deletionListeners.clear();
}

void DeletionBroadcaster::notifyDeletionListeners()
{
    if (deletionNotified.exchange (true))
        return;

    // The list may change with every call (listeners unregister themselves or others), so
    // the next one to tell is looked up afresh each time: the last registered that has not
    // been told yet.
    juce::Array<DeletionListener*> told;

    for (;;)
    {
        DeletionListener* next = nullptr;

        for (int i = deletionListeners.size(); --i >= 0;)
        {
            if (! told.contains (deletionListeners.getUnchecked (i)))
            {
                next = deletionListeners.getUnchecked (i);
                break;
            }
        }

        if (next == nullptr)
            break;

        told.add (next);
        next->handleBroadcasterDeletion (*this);
    }
}

DeletionListener::~DeletionListener()
{
    const auto broadcasters = registeredBroadcasters;

    for (auto* broadcaster : broadcasters)
        removeDeletionListener (*broadcaster, *this);

    registeredBroadcasters.clear();
}

void DeletionListener::handleBroadcasterDeletion (DeletionBroadcaster& broadcaster)
{
    objectDeleted (broadcaster);

    for (int i = registeredBroadcasters.size(); --i >= 0;)
        if (registeredBroadcasters.getUnchecked (i) == &broadcaster)
            registeredBroadcasters.remove (i);
}

void addDeletionListener (DeletionBroadcaster& broadcaster, DeletionListener& listener)
{
    broadcaster.deletionListeners.addIfNotAlreadyThere (&listener);
    listener.registeredBroadcasters.add (&broadcaster);
}

void removeDeletionListener (DeletionBroadcaster& broadcaster, DeletionListener& listener)
{
    broadcaster.deletionListeners.removeFirstMatchingValue (&listener);
    listener.registeredBroadcasters.removeAllInstancesOf (&broadcaster);
}

DeletionChecker::DeletionChecker (DeletionBroadcaster& broadcasterToWatch)
    : watched (&broadcasterToWatch)
{
    addDeletionListener (broadcasterToWatch, *this);
}

DeletionChecker::~DeletionChecker()
{
    if (auto* broadcaster = getWatched())
        removeDeletionListener (*broadcaster, *this);
}

void DeletionChecker::objectDeleted (DeletionBroadcaster&)
{
    watched.store (nullptr, std::memory_order_release);
}
} // namespace VxLib
