#pragma once

#include <juce_core/juce_core.h>

/*  Keys of the application's settings file ("Plakoris.settings") and of the application
    options' stored tree. Written exactly as stored; changing one breaks existing files.
    The plug-in list's key and the files beside the settings file are the hosting keys.
    Immutable after start-up; any thread may read them.
*/
namespace AppKeys
{
// Settings file keys.
inline const juce::String AppOptions { "AppOptions" };
inline const juce::String Appearance { "Appearance" };
inline const juce::String Colour_Theme_1_6 { "Colour_Theme_1_6" };
inline const juce::String MaxChannelsIntern { "MaxChannelsIntern" };
inline const juce::String recentFiles { "recentFiles" };
inline const juce::String windowX { "windowX" };
inline const juce::String windowY { "windowY" };
inline const juce::String windowW { "windowW" };
inline const juce::String windowH { "windowH" };
inline const juce::String isMaximized { "isMaximized" };
/** The player's state, base64 text. */
inline const juce::String filterState { "filterState" };
/** The address "Online Help" opens (http or https); absent = the maker's manual page. */
inline const juce::String OnlineHelpAddress { "OnlineHelpAddress" };
/** The update endpoint (https, or http on the loopback interface); absent = the maker's. */
inline const juce::String UpdateCheckEndpoint { "UpdateCheckEndpoint" };
/** Milliseconds between attempts to open an audio device that is away (whole number; 0 =
    only the reset command opens it); absent = 1000. */
inline const juce::String AudioDeviceRetryInterval { "AudioDeviceRetryInterval" };

// The application options' tree.
inline const juce::Identifier Pk_AppOptions { "Pk_AppOptions" };
inline const juce::Identifier autoSelect { "autoSelect" };
inline const juce::Identifier showNumLockWarning { "showNumLockWarning" };
inline const juce::Identifier lastUpdateCheck { "lastUpdateCheck" };
inline const juce::Identifier keyboardLayout { "keyboardLayout" };
} // namespace AppKeys
