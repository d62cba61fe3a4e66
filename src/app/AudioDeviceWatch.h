#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Notices when the open audio device stops on its own (a sound server shut down, a USB
    interface unplugged) and brings it back: the user is told once per loss, then the
    last setup is reopened every retryIntervalMs until the device runs again. A device
    closed on purpose (none chosen in the setup dialog, the reset command) is no loss:
    only a device that is still the current one but no longer open or running is.

    Voices stay in the pool while the device is away and play on once it is back.

    Threads: message thread only. The device's own shut-down notice comes on a thread of
    the driver; the watch reads the device's state from its timer instead.
*/
class AudioDeviceWatch : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 250;
    static constexpr int retryIntervalMs = 1000;

    /** Told once per loss with the name of the device that stopped. */
    using LossNotice = std::function<void (const juce::String& deviceName)>;

    AudioDeviceWatch (juce::AudioDeviceManager& devices, LossNotice notice);
    ~AudioDeviceWatch() override;

    bool isDeviceLost() const noexcept { return lost; }
    int getNumLosses() const noexcept { return numLosses; }
    int getNumReopenAttempts() const noexcept { return numReopenAttempts; }

    /** One check, as the timer runs it: tests drive it without waiting. */
    void check();

    static juce::String describeLoss (const juce::String& deviceName);

private:
    void timerCallback() override { check(); }
    bool tryReopen();

    juce::AudioDeviceManager& devices;
    LossNotice notice;
    bool lost = false;
    int numLosses = 0;
    int numReopenAttempts = 0;
    juce::uint32 lastAttemptMs = 0;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWatch)
};
