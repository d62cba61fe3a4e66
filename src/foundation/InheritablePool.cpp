#include "foundation/InheritablePool.h"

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
    while (auto* block = takeFromPool())
        releaseBlock (block);

    slots.clear();
}

void* BasicPool::takeFromPool()
{
    void* block = nullptr;

    {
        const juce::ScopedLock sl (lock);

        if (slots.isEmpty())
            slots.insertMultiple (0, nullptr, capacity);

        if (numFree > 0)
            block = slots.getUnchecked (--numFree);
    }

    if (block != nullptr)
        markInUse (block, blockSize);

    return block;
}

bool BasicPool::giveBackToPool (void* block)
{
    if (block == nullptr)
        return false;

    markResting (block, blockSize);

    {
        const juce::ScopedLock sl (lock);

        if (numFree < slots.size())
        {
            slots.setUnchecked (numFree++, block);
            return true;
        }
    }

    markInUse (block, blockSize);
    releaseBlock (block);
    return false;
}

int BasicPool::getNumFree() const
{
    const juce::ScopedLock sl (lock);
    return numFree;
}

int BasicPool::getNumSlots() const
{
    const juce::ScopedLock sl (lock);
    return slots.size();
}

void BasicPool::releaseBlock (void* block) const noexcept
{
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete (block, std::align_val_t (alignment));
    else
        ::operator delete (block);
}
} // namespace VxLib
