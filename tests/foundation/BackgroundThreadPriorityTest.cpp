#include "foundation/BackgroundThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

using namespace VxLib;

// The lowering belongs to the calling thread alone: a thread started afterwards by the
// caller, and the caller itself, keep their priority.
TEST (BackgroundThreadPriority, LowersOnlyTheCallingThread)
{
    const int callerNiceness = getCurrentThreadNiceness();
    int lowered = -100, again = -100, sibling = -100;
    bool firstCall = false, secondCall = false;

    std::thread background ([&] {
        firstCall = lowerCurrentThreadPriority();
        lowered = getCurrentThreadNiceness();
        secondCall = lowerCurrentThreadPriority();
        again = getCurrentThreadNiceness();
    });
    background.join();

    std::thread other ([&] { sibling = getCurrentThreadNiceness(); });
    other.join();

    EXPECT_EQ (getCurrentThreadNiceness(), callerNiceness);
    EXPECT_EQ (sibling, callerNiceness);

#if defined(__linux__)
    EXPECT_TRUE (firstCall);
    EXPECT_TRUE (secondCall);
    EXPECT_GE (lowered, backgroundNiceness);
    EXPECT_EQ (again, lowered) << "a second call changes nothing";
#else
    EXPECT_FALSE (firstCall);
    EXPECT_EQ (lowered, 0);
#endif
}
