#include "foundation/AudioDeviceChoice.h"

#include "foundation/EchoAudioDevice.h"

namespace VxLib::AudioDeviceChoice
{
juce::String StoredChoice::getDeviceName() const
{
    return setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
}

juce::String StoredChoice::describe() const
{
    const auto deviceName = getDeviceName();
    return deviceName.isNotEmpty() ? deviceName : typeName;
}

namespace
{
/** A type that lists the given names and makes echo devices of them. */
class EchoDeviceType : public juce::AudioIODeviceType
{
public:
    EchoDeviceType (const juce::String& typeName, const juce::StringArray& namesToList)
        : juce::AudioIODeviceType (typeName), names (namesToList) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return -1; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device == nullptr ? -1 : names.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        return new EchoAudioDevice (outputName.isNotEmpty() ? outputName : inputName, getTypeName());
    }

private:
    const juce::StringArray names;
};

/** A manager whose types are echo types of the given names. */
class SavedStateReader : public juce::AudioDeviceManager
{
public:
    SavedStateReader (const juce::StringArray& typeNamesToUse, const juce::StringArray& deviceNames)
        : typeNames (typeNamesToUse), names (deviceNames) {}

    ~SavedStateReader() override { closeAudioDevice(); }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        for (const auto& typeName : typeNames)
            types.add (new EchoDeviceType (typeName, names));
    }

private:
    const juce::StringArray typeNames, names;
};

/** Whether the type's last scan lists any device. */
bool listsAnyDevice (const juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
}

juce::AudioIODeviceType* findType (juce::AudioDeviceManager& devices, const juce::String& typeName)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type;

    return nullptr;
}
} // namespace

std::optional<StoredChoice> readSavedChoice (const juce::XmlElement& state, const juce::StringArray& typeNames)
{
    // The audio choice alone: the toolkit would open the MIDI devices the state names.
    juce::XmlElement audioOnly (state);
    audioOnly.deleteAllChildElements();

    // Any value of the state may name a device.
    juce::StringArray deviceNames;

    for (int i = 0; i < audioOnly.getNumAttributes(); ++i)
        deviceNames.addIfNotAlreadyThere (audioOnly.getAttributeValue (i));

    deviceNames.removeEmptyStrings();

    SavedStateReader reader (typeNames, deviceNames);
    reader.initialise (numChannelsNeeded, numChannelsNeeded, &audioOnly, false);

    if (reader.getCurrentAudioDeviceType().isEmpty())
        return std::nullopt;

    return StoredChoice { reader.getCurrentAudioDeviceType(), reader.getAudioDeviceSetup() };
}

std::optional<StoredChoice> readStoredChoice (ChoiceKeepingDeviceManager& devices)
{
    return devices.getWantedChoice();
}

juce::String getStoredDeviceName (ChoiceKeepingDeviceManager& devices)
{
    const auto stored = readStoredChoice (devices);
    return stored.has_value() ? stored->getDeviceName() : juce::String();
}

bool isRunning (const juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool isStoredChoiceRunning (ChoiceKeepingDeviceManager& devices)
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

/** The setup with the type's default devices where it names none. */
juce::AudioDeviceManager::AudioDeviceSetup withDefaultDevices (const juce::AudioIODeviceType& type,
                                                               juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    if (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        return setup;

    setup.outputDeviceName = type.getDeviceNames (false)[type.getDefaultDeviceIndex (false)];

    if (type.hasSeparateInputsAndOutputs())
        setup.inputDeviceName = type.getDeviceNames (true)[type.getDefaultDeviceIndex (true)];

    return setup;
}
} // namespace

bool open (juce::AudioDeviceManager& devices, const juce::String& typeName, const juce::AudioDeviceManager::AudioDeviceSetup& setupToOpen,
           bool asChoice)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    auto* type = findType (devices, typeName);

    if (type == nullptr)
        return false;

    // The manager scans each type once, and opens a device only when that scan listed it:
    // a server that started since, or whose devices a scan missed while it was away (the
    // setup dialog, a reset), is seen only by a new scan.
    type->scanForDevices();
    const auto setup = withDefaultDevices (*type, setupToOpen);

    if ((setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty()) || ! listsDevices (*type, setup))
        return false;

    // Switching the type opens the type's last setup, or its default device when none of
    // it ran yet, before the setup below replaces it: done only once the scan lists the
    // setup's devices, so that a failed attempt leaves no other device of the type open.
    if (devices.getCurrentAudioDeviceType() != typeName)
        devices.setCurrentAudioDeviceType (typeName, false);

    // Only the audio device: the manager's full initialisation from the saved state would
    // close and reopen every enabled MIDI input as well. A failure saves nothing, so the
    // choice stays for the next attempt.
    devices.setAudioDeviceSetup (setup, asChoice);
    return isRunning (devices);
}

bool openStored (ChoiceKeepingDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return isRunning (devices);

    const auto stored = readStoredChoice (devices);
    return stored.has_value() && open (devices, stored->typeName, stored->setup, true);
}

void restartLastDevice (juce::AudioDeviceManager& devices)
{
    if (isRunning (devices))
    {
        devices.closeAudioDevice();
        devices.restartLastAudioDevice();
    }
    else if (devices.getCurrentAudioDevice() != nullptr)
    {
        // A device that stopped: its last setup, seen by a new scan.
        const auto typeName = devices.getCurrentAudioDeviceType();
        const auto setup = devices.getAudioDeviceSetup();
        devices.closeAudioDevice();
        open (devices, typeName, setup);
    }
}

void restart (ChoiceKeepingDeviceManager& devices)
{
    if (! readStoredChoice (devices).has_value() || isStoredChoiceRunning (devices))
    {
        restartLastDevice (devices);
        return;
    }

    // None open, or one that is not the wanted choice (a lost device, another one): the
    // wanted choice is what is opened.
    devices.closeAudioDevice();
    openStored (devices);
}
} // namespace VxLib::AudioDeviceChoice

namespace VxLib
{
std::optional<AudioDeviceChoice::StoredChoice> ChoiceKeepingDeviceManager::getWantedChoice()
{
    followToolkitChoice();
    return wanted;
}

std::optional<AudioDeviceChoice::StoredChoice> ChoiceKeepingDeviceManager::choiceOfType (const juce::String& typeName) const
{
    const auto last = lastSetupOfType.find (typeName);
    return AudioDeviceChoice::StoredChoice { typeName, last != lastSetupOfType.end() ? last->second : AudioDeviceSetup() };
}

void ChoiceKeepingDeviceManager::followToolkitChoice()
{
    const auto typeName = getCurrentAudioDeviceType();
    const bool running = AudioDeviceChoice::isRunning (*this);

    if (running)
        lastSetupOfType[typeName] = getAudioDeviceSetup();

    if (auto state = createStateXml(); state == nullptr)
    {
        // No saved choice: the device that ran is what is wanted back.
        followedState.reset();

        if (running)
            wanted = AudioDeviceChoice::StoredChoice { typeName, getAudioDeviceSetup() };
    }
    else if (followedState == nullptr || ! state->isEquivalentTo (followedState.get(), false))
    {
        // A new saved choice, as the toolkit reads it; with the setup the device reports
        // when it is the one that runs.
        followedState = std::move (state);
        juce::StringArray typeNames;

        for (auto* type : getAvailableDeviceTypes())
            typeNames.add (type->getTypeName());

        wanted = AudioDeviceChoice::readSavedChoice (*followedState, typeNames);
        const auto current = getAudioDeviceSetup();

        if (running && wanted.has_value() && wanted->typeName == typeName && wanted->setup.outputDeviceName == current.outputDeviceName
            && wanted->setup.inputDeviceName == current.inputDeviceName)
            wanted->setup = current;

        // No device chosen: of a type that lists devices, a choice of none; of a type that
        // lists none (its server is away), the type's devices once they are there.
        if (wanted.has_value() && wanted->getDeviceName().isEmpty())
        {
            auto* type = AudioDeviceChoice::findType (*this, wanted->typeName);

            // Asked anew: the type lists what its server showed at its last scan, and a
            // server that went since (the setup dialog still listing its devices) lists none.
            if (type != nullptr)
                type->scanForDevices();

            wanted = type == nullptr || AudioDeviceChoice::listsAnyDevice (*type) ? std::nullopt : choiceOfType (wanted->typeName);
        }
    }

    // A type switched to that opened nothing: the toolkit kept its old choice.
    if (getCurrentAudioDevice() == nullptr && typeName.isNotEmpty() && typeFollowed.isNotEmpty()
        && typeName != (wanted.has_value() ? wanted->typeName : typeFollowed))
        wanted = choiceOfType (typeName);

    typeFollowed = typeName;
}
} // namespace VxLib
