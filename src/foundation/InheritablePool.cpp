/*
 * Recycles fixed-size blocks through an array used as a stack, with numFree as its top.
 * takeFromPool() creates the array on first use and pops; giveBackToPool() pushes, or releases the
 * block when there is no room. The lock guards numFree and the entries, while the array pointer is
 * atomic and is set once until destruction.
 */
#include "foundation/InheritablePool.h"

#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLAKORIS_POOL_POISONING 1
 #endif
#elif defined(__SANITIZE_ADDRESS__)
 #define PLAKORIS_POOL_POISONING 1
#endif

#if PLAKORIS_POOL_POISONING
 #include <sanitizer/asan_interface.h>
#endif

namespace VxLib
{
namespace
{
// Under AddressSanitizer a block resting in a pool is poisoned, so that a use of a deleted
// pooled object is reported as it would be for memory given back to the heap.
void markResting (void* block, std::size_t size) noexcept
{
   #if PLAKORIS_POOL_POISONING
    ASAN_POISON_MEMORY_REGION (block, size);
   #else
    juce::ignoreUnused (block, size);
   #endif
}

void markInUse (void* block, std::size_t size) noexcept
{
   #if PLAKORIS_POOL_POISONING
    ASAN_UNPOISON_MEMORY_REGION (block, size);
   #else
    juce::ignoreUnused (block, size);
   #endif
}
} // namespace

BasicPool::BasicPool (int capacityToUse, std::size_t sizeOfBlocks, std::size_t blockAlignment) noexcept
    : capacity (juce::jmax (0, capacityToUse)), blockSize (sizeOfBlocks), alignment (blockAlignment)
{
}

BasicPool::~BasicPool()
{
    // Draining through takeFromPool() also unpoisons each block before the heap gets it back.
    while (auto* block = takeFromPool())
        releaseBlock (block);

    delete[] slots.exchange (nullptr);
}

void BasicPool::BookkeepingLock::enterContended() const noexcept
{
    for (int spins = 0;; ++spins)
    {
        // Wait on a plain load, so that waiters don't keep taking the cache line from the holder.
        while (held.load (std::memory_order_relaxed))
        {
            if (++spins > 64)
            {
                std::this_thread::yield();
                spins = 0;
            }
        }

        // Another waiter may have won the lock since the load saw it free; then the exchange
        // returns true and waiting resumes.
        if (! held.exchange (true, std::memory_order_acquire))
            return;
    }
}

void BasicPool::createSlots()
{
    auto* created = new void*[(std::size_t) juce::jmax (1, capacity)]();
    void** expected = nullptr;
    // Two first takes can race here. The loser deletes its own array, and both go on with the
    // winner's.
    if (! slots.compare_exchange_strong (expected, created, std::memory_order_acq_rel))
        delete[] created; // another thread created them first
}

void* BasicPool::takeFromPool()
{
    if (slots.load (std::memory_order_acquire) == nullptr)
        createSlots();

    void* block = nullptr;

    {
        const BookkeepingLock::ScopedLockType sl (lock);

        // Pops the newest block: with numFree at 3, slot 2 is returned and numFree becomes 2.
        if (numFree > 0)
            block = slots.load (std::memory_order_relaxed)[--numFree];
    }

    if (block != nullptr)
        markInUse (block, blockSize);

    return block;
}

bool BasicPool::giveBackToPool (void* block)
{
    if (block == nullptr)
        return false;

    // Poison before the block is published in a slot. Done afterwards, it could hit a block that
    // another thread had already taken and unpoisoned.
    markResting (block, blockSize);

    // Without an earlier take there is no array, so the block goes to the heap.
    if (auto* const slotArray = slots.load (std::memory_order_acquire))
    {
        const BookkeepingLock::ScopedLockType sl (lock);

        if (numFree < capacity)
        {
            slotArray[numFree++] = block;
            return true;
        }
    }

    markInUse (block, blockSize);
    releaseBlock (block);
    return false;
}

int BasicPool::getNumFree() const
{
    const BookkeepingLock::ScopedLockType sl (lock);
    return numFree;
}

int BasicPool::getNumSlots() const
{
    // Reports 0 until the first take has created the array, even when capacity is larger.
    return slots.load (std::memory_order_acquire) != nullptr ? capacity : 0;
}

void BasicPool::releaseBlock (void* block) const noexcept
{
    // The form of delete must match the form of new that allocated the block, so over-aligned
    // blocks pass their alignment.
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete (block, std::align_val_t (alignment));
    else
        ::operator delete (block);
}
} // namespace VxLib
