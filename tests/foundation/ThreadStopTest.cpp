/*
 * Checks that stopping a juce::Thread is prompt, keeps to its timeout and, where asked, never
 * kills. Two helper threads give the cases: one that leaves when told or holds on until released,
 * and one that stays until its stopper has slept once. The tests wait for the started flag before
 * they stop a thread, so that run() has really been entered. The leftByItself flag then tells a
 * normal exit from a kill.
 */
#include <gtest/gtest.h>

#include "foundation/ThreadStop.h"
#include "support/SleepRecorder.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

using plakoris::test::hangBoundMs;

namespace
{
/** Waits on its own event until told to exit, as the program's background threads do, or
    (held) keeps running whatever it is told until released. */
class WaitingThread : public juce::Thread
{
public:
    explicit WaitingThread (bool holdUntilReleased) : juce::Thread ("thread stop test"), held (holdUntilReleased) {}
    // The thread must be stopped here, while the members that run() uses still exist.
    ~WaitingThread() override { stopThread (hangBoundMs); }

    void run() override
    {
        started = true;

        // A held thread polls every millisecond, because clearing the flag does not wake it.
        // Otherwise it sleeps without limit, and a stop has to wake it.
        while (! threadShouldExit() || held)
            wait (held ? 1 : -1);

        // A killed thread does not get here.
        leftByItself = true;
    }

    std::atomic<bool> started { false }, held, leftByItself { false };
};

/** Leaves only once its stopper has looked for it and slept once: what the stopper asked the
    system for is then the step in which it looks again. */
class LeavingAfterTheFirstLook : public juce::Thread
{
public:
    explicit LeavingAfterTheFirstLook (const plakoris::test::SleepRecorder& stopperSleeps)
        : juce::Thread ("thread stop test"), sleeps (stopperSleeps) {}
    ~LeavingAfterTheFirstLook() override { stopThread (hangBoundMs); }

    void run() override
    {
        started = true;

        while (! threadShouldExit())
            wait (-1);

        // Staying until a sleep is recorded ensures that the stopper finds the thread still
        // running and has to look again.
        plakoris::test::waitUntil ([this] { return sleeps.count() > 0; });
    }

    // Held by reference, so the recorder must outlive the thread: the test declares it first.
    const plakoris::test::SleepRecorder& sleeps;
    std::atomic<bool> started { false };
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
    // The exit is requested here because the wait that follows is only a wait. The thread is held
    // and stays in its loop, so the 20 ms run out.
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

TEST (ThreadStop, LooksAgainForTheThreadInStepsBelowTheToolkitsTwoMilliseconds)
{
    // Counted, not timed: each step the stop sleeps is a nanosleep of the stopping thread.
    for (const auto ifStillRunning : { VxLib::IfStillRunning::kill, VxLib::IfStillRunning::waitOn })
    {
        // A new recorder for each pass, so the second mode does not count the sleeps of the first.
        plakoris::test::SleepRecorder sleeps;
        LeavingAfterTheFirstLook thread (sleeps);
        thread.startThread();
        ASSERT_TRUE (plakoris::test::waitUntil ([&] { return thread.started.load(); }));

        EXPECT_TRUE (VxLib::stopThreadPromptly (thread, hangBoundMs, ifStillRunning));
        EXPECT_FALSE (thread.isThreadRunning());
        // Without at least one sleep the limit on the longest would prove nothing.
        EXPECT_GE (sleeps.count(), 1);
        EXPECT_LT (sleeps.longestMicroseconds(), 2000);
    }
}

TEST (ThreadStop, AThreadThatMustNotBeKilledIsWaitedForBeyondTheBoundAndLeavesByItself)
{
    // Messages are written on the stopping thread and read on the test's own, so both sides take
    // the lock and get() returns a copy.
    struct Log : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock sl (lock);
            messages.add (message);
        }

        juce::StringArray get() const
        {
            const juce::ScopedLock sl (lock);
            return messages;
        }

        juce::CriticalSection lock;
        juce::StringArray messages;
    } log;

    juce::Logger::setCurrentLogger (&log);
    WaitingThread thread (true);
    thread.startThread();
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return thread.started.load(); }));

    std::atomic<bool> stopped { false };
    // Until the join the checks are EXPECT: an ASSERT would return with the std::thread still
    // joinable, which ends the program.
    std::thread stopper ([&] { stopped = VxLib::stopThreadPromptly (thread, 1, VxLib::IfStillRunning::waitOn); });

    // The bound has passed (it says so, naming the thread) and the thread runs on, unkilled.
    EXPECT_TRUE (plakoris::test::waitUntil ([&] { return log.get().size() > 0; }));
    EXPECT_TRUE (log.get()[0].contains ("\"thread stop test\"")) << log.get()[0];
    EXPECT_FALSE (stopped);
    EXPECT_TRUE (thread.isThreadRunning());

    thread.held = false;
    stopper.join();
    // The logger is a local object, so it must be unset before it goes out of scope.
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (stopped);
    EXPECT_TRUE (thread.leftByItself);
    // The message comes once, however long the wait goes on.
    EXPECT_EQ (log.get().size(), 1);
}
