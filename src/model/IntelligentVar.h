#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace VxLib
{
/** A value whose changes any thread may make and whose listeners hear about them later,
    on the message thread: set() only stores the value and raises a flag, and a 100 ms
    timer broadcasts a raised flag as one change message. Several changes within one
    tick give one broadcast. The time of the last broadcast change is kept, so a
    caller can tell how long the value has rested (a queue's auto reset).

    Threads: get, set and getLastChangeTimeMs from any thread (lock-free for the
    integral types this is used with). timerCallback, construction and destruction
    belong to the message thread; listeners are called there only.
*/
template <typename ValueType>
class IntelligentVar : public juce::ChangeBroadcaster,
                       private juce::Timer
{
public:
    static constexpr int broadcastIntervalMs = 100;

    IntelligentVar()
        : lastChangeTime (currentTimeMs())
    {
        startTimer (broadcastIntervalMs);
    }

    ~IntelligentVar() override
    {
        stopTimer();
    }

    ValueType get() const noexcept { return value.load (std::memory_order_acquire); }

    /** Stores a different value and flags the change; an equal value changes nothing. */
    void set (ValueType newValue) noexcept
    {
        if (value.exchange (newValue, std::memory_order_acq_rel) != newValue)
            changed.exchange (1, std::memory_order_acq_rel);
    }

    /** Broadcasts a flagged change now and records its time. The timer runs it every
        100 ms; callers that must see the change time up to date call it directly. */
    void timerCallback() override
    {
        int expected = 1;

        if (changed.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
        {
            sendChangeMessage();
            lastChangeTime.store (currentTimeMs(), std::memory_order_release);
        }
    }

    /** Milliseconds since 1970 at the last broadcast change (construction before any). */
    juce::int64 getLastChangeTimeMs() const noexcept { return lastChangeTime.load (std::memory_order_acquire); }

    static juce::int64 currentTimeMs() noexcept { return juce::Time::currentTimeMillis(); }

private:
    std::atomic<ValueType> value { ValueType() };
    std::atomic<int> changed { 0 };
    std::atomic<juce::int64> lastChangeTime;

    JUCE_DECLARE_NON_COPYABLE (IntelligentVar)
};
} // namespace VxLib
