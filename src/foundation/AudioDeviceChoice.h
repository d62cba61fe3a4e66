#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>
#include <utility>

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

/** A choice as the manager keeps it: the device type's name and the setup to open. */
struct StoredChoice
{
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    /** The output device's name, else the input device's; empty for a choice of none. */
    juce::String getDeviceName() const;
};

/** The manager's choice, read as the manager reads its saved state; none when the manager
    keeps no choice (it opened its default device, or nothing, without being told). */
std::optional<StoredChoice> readStoredChoice (const juce::AudioDeviceManager& devices);

/** The name of the chosen output device, else of the chosen input device; empty when the
    manager keeps no choice or the choice names no device. */
juce::String getStoredDeviceName (const juce::AudioDeviceManager& devices);

/** Opens a setup of a device type when no device is open. The type is scanned again
    first: the manager opens only a device its type listed at the last scan, and a sound
    server that started or stopped since shows or hides its devices only to a new scan.
    Only the audio device is opened: MIDI inputs that are open stay open, and the stored
    choice is left as it is. True when a device runs afterwards. */
bool open (juce::AudioDeviceManager& devices, const juce::String& typeName,
           const juce::AudioDeviceManager::AudioDeviceSetup& setup);

/** Opens the stored choice when no device is open (as open() does). */
bool openStored (juce::AudioDeviceManager& devices);

/** The reset of the audio device: a running device that is the stored choice (or any
    running device when the manager keeps no choice) is closed and opened again with its
    last setup; otherwise whatever is open is closed and the stored choice opened, or,
    when the manager keeps no choice, the last device with its last setup. A manager that
    records resets (ResettableDeviceManager) learns whether a device runs afterwards. */
void restart (juce::AudioDeviceManager& devices);

/** Whether the manager's last reset ended with no device running; answered once (the
    device watch takes it to wait for the stored choice). Always false for a manager that
    records no resets. */
bool takeFailedRestart (juce::AudioDeviceManager& devices);

/** Whether the device that runs is the stored choice (its type and device names). */
bool isStoredChoiceRunning (const juce::AudioDeviceManager& devices);

/** Whether the manager has a device that is open and running. */
bool isRunning (const juce::AudioDeviceManager& devices);
} // namespace VxLib::AudioDeviceChoice

namespace VxLib
{
/** The application's device manager: JUCE's, which also keeps how its last reset
    (AudioDeviceChoice::restart) ended, until the device watch takes it.

    Threads: message thread only, as the manager.
*/
class ResettableDeviceManager : public juce::AudioDeviceManager
{
public:
    /** Whether the last reset left no device running; answered once. */
    bool takeFailedReset() noexcept { return std::exchange (lastResetFailed, false); }

private:
    friend void AudioDeviceChoice::restart (juce::AudioDeviceManager&);

    bool lastResetFailed = false;
};
} // namespace VxLib
