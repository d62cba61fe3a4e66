#include "app/AudioDeviceWatch.h"

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& devicesToWatch, LossNotice noticeToUse)
    : devices (devicesToWatch), notice (std::move (noticeToUse))
{
    startTimer (checkIntervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
}

juce::String AudioDeviceWatch::describeLoss (const juce::String& deviceName)
{
    return "The audio device \"" + deviceName + "\" stopped working. Plakoris tries to open it again "
           "and plays on as soon as it is back; you can also choose another device in Options > Audio/Midi Setup.";
}

void AudioDeviceWatch::check()
{
    auto* device = devices.getCurrentAudioDevice();

    if (! lost)
    {
        if (device == nullptr || (device->isOpen() && device->isPlaying()))
            return;

        lost = true;
        ++numLosses;
        lostSetup = devices.getAudioDeviceSetup();
        lastAttemptMs = juce::Time::getMillisecondCounter();

        if (notice != nullptr)
            notice (device->getName());

        return;
    }

    // Chosen again in the setup dialog, or closed on purpose: no longer ours to bring back.
    if (device != nullptr && device->isOpen() && device->isPlaying())
    {
        lost = false;
        return;
    }

    if (juce::Time::getMillisecondCounter() - lastAttemptMs < (juce::uint32) retryIntervalMs)
        return;

    lastAttemptMs = juce::Time::getMillisecondCounter();

    if (tryReopen())
        lost = false;
}

bool AudioDeviceWatch::tryReopen()
{
    ++numReopenAttempts;

    // The stopped device object is dead (its server connection is gone): a new one is made
    // from the setup it ran with. A failed attempt clears the manager's own copy of it.
    devices.closeAudioDevice();
    devices.setAudioDeviceSetup (lostSetup, false);

    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}
