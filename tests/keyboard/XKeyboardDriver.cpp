#include "XKeyboardDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plakoris::test
{
struct XKeyboardDriver::Impl
{
    Display* display = nullptr;
    ~Impl()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

std::unique_ptr<XKeyboardDriver> XKeyboardDriver::open()
{
    if (std::getenv ("DISPLAY") == nullptr || std::system ("command -v setxkbmap >/dev/null 2>&1") != 0)
        return nullptr;

    auto driver = std::unique_ptr<XKeyboardDriver> (new XKeyboardDriver());
    driver->impl = std::make_unique<Impl>();
    driver->impl->display = XOpenDisplay (nullptr);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (driver->impl->display == nullptr
        || ! XTestQueryExtension (driver->impl->display, &eventBase, &errorBase, &major, &minor))
        return nullptr;

    return driver;
}

XKeyboardDriver::~XKeyboardDriver() = default;

unsigned XKeyboardDriver::keycodeOf (const std::string& keyName)
{
    auto* xkb = XkbGetMap (impl->display, 0, XkbUseCoreKbd);
    if (xkb == nullptr)
        return 0;

    unsigned found = 0;
    if (XkbGetNames (impl->display, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr)
        for (unsigned k = xkb->min_key_code; k <= xkb->max_key_code && found == 0; ++k)
            if (std::strncmp (xkb->names->keys[k].name, keyName.c_str(), XkbKeyNameLength) == 0)
                found = k;

    XkbFreeKeyboard (xkb, 0, True);
    return found;
}

void XKeyboardDriver::press (unsigned keycode)
{
    XTestFakeKeyEvent (impl->display, keycode, True, CurrentTime);
    XSync (impl->display, False);
}

void XKeyboardDriver::release (unsigned keycode)
{
    XTestFakeKeyEvent (impl->display, keycode, False, CurrentTime);
    XSync (impl->display, False);
}

bool XKeyboardDriver::setLayout (const std::string& layout)
{
    const std::string command = "setxkbmap -display \"$DISPLAY\" " + layout + " >/dev/null 2>&1";
    const bool ok = std::system (command.c_str()) == 0;
    XSync (impl->display, False);
    return ok;
}

std::string XKeyboardDriver::queryLayout()
{
    std::string layout = "us";
    if (auto* pipe = popen ("setxkbmap -display \"$DISPLAY\" -query 2>/dev/null", "r"))
    {
        char line[256];
        while (fgets (line, sizeof (line), pipe) != nullptr)
            if (std::strncmp (line, "layout:", 7) == 0)
            {
                layout = line + 7;
                layout.erase (0, layout.find_first_not_of (" \t"));
                layout.erase (layout.find_last_not_of (" \t\r\n") + 1);
            }
        pclose (pipe);
    }
    return layout;
}

bool XKeyboardDriver::isNumLockOn()
{
    unsigned state = 0;
    XkbGetIndicatorState (impl->display, XkbUseCoreKbd, &state);
    unsigned mask = XkbKeysymToModifiers (impl->display, XK_Num_Lock);
    XkbStateRec rec;
    XkbGetState (impl->display, XkbUseCoreKbd, &rec);
    return (rec.locked_mods & mask) != 0;
}

void XKeyboardDriver::setNumLock (bool on)
{
    const unsigned mask = XkbKeysymToModifiers (impl->display, XK_Num_Lock);
    XkbLockModifiers (impl->display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync (impl->display, False);
}

void XKeyboardDriver::focus (unsigned long window)
{
    XRaiseWindow (impl->display, (Window) window);
    XSetInputFocus (impl->display, (Window) window, RevertToParent, CurrentTime);
    XSync (impl->display, False);
}

bool XKeyboardDriver::hasFocus (unsigned long window)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (impl->display, &focused, &revert);
    return focused == (Window) window;
}
} // namespace plakoris::test
