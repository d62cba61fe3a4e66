#pragma once

#include <atomic>
#include <thread>

namespace VxLib
{
/** The lock of one cached part: many readers or one writer, without allocation and
    without a kernel event, so the audio thread may take it for reading.

    Writers (installing a loaded buffer, evicting, freeing) hold it only while they swap a
    pointer, so a reader waits at most for that swap. Readers are never held back by a
    waiting writer: the audio thread must not wait for a view that happens to be drawing.
    Not recursive.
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

    /** For the audio thread: tries a bounded number of times and never yields. A writer
        only swaps a pointer, so this fails only while a writer was preempted inside. */
    bool tryEnterReadWithoutWaiting() const noexcept
    {
        for (int attempt = 0; attempt <= spinAttempts; ++attempt)
            if (tryEnterRead())
                return true;

        return false;
    }

    bool tryEnterRead() const noexcept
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
