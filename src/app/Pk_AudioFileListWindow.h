#pragma once

#include "app/ReConnectorWatchDog.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Pk_Global;

/** The "Audio File List" window: the table of the current project's pool files. It starts
    hidden; its close button hides it. When the project goes, the table goes with it and
    the window rebuilds it for the next project within about a second.

    Threads: message thread only.
*/
class Pk_AudioFileListWindow : public juce::DocumentWindow,
                               public VxLib::ReConnectorWatchDog
{
public:
    static constexpr int placementOffset = 230;

    explicit Pk_AudioFileListWindow (Pk_Global& global);
    ~Pk_AudioFileListWindow() override;

    void closeButtonPressed() override { setVisible (false); }
    void reconnect() override;
    void disconnect() override;

    /** The side windows' place on a display's user area: offset from its top left corner,
        400 pixels narrower and lower than the area (never negative). */
    static juce::Rectangle<int> sideWindowBounds (juce::Rectangle<int> userArea, int offset);

    /** Places the window on the main display (nothing without one). */
    static void placeOnMainDisplay (juce::ResizableWindow& window, int offset);

private:
    /** The table for the current project, when there is one; true when there was. */
    bool connectToCurrentProject();

    Pk_Global& global;

    JUCE_DECLARE_NON_COPYABLE (Pk_AudioFileListWindow)
};
