#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace VxLib
{
class DeletionListener;

/** Base of an object that others point to and that may disappear: it tells its listeners,
    last registered first, when it is destroyed.

    A derived class calls notifyDeletionListeners() as the first step of its destructor,
    so listeners are told while the whole object still exists; the base destructor tells
    them only if that was not done.

    Threads: no lock is taken. The caller keeps registration, removal, notification and
    destruction of one broadcaster and its listeners from running at the same time.
*/
class DeletionBroadcaster
{
public:
    DeletionBroadcaster() = default;
    ~DeletionBroadcaster();

    /** Tells every registered listener, last registered first. A listener may unregister
        itself or others meanwhile: each listener still registered when its turn comes is
        told exactly once, one removed before its turn is not told. Runs once. */
    void notifyDeletionListeners();

private:
    friend void addDeletionListener (DeletionBroadcaster&, DeletionListener&);
    friend void removeDeletionListener (DeletionBroadcaster&, DeletionListener&);

    juce::Array<DeletionListener*> deletionListeners;
    std::atomic<bool> deletionNotified { false };

    JUCE_DECLARE_NON_COPYABLE (DeletionBroadcaster)
};

/** Is told when a broadcaster it is registered with is destroyed. Its destructor
    unregisters it from every broadcaster it is still registered with. */
class DeletionListener
{
public:
    DeletionListener() = default;
    virtual ~DeletionListener();

    /** The broadcaster is being destroyed. */
    virtual void objectDeleted (DeletionBroadcaster& broadcaster) = 0;

    /** Calls objectDeleted, then forgets the broadcaster. */
    virtual void handleBroadcasterDeletion (DeletionBroadcaster& broadcaster);

private:
    friend void addDeletionListener (DeletionBroadcaster&, DeletionListener&);
    friend void removeDeletionListener (DeletionBroadcaster&, DeletionListener&);

    juce::Array<DeletionBroadcaster*> registeredBroadcasters;

    JUCE_DECLARE_NON_COPYABLE (DeletionListener)
};

/** Registers the listener (once) with the broadcaster. */
void addDeletionListener (DeletionBroadcaster& broadcaster, DeletionListener& listener);

/** Unregisters the listener on both sides; either may be absent. */
void removeDeletionListener (DeletionBroadcaster& broadcaster, DeletionListener& listener);

/** Watches one broadcaster: getWatched() reads it until it is destroyed, null from then on.
    The pointer may be read from another thread than the one that destroys the broadcaster;
    using the object safely still needs the owner's own synchronisation. */
class DeletionChecker : public DeletionListener
{
public:
    explicit DeletionChecker (DeletionBroadcaster& broadcasterToWatch);
    ~DeletionChecker() override;

    void objectDeleted (DeletionBroadcaster& broadcaster) override;

    DeletionBroadcaster* getWatched() const noexcept { return watched.load (std::memory_order_acquire); }
    bool isGone() const noexcept { return getWatched() == nullptr; }

private:
    std::atomic<DeletionBroadcaster*> watched;
};

/** An object pointer paired with a checker on that object: get() reads null once the
    object has been destroyed. ObjectType derives from DeletionBroadcaster. */
template <typename ObjectType>
class DeletionSafePointer
{
public:
    explicit DeletionSafePointer (ObjectType& objectToWatch)
        : object (&objectToWatch), checker (objectToWatch)
    {
    }

    ObjectType* get() const noexcept { return checker.isGone() ? nullptr : object; }
    ObjectType* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

private:
    ObjectType* const object;
    DeletionChecker checker;
};

/** A base without data, for classes whose deletion is traced while debugging. */
class DebugDeletionBroadcaster
{
public:
    DebugDeletionBroadcaster() = default;
    virtual ~DebugDeletionBroadcaster() = default;
};
} // namespace VxLib
