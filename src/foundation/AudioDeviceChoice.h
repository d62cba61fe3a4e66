#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <memory>
#include <optional>

namespace VxLib
{
class ChoiceKeepingDeviceManager;
}

/** The audio device the program wants open, and the ways to open it.

    Threads: message thread (the device manager's own rule).
*/
namespace VxLib::AudioDeviceChoice
{
/** The input and output channels asked for when a choice leaves them to the device. */
inline constexpr int numChannelsNeeded = 2;

/** A choice: the device type's name and the setup to open. A setup that names no device
    stands for the type's default device, where the type lists one. */
struct StoredChoice
{
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    /** The output device's name, else the input device's; empty for a choice of none. */
    juce::String getDeviceName() const;

    /** What a notice calls it: the device's name, else the type's. */
    juce::String describe() const;
};

/** The choice a manager's saved state (juce::AudioDeviceManager::createStateXml) holds, as
    the toolkit itself reads it: the type and setup it reports once it has opened the state
    with devices of every name the state mentions. `typeNames` are the device types there
    may be. None for a state without any choice. */
std::optional<StoredChoice> readSavedChoice (const juce::XmlElement& state, const juce::StringArray& typeNames);

/** The choice the program's manager wants open; none when it keeps no choice (it opened
    its default device, or nothing, without being told). */
std::optional<StoredChoice> readStoredChoice (ChoiceKeepingDeviceManager& devices);

/** The name of the wanted output device, else input device; empty when the manager keeps
    no choice or the choice names no device. */
juce::String getStoredDeviceName (ChoiceKeepingDeviceManager& devices);

/** Opens a setup of a device type when no device is open. The type is scanned again
    first: the manager opens only a device its type listed at the last scan, and a sound
    server that started or stopped since shows or hides its devices only to a new scan.
    A setup that names no device opens the type's default devices, when the scan lists
    any. Only the audio device is opened: MIDI inputs that are open stay open. With
    `asChoice` a device that opens becomes the manager's saved choice; a failure changes
    no choice. True when a device runs afterwards. */
bool open (juce::AudioDeviceManager& devices, const juce::String& typeName,
           const juce::AudioDeviceManager::AudioDeviceSetup& setup, bool asChoice = false);

/** Opens the wanted choice when no device is open (as open() does); once it runs it is
    also the saved choice. */
bool openStored (ChoiceKeepingDeviceManager& devices);

/** The reset of the program's audio device: a running device that is the wanted choice
    (or any running device when the manager keeps no choice) is closed and opened again
    with its last setup; otherwise whatever is open is closed and the wanted choice
    opened (never another type's device), or, when the manager keeps no choice, the last
    device with its last setup. A reset that opens nothing leaves the choice wanted: the
    device watch goes on trying it. */
void restart (ChoiceKeepingDeviceManager& devices);

/** The reset of a manager that keeps no choice of the program's: the device is closed
    and the last one opened again with its last setup; a device that had stopped is
    opened anew, its type scanned again first. */
void restartLastDevice (juce::AudioDeviceManager& devices);

/** Whether the device that runs is the wanted choice (its type and device names). */
bool isStoredChoiceRunning (ChoiceKeepingDeviceManager& devices);

/** Whether the manager has a device that is open and running. */
bool isRunning (const juce::AudioDeviceManager& devices);
} // namespace VxLib::AudioDeviceChoice

namespace VxLib
{
/** The application's device manager: JUCE's, which also keeps the choice the program
    wants open.

    The wanted choice follows the toolkit's saved choice (what the setup dialog chose, or
    the saved state opened at start): the device that runs when it was saved, as the
    manager reports it (its type and getAudioDeviceSetup), or, when none runs then, the
    saved state as the toolkit reads it (AudioDeviceChoice::readSavedChoice). Beyond
    that, a type switched to in the setup dialog that opened nothing (the toolkit keeps
    its old choice then) is wanted, with the device that last ran of that type, else its
    default device; so is a choice of no device on a type that lists none (its server is
    away, and the dialog shows nothing else to pick). A choice of no device on a type
    that lists devices is a choice of none.

    Threads: message thread only, as the manager.
*/
class ChoiceKeepingDeviceManager : public juce::AudioDeviceManager
{
public:
    /** The choice wanted now; none when the manager keeps none, or none was chosen. */
    std::optional<AudioDeviceChoice::StoredChoice> getWantedChoice();

private:
    void followToolkitChoice();
    std::optional<AudioDeviceChoice::StoredChoice> choiceOfType (const juce::String& typeName) const;

    std::unique_ptr<juce::XmlElement> followedState;
    std::optional<AudioDeviceChoice::StoredChoice> wanted;
    std::map<juce::String, juce::AudioDeviceManager::AudioDeviceSetup> lastSetupOfType;
    juce::String typeFollowed;
};
} // namespace VxLib
