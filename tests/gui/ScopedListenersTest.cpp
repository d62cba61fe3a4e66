/*
 * Tests two listeners that tie callbacks to a juce::Value or a button and run those of the changed
 * or clicked source in the order they were added. Changes and clicks normally arrive through the
 * message loop, so most tests pump it before reading the log. Others call valueChanged or
 * buttonClicked directly to get the callbacks within the call. The later tests cover callbacks
 * that clear the listener or destroy its owner midway, and registration from another thread.
 */
#include <gtest/gtest.h>

#include "gui/ScopedListeners.h"
#include "support/TestHelpers.h"

#include <thread>

using VxLib::ScopedButtonListener;
using VxLib::ScopedValueListener;

TEST (ScopedValueListener, RunsTheEntriesOfTheChangedValueInOrderAlsoThroughASharingValue)
{
    juce::Value a, b;
    std::vector<int> log;
    ScopedValueListener listener;
    listener.addCallback (a, [&log] { log.push_back (1); });
    listener.addCallback (b, [&log] { log.push_back (2); });
    listener.addCallback (a, [&log] { log.push_back (3); });

    juce::Value sharing;
    // Both values now share one source, so a write through this one must reach the callbacks
    // registered on a.
    sharing.referTo (a);
    sharing = 5;
    plakoris::test::runMessageLoopFor (10);
    // Entry 2 belongs to b, which did not change.
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));

    log.clear();
    listener.removeAllCallbacks();
    // A second removal finds nothing left and must be harmless.
    listener.removeAllCallbacks();
    a = 6;
    b = 7;
    plakoris::test::runMessageLoopFor (10);
    EXPECT_TRUE (log.empty());
}

TEST (ScopedButtonListener, RunsTheEntriesOfTheClickedButtonInOrder)
{
    juce::TextButton a, b;
    std::vector<int> log;
    ScopedButtonListener listener;
    listener.addCallback (a, [&log] { log.push_back (1); });
    listener.addCallback (b, [&log] { log.push_back (2); });
    listener.addCallback (a, [&log] { log.push_back (3); });

    a.triggerClick();
    plakoris::test::runMessageLoopFor (10);
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));

    log.clear();
    listener.removeAllCallbacks();
    a.triggerClick();
    plakoris::test::runMessageLoopFor (10);
    EXPECT_TRUE (log.empty());
}

TEST (ScopedListeners, EmptyFunctionsAreSkipped)
{
    juce::Value value;
    juce::TextButton button;
    int calls = 0;
    ScopedValueListener valueListener;
    ScopedButtonListener buttonListener;
    // Calling an empty std::function throws std::bad_function_call, so an empty entry must be
    // passed over without stopping the one after it.
    valueListener.addCallback (value, {});
    valueListener.addCallback (value, [&calls] { ++calls; });
    buttonListener.addCallback (button, {});
    buttonListener.addCallback (button, [&calls] { ++calls; });

    EXPECT_NO_THROW (valueListener.valueChanged (value));
    EXPECT_NO_THROW (buttonListener.buttonClicked (&button));
    // One call from each listener's non-empty entry.
    EXPECT_EQ (calls, 2);
}

// The owner goes away inside its own callback: the listener must touch none of its
// (freed) entries afterwards. AddressSanitizer reports any such read.
TEST (ScopedListeners, AnOwnerDestroyedFromItsOwnCallbackRunsNothingMore)
{
    struct Owner
    {
        ScopedValueListener values;
        ScopedButtonListener buttons;
        ~Owner() { values.removeAllCallbacks(); buttons.removeAllCallbacks(); }
    };

    juce::Value value;
    juce::TextButton button;
    std::vector<int> log;
    auto owner = std::make_unique<Owner>();
    // The reset is the last statement, so the lambda uses none of its captures after the owner
    // that holds it has gone.
    owner->values.addCallback (value, [&] { log.push_back (1); owner.reset(); });
    owner->values.addCallback (value, [&] { log.push_back (2); });

    owner->values.valueChanged (value);
    EXPECT_EQ (log, (std::vector<int> { 1 }));
    // Confirms that the callback really destroyed the owner, without which the log would prove
    // little.
    ASSERT_EQ (owner, nullptr);

    owner = std::make_unique<Owner>();
    owner->buttons.addCallback (button, [&] { log.push_back (3); owner.reset(); });
    owner->buttons.addCallback (button, [&] { log.push_back (4); });
    // This half goes through a real click, so the button's own listener handling also has to cope
    // with the listener vanishing during the call.
    button.triggerClick();
    plakoris::test::runMessageLoopFor (10);
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));
}

TEST (ScopedListeners, ACallbackThatClearsItsOwnListenerStopsTheRest)
{
    juce::Value value;
    std::vector<int> log;
    ScopedValueListener listener;
    listener.addCallback (value, [&] { log.push_back (1); listener.removeAllCallbacks(); });
    listener.addCallback (value, [&] { log.push_back (2); });

    // The second entry is already due in this same round, yet must not run once the first has
    // cleared the list.
    listener.valueChanged (value);
    // A real change afterwards shows that the listener no longer reacts to the value at all.
    value = 3;
    plakoris::test::runMessageLoopFor (10);
    EXPECT_EQ (log, (std::vector<int> { 1 }));
}

TEST (ScopedListeners, AnEntryAddedOnAnotherThreadRegistersOnTheMessageThread)
{
    juce::TextButton button;
    int calls = 0;
    ScopedButtonListener listener;
    std::thread other ([&] { listener.addCallback (button, [&calls] { ++calls; }); });
    // Joining only guarantees that addCallback has returned. The registration itself waits for the
    // message loop, so the loop runs once before the click.
    other.join();

    plakoris::test::runMessageLoopFor (20);
    button.triggerClick();
    plakoris::test::runMessageLoopFor (10);
    EXPECT_EQ (calls, 1);
}
