#include "app/AudioDeviceWatch.h"

#include "foundation/AudioDeviceChoice.h"

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& devicesToWatch, LossNotice noticeToUse, DeviceBackNotice backNoticeToUse,
                                    RetriesEndedNotice retriesEndedNoticeToUse)
    : devices (devicesToWatch), notice (std::move (noticeToUse)), backNotice (std::move (backNoticeToUse)),
      retriesEndedNotice (std::move (retriesEndedNoticeToUse)),
      wasRunning (VxLib::AudioDeviceChoice::isRunning (devicesToWatch))
{
    // A reset from before this watch is none of its business.
    VxLib::AudioDeviceChoice::takeFailedRestart (devices);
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
    if (lost || devices.getCurrentAudioDevice() != nullptr || VxLib::AudioDeviceChoice::getStoredDeviceName (devices).isEmpty())
        return;

    lost = true;
    retryingStoredChoice = true;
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

    // Taken at every check: a reset counts only until the next check. While a loss is
    // handled, a reset changes nothing: the attempts go on, each scanning anew.
    const bool restartFailed = VxLib::AudioDeviceChoice::takeFailedRestart (devices);

    if (! lost)
    {
        if (device == nullptr)
        {
            // A reset that opened nothing: the stored choice is what is wanted back. (A
            // device picked in the setup dialog that fails to open is the user's to see.)
            if (const auto storedName = VxLib::AudioDeviceChoice::getStoredDeviceName (devices);
                restartFailed && storedName.isNotEmpty())
            {
                lost = true;
                retryingStoredChoice = true;
                ++numLosses;
                lastAttemptMs = juce::Time::getMillisecondCounter();

                if (notice != nullptr)
                    notice (storedName);
            }

            return;
        }

        if (device->isOpen() && device->isPlaying())
            return;

        lost = true;
        retryingStoredChoice = VxLib::AudioDeviceChoice::getStoredDeviceName (devices).isNotEmpty();
        ++numLosses;
        lostType = device->getTypeName();
        lostSetup = devices.getAudioDeviceSetup();
        lastAttemptMs = juce::Time::getMillisecondCounter();

        if (notice != nullptr)
            notice (device->getName());

        return;
    }

    // Chosen again in the setup dialog, or opened by a reset: no longer ours to bring back.
    if (VxLib::AudioDeviceChoice::isRunning (devices))
    {
        lost = false;
        return;
    }

    // No device chosen in the setup dialog since: nothing is wanted back any more.
    if (const auto stored = VxLib::AudioDeviceChoice::readStoredChoice (devices);
        stored.has_value() && stored->getDeviceName().isEmpty())
    {
        lost = false;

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

    // The stored choice whenever the manager keeps one (the device that ran is that choice
    // unless it was opened without one); else the setup that ran.
    if (VxLib::AudioDeviceChoice::readStoredChoice (devices).has_value())
        return reopener->openStoredChoice (devices);

    return reopener->openSetup (devices, lostType, lostSetup);
}

bool AudioDeviceWatch::ChoiceReopener::openStoredChoice (juce::AudioDeviceManager& devices)
{
    return VxLib::AudioDeviceChoice::openStored (devices);
}

bool AudioDeviceWatch::ChoiceReopener::openSetup (juce::AudioDeviceManager& devices, const juce::String& typeName,
                                                  const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    return VxLib::AudioDeviceChoice::open (devices, typeName, setup);
}
