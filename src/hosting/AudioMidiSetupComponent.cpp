#include "hosting/AudioMidiSetupComponent.h"

namespace VxLib
{
bool AudioMidiSetupComponent::OpenDevice::operator== (const OpenDevice& other) const noexcept
{
    return typeName == other.typeName && outputName == other.outputName && inputName == other.inputName && running == other.running;
}

AudioMidiSetupComponent::AudioMidiSetupComponent (juce::AudioDeviceManager& devicesToShow, int minInputChannels, int maxInputChannels,
                                                  int minOutputChannels, int maxOutputChannels)
    : devices (devicesToShow),
      selector (devicesToShow, minInputChannels, maxInputChannels, minOutputChannels, maxOutputChannels, true, false, true, false),
      shown (readOpenDevice())
{
    addAndMakeVisible (selector);
    startTimer (checkIntervalMs);
}

AudioMidiSetupComponent::~AudioMidiSetupComponent()
{
    stopTimer();
}

void AudioMidiSetupComponent::resized()
{
    selector.setBounds (getLocalBounds());
}

void AudioMidiSetupComponent::childBoundsChanged (juce::Component*)
{
    // The selector sets its own height to what its rows need; the dialog's window follows.
    setSize (getWidth(), selector.getHeight());
}

AudioMidiSetupComponent::OpenDevice AudioMidiSetupComponent::readOpenDevice() const
{
    OpenDevice open;
    open.typeName = devices.getCurrentAudioDeviceType();

    if (auto* device = devices.getCurrentAudioDevice())
    {
        const auto setup = devices.getAudioDeviceSetup();
        open.outputName = setup.outputDeviceName;
        open.inputName = setup.inputDeviceName;
        open.running = device->isOpen() && device->isPlaying();
    }

    return open;
}

void AudioMidiSetupComponent::check()
{
    const auto now = readOpenDevice();

    if (now == shown)
        return;

    shown = now;

    // The selector redraws on the manager's change message, which it cannot be sent
    // otherwise; nothing else in the program listens to the manager.
    devices.sendChangeMessage();
}
} // namespace VxLib
