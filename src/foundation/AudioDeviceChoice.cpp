#include "foundation/AudioDeviceChoice.h"

namespace VxLib::AudioDeviceChoice
{
namespace
{
/** The setup a stored choice describes, read as the manager reads its saved state. */
juce::AudioDeviceManager::AudioDeviceSetup readSetup (const juce::XmlElement& choice)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    if (const auto shared = choice.getStringAttribute ("audioDeviceName"); shared.isNotEmpty())
    {
        setup.inputDeviceName = setup.outputDeviceName = shared;
    }
    else
    {
        setup.inputDeviceName = choice.getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = choice.getStringAttribute ("audioOutputDeviceName");
    }

    setup.bufferSize = choice.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = choice.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString (choice.getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (choice.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = ! choice.hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = ! choice.hasAttribute ("audioDeviceOutChans");
    return setup;
}
} // namespace

juce::String getStoredDeviceName (const juce::AudioDeviceManager& devices)
{
    const auto choice = devices.createStateXml();

    if (choice == nullptr)
        return {};

    // The attributes JUCE writes for a setup: one shared name, or one per direction.
    for (const auto* attribute : { "audioDeviceName", "audioOutputDeviceName", "audioInputDeviceName" })
        if (const auto name = choice->getStringAttribute (attribute); name.isNotEmpty())
            return name;

    return {};
}

bool isRunning (const juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool isStoredChoiceRunning (const juce::AudioDeviceManager& devices)
{
    const auto choice = devices.createStateXml();

    if (choice == nullptr || ! isRunning (devices))
        return false;

    const auto stored = readSetup (*choice);
    const auto current = devices.getAudioDeviceSetup();
    return devices.getCurrentAudioDeviceType() == choice->getStringAttribute ("deviceType")
        && current.outputDeviceName == stored.outputDeviceName && current.inputDeviceName == stored.inputDeviceName;
}

bool openStored (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    const auto choice = devices.createStateXml();

    if (choice == nullptr || getStoredDeviceName (devices).isEmpty())
        return false;

    const auto typeName = choice->getStringAttribute ("deviceType");
    bool typeKnown = false;

    // The manager scans each device type once; a server that started later is seen only
    // by a new scan.
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
        {
            type->scanForDevices();
            typeKnown = true;
        }

    if (! typeKnown)
        return false;

    // No device is open here, so switching the type costs no pause; the stored setup
    // follows at once.
    if (devices.getCurrentAudioDeviceType() != typeName)
        devices.setCurrentAudioDeviceType (typeName, false);

    // Only the audio device: the manager's full initialisation from the stored state would
    // close and reopen every enabled MIDI input as well. Not taken as a new choice, so the
    // stored one stays as the user made it (a failure keeps it for the next attempt).
    devices.setAudioDeviceSetup (readSetup (*choice), false);
    return isRunning (devices);
}

namespace
{
// Message thread only, as every use of the manager.
const juce::AudioDeviceManager* managerWithFailedRestart = nullptr;
} // namespace

void restart (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr
        && (isStoredChoiceRunning (devices) || getStoredDeviceName (devices).isEmpty()))
    {
        devices.closeAudioDevice();
        devices.restartLastAudioDevice();
    }
    else
    {
        // None open, or one that is not the stored choice (a lost device, another one): the
        // stored choice is what is wanted.
        devices.closeAudioDevice();
        openStored (devices);
    }

    managerWithFailedRestart = isRunning (devices) ? nullptr : &devices;
}

bool takeFailedRestart (const juce::AudioDeviceManager& devices)
{
    if (managerWithFailedRestart != &devices)
        return false;

    managerWithFailedRestart = nullptr;
    return true;
}
} // namespace VxLib::AudioDeviceChoice
