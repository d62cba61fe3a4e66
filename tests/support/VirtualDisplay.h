#pragma once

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
} // namespace plakoris::test
