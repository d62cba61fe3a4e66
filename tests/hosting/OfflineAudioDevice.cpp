/*
 * Lets a test drive an audio callback without hardware. The device manager registers a single
 * device type, which creates the device; openDevice() selects that type, requests the first
 * channels of each direction and has the device opened. The test then calls renderBlock(), which
 * fills the inputs, runs the callback synchronously and keeps the outputs for inspection. The
 * channelsShown flag links opening to rendering: while it is false, both active channel masks read
 * as empty and the callback gets no channels.
 */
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

OfflineAudioDevice::OfflineAudioDevice() : VxLib::EchoAudioDevice (deviceName, "Offline") {}

juce::StringArray OfflineAudioDevice::getOutputChannelNames() { return channelNames ("Out "); }
juce::StringArray OfflineAudioDevice::getInputChannelNames() { return channelNames ("In "); }

juce::String OfflineAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double newSampleRate, int bufferSizeSamples)
{
    // Works on a copy of the mask and clears the bits from maxChannels up. The second argument of
    // setRange() is a count: with highest bit 39 it clears 40 bits from bit 32, which covers bit
    // 39. An empty mask has highest bit -1, so the count is 0.
    const auto offered = [] (juce::BigInteger channels)
    {
        channels.setRange (maxChannels, channels.getHighestBit() + 1, false);
        return channels;
    };

    // Decided anew at each open, so with late channels a reopen hides them again.
    channelsShown = ! channelsShowLate;
    return VxLib::EchoAudioDevice::open (offered (inputChannels), offered (outputChannels),
                                         newSampleRate > 0 ? newSampleRate : 48000.0,
                                         bufferSizeSamples > 0 ? bufferSizeSamples : 512);
}

juce::BigInteger OfflineAudioDevice::getActiveOutputChannels() const
{
    return channelsShown ? VxLib::EchoAudioDevice::getActiveOutputChannels() : juce::BigInteger();
}

juce::BigInteger OfflineAudioDevice::getActiveInputChannels() const
{
    return channelsShown ? VxLib::EchoAudioDevice::getActiveInputChannels() : juce::BigInteger();
}

bool OfflineAudioDevice::renderBlock()
{
    auto* callback = getRunningCallback();

    if (callback == nullptr)
        return false;

    const auto bufferSize = getCurrentBufferSizeSamples();
    // Sized from the reported channels. Outputs start at zero, so a channel the callback leaves
    // alone reads as silence.
    inputs.assign ((size_t) getActiveInputChannels().countNumberOfSetBits(), std::vector<float> ((size_t) bufferSize));
    outputs.assign ((size_t) getActiveOutputChannels().countNumberOfSetBits(), std::vector<float> ((size_t) bufferSize, 0.0f));

    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;

    for (size_t c = 0; c < inputs.size(); ++c)
    {
        // c counts active channels, not device channels: with only channels 0 and 2 active,
        // channel 2 carries inputSample (1, i).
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
    // With the default flags on, JUCE would put its own channel choice in place of the masks set
    // below.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, numInputs, true);
    setup.outputChannels.setRange (0, numOutputs, true);
    // An empty string is success; the cast in getDevice() also rules out a missing device.
    return setAudioDeviceSetup (setup, true).isEmpty() && getDevice() != nullptr;
}

OfflineAudioDevice* OfflineDeviceManager::getDevice()
{
    return dynamic_cast<OfflineAudioDevice*> (getCurrentAudioDevice());
}
} // namespace plakoris::test
