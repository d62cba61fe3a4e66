#pragma once

#include <atomic>

#include <semaphore.h>

namespace VxLib
{
/** Wakes the pool thread at once when playback needs a part that is not in memory.

    post() may be called from any thread, the audio thread included: it takes no lock,
    allocates nothing and, only when no wake is pending yet, posts a semaphore (at most one
    futex wake). The pool thread is the one waiter: it waits with a time-out and consumes
    the pending wake before it looks at what was asked for, so a post made while it works
    is never lost, at worst it causes one extra turn.
*/
class PoolWakeSignal
{
public:
    PoolWakeSignal() noexcept;
    ~PoolWakeSignal();

    /** Any thread; real-time safe. */
    void post() noexcept;

    /** Whether a post has not been consumed yet. Any thread. */
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Consumes the pending post; returns whether there was one. What the posting thread
        wrote before posting is visible afterwards. Waiter only. */
    bool consume() noexcept { return pending.exchange (false, std::memory_order_acq_rel); }

    /** Waits until a post or until `milliseconds` have passed; returns at once while a post
        is pending. Returns whether a post is pending. Waiter only. */
    bool wait (int milliseconds) noexcept;

private:
    sem_t semaphore;
    std::atomic<bool> pending { false };
};
} // namespace VxLib
