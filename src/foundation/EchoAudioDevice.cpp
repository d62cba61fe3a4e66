/*
 * Stands in for an audio device without touching hardware. open() stores the requested setup
 * unchecked, and the getters report it back. Control runs open, start, stop, close; start() does
 * nothing until open() has set the flag, and close() stops first.
 */
#include "foundation/EchoAudioDevice.h"

namespace VxLib
{
namespace
{
constexpr int maxBufferSize = 65536;
constexpr int maxChannels = 256;

juce::StringArray channelNames()
{
    juce::StringArray names;

    for (int i = 1; i <= maxChannels; ++i)
        names.add (juce::String (i));

    return names;
}
} // namespace

EchoAudioDevice::EchoAudioDevice (const juce::String& deviceName, const juce::String& typeName)
    : juce::AudioIODevice (deviceName, typeName)
{
}

EchoAudioDevice::~EchoAudioDevice()
{
    // Inside a destructor virtual calls resolve to this class, so overrides of close() or stop()
    // in a derived device do not run here.
    close();
}

juce::StringArray EchoAudioDevice::getOutputChannelNames() { return channelNames(); }
juce::StringArray EchoAudioDevice::getInputChannelNames() { return channelNames(); }

juce::Array<double> EchoAudioDevice::getAvailableSampleRates()
{
    return { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
             176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };
}

juce::Array<int> EchoAudioDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;

    for (int size = 1; size <= maxBufferSize; ++size)
        sizes.add (size);

    return sizes;
}

juce::String EchoAudioDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size)
{
    activeInputs = inputs;
    activeOutputs = outputs;
    sampleRate = rate;
    bufferSize = size;
    opened = true;
    // An empty string is JUCE's sign that opening succeeded.
    return {};
}

void EchoAudioDevice::close()
{
    stop();
    opened = false;
}

void EchoAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (opened && newCallback != nullptr)
    {
        // The callback prepares before it is stored, so isPlaying() is still false during this
        // call.
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }
}

void EchoAudioDevice::stop()
{
    // Clearing the pointer first means a repeated stop, as from close(), notifies nobody twice.
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}
} // namespace VxLib
