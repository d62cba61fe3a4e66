#pragma once

#include "foundation/AudioDeviceChoice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace plakoris::test
{
/** An audio device without hardware: the test renders each block itself, on the calling
    thread, through the callback the device manager gave it. Inputs carry a known signal
    (input channel c, sample i: 0.01 x (c + 1) x ((i % 7) + 1)). */
class OfflineAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr int maxChannels = 32;

    OfflineAudioDevice();
    ~OfflineAudioDevice() override;

    static float inputSample (int channel, int sample) noexcept { return 0.01f * (float) (channel + 1) * (float) ((sample % 7) + 1); }

    /** Runs one block through the device callback; returns false when none is running. */
    bool renderBlock();

    /** Like a device whose connections a server makes: from the next open() on, no channel is
        reported active until showRequestedChannels(). */
    void setChannelsShowLate (bool late) noexcept { channelsShowLate = late; }
    void showRequestedChannels() noexcept { activeInputs = requestedInputs; activeOutputs = requestedOutputs; }

    /** The outputs of the last block, one vector per active output channel. */
    const std::vector<std::vector<float>>& getLastOutputs() const noexcept { return outputs; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 480, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opened = false, channelsShowLate = false;
    double sampleRate = 48000.0;
    int bufferSize = 512;
    juce::BigInteger activeInputs, activeOutputs, requestedInputs, requestedOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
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
