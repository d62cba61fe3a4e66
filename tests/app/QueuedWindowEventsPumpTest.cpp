// Key presses that a synchronous request read into the toolkit's event queue, while the
// display sends nothing more, still reach the window; nothing polls for them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedWindowEventsPump.h"
#include "support/TestHelpers.h"

#include "XKeyboardDriver.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// After gtest: the toolkit's X headers define None.
#include "KeyCountingWindow.h"

#include <poll.h>

using namespace plakoris::test;

namespace
{
::Display* toolkitDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

bool connectionIsReadable()
{
    pollfd connection { ConnectionNumber (toolkitDisplay()), POLLIN, 0 };
    return ::poll (&connection, 1, 0) > 0;
}

class QueuedWindowEventsPumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keys = XKeyboardDriver::open();

        if (keys == nullptr)
            GTEST_SKIP() << "no display with the X test extension";
    }

    std::unique_ptr<XKeyboardDriver> keys;
};

/** Runs an action once, after the given time, unless it is gone by then. Timers run even
    inside a message loop that never returns to its caller. */
class Deadline : private juce::Timer
{
public:
    Deadline (int milliseconds, std::function<void()> actionToRun) : action (std::move (actionToRun)) { startTimer (milliseconds); }
    ~Deadline() override { stopTimer(); }

private:
    void timerCallback() override
    {
        stopTimer();
        action();
    }

    std::function<void()> action;
};

int otherAfterFunctionCalls = 0;

int otherAfterFunction (::Display*)
{
    ++otherAfterFunctionCalls;
    return 0;
}
} // namespace

TEST_F (QueuedWindowEventsPumpTest, AKeyPressLeftInTheQueueByASynchronousRequestIsDelivered)
{
    QueuedWindowEventsPump pump;
    ASSERT_TRUE (pump.isInstalled());

    KeyCountingWindow window;
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    window.grabKeyboardFocus();

    const auto keycode = keys->keycodeOfSymbol ('a');
    ASSERT_NE (keycode, 0u);

    // The key goes straight to the window: other test programs may move the focus. Their
    // windows also send the toolkit events now and then, which would make the connection
    // readable again: the case needs a moment in which nothing follows the keys.
    int before = 0;
    bool waitingUnseen = false;

    for (int attempt = 0; attempt < 10 && ! waitingUnseen; ++attempt)
    {
        // Everything the window got so far is handled first, the last attempt's key included.
        if (attempt > 0)
            ASSERT_TRUE (runMessageLoopUntil ([&] { return window.presses > before; }));

        runMessageLoopFor (200);
        before = window.presses;

        keys->sendKeyTo (handle, keycode, true);
        keys->sendKeyTo (handle, keycode, false);

        // A pointer query, as timers and painting code make them, reads the key events
        // into the queue while it waits for its answer.
        juce::Desktop::getMousePosition();
        waitingUnseen = QueuedWindowEventsPump::countQueuedEvents() > 0 && ! connectionIsReadable();
    }

    ASSERT_TRUE (waitingUnseen) << "the key events never waited in the queue with the connection quiet";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.presses > before; }));
}

TEST_F (QueuedWindowEventsPumpTest, ARequestAsksForOneDeliveryAndTheDeliveryDoesNotAskAgain)
{
    auto pump = std::make_unique<QueuedWindowEventsPump>();
    ASSERT_TRUE (pump->isInstalled());

    juce::Desktop::getMousePosition();
    EXPECT_TRUE (pump->isDeliveryPending());

    // A delivery that asked for another would keep the message loop (and an idle program)
    // busy for ever, never back here; past the bound the pump goes, which ends it.
    Deadline deadline (10000, [&] { pump.reset(); });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pump == nullptr || ! pump->isDeliveryPending(); }, 30000));
    EXPECT_NE (pump, nullptr) << "the deliveries went on until the pump was removed";
}

TEST_F (QueuedWindowEventsPumpTest, AnAfterFunctionInstalledBeforeIsStillCalledAndComesBack)
{
    auto* display = toolkitDisplay();
    const auto original = XSetAfterFunction (display, otherAfterFunction);

    {
        QueuedWindowEventsPump pump;
        ASSERT_TRUE (pump.isInstalled());

        const int before = otherAfterFunctionCalls;
        juce::Desktop::getMousePosition();
        EXPECT_GT (otherAfterFunctionCalls, before);
        EXPECT_TRUE (pump.isDeliveryPending());

        QueuedWindowEventsPump second;
        EXPECT_FALSE (second.isInstalled()) << "one instance at a time";
    }

    EXPECT_EQ (XSetAfterFunction (display, original), otherAfterFunction);
}
