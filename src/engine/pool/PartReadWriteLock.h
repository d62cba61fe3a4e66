#pragma once

#include <atomic>
#include <thread>

namespace VxLib
{
/** The lock of one cached part: many readers or one writer, without allocation and
    without a kernel event.

    Writers (installing a loaded buffer, evicting, freeing) hold it only while they swap a
    pointer, so a reader waits at most for that swap. Readers are never held back by a
    waiting writer: a writer must not wait for a view that happens to be drawing. The
    audio thread does not take it (it reads the part's published audio). Not recursive.
*/
class PartReadWriteLock
{
public:
    void enterRead() const noexcept
    {
        for (int attempt = 0;; ++attempt)
        {
            if (tryEnterRead())
                return;

            backOff (attempt);
        }
    }

/** The lock of one cached part: many readers or one writer, without allocation and
    without a kernel event.

    Writers (installing a loaded buffer, evicting, freeing) hold it only while they swap a
    pointer, so a reader waits at most for that swap. Readers are never held back by a
    waiting writer: a writer must not wait for a view that happens to be drawing. The
    audio thread does not take it (it reads the part's published audio). Not recursive.
*/    bool tryEnterRead() const noexcept
    {
        auto current = state.load (std::memory_order_relaxed);
        return current >= 0 && state.compare_exchange_strong (current, current + 1, std::memory_order_acquire);
    }

    void exitRead() const noexcept { state.fetch_sub (1, std::memory_order_release); }

    void enterWrite() const noexcept
    {
        for (int attempt = 0;; ++attempt)
        {
            int expected = 0;

            if (state.compare_exchange_strong (expected, writerHolds, std::memory_order_acquire))
                return;

            backOff (attempt);
        }
    }

    void exitWrite() const noexcept { state.store (0, std::memory_order_release); }

private:
    static constexpr int writerHolds = -1;
    static constexpr int spinAttempts = 64;

    static void backOff (int attempt) noexcept
    {
        if (attempt > spinAttempts)
            std::this_thread::yield();
    }

    // >= 0: number of readers inside; writerHolds: a writer is inside.
    mutable std::atomic<int> state { 0 };
};

class ScopedPartReadLock
{
public:
    explicit ScopedPartReadLock (const PartReadWriteLock& l) noexcept : lock (l) { lock.enterRead(); }
    ~ScopedPartReadLock() { lock.exitRead(); }

private:
    const PartReadWriteLock& lock;
};

class ScopedPartWriteLock
{
public:
    explicit ScopedPartWriteLock (const PartReadWriteLock& l) noexcept : lock (l) { lock.enterWrite(); }
    ~ScopedPartWriteLock() { lock.exitWrite(); }

private:
    const PartReadWriteLock& lock;
};
} // namespace VxLib
