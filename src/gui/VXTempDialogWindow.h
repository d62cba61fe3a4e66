#pragma once

#include "gui/ButtonDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A dialog window that lives only while showModal runs: it shows a component with up to
    two buttons below it and blocks in a modal loop until a button is clicked or the window
    is closed.

    Message thread only; showModal needs modal loops (JUCE_MODAL_LOOPS_PERMITTED).
*/
class VXTempDialogWindow : public juce::DialogWindow
{
public:
    VXTempDialogWindow (const juce::String& title, juce::Colour backgroundColour, bool escapeKeyCloses);
    ~VXTempDialogWindow() override;

    /** Hides the window, which ends its modal loop with 0. */
    void closeButtonPressed() override;

    /** Shows content (still owned by the caller) in a new modal window centred around
        centreAround and returns the clicked button's result, or 0 when the window was closed
        with its close button or Escape. Inside a plug-in host the window is always on top. */
    static int showModal (const juce::String& title, juce::Component* content, juce::Component* centreAround,
                          const juce::Colour& backgroundColour, bool alwaysOnTop, bool escapeKeyCloses, bool resizable,
                          bool useBottomRightCornerResizer, const ButtonDefinition& first,
                          const ButtonDefinition& second);

private:
    JUCE_DECLARE_NON_COPYABLE (VXTempDialogWindow)
};
} // namespace VxLib
