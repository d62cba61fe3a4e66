#pragma once

namespace VxLib
{
/** The C library's allocator keeps the small blocks a thread frees on quick lists and merges
    them into its free space only at the next allocation of a large block, all at once.
    After a big component tree goes (tens of thousands of blocks) that merge costs the next
    large allocation on the message thread ten milliseconds or more, at a moment nobody
    chose: a key pressed then is late.

    settle() has the merge done now, for what was freed since the last merge, so work taken
    apart in steps pays for its frees within its own step. Cheap when little was freed;
    does nothing where the allocator keeps no such lists. */
struct FreedMemory
{
    static void settle() noexcept;
};
} // namespace VxLib
