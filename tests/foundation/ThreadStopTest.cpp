#include <gtest/gtest.h>

#include "foundation/ThreadStop.h"
#include "support/TestHelpers.h"

#include <atomic>

using plakoris::test::hangBoundMs;

namespace
{
/** Waits on its own event until told to exit, as the program's background threads do, or
    (held) keeps running whatever it is told until released. */
class WaitingThread : public juce::Thread
{
public:
    explicit WaitingThread (bool holdUntilReleased) : juce::Thread ("thread stop test"), held (holdUntilReleased) {}
    ~WaitingThread() override { stopThread (hangBoundMs); }

    void run() override
    {
        started = true;

        while (! threadShouldExit() || held)
            wait (held ? 1 : -1);

        leftByItself = true;
    }

    std::atomic<bool> started { false }, held, leftByItself { false };
};
} // namespace

TEST (ThreadStop, StopsAThreadWaitingOnItsEventAndLetsItLeaveByItself)
{
    WaitingThread thread (false);
    thread.startThread();
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return thread.started.load(); }));

    EXPECT_TRUE (VxLib::stopThreadPromptly (thread, hangBoundMs));
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_TRUE (thread.leftByItself);
}

TEST (ThreadStop, TheWaitEndsAtItsTimeoutWhileTheThreadRunsAndWithoutOneOnceItLeft)
{
    WaitingThread thread (true);
    thread.startThread();
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return thread.started.load(); }));
    thread.signalThreadShouldExit();

    EXPECT_FALSE (VxLib::waitForThreadToExitPromptly (thread, 20));
    EXPECT_TRUE (thread.isThreadRunning());

    thread.held = false;
    EXPECT_TRUE (VxLib::waitForThreadToExitPromptly (thread, -1));
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_TRUE (thread.leftByItself);
}

TEST (ThreadStop, AThreadThatNeverRanIsStoppedAtOnce)
{
    WaitingThread thread (false);
    EXPECT_TRUE (VxLib::waitForThreadToExitPromptly (thread, 0));
    EXPECT_TRUE (VxLib::stopThreadPromptly (thread, 0));
}
