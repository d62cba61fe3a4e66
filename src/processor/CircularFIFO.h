#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace VxLib
{
/** A fixed-capacity ring of pointers with one writer side and one reader side.

    Writers are serialised by WriterLock, readers by ReaderLock; pass
    juce::DummyCriticalSection for a side that has only one thread. The slots are
    allocated once by the constructor, so push and pop never allocate.

    The writer never fills the last free slot: at most capacity - 1 items are
    queued. The reader takes the item before it publishes the new read index, and
    a writer needs two free slots, so a writer never touches the slot that the
    reader is leaving.

    Real-time safety: push and pop are wait-free apart from their own side's lock;
    with a DummyCriticalSection on one side, that side is lock-free.
*/
template <typename ItemType, typename WriterLock, typename ReaderLock>
class CircularFIFO
{
public:
    explicit CircularFIFO (int capacityToUse)
        : capacity (juce::jmax (2, capacityToUse))
    {
        slots.insertMultiple (0, ItemType {}, capacity);
    }

    virtual ~CircularFIFO() = default;

    /** Queues the item when there is room; returns false (and keeps nothing) when the
        ring has fewer than two free slots. */
    bool push (ItemType item)
    {
        const typename WriterLock::ScopedLockType lock (writerLock);
        return pushHoldingWriterLock (item);
    }

    /** As push, but returns false at once, keeping nothing, when another writer holds the
        writer lock: for a writer that must never wait (the audio thread). */
    bool tryPush (ItemType item)
    {
        const juce::GenericScopedTryLock<WriterLock> lock (writerLock);
        return lock.isLocked() && pushHoldingWriterLock (item);
    }

    /** Takes the oldest item, or returns a default (null) item when the ring is empty. */
    ItemType pop()
    {
        const typename ReaderLock::ScopedLockType lock (readerLock);

        if (getNumUsed() == 0)
            return ItemType {};

        const auto read = readIndex.load();
        auto item = slots.getUnchecked (read);
        slots.setUnchecked (read, ItemType {});
        readIndex.exchange (next (read));
        return item;
    }

    /** The oldest item without taking it, or a default (null) item when the ring is empty.
        Only on the reader side (a queued null item reads the same as an empty ring: check
        isEmpty first where that matters). */
    ItemType peek() const
    {
        const typename ReaderLock::ScopedLockType lock (readerLock);
        return getNumUsed() == 0 ? ItemType {} : slots.getUnchecked (readIndex.load());
    }

    int getNumUsed() const noexcept
    {
        const auto used = writeIndex.load() - readIndex.load();
        return used < 0 ? used + capacity : used;
    }

    int getFreeSpace() const noexcept
    {
        const auto free = readIndex.load() - writeIndex.load();
        return free <= 0 ? free + capacity : free;
    }

    bool isEmpty() const noexcept { return getNumUsed() == 0; }
    int getCapacity() const noexcept { return capacity; }

    /** Forgets every queued item without deleting anything. Only while neither side runs. */
    virtual void clear()
    {
        readIndex.exchange (0);
        writeIndex.exchange (0);
    }

    WriterLock& getWriterLock() noexcept { return writerLock; }

private:
    bool pushHoldingWriterLock (ItemType item)
    {
        if (getFreeSpace() < 2)
            return false;

        const auto write = writeIndex.load();
        slots.setUnchecked (write, item);
        writeIndex.exchange (next (write));
        return true;
    }

    int next (int index) const noexcept { return index + 1 >= capacity ? 0 : index + 1; }

    const int capacity;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    juce::Array<ItemType> slots;
    WriterLock writerLock;
    mutable ReaderLock readerLock;

    JUCE_DECLARE_NON_COPYABLE (CircularFIFO)
};

/** A CircularFIFO of owned pointers: whatever is still queued when it is destroyed
    is deleted there. */
template <typename ItemType, typename WriterLock, typename ReaderLock>
class CircularFIFOOwned : public CircularFIFO<ItemType, WriterLock, ReaderLock>
{
public:
    using CircularFIFO<ItemType, WriterLock, ReaderLock>::CircularFIFO;

    ~CircularFIFOOwned() override
    {
        while (! this->isEmpty())
            delete this->pop();
    }
};
} // namespace VxLib
