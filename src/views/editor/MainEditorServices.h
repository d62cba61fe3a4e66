#pragma once

#include "keyboard/KeyboardServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KeyCodeLayer;
namespace VxLib
{
class ChoiceKeepingDeviceManager;
}
struct PoolMemoryStatus;

/** What the main editor needs of the application's global state beyond what the keys
    need: the settings, the stored keyboard layout, the command manager, the change
    broadcasts of new projects, the selection to change, the memory figures and the
    application's other windows. The application supplies one per editor; this library
    never depends on the application.

    Threads: message thread only. The object outlives the editor it is given to.
*/
class MainEditorServices : public KeyboardServices
{
public:
    /** The selection the editor changes (the same set getSelection returns). */
    virtual juce::SortedSet<juce::int64>& getMutableSelection() = 0;

    /** Stores the "keyboardLayout" option (1..12) in the application's options. */
    virtual void setStoredKeyboardLayout (int layout) = 0;

    /** A text from the application's settings file (re-read first when another process
        changed it); `defaultText` when the key is absent. */
    virtual juce::String getSettingText (const juce::String& key, const juce::String& defaultText) = 0;

    /** Writes a text into the application's settings file and saves it. */
    virtual void setSettingText (const juce::String& key, const juce::String& text) = 0;

    virtual juce::ApplicationCommandManager& getCommandManager() = 0;

    /** The application's forward list of project change listeners (key mapping, pool and
        project broadcasts of the current project reach every listener in it). */
    virtual juce::Array<juce::ChangeListener*>& getProjectChangeListeners() = 0;

    /** Sends a change message whenever the views must take up the current project anew. */
    virtual juce::ChangeBroadcaster& getUpdateForNewProjectBroadcaster() = 0;

    virtual PoolMemoryStatus& getMemoryStatus() = 0;

    /** The main window's audio-file-list and audio/plug-in environment windows; null when
        there are none (tests, scan mode). */
    virtual juce::Component* getAudioFileListWindow() = 0;
    virtual juce::Component* getEnvironmentWindow() = 0;

    /** Tells which physical key a press came from and which keys are down; the same
        layer the window's command keys ask. */
    virtual KeyCodeLayer& getKeyCodeLayer() = 0;

    /** The "autoSelect" option: a triggered key becomes the selection. */
    virtual bool isAutoSelectOn() const = 0;

    /** The application's device manager, which keeps the device choice; null where
        there is none (tests). */
    virtual VxLib::ChoiceKeepingDeviceManager* getApplicationDeviceManager() { return nullptr; }
};
