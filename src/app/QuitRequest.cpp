#include "app/QuitRequest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
// Signal handlers touch only these: lock-free atomics are async-signal-safe.
std::atomic<int> wakeDescriptor { -1 };
std::atomic<bool> terminationSignalled { false };
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

/** Makes the descriptor readable for good: nothing ever reads it. */
void wakeRunLoop() noexcept
{
    const int descriptor = wakeDescriptor.load();

    if (descriptor < 0)
        return;

    const auto savedErrno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (descriptor, &one, sizeof (one));
    errno = savedErrno;
}

/** The signals a user sends to end a program that does not end. */
constexpr int endingSignals[] = { SIGTERM, SIGINT };

extern "C" void handleTerminationSignal (int)
{
    // The quit this signal asks for may hang in shutdown (a device or a file that does not
    // answer): the next SIGTERM or SIGINT ends the process as if no handler were there.
    // sigaction is async-signal-safe.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);

    for (auto signalNumber : endingSignals)
        ::sigaction (signalNumber, &defaultAction, nullptr);

    terminationSignalled.store (true);
    wakeRunLoop();
}
} // namespace

QuitRequest::QuitRequest (std::function<void()> onSignal)
    : onTerminationSignal (std::move (onSignal))
{
    // Made once and never closed: a handler running on another thread while an object
    // goes may still write to it, and must not write to a number reused for another file.
    static const int processDescriptor = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    descriptor = processDescriptor;

    if (descriptor >= 0)
    {
        // A wake-up left from an earlier object in this process is not a request to this one.
        std::uint64_t pending = 0;
        [[maybe_unused]] const auto drained = ::read (descriptor, &pending, sizeof (pending));
        terminationSignalled.store (false);

        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int)
        {
            if (terminationSignalled.exchange (false) && onTerminationSignal != nullptr)
                onTerminationSignal();
        });

        wakeDescriptor.store (descriptor);
    }

    struct sigaction action {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

QuitRequest::~QuitRequest()
{
    wakeDescriptor.store (-1);

    if (descriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
}

void QuitRequest::requestQuit()
{
    if (juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    juce::JUCEApplicationBase::quit();
    wakeRunLoop();
}
