#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plakoris::test
{
/** Moves the display's pointer to a point of a component on screen and runs the message
    loop until the condition holds or the time-out passes; returns the condition's last
    value. Each round raises the component's window and puts the pointer there again: on a
    display shared with other test programs a window of theirs may come up over it
    meanwhile. Hold a ScopedDisplayInput around it, so that none of them moves the pointer. */
bool hoverUntil (juce::Component& target, juce::Point<int> pointInTarget, const std::function<bool()>& condition,
                 int timeoutMs = 30000);

/** The same over the component's centre. */
bool hoverUntil (juce::Component& target, const std::function<bool()>& condition, int timeoutMs = 30000);
} // namespace plakoris::test
