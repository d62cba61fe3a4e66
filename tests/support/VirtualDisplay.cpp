#include "support/VirtualDisplay.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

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
} // namespace plakoris::test
