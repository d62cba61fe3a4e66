#include "support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plakoris::test
{
namespace
{
// A bare virtual X server has no window manager, so the window-manager atoms that JUCE
// only looks up (never creates) are missing and its first window dies of BadAtom.
// Interning them on a connection that stays open (the server would forget them when its
// last client leaves) gives windows what a desktop session always has.
void internWindowManagerAtoms (::Display* connection)
{
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (connection, name, False);

    XSync (connection, False);
}

/** Reads the display number Xvfb writes once it takes connections; empty when it ended or
    wrote nothing in time. */
std::string readDisplayNumber (int fd)
{
    std::string number;
    constexpr int boundMs = 60000;

    for (int waitedMs = 0; waitedMs < boundMs; waitedMs += 100)
    {
        pollfd ready { fd, POLLIN, 0 };

        if (::poll (&ready, 1, 100) <= 0)
            continue;

        char c = 0;
        const auto got = ::read (fd, &c, 1);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0 || c == '\n')
            break;

        number += c;
    }

    return number;
}
} // namespace

void prepareVirtualDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // JUCE ignores X errors only in a standalone application; elsewhere Xlib's default
    // handler ends the process, e.g. when an event names a window that was destroyed
    // meanwhile. Tests get the application's behaviour.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    static ::Display* connection = XOpenDisplay (nullptr);

    if (connection != nullptr)
        internWindowManagerAtoms (connection);
}

PrivateDisplay::PrivateDisplay()
{
    int channel[2];

    if (::pipe2 (channel, O_CLOEXEC) != 0)
        return;

    // The server's end must survive the exec: it is handed over as a plain copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, channel[1], 3);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    const char* arguments[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", nullptr };
    const bool started = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (arguments), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (channel[1]);

    if (! started)
    {
        pid = 0;
        ::close (channel[0]);
        return;
    }

    const auto number = readDisplayNumber (channel[0]);
    ::close (channel[0]);

    if (number.empty())
        return;

    auto* display = XOpenDisplay ((":" + number).c_str());

    if (display == nullptr)
        return;

    internWindowManagerAtoms (display);
    connection = display;
    displayName = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<::Display*> (connection));

    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

namespace
{
/** The window a property of type CARDINAL or WINDOW names, or 0. */
unsigned long readWindowProperty (::Display* display, ::Window window, const char* name, ::Atom type)
{
    const auto atom = XInternAtom (display, name, False);
    ::Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;

    if (XGetWindowProperty (display, window, atom, 0, 1, False, type, &actualType, &format, &items, &remaining, &data) == Success
        && data != nullptr)
    {
        if (items == 1 && format == 32)
            value = *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return value;
}

std::string titleOf (::Display* display, ::Window window)
{
    // The title may be STRING or UTF8_STRING text: its bytes either way.
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;

    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 4096, False, AnyPropertyType, &type, &format, &items, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            title.assign (reinterpret_cast<const char*> (data), items);

        XFree (data);
    }

    return title;
}

/** Depth first below `window`: the window of the process with the title prefix, or 0. */
::Window findProgramWindow (::Display* display, ::Window window, long processId, const std::string& titlePrefix)
{
    if ((long) readWindowProperty (display, window, "_NET_WM_PID", XA_CARDINAL) == processId
        && titleOf (display, window).rfind (titlePrefix, 0) == 0)
        return window;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned i = 0; i < count && found == 0; ++i)
        found = findProgramWindow (display, children[i], processId, titlePrefix);

    if (children != nullptr)
        XFree (children);

    return found;
}

bool waitUntil (const std::function<bool()>& condition)
{
    constexpr int boundMs = 60000;

    for (int waitedMs = 0; waitedMs < boundMs; waitedMs += 20)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return condition();
}
} // namespace

WindowManager::WindowManager (const std::string& displayName)
{
    auto* display = displayName.empty() ? nullptr : XOpenDisplay (displayName.c_str());

    if (display == nullptr)
        return;

    connection = display;

    std::vector<std::string> environment;

    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string (*entry).rfind ("DISPLAY=", 0) != 0)
            environment.emplace_back (*entry);

    environment.push_back ("DISPLAY=" + displayName);
    std::vector<char*> environmentPointers;

    for (auto& entry : environment)
        environmentPointers.push_back (entry.data());

    environmentPointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    const char* arguments[] = { "openbox", "--sm-disable", nullptr };

    if (::posix_spawnp (&pid, "openbox", &actions, nullptr, const_cast<char**> (arguments), environmentPointers.data()) != 0)
        pid = 0;

    posix_spawn_file_actions_destroy (&actions);

    // A manager names its check window on the root window once it manages the display.
    const auto root = DefaultRootWindow (display);
    managing = pid > 0
               && waitUntil ([&] { return readWindowProperty (display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != 0; });
}

WindowManager::~WindowManager()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<::Display*> (connection));

    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

std::optional<WindowManager::FramedWindow> WindowManager::findFramedWindow (long processId, const std::string& titlePrefix) const
{
    auto* display = static_cast<::Display*> (connection);

    if (display == nullptr)
        return {};

    ::Window root = 0, parent = 0, *frames = nullptr;
    unsigned count = 0;
    std::optional<FramedWindow> found;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &frames, &count) == 0)
        return {};

    for (unsigned i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes frame;

        // A window straight below the root is not framed (yet).
        if (XGetWindowAttributes (display, frames[i], &frame) == 0 || frame.map_state != IsViewable)
            continue;

        const auto window = findProgramWindow (display, frames[i], processId, titlePrefix);
        int contentX = 0, contentY = 0;
        ::Window child = 0;

        if (window == 0 || window == frames[i]
            || ! XTranslateCoordinates (display, window, root, 0, 0, &contentX, &contentY, &child))
            continue;

        found = FramedWindow { frame.x, frame.y, contentX, contentY };
    }

    if (frames != nullptr)
        XFree (frames);

    return found;
}
} // namespace plakoris::test
