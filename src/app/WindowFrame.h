#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A top-level window's place as its frame's: the window manager's border and title bar
    around the content included.

    A window manager puts a new window's frame, not its content, at the position the window
    asks for. A place stored as the content's corner and given back that way moves the
    window down by the title bar (and right by the border) at every start; stored and
    given back as the frame's corner, it stays put.

    Without a window manager, and until the manager has told the frame's extents, the frame
    is the content itself. Message thread. */
namespace WindowFrame
{
/** The screen position of the top-left corner of the window's frame. */
juce::Point<int> getFramePosition (const juce::Component& window);

/** The window's bounds that put its frame's corner at `framePosition`, the content
    `width` by `height`. */
juce::Rectangle<int> getBoundsForFrameAt (const juce::Component& window, juce::Point<int> framePosition, int width, int height);
} // namespace WindowFrame
