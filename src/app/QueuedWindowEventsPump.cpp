// The toolkit's own X connection and its event loop's dispatch are reached through its
// internal Linux headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedWindowEventsPump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <thread>

namespace
{
using AfterFunction = int (*) (::Display*);
using SetAfterFunction = AfterFunction (*) (::Display*, AfterFunction);

// The after function is a plain function Xlib calls from any thread: what it reaches
// lives here, not in the object.
std::atomic<juce::AsyncUpdater*> installedDelivery { nullptr };
std::atomic<AfterFunction> previousAfterFunction { nullptr };
std::atomic<int> afterCallsInProgress { 0 };

int afterRequest (::Display* display)
{
    // An after function installed on top of this one, and left in place when this one
    // was removed, calls it again from the chain: the cycle ends here.
    thread_local bool inChain = false;

    if (inChain)
        return 0;

    afterCallsInProgress.fetch_add (1);

    if (auto* delivery = installedDelivery.load())
        delivery->triggerAsyncUpdate();

    afterCallsInProgress.fetch_sub (1);

    const auto previous = previousAfterFunction.load();

    if (previous == nullptr)
        return 0;

    inChain = true;
    const auto result = previous (display);
    inChain = false;
    return result;
}

::Display* toolkitDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

QueuedWindowEventsPump::QueuedWindowEventsPump()
{
    auto* xDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    // The library the toolkit itself loaded; XSetAfterFunction is not among its symbols.
    if (xDisplay == nullptr || ! xlib.open ("libX11.so.6"))
        return;

    const auto setAfterFunction = reinterpret_cast<SetAfterFunction> (xlib.getFunction ("XSetAfterFunction"));
    juce::AsyncUpdater* none = nullptr;

    if (setAfterFunction == nullptr || ! installedDelivery.compare_exchange_strong (none, &delivery))
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    previousAfterFunction.store (setAfterFunction (xDisplay, afterRequest));
    display = xDisplay;
}

QueuedWindowEventsPump::~QueuedWindowEventsPump()
{
    if (display == nullptr)
        return;

    // A display the toolkit has closed already is not touched; its after function went with it.
    if (auto* xDisplay = toolkitDisplay(); xDisplay == display)
    {
        const auto setAfterFunction = reinterpret_cast<SetAfterFunction> (xlib.getFunction ("XSetAfterFunction"));
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto current = setAfterFunction (xDisplay, previousAfterFunction.load());

        // Someone installed theirs on top of this one and may call it still: theirs stays,
        // and this one goes on calling the previous one, with nothing to deliver to.
        if (current != afterRequest)
            setAfterFunction (xDisplay, current);
    }

    installedDelivery.store (nullptr);

    while (afterCallsInProgress.load() > 0)
        std::this_thread::yield();
}

int QueuedWindowEventsPump::countQueuedEvents()
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return 0;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready: only the queue is counted; nothing is read from the server.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

void QueuedWindowEventsPump::Delivery::handleAsyncUpdate()
{
    // The toolkit's dispatch asks the connection first (events may also wait in the
    // transport's own queue) and returns at once when nothing waits.
    if (auto* display = toolkitDisplay())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
