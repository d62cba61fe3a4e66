#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace VxLib
{
/** Keeps the memory the audio thread reads in RAM: the part cache's audio, the audio
    thread's own stack, and the heap where the graph's buffers and the voices live. Locked
    pages are never paged out, swapped or reclaimed while the process lives, so a copy on
    the audio thread never waits for the system to bring a page back. Nothing else of the
    process is locked (other threads' stacks, reserves, libraries): that would cost the
    machine memory and gain the sound nothing.

    The system limits what a process may lock (RLIMIT_MEMLOCK, "ulimit -l"; a process with
    CAP_IPC_LOCK has no limit). Under a finite limit the lock keeps headroom free below it
    (getHeadroomBytes): the audio library locks a few pages of its own whenever a device
    opens, and a device that cannot lock them does not open. A range that does not fit
    below the headroom is not locked and plays on unlocked. The first shortfall is written
    to the log once and kept as the text the user is shown (getShortfallMessage): what
    could not be locked, what that means for the sound, and the limit to raise.

    Threads: lockRange, unlockRange and lockAudioThreadMemory on any thread but the audio
    thread (they are system calls that fault pages in); the getters on any thread.
*/
namespace AudioMemoryLock
{
/** Tests and benchmarks turn locking off; on by default. Before any range is locked. */
void setEnabled (bool shouldLock) noexcept;
bool isEnabled() noexcept;

/** Whether the system lets the process lock memory without limit (RLIMIT_MEMLOCK is
    unlimited, or the process holds CAP_IPC_LOCK). */
bool mayLockWithoutLimit() noexcept;

/** What a finite limit of `limitBytes` keeps free for the audio library: half the limit,
    at most 2 MiB (a JACK client locks one page per client it runs with). */
size_t getHeadroomBytes (size_t limitBytes) noexcept;

/** Locks the pages of [start, start + bytes), which must be a mapping of its own (page
    aligned: unlocking it unlocks whole pages), if it fits below the limit's headroom.
    Returns whether this call locked it and counted it: false when locking is off, or when
    it did not fit or the system refused (counted and told once). */
bool lockRange (void* start, size_t bytes) noexcept;

/** Before a range that lockRange locked is freed: takes it off the count. */
void unlockRange (void* start, size_t bytes) noexcept;

/** Locks what the audio thread reads besides the parts: its stack around
    `addressOnAudioStack` (an address the audio thread took of a local of its callback) and
    the heap as far as it reaches now (the graph's buffers, the voices, the players). Call
    again as the heap grows or the audio thread changes: what is locked already is not
    locked twice. Returns whether everything asked for is locked. */
bool lockAudioThreadMemory (const void* addressOnAudioStack) noexcept;

/** Bytes that lockRange and lockAudioThreadMemory hold locked now, and bytes refused since
    start-up. */
size_t getLockedBytes() noexcept;
size_t getRefusedBytes() noexcept;

/** Empty until a lock was refused; then what it means and what to raise, for the user. */
juce::String getShortfallMessage();

/** Tests: forgets refusals told so far (the text and the refused bytes), as at start-up. */
void forgetShortfall();
} // namespace AudioMemoryLock
} // namespace VxLib
