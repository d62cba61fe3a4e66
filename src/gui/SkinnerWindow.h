#pragma once

#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** The skin editor window, "Change GUI appearance": a SkinnerComponent of 400 by 450 units
    for one skin client, opened over a component and drawn at that component's scale.

    At most one exists: show replaces the open one, the close button and the skin menu's
    "Default" and preset items delete it, and one still open at shutdown goes with the
    other deleted-at-shutdown objects. Message thread only.
*/
class SkinnerWindow : public juce::DocumentWindow,
                      public juce::DeletedAtShutdown
{
public:
    ~SkinnerWindow() override;

    /** Opens a skin editor window for the client, centred over the target and kept in the
        user area of the target's display, replacing any open one. A null target opens nothing. */
    static void show (SkinDbClientDescription description, juce::Component* target);

    /** Deletes the open skin editor window, if any. */
    static void closeCurrentWindow();

    /** Lets the skin menu of every client open and close the window. */
    static void installEditorWindowCalls();

    /** Where the window goes: its bounds in its own units (screen units / scale), for a
        window of 400 x 450 units at the scale, centred on the target's screen bounds and
        moved into the user area. */
    static juce::Rectangle<int> placeWindow (juce::Rectangle<int> targetScreenBounds, juce::Rectangle<int> userArea,
                                             float scale);

    float getDesktopScaleFactor() const override;
    void closeButtonPressed() override;

    float getWindowScale() const noexcept { return windowScale; }

    /** The open window, null when none is open. */
    static SkinnerWindow* currentWindow;

    static constexpr int contentWidth = 400;
    static constexpr int contentHeight = 450;

private:
    SkinnerWindow();

    float windowScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (SkinnerWindow)
};
} // namespace VxLib
