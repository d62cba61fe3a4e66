#include "engine/pool/PublishedPartAudio.h"

#include <chrono>
#include <thread>

namespace VxLib
{
PublishedPartAudio::Reading::Reading (const PublishedPartAudio& s) noexcept
    : source (s), slot (s.entrySlot.load (std::memory_order_relaxed)), audio (enter (s, slot))
{
}

// The slot's count is raised before the pointer is loaded, and the writer swaps the
// pointer before it looks at the counts, all in the single order of sequentially
// consistent operations: a read that the writer does not see in its slot loads the new
// pointer.
const AudioSampleBufferVx* PublishedPartAudio::Reading::enter (const PublishedPartAudio& s, int slot) noexcept
{
    s.readers[slot].fetch_add (1, std::memory_order_seq_cst);
    return s.published.load (std::memory_order_seq_cst);
}

PublishedPartAudio::Reading::~Reading()
{
    // Releases the samples read to the writer that sees the slot empty.
    source.readers[slot].fetch_sub (1, std::memory_order_release);
}

void PublishedPartAudio::swap (const AudioSampleBufferVx* newAudio) noexcept
{
    published.store (newAudio, std::memory_order_seq_cst);
    slotSeenEmpty[0] = slotSeenEmpty[1] = false;
}

bool PublishedPartAudio::earlierReadsLeft() noexcept
{
    for (int slot = 0; slot < 2; ++slot)
    {
        if (slotSeenEmpty[slot])
            continue;

        if (readers[slot].load (std::memory_order_seq_cst) == 0)
        {
            slotSeenEmpty[slot] = true;
        }
        else
        {
            // Reads from now on enter the other slot, so this one only drains.
            entrySlot.store (1 - slot, std::memory_order_relaxed);
            return false;
        }
    }

    return true;
}

void PublishedPartAudio::publish (const AudioSampleBufferVx* newAudio) noexcept
{
    swap (newAudio);

    // A read copies one block at most; only a reader that was preempted keeps a writer
    // longer, and then the writer gives the processor away instead of spinning.
    for (int attempt = 0; ! earlierReadsLeft(); ++attempt)
    {
        if (attempt < 64)
            continue;

        if (attempt < 1024)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}
} // namespace VxLib
