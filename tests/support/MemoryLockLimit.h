#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace plakoris::test
{
/** While it lives, the process may lock at most `bytes` (RLIMIT_MEMLOCK's soft limit, or
    the hard limit where that is lower), as a user outside the audio group: a process with
    CAP_IPC_LOCK (root) drops it from its effective set meanwhile, so that the limit holds.
    Restores both at the end. Message thread; no other thread of the test locks meanwhile. */
class MemoryLockLimit
{
public:
    explicit MemoryLockLimit (size_t bytes);
    ~MemoryLockLimit();

    MemoryLockLimit (const MemoryLockLimit&) = delete;
    MemoryLockLimit& operator= (const MemoryLockLimit&) = delete;

    /** The limit in force, in bytes. */
    size_t getBytes() const noexcept { return (size_t) limit.rlim_cur; }

    /** Whether the limit is in force (the system let the process lower it and drop the capability). */
    bool holds() const noexcept { return inForce; }

private:
    rlimit previous {}, limit {};
    bool capabilityDropped = false, inForce = false;
};
} // namespace plakoris::test
