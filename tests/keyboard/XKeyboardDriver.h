#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plakoris::test
{
/** Presses keys of an X display (by default the one in DISPLAY) for real (XTest), by XKB key name ("AE01",
    "KP7"), clicks its pointer, and switches its keyboard layout with setxkbmap. Free of JUCE, so that X's
    names meet no JUCE names. */
class XKeyboardDriver
{
public:
    /** Null without a display, XTest or setxkbmap. On the shared display in DISPLAY it waits
        until no other test (in any process) holds the display's input (ScopedDisplayInput),
        and holds it while it lives; a display of the test's own (named) needs no turns. */
    static std::unique_ptr<XKeyboardDriver> open (const std::string& displayName = {});
    ~XKeyboardDriver();

    /** The key code of a key name; 0 when the keyboard has no such key. */
    unsigned keycodeOf (const std::string& keyName);

    /** The key code that types a key symbol (XK_...) in the current layout; 0 when none does. */
    unsigned keycodeOfSymbol (unsigned long keysym);

    void press (unsigned keycode);
    void release (unsigned keycode);

    /** Moves the pointer to a point of the window (in the window's coordinates) and
        clicks the first button there. */
    void click (unsigned long window, int x, int y);

    /** Sends a key press or release straight to a window (XSendEvent): it arrives whatever
        window has the focus. */
    void sendKeyTo (unsigned long window, unsigned keycode, bool down);

    /** Runs setxkbmap with the layout; true on success. */
    bool setLayout (const std::string& layout);

    /** The layout setxkbmap reports now (restored by the caller). */
    std::string queryLayout();

    /** Switches NumLock to the wanted state. */
    void setNumLock (bool on);
    bool isNumLockOn();

    /** A plain top-level window of this connection, shown at the place with the title: a
        window of another program, to take the focus. It goes with the driver. */
    unsigned long openWindow (const std::string& title, int x, int y, int width, int height);

    void dumpScreen (const std::string& path);

    /** Gives the window the keyboard focus. */
    void focus (unsigned long window);
    bool hasFocus (unsigned long window);

    /** A top-level window on screen (viewable) of the process, whose title begins with the
        prefix, also inside a window manager's frame; 0 when there is none. */
    unsigned long findWindow (long processId, const std::string& titlePrefix);

    /** Every such window. */
    std::vector<unsigned long> findWindows (long processId, const std::string& titlePrefix);

    /** Whether the top-level window still exists, shown or not (asked of the display's
        list of top-level windows, so a window that is gone raises no error). */
    bool exists (unsigned long window);

    /** The window's width in pixels; 0 when it is gone. */
    int widthOf (unsigned long window);

    /** The window's title (WM_NAME); empty when it has none or is gone. */
    std::string titleOf (unsigned long window);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace plakoris::test
