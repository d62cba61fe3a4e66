// A key press that a synchronous request read into the toolkit's event queue, while the
// display sends nothing more, still reaches the window.
#include "app/QueuedWindowEventsPump.h"
#include "support/TestHelpers.h"

#include "XKeyboardDriver.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

using namespace plakoris::test;

namespace
{
/** A quiet window (it paints nothing) that counts the key presses it gets. */
struct KeyCountingWindow : public juce::Component
{
    KeyCountingWindow()
    {
        setWantsKeyboardFocus (true);
        setBounds (100, 100, 200, 100);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~KeyCountingWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress&) override
    {
        ++presses;
        return true;
    }

    int presses = 0;
};
} // namespace

TEST (QueuedWindowEventsPump, AKeyPressLeftInTheQueueByASynchronousRequestIsDelivered)
{
    auto keys = XKeyboardDriver::open();

    if (keys == nullptr)
        GTEST_SKIP() << "no display with the X test extension";

    KeyCountingWindow window;
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    window.grabKeyboardFocus();

    // Everything the window got so far is handled; from now on the display is quiet. The
    // key goes straight to the window: other test programs may move the focus meanwhile.
    runMessageLoopFor (200);
    const int before = window.presses;

    const auto keycode = keys->keycodeOfSymbol ('a');
    ASSERT_NE (keycode, 0u);
    keys->sendKeyTo (handle, keycode, true);
    keys->sendKeyTo (handle, keycode, false);

    // A pointer query, as timers and painting code make them, reads the key events into
    // the queue while it waits for its answer.
    juce::Desktop::getMousePosition();
    ASSERT_GT (QueuedWindowEventsPump::countQueuedEvents(), 0) << "the key events did not wait in the queue";

    QueuedWindowEventsPump pump;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.presses > before; }, 10000));
}
