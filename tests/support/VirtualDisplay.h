#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace plakoris::test
{
/** Makes a bare virtual X display (Xvfb, no window manager) fit for JUCE windows. Call once
    before JUCE starts; does nothing without a DISPLAY. */
void prepareVirtualDisplay();

/** A virtual X display of the test's own: an Xvfb started for it, made fit for JUCE windows
    like the shared one. No window of another test program can come over the windows under
    test there, take their clicks or their keyboard focus. The server ends with the object. */
class PrivateDisplay
{
public:
    /** Starts the server and waits until it takes connections. */
    PrivateDisplay();
    ~PrivateDisplay();

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    /** The display's name (":N"), empty when no server could be started. */
    const std::string& name() const noexcept { return displayName; }

private:
    pid_t pid = 0;
    std::string displayName;
    void* connection = nullptr;
};

/** A window manager (openbox) on a display of the test's own, framing top-level windows
    with a border and a title bar as a desktop does. It ends with the object. */
class WindowManager
{
public:
    /** Starts it and waits until it manages the display (it announces itself on the root
        window); a generous bound, as the tests' other waits. */
    explicit WindowManager (const std::string& displayName);
    ~WindowManager();

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool isManaging() const noexcept { return managing; }

    struct FramedWindow
    {
        int frameX = 0, frameY = 0;     ///< the frame's top-left corner on the screen
        int contentX = 0, contentY = 0; ///< the program's window's, inside the frame
    };

    /** The top-level window of the process whose title begins with the prefix, shown in a
        frame of the manager's; nothing while there is none. */
    std::optional<FramedWindow> findFramedWindow (long processId, const std::string& titlePrefix) const;

private:
    pid_t pid = 0;
    void* connection = nullptr;
    bool managing = false;
};
} // namespace plakoris::test
