#include "foundation/AudioDeviceChoice.h"

namespace VxLib::AudioDeviceChoice
{
juce::String StoredChoice::getDeviceName() const
{
    return setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
}

std::optional<StoredChoice> readStoredChoice (const juce::AudioDeviceManager& devices)
{
    const auto choice = devices.createStateXml();

    if (choice == nullptr)
        return std::nullopt;

    // The attributes JUCE writes for a setup (one shared name, or one per direction) and the
    // defaults it reads them with.
    StoredChoice stored;
    stored.typeName = choice->getStringAttribute ("deviceType");
    auto& setup = stored.setup;

    if (const auto shared = choice->getStringAttribute ("audioDeviceName"); shared.isNotEmpty())
    {
        setup.inputDeviceName = setup.outputDeviceName = shared;
    }
    else
    {
        setup.inputDeviceName = choice->getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = choice->getStringAttribute ("audioOutputDeviceName");
    }

    setup.bufferSize = choice->getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = choice->getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString (choice->getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (choice->getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = ! choice->hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = ! choice->hasAttribute ("audioDeviceOutChans");
    return stored;
}

juce::String getStoredDeviceName (const juce::AudioDeviceManager& devices)
{
    const auto stored = readStoredChoice (devices);
    return stored.has_value() ? stored->getDeviceName() : juce::String();
}

bool isRunning (const juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool isStoredChoiceRunning (const juce::AudioDeviceManager& devices)
{
    const auto stored = readStoredChoice (devices);

    if (! stored.has_value() || ! isRunning (devices))
        return false;

    const auto current = devices.getAudioDeviceSetup();
    return devices.getCurrentAudioDeviceType() == stored->typeName
        && current.outputDeviceName == stored->setup.outputDeviceName && current.inputDeviceName == stored->setup.inputDeviceName;
}

namespace
{
/** Whether the type's last scan lists the setup's devices (the manager's own test). */
bool listsDevices (const juce::AudioIODeviceType& type, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto lists = [&type] (bool isInput, const juce::String& name)
    {
        for (const auto& listed : type.getDeviceNames (isInput))
            if (listed.trim().equalsIgnoreCase (name.trim()))
                return true;

        return false;
    };

    return (setup.outputDeviceName.isEmpty() || lists (false, setup.outputDeviceName))
        && (setup.inputDeviceName.isEmpty() || lists (true, setup.inputDeviceName));
}
} // namespace

bool open (juce::AudioDeviceManager& devices, const juce::String& typeName, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    if (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty())
        return false;

    juce::AudioIODeviceType* type = nullptr;

    for (auto* candidate : devices.getAvailableDeviceTypes())
        if (candidate->getTypeName() == typeName)
            type = candidate;

    if (type == nullptr)
        return false;

    // The manager scans each type once, and opens a device only when that scan listed it:
    // a server that started since, or whose devices a scan missed while it was away (the
    // setup dialog, a reset), is seen only by a new scan.
    type->scanForDevices();

    if (! listsDevices (*type, setup))
        return false;

    // Switching the type opens the type's last setup, or its default device when none of
    // it ran yet, before the setup below replaces it: done only once the scan lists the
    // setup's devices, so that a failed attempt leaves no other device of the type open.
    if (devices.getCurrentAudioDeviceType() != typeName)
        devices.setCurrentAudioDeviceType (typeName, false);

    // Only the audio device: the manager's full initialisation from the stored state would
    // close and reopen every enabled MIDI input as well. Not taken as a new choice, so the
    // stored one stays as the user made it (a failure keeps it for the next attempt).
    devices.setAudioDeviceSetup (setup, false);
    return isRunning (devices);
}

bool openStored (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    const auto stored = readStoredChoice (devices);
    return stored.has_value() && open (devices, stored->typeName, stored->setup);
}

void restart (juce::AudioDeviceManager& devices)
{
    const auto storedName = getStoredDeviceName (devices);

    if (isRunning (devices) && (storedName.isEmpty() || isStoredChoiceRunning (devices)))
    {
        devices.closeAudioDevice();
        devices.restartLastAudioDevice();
    }
    else if (storedName.isNotEmpty())
    {
        // None open, or one that is not the stored choice (a lost device, another one): the
        // stored choice is what is wanted.
        devices.closeAudioDevice();
        openStored (devices);
    }
    else if (devices.getCurrentAudioDevice() != nullptr)
    {
        // A device that stopped, with no choice kept: its last setup, seen by a new scan.
        const auto typeName = devices.getCurrentAudioDeviceType();
        const auto setup = devices.getAudioDeviceSetup();
        devices.closeAudioDevice();
        open (devices, typeName, setup);
    }

    if (auto* recording = dynamic_cast<ResettableDeviceManager*> (&devices))
        recording->lastResetFailed = ! isRunning (devices);
}

bool takeFailedRestart (juce::AudioDeviceManager& devices)
{
    auto* recording = dynamic_cast<ResettableDeviceManager*> (&devices);
    return recording != nullptr && recording->takeFailedReset();
}
} // namespace VxLib::AudioDeviceChoice
