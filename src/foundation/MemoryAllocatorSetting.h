#pragma once

namespace VxLib
{
/** The one setting this program makes to the C library's allocator: no fast bins
    (mallopt (M_MXFAST, 0), glibc's documented switch; GLIBC_TUNABLES=glibc.malloc.mxfast=0
    sets the same from outside).

    With fast bins, a freed small block waits on a quick list, unmerged, until a later
    large request merges all of them at once. After a big component tree goes (an editor
    window: tens of thousands of blocks) that merge costs the next large allocation on the
    message thread ten milliseconds or more, at a moment nobody chose: a key pressed then
    is late. Without them each small block (beyond the per-thread cache, which stays) goes
    back to the free space when it is freed, so work taken apart in steps pays for its frees
    within its own step. Each free costs a little more; the audio thread allocates and frees
    nothing.

    Threads: once, on the message thread at start-up (the application's initialise, or a
    benchmark that measures what the program does). */
struct MemoryAllocatorSetting
{
    /** False where the allocator has no such switch (another C library, a sanitizer's own
        allocator): then nothing changes. */
    static bool applyAtStartUp() noexcept;
};
} // namespace VxLib
