#include "foundation/AudioDeviceChoice.h"

namespace VxLib::AudioDeviceChoice
{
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

bool openStored (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    const auto choice = devices.createStateXml();

    if (choice == nullptr || getStoredDeviceName (devices).isEmpty())
        return false;

    // The manager scans each device type once; a server that started later is seen only
    // by a new scan.
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == choice->getStringAttribute ("deviceType"))
            type->scanForDevices();

    // As at start-up, but without falling back to another device: the choice is what is
    // wanted. A failure keeps the choice for the next attempt.
    devices.initialise (numChannelsNeeded, numChannelsNeeded, choice.get(), false);
    return isRunning (devices);
}

void restart (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() == nullptr)
    {
        openStored (devices);
        return;
    }

    devices.closeAudioDevice();
    devices.restartLastAudioDevice();
}
} // namespace VxLib::AudioDeviceChoice
