#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives a window made without a native window (constructed with addToDesktop false) its
    corner resizer and the native title bar, then adds it to the desktop, still hidden.

    Both are chosen before the native window exists: changing either afterwards makes a
    new native window and brings it to the front, which puts it on the screen although
    the window says it is hidden. Message thread. */
void addHiddenToDesktop (juce::ResizableWindow& window);
