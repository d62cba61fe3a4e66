#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The audio device the user chose, as the device manager keeps it: its last explicit
    setup, read from the saved device state at start-up or chosen in the setup dialog
    since. A choice that could not be opened (its sound server not started yet) stays
    there, so it can be opened later without asking the user again.

    Threads: message thread (the device manager's own rule).
*/
namespace VxLib::AudioDeviceChoice
{
/** The input and output channels asked for when a choice leaves them to the device. */
inline constexpr int numChannelsNeeded = 2;

/** The name of the chosen output device, else of the chosen input device; empty when the
    manager keeps no choice or the choice names no device. */
juce::String getStoredDeviceName (const juce::AudioDeviceManager& devices);

/** Opens the stored choice when no device is open. Its device type is scanned again
    first: a sound server started after the last scan shows its devices only then. Only
    the audio device is opened: MIDI inputs that are open stay open, and the stored
    choice is left as it is. True when a device runs afterwards. */
bool openStored (juce::AudioDeviceManager& devices);

/** The reset of the audio device: the stored choice, when it is the device that runs,
    is closed and opened again with its last setup; otherwise (none runs, or another
    device does) whatever is open is closed and the stored choice opened. A manager
    whose choice names no device reopens its last device. */
void restart (juce::AudioDeviceManager& devices);

/** Whether the manager's last reset ended with no device running; answered once (the
    device watch takes it to wait for the stored choice). */
bool takeFailedRestart (const juce::AudioDeviceManager& devices);

/** Whether the device that runs is the stored choice (its type and device names). */
bool isStoredChoiceRunning (const juce::AudioDeviceManager& devices);

/** Whether the manager has a device that is open and running. */
bool isRunning (const juce::AudioDeviceManager& devices);
} // namespace VxLib::AudioDeviceChoice
