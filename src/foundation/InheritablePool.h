#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace VxLib
{
/** Free list of equally sized blocks behind a lock: the pool policy of InheritablePool.

    The slot array is created by the first take and then holds `capacity` entries until the
    pool is destroyed. Blocks come back last in, first out. The lock only guards the
    bookkeeping (a few instructions), so it is a spin lock rather than a mutex: an uncontended
    take or give-back costs one atomic exchange and one store, less than the global
    allocator. A block the pool does not keep is released after the lock is let go, and the
    slot array is allocated outside it.

    Any thread may take and give back. The pool owns the blocks it holds and releases them
    (without running any destructor) when it is destroyed.
*/
class BasicPool
{
public:
    /** Blocks are `blockSize` bytes allocated with `blockAlignment`; blocks the pool releases
        go back to the global allocator with the same alignment. */
    BasicPool (int capacity, std::size_t blockSize, std::size_t blockAlignment) noexcept;
    ~BasicPool();

    /** The most recently given back block, or null when the pool holds none. */
    void* takeFromPool();

    /** Keeps the block when there is room, else releases it. Returns true when kept. */
    bool giveBackToPool (void* block);

    int getNumFree() const;
    int getNumSlots() const;

private:
    void releaseBlock (void* block) const noexcept;
    void createSlots();

    /** Held for a handful of instructions only; waiters spin, then yield. */
    class BookkeepingLock
    {
    public:
        void enter() const noexcept
        {
            if (! held.exchange (true, std::memory_order_acquire))
                return;
            enterContended();
        }

        void exit() const noexcept { held.store (false, std::memory_order_release); }

        using ScopedLockType = juce::GenericScopedLock<BookkeepingLock>;

    private:
        void enterContended() const noexcept;
        mutable std::atomic<bool> held { false };
    };

    BookkeepingLock lock;
    int numFree = 0;
    std::atomic<void**> slots { nullptr };
    const int capacity;
    const std::size_t blockSize, alignment;

    JUCE_DECLARE_NON_COPYABLE (BasicPool)
};

/** Gives a class T its own operator new and delete that recycle up to N destroyed objects.

    Use as an extra base of the class itself:
        class FadeLevelJob : public Job, public VxLib::InheritablePool<FadeLevelJob, 5, VxLib::BasicPool>

    Each instantiation has one pool of its own, so two pooled classes never exchange blocks.
    T must be a leaf class: its objects are created as exactly T. (A block of another size,
    as an accidental derived class would request, bypasses the pool rather than corrupt it.)

    Threads: new and delete of T may run on any thread, and an object may be deleted on
    another thread than the one that created it. The pool's lock is held only for the
    bookkeeping; allocation from and release to the global heap run outside it. A new that
    finds a free block does not allocate, so it is safe where a short lock is acceptable but
    a heap allocation is not.
*/
template <typename T, int N, typename Policy = BasicPool>
class InheritablePool
{
public:
    static_assert (N >= 0, "the capacity of a pool cannot be negative");

    static void* operator new (std::size_t size)
    {
        if (size == sizeof (T) && ! poolDestroyed.load (std::memory_order_acquire))
            if (auto* block = takeFromPool())
                return block;

        return allocateFromHeap (size);
    }

    static void operator delete (void* block, std::size_t size) noexcept
    {
        if (block == nullptr)
            return;

        if (size != sizeof (T) || poolDestroyed.load (std::memory_order_acquire))
            releaseToHeap (block);
        else
            giveBackToPool (block);
    }

    /** A free block of this class, or null when the pool holds none. */
    static void* takeFromPool() { return getPool().takeFromPool(); }

    /** Hands the storage of a destroyed T back; it is kept or released. */
    static void giveBackToPool (void* block) { getPool().giveBackToPool (block); }

    /** This class's pool (for inspection). */
    static Policy& getPool()
    {
        static Holder holder;
        return holder.pool;
    }

protected:
    InheritablePool() = default;
    ~InheritablePool() = default;

private:
    struct Holder
    {
        Policy pool { N, sizeof (T), alignof (T) };
        ~Holder() { poolDestroyed.store (true, std::memory_order_release); }
    };

    static constexpr bool isOverAligned() { return alignof (T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }

    static void* allocateFromHeap (std::size_t size)
    {
        if constexpr (isOverAligned())
            return ::operator new (size, std::align_val_t (alignof (T)));
        else
            return ::operator new (size);
    }

    static void releaseToHeap (void* block) noexcept
    {
        if constexpr (isOverAligned())
            ::operator delete (block, std::align_val_t (alignof (T)));
        else
            ::operator delete (block);
    }

    // Objects deleted during exit after the pool itself (a static that outlives it) go
    // straight back to the heap. Constant-initialised, so it is valid at any time.
    static inline std::atomic<bool> poolDestroyed { false };
};
} // namespace VxLib
