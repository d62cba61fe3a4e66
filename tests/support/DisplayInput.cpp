// The toolkit's own X connection is reached through its internal Linux headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/DisplayInput.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plakoris::test
{
namespace
{
// flock belongs to an open file: a second descriptor of the same process would wait for
// the first, so the process opens the file once and counts its holders.
std::mutex holdersLock;
int holders = 0;
int lockFile = -1;

std::string lockFileName()
{
    std::string name = "/tmp/plakoris-test-display-input-";

    for (const char* c = std::getenv ("DISPLAY"); c != nullptr && *c != 0; ++c)
        name += (std::isalnum ((unsigned char) *c) != 0 ? *c : '_');

    return name + ".lock";
}

/** Has the display carry out what the toolkit asked of it so far. The toolkit leaves
    requests - a claim of the clipboard, a move of the pointer - in its connection's output
    buffer until something else of the program's sends them: sent after the lock is given
    up, a clipboard claim would take the clipboard from the test that holds the lock then. */
void syncToolkitDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync (display, False);

    // Events read in meanwhile wait in Xlib's queue, where the message loop's wait on the
    // connection does not see them: the loop is asked to look.
    if (XEventsQueued (display, QueuedAlready) > 0)
        juce::MessageManager::callAsync ([]
        {
            if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating(); system != nullptr && system->getDisplay() != nullptr)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (XConnectionNumber (system->getDisplay()));
        });
}
} // namespace

ScopedDisplayInput::ScopedDisplayInput()
{
    const std::lock_guard<std::mutex> guard (holdersLock);

    if (holders++ > 0)
        return;

    lockFile = ::open (lockFileName().c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);

    if (lockFile >= 0)
        while (::flock (lockFile, LOCK_EX) != 0)
            if (errno != EINTR)
                break;
}

ScopedDisplayInput::~ScopedDisplayInput()
{
    const std::lock_guard<std::mutex> guard (holdersLock);

    if (--holders > 0 || lockFile < 0)
        return;

    syncToolkitDisplay();
    ::close (lockFile);
    lockFile = -1;
}

void raiseWindowOnDisplay (unsigned long window)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XRaiseWindow (display, (Window) window);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

void movePointerOnDisplay (int x, int y)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
        XSync (display, False);
        XCloseDisplay (display);
    }
}
} // namespace plakoris::test
