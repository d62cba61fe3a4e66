// The toolkit's own X connection and its event loop's dispatch are reached through its
// internal Linux headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedWindowEventsPump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

QueuedWindowEventsPump::QueuedWindowEventsPump()
{
    startTimer (intervalMs);
}

QueuedWindowEventsPump::~QueuedWindowEventsPump()
{
    stopTimer();
}

namespace
{
::Display* toolkitDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

int QueuedWindowEventsPump::countQueuedEvents()
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready: only the queue is counted; nothing is read from the server.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

int QueuedWindowEventsPump::deliverQueuedEvents()
{
    const int waiting = countQueuedEvents();

    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (toolkitDisplay()));

    return waiting;
}

void QueuedWindowEventsPump::timerCallback()
{
    deliverQueuedEvents();
}
