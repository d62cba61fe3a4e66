#pragma once

#include <juce_events/juce_events.h>

/** Delivers window-system events that wait in the toolkit's event queue unseen.

    The toolkit dispatches X events when its connection to the display becomes readable.
    A synchronous request made on the message thread outside that dispatch (a pointer
    query, a sync after drawing) reads every event that has arrived meanwhile into the
    queue; the connection is then no longer readable, and those events (a key press among
    them) wait until some later event arrives, which on a quiet display may be never.
    This timer looks at the queue without any exchange with the server and, when events
    wait in it, runs the toolkit's dispatch for the connection.

    Threads: message thread only. Does nothing without an X display.
*/
class QueuedWindowEventsPump : private juce::Timer
{
public:
    /** Checks this often; a waiting event is delivered at most this much later. */
    static constexpr int intervalMs = 4;

    QueuedWindowEventsPump();
    ~QueuedWindowEventsPump() override;

    /** How many events wait in the queue (0 without a display); asks nothing of the server. */
    static int countQueuedEvents();

    /** Delivers every event waiting in the queue now; returns how many were waiting. */
    static int deliverQueuedEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEventsPump)
};
