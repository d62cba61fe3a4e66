#pragma once

#include "foundation/AudioDeviceChoice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Sees to it that the program is never without an audio device and without a word
    about it.

    A device that stops on its own (a sound server shut down, a USB interface unplugged)
    is a loss: the dead device is closed, the user is told once, then the wanted choice (see
    VxLib::ChoiceKeepingDeviceManager) is opened every retryIntervalMs until a device
    runs again. Whenever else no device is open (a reset that opened nothing, a type or
    device picked in the setup dialog that did not open, a device closed), the wanted
    choice is waited for in the same way and the user told once which it is; when
    nothing is wanted (no device chosen in the setup dialog), the user is told that
    nothing is open and what to do. Each attempt scans the device type anew, so nothing
    done meanwhile (resets, the setup dialog, each of which scans the type while the
    device is away) can leave the attempts asking a stale list. Attempts open the audio
    device only: MIDI inputs that are open stay open.

    A stored device choice that could not be opened at start-up (its server starts after
    the application) is waited for the same way once asked to (retryStoredChoice), told
    by the owner.

    The interval can be changed, or the retries switched off (an interval of 0): the
    user then brings the device back with the reset command.

    Whenever a device runs again after none ran (back from a loss, a wanted choice
    opened, a device chosen by the user), the owner hears of it once.

    Voices stay in the pool while the device is away and play on once it is back.

    Threads: message thread only. The device's own shut-down notice comes on a thread of
    the driver; the watch reads the device's state from its timer instead.
*/
class AudioDeviceWatch : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 250;
    static constexpr int retryIntervalMs = 1000;
    static constexpr int minRetryIntervalMs = 100;
    static constexpr int maxRetryIntervalMs = 600000;

    /** Whether the notices may promise that the watch brings the device back by itself. */
    enum class Retries
    {
        automatic,
        onResetOnly
    };

    /** Told once per loss with the name of the device that stopped. */
    using LossNotice = std::function<void (const juce::String& deviceName)>;

    /** Told when a device runs again after none ran. */
    using DeviceBackNotice = std::function<void()>;

    /** Told when no device is open and none is wanted (the retries ended, or none
        began). */
    using RetriesEndedNotice = std::function<void()>;

    /** Told once when the watch begins to wait for a wanted choice that is not open
        (not a loss), with what to call it. */
    using WaitNotice = std::function<void (const juce::String& choiceName)>;

    /** How an attempt opens the device again. Every attempt of the watch goes through it,
        after closing the dead device. It opens the audio device only: the MIDI inputs that
        are open stay as they are (the device manager's full initialisation from the stored
        state would close and reopen them). The watch's own opens with AudioDeviceChoice. */
    class Reopener
    {
    public:
        virtual ~Reopener() = default;

        /** The wanted choice; true when a device runs afterwards. */
        virtual bool openStoredChoice (VxLib::ChoiceKeepingDeviceManager& devices) = 0;
    };

    AudioDeviceWatch (VxLib::ChoiceKeepingDeviceManager& devices, LossNotice notice, DeviceBackNotice backNotice = {},
                      RetriesEndedNotice retriesEndedNotice = {});

    /** Makes the attempts through another reopener (which must outlive the watch). */
    void setReopener (Reopener& reopenerToUse) noexcept { reopener = &reopenerToUse; }

    void setWaitNotice (WaitNotice noticeToUse) { waitNotice = std::move (noticeToUse); }
    ~AudioDeviceWatch() override;

    /** Starts waiting for the wanted choice while no device is open (see the class
        comment), without telling: the owner has told already. */
    void retryStoredChoice();

    /** 0 switches the retries off; other values are kept within minRetryIntervalMs and
        maxRetryIntervalMs. */
    void setRetryIntervalMs (int newIntervalMs);
    int getRetryIntervalMs() const noexcept { return retryInterval; }
    Retries getRetries() const noexcept { return retryInterval > 0 ? Retries::automatic : Retries::onResetOnly; }

    /** The interval a stored setting asks for: a whole number of milliseconds, else the
        default retryIntervalMs. */
    static int parseRetryIntervalMs (const juce::String& stored);

    /** Whether the watch is bringing a device back: after a loss, or waiting for the
        wanted choice (isRetryingStoredChoice). */
    bool isDeviceLost() const noexcept { return lost; }
    bool isRetryingStoredChoice() const noexcept { return lost && retryingStoredChoice; }
    int getNumLosses() const noexcept { return numLosses; }
    int getNumReopenAttempts() const noexcept { return numReopenAttempts; }

    /** One check, as the timer runs it: tests drive it without waiting. */
    void check();

    static juce::String describeLoss (const juce::String& deviceName, Retries retries = Retries::automatic);

    /** The notice for a wanted choice that is not open and is waited for (at start, after
        a reset or a choice in the setup dialog that opened nothing). */
    static juce::String describeStoredChoiceRetry (const juce::String& deviceName, Retries retries = Retries::automatic);

    /** The notice when no device is open and none is wanted. */
    static juce::String describeRetriesEnded();

private:
    void timerCallback() override { check(); }
    void checkForLoss();
    bool tryReopen();

    void beginWaiting();

    /** Opens with AudioDeviceChoice. */
    struct ChoiceReopener : public Reopener
    {
        bool openStoredChoice (VxLib::ChoiceKeepingDeviceManager& devices) override;
    };

    VxLib::ChoiceKeepingDeviceManager& devices;
    ChoiceReopener choiceReopener;
    Reopener* reopener = &choiceReopener;
    LossNotice notice;
    DeviceBackNotice backNotice;
    RetriesEndedNotice retriesEndedNotice;
    WaitNotice waitNotice;
    bool lost = false;
    bool noneTold = false;
    bool retryingStoredChoice = false;
    bool wasRunning = false;
    int numLosses = 0;
    int numReopenAttempts = 0;
    int retryInterval = retryIntervalMs;
    juce::uint32 lastAttemptMs = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWatch)
};
