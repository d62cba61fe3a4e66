#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace VxLib
{
/** A device of any name and type that plays nothing: it opens with whatever it is asked
    (any of the usual sample rates, any block size up to 65536 samples, up to 256 channels
    each way) and reports that back as its current setup. A device manager that opens it
    shows how the toolkit reads and keeps a setup; a test's device derives from it and
    overrides only what it offers or does otherwise.

    Threads: as any device, the manager's. */
class EchoAudioDevice : public juce::AudioIODevice
{
public:
    EchoAudioDevice (const juce::String& deviceName, const juce::String& typeName);
    ~EchoAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return 0; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override;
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

protected:
    /** The callback start() gave, until stop(): a device that renders blocks of its own
        calls it. */
    juce::AudioIODeviceCallback* getRunningCallback() const noexcept { return callback; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace VxLib
