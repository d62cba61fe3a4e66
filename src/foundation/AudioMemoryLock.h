#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace VxLib
{
/** Keeps the memory the audio thread reads (the part cache's audio, and where the system
    allows it everything the process maps) in RAM: locked pages are never paged out,
    swapped or reclaimed while the process lives, so a copy on the audio thread never
    waits for the system to bring a page back.

    The system limits what a process may lock (RLIMIT_MEMLOCK, "ulimit -l"; a process
    with CAP_IPC_LOCK has no limit). lockWholeProcess locks everything only where no limit
    applies (all later allocations are then locked as they come); otherwise lockRange locks
    single ranges (the part cache's audio) until the limit refuses one. A refused range
    plays on unlocked. The first shortfall (a limit that keeps the whole process from being
    locked, or a refused range) is written to the log once and kept as the text the user is
    shown, naming the limit and what to raise it to (getShortfallMessage).

    Threads: lockRange and unlockRange on any thread but the audio thread (they are system
    calls that may fault pages in); the getters on any thread. Builds with a sanitizer that
    maps a shadow of the whole address space never lock the whole process.
*/
namespace AudioMemoryLock
{
/** Tests and benchmarks turn locking off; on by default. Before any range is locked. */
void setEnabled (bool shouldLock) noexcept;
bool isEnabled() noexcept;

/** Locks all current and future memory of the process when the system lets it lock
    without limit; returns whether it did (else the shortfall is told). Once, at start-up,
    on the message thread. */
bool lockWholeProcess() noexcept;

/** Whether the system lets the process lock memory without limit (RLIMIT_MEMLOCK is
    unlimited, or the process holds CAP_IPC_LOCK). */
bool mayLockWithoutLimit() noexcept;

/** Whether every page of the process is locked (lockWholeProcess succeeded). */
bool isWholeProcessLocked() noexcept;

/** Tests: the process counts as locked whole (or not) from now on, and nothing is locked or
    unlocked. Test builds carry a sanitizer and never lock the process whole. */
void pretendWholeProcessLocked (bool locked) noexcept;

/** Locks the pages of [start, start + bytes), which must be a mapping of its own (page
    aligned: unlocking it unlocks whole pages). Returns whether this call locked it and
    counted it: false when the whole process is locked already (the range is locked with
    it), when locking is off, or when the system refused (counted and told once). */
bool lockRange (void* start, size_t bytes) noexcept;

/** Before a range that lockRange locked is freed: takes it off the count. */
void unlockRange (void* start, size_t bytes) noexcept;

/** Bytes that lockRange holds locked now, and bytes it was refused since start-up. */
size_t getLockedBytes() noexcept;
size_t getRefusedBytes() noexcept;

/** Empty until a lock was refused; then what to raise, for the user. */
juce::String getShortfallMessage();

/** Tests: forgets refusals told so far (the text and the refused bytes), as at start-up. */
void forgetShortfall();
} // namespace AudioMemoryLock
} // namespace VxLib
