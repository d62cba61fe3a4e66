#include "app/AudioDeviceWatch.h"

#include "foundation/AudioDeviceChoice.h"

AudioDeviceWatch::AudioDeviceWatch (VxLib::ChoiceKeepingDeviceManager& devicesToWatch, LossNotice noticeToUse, DeviceBackNotice backNoticeToUse,
                                    RetriesEndedNotice retriesEndedNoticeToUse)
    : devices (devicesToWatch), notice (std::move (noticeToUse)), backNotice (std::move (backNoticeToUse)),
      retriesEndedNotice (std::move (retriesEndedNoticeToUse)),
      wasRunning (VxLib::AudioDeviceChoice::isRunning (devicesToWatch))
{
    startTimer (checkIntervalMs);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
}

juce::String AudioDeviceWatch::describeLoss (const juce::String& deviceName, Retries retries)
{
    if (retries == Retries::onResetOnly)
        return "The audio device \"" + deviceName + "\" stopped working. Once it is back, choose Options > Reset Audio "
               "Device to play on; you can also choose another device in Options > Audio/Midi Setup.";

    return "The audio device \"" + deviceName + "\" stopped working. Plakoris tries to open it again "
           "and plays on as soon as it is back; you can also choose another device in Options > Audio/Midi Setup.";
}

juce::String AudioDeviceWatch::describeStoredChoiceRetry (const juce::String& deviceName, Retries retries)
{
    if (retries == Retries::onResetOnly)
        return "The audio device \"" + deviceName + "\" could not be opened. Once it is there, choose Options > Reset "
               "Audio Device to play; you can also choose another device in Options > Audio/Midi Setup.";

    return "The audio device \"" + deviceName + "\" could not be opened. Plakoris tries to open it again "
           "and plays as soon as it is there; you can also choose another device in Options > Audio/Midi Setup.";
}

juce::String AudioDeviceWatch::describeRetriesEnded()
{
    return "No audio device is open, and Plakoris does not try to open one by itself. Choose a device in "
           "Options > Audio/Midi Setup to play.";
}

void AudioDeviceWatch::setRetryIntervalMs (int newIntervalMs)
{
    retryInterval = newIntervalMs <= 0 ? 0 : juce::jlimit (minRetryIntervalMs, maxRetryIntervalMs, newIntervalMs);
}

int AudioDeviceWatch::parseRetryIntervalMs (const juce::String& stored)
{
    const auto text = stored.trim();

    // Up to 9 digits, a number an int holds; anything else (a sign, a unit) keeps the default.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return retryIntervalMs;

    return text.getIntValue();
}

void AudioDeviceWatch::retryStoredChoice()
{
    if (lost || devices.getCurrentAudioDevice() != nullptr || ! VxLib::AudioDeviceChoice::readStoredChoice (devices).has_value())
        return;

    beginWaiting();
}

void AudioDeviceWatch::beginWaiting()
{
    lost = true;
    retryingStoredChoice = true;
    noneTold = false;
    lastAttemptMs = juce::Time::getMillisecondCounter();
}

void AudioDeviceWatch::check()
{
    checkForLoss();

    const bool running = VxLib::AudioDeviceChoice::isRunning (devices);

    if (running && ! wasRunning && backNotice != nullptr)
        backNotice();

    wasRunning = running;
}

void AudioDeviceWatch::checkForLoss()
{
    auto* device = devices.getCurrentAudioDevice();

    // Read at every check: the manager follows the choices made meanwhile (the setup
    // dialog's among them), whatever runs.
    const auto wanted = VxLib::AudioDeviceChoice::readStoredChoice (devices);

    // Chosen again in the setup dialog, or opened by a reset: no longer ours to bring back.
    if (VxLib::AudioDeviceChoice::isRunning (devices))
    {
        lost = false;
        noneTold = false;
        return;
    }

    if (! lost)
    {
        if (device != nullptr)
        {
            // Still the current device, but no longer open or running: it stopped on its own.
            lost = true;
            retryingStoredChoice = false;
            noneTold = false;
            ++numLosses;
            lastAttemptMs = juce::Time::getMillisecondCounter();

            if (notice != nullptr)
                notice (device->getName());

            // The stopped device is dead (its server connection is gone) and no longer
            // open: closed at once, so that nothing (the setup dialog) shows it as open
            // until the next attempt, or, with the retries off, the reset.
            devices.closeAudioDevice();
        }
        else if (wanted.has_value())
        {
            // No device, and one is wanted (a reset or a choice that opened nothing).
            beginWaiting();

            if (waitNotice != nullptr)
                waitNotice (wanted->describe());
        }
        else if (! noneTold)
        {
            noneTold = true;

            if (retriesEndedNotice != nullptr)
                retriesEndedNotice();
        }

        return;
    }

    // No device chosen in the setup dialog since: nothing is wanted any more.
    if (! wanted.has_value())
    {
        lost = false;
        noneTold = true;

        if (retriesEndedNotice != nullptr)
            retriesEndedNotice();

        return;
    }

    if (retryInterval <= 0 || juce::Time::getMillisecondCounter() - lastAttemptMs < (juce::uint32) retryInterval)
        return;

    lastAttemptMs = juce::Time::getMillisecondCounter();

    if (tryReopen())
        lost = false;
}

bool AudioDeviceWatch::tryReopen()
{
    ++numReopenAttempts;

    // The stopped device object is dead (its server connection is gone): a new one is made.
    // A failed attempt clears the manager's own copy of it.
    devices.closeAudioDevice();
    return reopener->openStoredChoice (devices);
}

bool AudioDeviceWatch::ChoiceReopener::openStoredChoice (VxLib::ChoiceKeepingDeviceManager& devices)
{
    return VxLib::AudioDeviceChoice::openStored (devices);
}
