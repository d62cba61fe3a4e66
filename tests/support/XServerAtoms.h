#pragma once

namespace plakoris::test
{
/** A virtual X server without a window manager starts without the window-manager atoms
    that JUCE only looks up (never creates) when it makes a window, and it forgets every
    atom whenever its last client disconnects. Creates those atoms and keeps a connection
    open for the rest of the test program, so that windows can be made. Does nothing
    without a display. JUCE looks the atoms up when it opens the display, so the test
    programs' main calls this before JUCE starts. */
void prepareXServerForWindows();
} // namespace plakoris::test
