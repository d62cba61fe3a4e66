/*
 * Calls a stored function from a juce::Timer, on every tick or just once, skipping an empty
 * function.
 */
#include "foundation/NestedTimer.h"

namespace VxLib
{
NestedTimer::~NestedTimer()
{
    stopTimer();
}

void NestedTimer::timerCallback()
{
    if (callback)
        callback();
}

NestedTimerAutoStop::~NestedTimerAutoStop()
{
    stopTimer();
}

void NestedTimerAutoStop::timerCallback()
{
    if (callback)
        callback();

    // This touches the timer after the callback, so the callback must not destroy it.
    stopTimer();
}
} // namespace VxLib
