/*
 * Checks how a ScopedChangeListener ties callbacks to juce::ChangeBroadcaster sources and lets go
 * of them again. The tests register lambdas that write to a local log or counter, then call
 * sendSynchronousChangeMessage, so the effect can be checked on the next line. Where a second
 * thread registers, the message loop has to run too, because that registration needs the message
 * manager's lock or is finished on the message thread.
 */
#include <gtest/gtest.h>

#include "foundation/ScopedChangeListener.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>
#include <vector>

using VxLib::ScopedChangeListener;

TEST (ScopedChangeListener, RunsTheCallbacksOfTheChangedSourceInOrder)
{
    juce::ChangeBroadcaster a, b;
    std::vector<int> log;
    ScopedChangeListener listener;
    listener.addCallback (a, [&log] { log.push_back (1); });
    listener.addCallback (b, [&log] { log.push_back (2); });
    listener.addCallback (a, [&log] { log.push_back (3); });

    a.sendSynchronousChangeMessage();
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));

    log.clear();
    b.sendSynchronousChangeMessage();
    EXPECT_EQ (log, (std::vector<int> { 2 }));
}

TEST (ScopedChangeListener, CallNowOnlyOnTheMessageThread)
{
    juce::ChangeBroadcaster source;
    int calls = 0;
    ScopedChangeListener listener;

    listener.addCallbackAndCallNow (source, [&calls] { ++calls; });
    EXPECT_EQ (calls, 1);

    // Another thread registers while it holds the message manager's lock, as the broadcaster
    // requires; the callback is not run then.
    std::atomic<bool> done { false };
    std::thread other ([&]
    {
        const juce::MessageManagerLock lock;
        listener.addCallbackAndCallNow (source, [&calls] { calls += 10; });
        done = true;
    });
    // The loop has to run before the join: the other thread waits for the lock until this thread
    // gives way, so joining first would leave both waiting.
    plakoris::test::runMessageLoopUntil ([&done] { return done.load(); });
    other.join();
    EXPECT_EQ (calls, 1);

    source.sendSynchronousChangeMessage();
    // One message runs both callbacks: 1 from before, plus 1, plus 10.
    EXPECT_EQ (calls, 12);
}

TEST (ScopedChangeListener, RemovingAllUnregistersFromEverySource)
{
    juce::ChangeBroadcaster a, b;
    int calls = 0;
    ScopedChangeListener listener;
    // Clearing a list that is already empty, here and in the repeated call below, must do nothing.
    listener.removeAllCallbacks();

    listener.addCallback (a, [&calls] { ++calls; });
    listener.addCallback (b, [&calls] { ++calls; });
    listener.removeAllCallbacks();
    listener.removeAllCallbacks();

    a.sendSynchronousChangeMessage();
    b.sendSynchronousChangeMessage();
    EXPECT_EQ (calls, 0);
}

TEST (ScopedChangeListener, ACallbackMayClearTheListWhileItIsWalked)
{
    juce::ChangeBroadcaster source;
    std::vector<int> log;
    ScopedChangeListener listener;
    listener.addCallback (source, [&] { log.push_back (1); });
    listener.addCallback (source, [&]
    {
        listener.removeAllCallbacks();
        log.push_back (2);   // still runs: the entry stays alive until it returns
    });
    listener.addCallback (source, [&] { log.push_back (3); });

    source.sendSynchronousChangeMessage();
    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));

    // Clearing also unregistered the source, so a second message adds nothing to the log.
    source.sendSynchronousChangeMessage();
    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));
}

TEST (ScopedChangeListener, DestructionUnregistersAndEmptyCallbacksAreSkipped)
{
    juce::ChangeBroadcaster source;
    int calls = 0;
    {
        ScopedChangeListener listener;
        listener.addCallback (source, {});
        listener.addCallbackAndCallNow (source, {});
        listener.addCallback (source, [&calls] { ++calls; });
        // This direct call passes over both empty entries, which would throw
        // std::bad_function_call if invoked, and raises the count to 1.
        listener.changeListenerCallback (&source);
        EXPECT_EQ (calls, 1);
    }
    source.sendSynchronousChangeMessage();   // nobody left to call
    EXPECT_EQ (calls, 1);
}

TEST (ScopedChangeListener, AnOwnerDestroyedFromItsOwnCallbackRunsNothingMore)
{
    struct Owner
    {
        ScopedChangeListener listener;
        ~Owner() { listener.removeAllCallbacks(); }
    };

    juce::ChangeBroadcaster source;
    std::vector<int> log;
    auto owner = std::make_unique<Owner>();
    // Resetting the owner destroys the listener whose callback is running. The walk must then stop
    // without touching the listener's members, so 2 is not logged.
    owner->listener.addCallback (source, [&] { log.push_back (1); owner.reset(); });
    owner->listener.addCallback (source, [&] { log.push_back (2); });

    source.sendSynchronousChangeMessage();
    EXPECT_EQ (log, (std::vector<int> { 1 }));
    EXPECT_EQ (owner, nullptr);
}

TEST (ScopedChangeListener, AnEntryAddedOnAnotherThreadRegistersOnTheMessageThread)
{
    juce::ChangeBroadcaster source;
    int calls = 0;
    ScopedChangeListener listener;

    std::thread other ([&] { listener.addCallbackAndCallNow (source, [&calls] { ++calls; }); });
    // Joining without running the loop works here, since the add leaves its registration to a
    // later message.
    other.join();
    EXPECT_EQ (calls, 0);

    plakoris::test::runMessageLoopFor (20);
    source.sendSynchronousChangeMessage();
    EXPECT_EQ (calls, 1);

    // A registration still posted when its listener is destroyed is dropped: the source
    // never holds the dead listener.
    auto doomed = std::make_unique<ScopedChangeListener>();
    std::thread late ([&] { doomed->addCallback (source, [&calls] { calls += 10; }); });
    late.join();
    doomed.reset();
    plakoris::test::runMessageLoopFor (20);
    source.sendSynchronousChangeMessage();
    // Just the first listener answers, giving 1 + 1 = 2; a surviving late registration would make
    // it 12.
    EXPECT_EQ (calls, 2);
}
