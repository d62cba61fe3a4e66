#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace plakoris::test
{
/** The ids of this process's threads, read from /proc (empty where it cannot be). */
std::set<std::string> threadsOfThisProcess();

/** The address a thread of this process sleeps on in a futex wait (as one waiting for a
    lock or a semaphore does); nothing while it runs, is ready to run or is in another
    call, or where /proc cannot say. */
std::optional<std::uintptr_t> futexAwaitedBy (const std::string& threadId);
} // namespace plakoris::test
