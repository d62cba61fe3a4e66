#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Makes a dialog's text field the component that takes the keyboard focus whenever its
    window does: as the window opens, and again when a window manager activates it (the
    toolkit then focuses the window's first component in focus order). juce::AlertWindow
    puts its buttons first in that order; the field, above them, now comes first, so a
    name typed at once goes into it. */
inline void focusFieldFirst (juce::TextEditor& field)
{
    field.setExplicitFocusOrder (1);
}
} // namespace VxLib
