#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plakoris::test
{
/** Whether the X server has the component's window mapped, asked over a connection of
    the test's own: what a window manager or xwininfo sees, whatever the component's
    visible flag says. False for a component without a window. Message thread. */
bool isMappedOnDisplay (juce::Component& component);
} // namespace plakoris::test
