#pragma once

namespace plakoris::test
{
/** Holds the X display's shared input - keyboard focus, pointer and clipboard - while it
    lives. Test programs run side by side on one display (ctest -j): a test that moves the
    pointer, presses keys, moves the focus or copies to the clipboard takes the display in
    turns with the others that do, so none of theirs comes between its action and its check.

    The lock is a file lock named after DISPLAY, so it holds across processes. Within one
    process it nests: a test holding it may open something (a keyboard driver) that takes it
    too. Before giving it up, the process has the display carry out what its toolkit
    connection asked meanwhile. Free of JUCE, so that code built on Xlib alone can take it. */
class ScopedDisplayInput
{
public:
    ScopedDisplayInput();
    ~ScopedDisplayInput();

    ScopedDisplayInput (const ScopedDisplayInput&) = delete;
    ScopedDisplayInput& operator= (const ScopedDisplayInput&) = delete;
};

/** Puts a top-level X window of the display in DISPLAY over all others. The toolkit's own
    way asks a window manager, which a bare test display does not run. */
void raiseWindowOnDisplay (unsigned long window);

/** Puts the pointer of the display in DISPLAY at a point of the screen in physical pixels,
    and returns once the display has moved it. The toolkit's own way leaves the request in
    its connection's output buffer until something else of the program's sends it: a program
    that waits for the pointer's events sending nothing else never gets them. */
void movePointerOnDisplay (int x, int y);
} // namespace plakoris::test
