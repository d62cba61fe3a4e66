/*
 * Checks, on Linux only, how a thread changes its own scheduling. Each test does the change inside
 * a worker thread, stores what the worker saw in local variables and compares them after the join,
 * so the thread running the tests keeps its level and policy. The join also makes the plain
 * variables safe to read.
 */
#include <gtest/gtest.h>

#include "foundation/ThreadPriority.h"

#include <sched.h>
#include <thread>

#if defined(__linux__)
// A thread lowers itself and only itself, once and for good; the threads it starts after
// that inherit its level.
TEST (ThreadPriority, AThreadLowersItselfAndTheThreadsItStarts)
{
    const int callerBefore = VxLib::getCallingThreadNiceness();
    int before = 0, after = 0, again = 0, child = 0;
    bool lowered = false, loweredAgain = false;

    std::thread worker ([&]
    {
        before = VxLib::getCallingThreadNiceness();
        lowered = VxLib::lowerCallingThreadPriority();
        after = VxLib::getCallingThreadNiceness();
        loweredAgain = VxLib::lowerCallingThreadPriority();
        again = VxLib::getCallingThreadNiceness();
        // Started after the lowering, so it shows the inherited level.
        std::thread ([&child] { child = VxLib::getCallingThreadNiceness(); }).join();
    });
    worker.join();

    EXPECT_EQ (before, callerBefore) << "a new thread starts at its creator's level";
    EXPECT_TRUE (lowered);
    // A higher nice value means a lower priority, hence the maximum: a thread already at 15 would
    // stay there if the background level were 10.
    EXPECT_EQ (after, std::max (before, VxLib::backgroundNiceness));
    EXPECT_TRUE (loweredAgain);
    EXPECT_EQ (again, after);
    EXPECT_EQ (child, after);
    EXPECT_EQ (VxLib::getCallingThreadNiceness(), callerBefore) << "the calling thread of the test is untouched";
}

// A thread that stops preempting its waker keeps its level and changes only itself.
TEST (ThreadPriority, AThreadStopsPreemptingItsWakerAtItsOwnLevel)
{
    const int callerPolicy = sched_getscheduler (0);
    int policy = -1, before = 0, after = 0;
    bool changed = false;

    std::thread worker ([&]
    {
        VxLib::lowerCallingThreadPriority();
        // Read after the lowering, so the later comparison shows that the policy change keeps a
        // lowered level too.
        before = VxLib::getCallingThreadNiceness();
        changed = VxLib::stopCallingThreadPreemptingItsWaker();
        policy = sched_getscheduler (0);
        after = VxLib::getCallingThreadNiceness();
    });
    worker.join();

    EXPECT_TRUE (changed);
    EXPECT_EQ (policy, SCHED_BATCH) << "wake-ups wait for the next tick";
    EXPECT_EQ (after, before) << "the nice value stays";
    EXPECT_EQ (sched_getscheduler (0), callerPolicy) << "the calling thread of the test is untouched";
}
#endif
