#include "support/VirtualDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace plakoris::test
{
void prepareVirtualDisplay()
{
    // A bare virtual X server has no window manager, so the window-manager atoms that JUCE
    // only looks up (never creates) are missing and its first window dies of BadAtom.
    // Interning them on a connection that stays open (the server would forget them when
    // its last client leaves) gives windows what a desktop session always has.
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // JUCE ignores X errors only in a standalone application; elsewhere Xlib's default
    // handler ends the process, e.g. when an event names a window that was destroyed
    // meanwhile. Tests get the application's behaviour.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    static ::Display* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (connection, name, False);

    XSync (connection, False);
}
} // namespace plakoris::test
