#pragma once

#include "foundation/AudioDeviceChoice.h"
#include "foundation/EchoAudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace plakoris::test
{
/** An audio device without hardware: the test renders each block itself, on the calling
    thread, through the callback the device manager gave it. Inputs carry a known signal
    (input channel c, sample i: 0.01 x (c + 1) x ((i % 7) + 1)). It opens and runs as the
    echo device does, with fewer channels, rates and block sizes on offer. */
class OfflineAudioDevice : public VxLib::EchoAudioDevice
{
public:
    static constexpr int maxChannels = 32;

    OfflineAudioDevice();

    static float inputSample (int channel, int sample) noexcept { return 0.01f * (float) (channel + 1) * (float) ((sample % 7) + 1); }

    /** Runs one block through the device callback; returns false when none is running. */
    bool renderBlock();

    /** Like a device whose connections a server makes: from the next open() on, no channel is
        reported active until showRequestedChannels(). */
    void setChannelsShowLate (bool late) noexcept { channelsShowLate = late; }
    void showRequestedChannels() noexcept { channelsShown = true; }

    /** The outputs of the last block, one vector per active output channel. */
    const std::vector<std::vector<float>>& getLastOutputs() const noexcept { return outputs; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 480, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;

private:
    bool channelsShowLate = false, channelsShown = true;
    std::vector<std::vector<float>> inputs, outputs;
};

/** A device manager whose only device type is the offline device. */
class OfflineDeviceManager : public VxLib::ChoiceKeepingDeviceManager
{
public:
    ~OfflineDeviceManager() override;

    /** Opens (or reopens) the device with the first numInputs / numOutputs channels. */
    bool openDevice (int numInputs, int numOutputs, double sampleRate = 48000.0, int bufferSize = 512);

    OfflineAudioDevice* getDevice();

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
} // namespace plakoris::test
