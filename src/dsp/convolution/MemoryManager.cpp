/*
 * Hands out zeroed, 16-byte aligned blocks and links their records in allocation order, so that
 * whatever is not returned can be freed at destruction. allocate appends at the tail, release
 * finds a record by its aligned pointer, and unlink keeps the list, the count and the byte total
 * in step. The block grid is built on top of this: resize takes its blocks from the manager one by
 * one, and releaseAll gives them back.
 */
#include "dsp/convolution/MemoryManager.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

namespace TERLON4
{
MemoryManager::MemoryManager (std::size_t byteLimit) : limit (byteLimit) {}

MemoryManager::~MemoryManager()
{
    // unlink moves head on, which is what ends the loop; it still reads the record, so the delete
    // comes last.
    while (head != nullptr)
    {
        auto* record = head;
        std::free (record->block);
        unlink (record);
        delete record;
    }
}

void* MemoryManager::allocate (int32_t bytes, const std::string& name)
{
    // Keeps the 16 bytes of alignment slack and the rounding inside int32.
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max() - 32)
        throw std::bad_alloc();

    // For 100 bytes the remainder is 4, so usable is 112 and total 128. The extra 16 bytes leave
    // room to move the start up to a boundary.
    const int32_t remainder = bytes % 16;
    const int32_t usable = remainder == 0 ? bytes : bytes + 16 - remainder;
    const int32_t total = usable + 16;

    // With a limit of 256 and 192 bytes held, 64 remain, so a request for 100 (112 usable) fails.
    if (static_cast<std::size_t> (usable) > limit - std::min (limit, bytesHeld))
        throw std::bad_alloc();

    // The record is made first so that a failure of either allocation leaves nothing behind.
    auto record = std::make_unique<Record>();
    record->name = name;

    void* block = std::malloc (static_cast<std::size_t> (total));
    if (block == nullptr)
        throw std::bad_alloc();

    std::memset (block, 0, static_cast<std::size_t> (total));

    const auto address = reinterpret_cast<std::uintptr_t> (block);
    record->block = block;
    // An address ending in 0x08 moves up to 0x10; one already on a boundary stays. The malloc
    // pointer is kept as well, since free needs exactly that one.
    record->aligned = reinterpret_cast<void*> ((address + 15) & ~static_cast<std::uintptr_t> (15));
    record->totalBytes = total;
    record->usableBytes = usable;

    auto* raw = record.release();
    raw->previous = tail;
    if (tail != nullptr)
        tail->next = raw;
    else
        head = raw;
    tail = raw;
    ++count;
    bytesHeld += static_cast<std::size_t> (usable);
    return raw->aligned;
}

void MemoryManager::release (void* aligned)
{
    if (count == 0 || aligned == nullptr)
        return;

    // A linear search from the oldest record, so its cost grows with the number of blocks held.
    for (auto* record = head; record != nullptr; record = record->next)
    {
        if (record->aligned == aligned)
        {
            std::free (record->block);
            unlink (record);
            delete record;
            return;
        }
    }
}

const MemoryManager::Record* MemoryManager::findRecord (const void* aligned) const noexcept
{
    for (auto* record = head; record != nullptr; record = record->next)
        if (record->aligned == aligned)
            return record;

    return nullptr;
}

void MemoryManager::unlink (Record* record) noexcept
{
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        head = record->next;

    if (record->next != nullptr)
        record->next->previous = record->previous;
    else
        tail = record->previous;

    --count;
    bytesHeld -= static_cast<std::size_t> (record->usableBytes);
}

//==============================================================================
SpectrumBlocks::SpectrumBlocks (MemoryManager& owner) : manager (&owner) {}

SpectrumBlocks::~SpectrumBlocks()
{
    releaseAll();
}

void SpectrumBlocks::resize (int32_t newChannels, int32_t newBlocks, int32_t newSingles)
{
    if (newChannels == channels && newBlocks == blocks && newSingles == singles)
        return;

    // Must run before the dimensions change, because releaseAll walks the old grid by them.
    releaseAll();

    channels = newChannels;
    blocks = newBlocks;
    singles = newSingles;

    if (channels <= 0 || blocks <= 0 || singles <= 0)
        return;

    try
    {
        // Computed in 64 bits: 600000000 floats need 2400000000 bytes, which int32 cannot hold.
        const auto bytes = static_cast<int64_t> (singles) * 4;
        if (bytes > std::numeric_limits<int32_t>::max())
            throw std::bad_alloc();

        // All rows exist, filled with nulls, before the first block is taken, so after a failure
        // releaseAll can skip the slots never reached.
        grid = std::make_unique<std::unique_ptr<float*[]>[]> (static_cast<std::size_t> (channels));
        for (int32_t ch = 0; ch < channels; ++ch)
            grid[ch] = std::make_unique<float*[]> (static_cast<std::size_t> (blocks)); // all null

        for (int32_t ch = 0; ch < channels; ++ch)
        {
            for (int32_t b = 0; b < blocks; ++b)
            {
                const auto name = "SB ch:" + std::to_string (ch) + " b:" + std::to_string (b);
                grid[ch][b] = static_cast<float*> (manager->allocate (static_cast<int32_t> (bytes), name));
                ++allocated;
            }
        }
    }
    catch (...)
    {
        // A half-built grid must not look complete: give back what was taken and stay empty.
        releaseAll();
        throw;
    }
}

float* SpectrumBlocks::block (int32_t channel, int32_t index) const noexcept
{
    if (grid == nullptr || channel < 0 || channel >= channels || index < 0 || index >= blocks)
        return nullptr;

    return grid[channel][index];
}

void SpectrumBlocks::releaseAll() noexcept
{
    if (grid != nullptr)
    {
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            if (grid[ch] == nullptr)
                continue;

            for (int32_t b = 0; b < blocks; ++b)
            {
                if (grid[ch][b] != nullptr)
                {
                    manager->release (grid[ch][b]);
                    --allocated;
                }
            }
        }
        grid.reset();
    }

    // Cleared last, as the loops above need them. With zeros here, a later resize to the old size
    // builds the grid again instead of returning early.
    channels = blocks = singles = 0;
}
} // namespace TERLON4
