#pragma once

#include <juce_events/juce_events.h>

/** Delivers window-system events that wait in the toolkit's event queue unseen.

    The toolkit dispatches X events when its connection to the display becomes readable.
    A synchronous request made outside that dispatch (a pointer query, a sync after
    drawing) reads every event that has arrived meanwhile into the client's queue; the
    connection is then no longer readable, and those events (a key press among them) would
    wait until some later event arrives, which on a quiet display may be never.

    Xlib calls an "after function" at the end of its requests. The one installed here asks
    for a delivery on the message thread, which runs the toolkit's dispatch for the
    connection: that reads whatever arrived and handles every waiting event. XSync does not
    call the after function, but the requests before it do, and the delivery runs once the
    message that made them is done, so after the sync too. Nothing polls: with a quiet
    display an idle program is never woken, and a busy one gets one delivery for each turn
    of the message loop that spoke to the display.

    Threads and lifetime: construct and destroy on the message thread while the toolkit's
    window system exists (construction creates it when needed; the application's shutdown
    destroys this before the toolkit closes the display). The after function runs on
    whichever thread made the request; it only posts the delivery, and the destructor
    waits for calls in progress, so nothing reaches a destroyed object. One instance at a
    time is installed; a further one, or one without an X display, does nothing.
*/
class QueuedWindowEventsPump
{
public:
    QueuedWindowEventsPump();
    ~QueuedWindowEventsPump();

    /** True when the after function is in place on the toolkit's display. */
    bool isInstalled() const noexcept { return display != nullptr; }

    /** True from a request on the display until the delivery it asked for has run. */
    bool isDeliveryPending() const { return delivery.isUpdatePending(); }

    /** How many events wait in the queue (0 without a display); asks nothing of the server. */
    static int countQueuedEvents();

private:
    struct Delivery : public juce::AsyncUpdater
    {
        ~Delivery() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
    };

    Delivery delivery;
    juce::DynamicLibrary xlib;
    void* display = nullptr; // the toolkit's ::Display the after function is installed on

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEventsPump)
};
