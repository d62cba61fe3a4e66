/*
 * Checks two timers that run a replaceable callback: NestedTimer ticks until it is stopped, while
 * NestedTimerAutoStop stops after one tick. Ticks are delivered by the message loop, so each test
 * has to run the loop before it can see an effect.
 */
#include <gtest/gtest.h>

#include "foundation/NestedTimer.h"
#include "support/TestHelpers.h"

using plakoris::test::runMessageLoopForTimerTicks;
using plakoris::test::runMessageLoopUntil;

TEST (NestedTimer, RunsItsFunctionOnEveryTickUntilStopped)
{
    VxLib::NestedTimer timer;
    int ticks = 0;
    timer.callback = [&] { if (++ticks == 3) timer.stopTimer(); };
    timer.startTimer (5);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! timer.isTimerRunning(); }));
    EXPECT_EQ (ticks, 3);
}

TEST (NestedTimer, AnEmptyFunctionIsSkippedAndTheTimerKeepsRunning)
{
    VxLib::NestedTimer timer;
    timer.startTimer (5);
    ASSERT_TRUE (runMessageLoopForTimerTicks (5));
    EXPECT_TRUE (timer.isTimerRunning());
}

TEST (NestedTimerAutoStop, RunsOnceAndStops)
{
    VxLib::NestedTimerAutoStop timer;
    int ticks = 0;
    timer.callback = [&] { ++ticks; };
    timer.startTimer (5);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ticks > 0; }));
    // Gives a timer that failed to stop time to tick again, which would raise the count above 1.
    ASSERT_TRUE (runMessageLoopForTimerTicks (5));
    EXPECT_EQ (ticks, 1);
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (NestedTimerAutoStop, ACallbackThatRestartsTheTimerStillEndsStopped)
{
    VxLib::NestedTimerAutoStop timer;
    int ticks = 0;
    timer.callback = [&]
    {
        ++ticks;
        // The restart takes effect inside the callback, but the automatic stop comes after the
        // callback returns and so has the last word.
        timer.startTimer (5);
        EXPECT_TRUE (timer.isTimerRunning());
    };
    timer.startTimer (5);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ticks > 0; }));
    ASSERT_TRUE (runMessageLoopForTimerTicks (5));
    EXPECT_EQ (ticks, 1);
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (NestedTimerAutoStop, AnEmptyFunctionStillStops)
{
    VxLib::NestedTimerAutoStop timer;
    timer.startTimer (5);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! timer.isTimerRunning(); }));
}

TEST (NestedTimer, DestroyingARunningTimerStopsItBeforeItsFunctionGoes)
{
    int ticks = 0;
    {
        VxLib::NestedTimer timer;
        timer.callback = [&] { ++ticks; };
        // The message loop does not run inside this block, so no tick can arrive before the timer
        // is destroyed.
        timer.startTimer (1);
    }
    // ticks outlives the timer, so a late tick would show up in the count.
    ASSERT_TRUE (runMessageLoopForTimerTicks (1));
    EXPECT_EQ (ticks, 0);
}
