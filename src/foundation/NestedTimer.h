#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace VxLib
{
/** A timer that runs a stored function on every tick, for owners that hold a timer as a
    member instead of deriving from juce::Timer. Assign `callback`, then use startTimer,
    stopTimer and isTimerRunning as for any juce::Timer.

    An empty callback is skipped and the timer keeps running. The destructor stops the timer
    before the function is destroyed.

    Threads: message thread only, like juce::Timer.
*/
class NestedTimer : public juce::Timer
{
public:
    NestedTimer() = default;
    ~NestedTimer() override;

    std::function<void()> callback;

    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE (NestedTimer)
};

/** A timer that runs a stored function once and stops: a one-shot delay. The timer is
    stopped after the callback returns, so a callback that restarts it still ends stopped;
    an empty callback is skipped and the timer still stops.

    Threads: message thread only, like juce::Timer.
*/
class NestedTimerAutoStop : public juce::Timer
{
public:
    NestedTimerAutoStop() = default;
    ~NestedTimerAutoStop() override;

    std::function<void()> callback;

    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE (NestedTimerAutoStop)
};
} // namespace VxLib
