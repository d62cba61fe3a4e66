#include "OfflineAudioDevice.h"

namespace plakoris::test
{
namespace
{
constexpr const char* deviceName = "Offline Device";

class OfflineAudioDeviceType : public juce::AudioIODeviceType
{
public:
    OfflineAudioDeviceType() : juce::AudioIODeviceType ("Offline") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { deviceName }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new OfflineAudioDevice(); }
};

juce::StringArray channelNames (const juce::String& prefix)
{
    juce::StringArray names;

    for (int i = 0; i < OfflineAudioDevice::maxChannels; ++i)
        names.add (prefix + juce::String (i + 1));

    return names;
}
} // namespace

OfflineAudioDevice::OfflineAudioDevice() : juce::AudioIODevice (deviceName, "Offline") {}

OfflineAudioDevice::~OfflineAudioDevice()
{
    close();
}

juce::StringArray OfflineAudioDevice::getOutputChannelNames() { return channelNames ("Out "); }
juce::StringArray OfflineAudioDevice::getInputChannelNames() { return channelNames ("In "); }

juce::String OfflineAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double newSampleRate, int bufferSizeSamples)
{
    requestedInputs = inputChannels;
    requestedInputs.setRange (maxChannels, requestedInputs.getHighestBit() + 1, false);
    requestedOutputs = outputChannels;
    requestedOutputs.setRange (maxChannels, requestedOutputs.getHighestBit() + 1, false);

    if (channelsShowLate)
        activeInputs = activeOutputs = {};
    else
        showRequestedChannels();

    sampleRate = newSampleRate > 0 ? newSampleRate : 48000.0;
    bufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : 512;
    opened = true;
    return {};
}

void OfflineAudioDevice::close()
{
    stop();
    opened = false;
}

void OfflineAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    callback = newCallback;
}

void OfflineAudioDevice::stop()
{
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

bool OfflineAudioDevice::renderBlock()
{
    if (callback == nullptr)
        return false;

    inputs.assign ((size_t) activeInputs.countNumberOfSetBits(), std::vector<float> ((size_t) bufferSize));
    outputs.assign ((size_t) activeOutputs.countNumberOfSetBits(), std::vector<float> ((size_t) bufferSize, 0.0f));

    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;

    for (size_t c = 0; c < inputs.size(); ++c)
    {
        for (int i = 0; i < bufferSize; ++i)
            inputs[c][(size_t) i] = inputSample ((int) c, i);

        inputPointers.push_back (inputs[c].data());
    }

    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    callback->audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputPointers.size(),
                                                outputPointers.data(), (int) outputPointers.size(),
                                                bufferSize, {});
    return true;
}

//==============================================================================
OfflineDeviceManager::~OfflineDeviceManager()
{
    closeAudioDevice();
}

void OfflineDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    types.add (new OfflineAudioDeviceType());
}

bool OfflineDeviceManager::openDevice (int numInputs, int numOutputs, double sampleRate, int bufferSize)
{
    getAvailableDeviceTypes(); // creates the device types
    setCurrentAudioDeviceType ("Offline", true);

    AudioDeviceSetup setup;
    setup.outputDeviceName = deviceName;
    setup.inputDeviceName = deviceName;
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, numInputs, true);
    setup.outputChannels.setRange (0, numOutputs, true);
    return setAudioDeviceSetup (setup, true).isEmpty() && getDevice() != nullptr;
}

OfflineAudioDevice* OfflineDeviceManager::getDevice()
{
    return dynamic_cast<OfflineAudioDevice*> (getCurrentAudioDevice());
}
} // namespace plakoris::test
