#pragma once

#include <atomic>
#include <cstdint>

namespace plakoris::test
{
/** Records the sleeps that the thread which made it asks the system for while it lives:
    nanosleep, which both juce::Thread::sleep and std::this_thread::sleep_for call. A test
    program that uses it runs every nanosleep through this recorder (it defines the
    function); sleeps of other threads, and of this thread outside its life, go straight
    on to the system.

    Lets a test say how a wait waited (how often, in which steps) by count instead of by
    time. One at a time per thread; the readers may be called from any thread. */
class SleepRecorder
{
public:
    SleepRecorder();
    ~SleepRecorder();

    int count() const noexcept { return sleeps.load(); }
    std::int64_t longestMicroseconds() const noexcept { return longest.load(); }

    /** Used by the nanosleep of the test program. */
    void record (std::int64_t microseconds) noexcept;

private:
    std::atomic<int> sleeps { 0 };
    std::atomic<std::int64_t> longest { 0 };
};
} // namespace plakoris::test
