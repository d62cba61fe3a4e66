/*
 * Plays key presses and clicks into an X display through the XTEST extension and reads back
 * windows, focus and keyboard state, so a test can act from outside the application. open() hands
 * out a driver only when setxkbmap runs, the display opens and XTEST is present; the other methods
 * rely on that connection. Layouts are set and queried with the setxkbmap program, the rest goes
 * through Xlib. Methods that send input or change state end with XSync, so the server has
 * processed the requests on return, but the application still has to handle its events.
 */
#include "XKeyboardDriver.h"

#include "support/DisplayInput.h"

#include <juce_core/juce_core.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace plakoris::test
{
namespace
{
/** Runs setxkbmap on the test display with the arguments as an argument list (no shell):
    its output, or nothing when it could not be started or failed. */
std::optional<std::string> runSetxkbmap (const std::string& displayName, const juce::StringArray& arguments)
{
    // The display is named outright, so the command does not depend on the DISPLAY variable.
    juce::StringArray command { "setxkbmap", "-display", juce::String (displayName) };
    command.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    // Reading comes before waiting: it lasts until the process closes its output, so the process
    // cannot stall on a full pipe.
    const auto output = process.readAllProcessOutput();

    // A process still running after 30 seconds counts as failed, like one with a nonzero exit
    // code.
    if (! process.waitForProcessToFinish (30000) || process.getExitCode() != 0)
        return std::nullopt;

    // May be empty on success, as a layout change has nothing to print, so callers test
    // has_value() and not the text.
    return output.toStdString();
}
} // namespace

// Owns the connection and, on the shared display, the hold on its input. The destructor body runs
// before the members are destroyed, so the connection is closed before the input is given up.
struct XKeyboardDriver::Impl
{
    // Presses, focus changes and layouts of other test programs on the shared display would
    // come between this one's: the driver holds the display's input while it lives.
    std::optional<ScopedDisplayInput> input;
    std::string displayName;
    // Stays null until XOpenDisplay() succeeds; open() may drop a driver before that.
    Display* display = nullptr;
    ~Impl()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

// An empty name means the display in the DISPLAY variable, which is shared and therefore locked
// for input. A display given by name is used without the lock.
std::unique_ptr<XKeyboardDriver> XKeyboardDriver::open (const std::string& displayName)
{
    const bool shared = displayName.empty();
    const char* name = shared ? std::getenv ("DISPLAY") : displayName.c_str();

    // The query shows both that setxkbmap can be started and that the display answers.
    if (name == nullptr || ! runSetxkbmap (name, { "-query" }).has_value())
        return nullptr;

    auto driver = std::unique_ptr<XKeyboardDriver> (new XKeyboardDriver());
    driver->impl = std::make_unique<Impl>();

    // Taken before the connection is opened, so this driver sends nothing while another one holds
    // the input.
    if (shared)
        driver->impl->input.emplace();

    driver->impl->displayName = name;
    driver->impl->display = XOpenDisplay (name);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Returning here destroys the driver, which closes an opened display and releases the input.
    if (driver->impl->display == nullptr
        || ! XTestQueryExtension (driver->impl->display, &eventBase, &errorBase, &major, &minor))
        return nullptr;

    return driver;
}

// Defined here because Impl is a complete type only in this file, and destroying it needs that.
XKeyboardDriver::~XKeyboardDriver() = default;

// Finds a key by its XKB name, such as AD01, which stands for a place on the keyboard and not for
// the symbol the layout puts there. Returns 0, which is no valid keycode, when the name is
// unknown.
unsigned XKeyboardDriver::keycodeOf (const std::string& keyName)
{
    auto* xkb = XkbGetMap (impl->display, 0, XkbUseCoreKbd);
    if (xkb == nullptr)
        return 0;

    unsigned found = 0;
    // XKB names have up to four characters and no terminator when all four are used, hence
    // strncmp. The counter is wider than a keycode, so it can pass 255 and end the loop.
    if (XkbGetNames (impl->display, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr)
        for (unsigned k = xkb->min_key_code; k <= xkb->max_key_code && found == 0; ++k)
            if (std::strncmp (xkb->names->keys[k].name, keyName.c_str(), XkbKeyNameLength) == 0)
                found = k;

    XkbFreeKeyboard (xkb, 0, True);
    return found;
}

// Unlike keycodeOf(), the result depends on the current layout: z sits on different keys in the us
// and de layouts. It is 0 when no key gives the symbol.
unsigned XKeyboardDriver::keycodeOfSymbol (unsigned long keysym)
{
    return XKeysymToKeycode (impl->display, (KeySym) keysym);
}

// The key stays down on the server until release() gets the same keycode. The last argument of the
// XTEST call is a delay, and CurrentTime is 0, so it happens at once.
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

// Takes a position inside the window, but XTEST moves the real pointer in screen coordinates,
// hence the translation. The click goes to whatever lies on top at that point, so the window must
// not be covered there.
void XKeyboardDriver::click (unsigned long window, int x, int y)
{
    const auto root = DefaultRootWindow (impl->display);
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates (impl->display, (Window) window, root, x, y, &rootX, &rootY, &child);
    // The pointer has to move first, since the fake button events carry no position.
    XTestFakeMotionEvent (impl->display, DefaultScreen (impl->display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (impl->display, 1, True, CurrentTime);
    XTestFakeButtonEvent (impl->display, 1, False, CurrentTime);
    XSync (impl->display, False);
}

// Sends the event straight to the window, whichever window has the focus. The event is marked as
// synthetic and the server's own key state does not change, unlike with press() and release().
void XKeyboardDriver::sendKeyTo (unsigned long window, unsigned keycode, bool down)
{
    XEvent event {};
    auto& key = event.xkey;
    key.type = down ? KeyPress : KeyRelease;
    key.display = impl->display;
    key.window = (Window) window;
    key.root = DefaultRootWindow (impl->display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    // No modifiers, even if Shift is held or Num Lock is on.
    key.state = 0;
    key.keycode = keycode;
    key.same_screen = True;
    XSendEvent (impl->display, (Window) window, True, down ? KeyPressMask : KeyReleaseMask, &event);
    XSync (impl->display, False);
}

// The layout belongs to the X server and outlives the driver, so a caller that wants the old one
// back has to read queryLayout() first.
bool XKeyboardDriver::setLayout (const std::string& layout)
{
    const bool ok = runSetxkbmap (impl->displayName, { juce::String (layout) }).has_value();
    XSync (impl->display, False);
    return ok;
}

std::string XKeyboardDriver::queryLayout()
{
    // The answer when the query fails or has no layout line. A line "layout: de,us" gives "de,us".
    std::string layout = "us";

    for (const auto& line : juce::StringArray::fromLines (juce::String (runSetxkbmap (impl->displayName, { "-query" }).value_or (""))))
        if (line.startsWith ("layout:"))
            layout = line.fromFirstOccurrenceOf ("layout:", false, false).trim().toStdString();

    return layout;
}

bool XKeyboardDriver::isNumLockOn()
{
    unsigned state = 0;
    XkbGetIndicatorState (impl->display, XkbUseCoreKbd, &state);
    // Which modifier bit Num Lock uses depends on the keymap, so it is looked up. With no such key
    // the mask is 0 and the result is false.
    unsigned mask = XkbKeysymToModifiers (impl->display, XK_Num_Lock);
    XkbStateRec rec;
    XkbGetState (impl->display, XkbUseCoreKbd, &rec);
    // Only the locked state counts, not a Num Lock key that is merely held down.
    return (rec.locked_mods & mask) != 0;
}

void XKeyboardDriver::setNumLock (bool on)
{
    const unsigned mask = XkbKeysymToModifiers (impl->display, XK_Num_Lock);
    // Only the bits in the mask are changed, so Caps Lock stays as it is. Setting the lock
    // directly works without a key press that the application would see.
    XkbLockModifiers (impl->display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync (impl->display, False);
}

// The window belongs to this connection, so the server destroys it when the driver closes the
// display. Width and height must be above 0. A window manager may place the window elsewhere.
unsigned long XKeyboardDriver::openWindow (const std::string& title, int x, int y, int width, int height)
{
    const auto screen = DefaultScreen (impl->display);
    const auto window = XCreateSimpleWindow (impl->display, RootWindow (impl->display, screen), x, y, (unsigned) width,
                                             (unsigned) height, 0, BlackPixel (impl->display, screen), WhitePixel (impl->display, screen));
    XStoreName (impl->display, window, title.c_str());
    XMapRaised (impl->display, window);
    XSync (impl->display, False);
    return window;
}

void XKeyboardDriver::dumpScreen (const std::string& path)
{
    const auto root = DefaultRootWindow (impl->display);
    XWindowAttributes a;
    XGetWindowAttributes (impl->display, root, &a);
    auto* image = XGetImage (impl->display, root, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    FILE* f = std::fopen (path.c_str(), "wb");
    // Header of a binary PPM picture: after it come three bytes per pixel, row by row from the
    // top, without padding.
    std::fprintf (f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699
            // becomes 51, 102, 153.
            const unsigned char rgb[3] = { (unsigned char) ((p >> 16) & 255), (unsigned char) ((p >> 8) & 255), (unsigned char) (p & 255) };
            std::fwrite (rgb, 1, 3, f);
        }
    std::fclose (f);
    XDestroyImage (image);
}

// The window must be viewable: otherwise the server answers with an error, and Xlib's default
// error handler ends the program.
void XKeyboardDriver::focus (unsigned long window)
{
    XRaiseWindow (impl->display, (Window) window);
    XSetInputFocus (impl->display, (Window) window, RevertToParent, CurrentTime);
    XSync (impl->display, False);
}

// True only for this very window, not when one of its children has the focus.
bool XKeyboardDriver::hasFocus (unsigned long window)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (impl->display, &focused, &revert);
    return focused == (Window) window;
}

// Looks through the root's children instead of asking for the window itself, since a request on a
// destroyed window raises an X error. A window inside a window manager's frame is not a child of
// the root and counts as absent.
bool XKeyboardDriver::exists (unsigned long window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;

    if (XQueryTree (impl->display, DefaultRootWindow (impl->display), &root, &parent, &children, &count) == 0)
        return false;

    // Evaluated before the list is freed. An empty list has a null pointer and a count of 0, which
    // is a valid empty range.
    const auto found = std::find (children, children + count, (Window) window) != children + count;

    if (children != nullptr)
        XFree (children);

    return found;
}

int XKeyboardDriver::widthOf (unsigned long window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (impl->display, (Window) window, &attributes) != 0 ? attributes.width : 0;
}

std::string XKeyboardDriver::titleOf (unsigned long window)
{
    // The title may be STRING or UTF8_STRING text: its bytes either way.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;

    // The length is counted in units of 4 bytes, so up to 16384 bytes of title are read.
    if (XGetWindowProperty (impl->display, (Window) window, XA_WM_NAME, 0, 4096, False, AnyPropertyType, &type, &format,
                            &items, &remaining, &data) == Success && data != nullptr)
    {
        // Only format 8 is text, with one item per byte; other formats leave the title empty.
        if (format == 8)
            title.assign (reinterpret_cast<const char*> (data), items);

        XFree (data);
    }

    return title;
}

// Collects the windows that carry the process id and whose title starts with the prefix; an empty
// prefix fits every title. Siblings come in stacking order, lowest first.
std::vector<unsigned long> XKeyboardDriver::findWindows (long processId, const std::string& titlePrefix)
{
    // True asks only for an existing atom: if it is missing, no window can have the property and
    // the search is skipped.
    const Atom pidAtom = XInternAtom (impl->display, "_NET_WM_PID", True);
    std::vector<unsigned long> found;

    if (pidAtom == None)
        return found;

    // The root's children, and the windows within: a window manager puts each window in a
    // frame of its own.
    const std::function<void (Window, int)> search = [&] (Window parentWindow, int depth)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;

        if (XQueryTree (impl->display, parentWindow, &root, &parent, &children, &count) == 0)
            return;

        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;

            // On screen: the top-level window, or the frame it is in.
            if (depth == 0 && (XGetWindowAttributes (impl->display, children[i], &attributes) == 0 || attributes.map_state != IsViewable))
                continue;

            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            bool matches = false;

            if (XGetWindowProperty (impl->display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                    &remaining, &data) == Success && data != nullptr)
            {
                // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, hence
                // the cast. -1 stands for an unusable property.
                const long windowPid = items == 1 && format == 32 ? (long) *reinterpret_cast<unsigned long*> (data) : -1;
                XFree (data);
                matches = windowPid == processId && titleOf (children[i]).rfind (titlePrefix, 0) == 0;
            }

            // A match is not searched further, so its own children are not listed. Other windows
            // are followed down to depth 3, which makes four levels below the root.
            if (matches)
                found.push_back (children[i]);
            else if (depth < 3)
                search (children[i], depth + 1);
        }

        if (children != nullptr)
            XFree (children);
    };

    search (DefaultRootWindow (impl->display), 0);
    return found;
}

unsigned long XKeyboardDriver::findWindow (long processId, const std::string& titlePrefix)
{
    const auto windows = findWindows (processId, titlePrefix);
    // 0 is no window in X. With several matches the first in search order is taken.
    return windows.empty() ? 0 : windows.front();
}
} // namespace plakoris::test
