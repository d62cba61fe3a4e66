#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Notices when the open audio device stops on its own (a sound server shut down, a USB
    interface unplugged) and brings it back: the user is told once per loss, then the
    stored choice (or, when the manager keeps none, the setup that ran) is opened every
    retryIntervalMs until a device runs again. Each attempt scans the device type anew,
    so nothing done meanwhile (resets, the setup dialog, each of which scans the type
    while the device is away) can leave the attempts asking a stale list. A device closed
    on purpose (none chosen in the setup dialog, the reset command) is no loss: only a
    device that is still the current one but no longer open or running is, and a reset
    that left no device running: the stored choice is then waited for (see below).

    The retries end when a device runs, or when the user chooses no device in the setup
    dialog while they go on: the owner is then told that nothing retries any more.

    A stored device choice that could not be opened at start-up (its server starts after
    the application) is retried the same way, at the same interval, once asked to
    (retryStoredChoice), for as long as the device manager keeps a choice that names a
    device. Such retries open the audio device only: MIDI inputs that are open stay open.

    The interval can be changed, or the retries switched off (an interval of 0): the
    user then brings the device back with the reset command.

    Whenever a device runs again after none ran (back from a loss, a retried choice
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

    /** Told when the retries end with no device running. */
    using RetriesEndedNotice = std::function<void()>;

    /** How an attempt opens the device again. Every attempt of the watch goes through it,
        after closing the dead device. It opens the audio device only: the MIDI inputs that
        are open stay as they are (the device manager's full initialisation from the stored
        state would close and reopen them). The watch's own opens with AudioDeviceChoice. */
    class Reopener
    {
    public:
        virtual ~Reopener() = default;

        /** The stored choice; true when a device runs afterwards. */
        virtual bool openStoredChoice (juce::AudioDeviceManager& devices) = 0;

        /** The setup that ran, when the manager keeps no choice; true when a device runs. */
        virtual bool openSetup (juce::AudioDeviceManager& devices, const juce::String& typeName,
                                const juce::AudioDeviceManager::AudioDeviceSetup& setup) = 0;
    };

    AudioDeviceWatch (juce::AudioDeviceManager& devices, LossNotice notice, DeviceBackNotice backNotice = {},
                      RetriesEndedNotice retriesEndedNotice = {});

    /** Makes the attempts through another reopener (which must outlive the watch). */
    void setReopener (Reopener& reopenerToUse) noexcept { reopener = &reopenerToUse; }
    ~AudioDeviceWatch() override;

    /** Starts retrying the device manager's stored choice while no device is open (see
        the class comment); told as no loss. */
    void retryStoredChoice();

    /** 0 switches the retries off; other values are kept within minRetryIntervalMs and
        maxRetryIntervalMs. */
    void setRetryIntervalMs (int newIntervalMs);
    int getRetryIntervalMs() const noexcept { return retryInterval; }
    Retries getRetries() const noexcept { return retryInterval > 0 ? Retries::automatic : Retries::onResetOnly; }

    /** The interval a stored setting asks for: a whole number of milliseconds, else the
        default retryIntervalMs. */
    static int parseRetryIntervalMs (const juce::String& stored);

    bool isDeviceLost() const noexcept { return lost; }
    bool isRetryingStoredChoice() const noexcept { return lost && retryingStoredChoice; }
    int getNumLosses() const noexcept { return numLosses; }
    int getNumReopenAttempts() const noexcept { return numReopenAttempts; }

    /** One check, as the timer runs it: tests drive it without waiting. */
    void check();

    static juce::String describeLoss (const juce::String& deviceName, Retries retries = Retries::automatic);

    /** The notice for a stored choice that did not open at start and is waited for. */
    static juce::String describeStoredChoiceRetry (const juce::String& deviceName, Retries retries = Retries::automatic);

    /** The notice once the retries have ended with no device running. */
    static juce::String describeRetriesEnded();

private:
    void timerCallback() override { check(); }
    void checkForLoss();
    bool tryReopen();

    /** Opens with AudioDeviceChoice. */
    struct ChoiceReopener : public Reopener
    {
        bool openStoredChoice (juce::AudioDeviceManager& devices) override;
        bool openSetup (juce::AudioDeviceManager& devices, const juce::String& typeName,
                        const juce::AudioDeviceManager::AudioDeviceSetup& setup) override;
    };

    juce::AudioDeviceManager& devices;
    ChoiceReopener choiceReopener;
    Reopener* reopener = &choiceReopener;
    LossNotice notice;
    DeviceBackNotice backNotice;
    RetriesEndedNotice retriesEndedNotice;
    bool lost = false;
    bool retryingStoredChoice = false;
    bool wasRunning = false;
    int numLosses = 0;
    int numReopenAttempts = 0;
    int retryInterval = retryIntervalMs;
    juce::uint32 lastAttemptMs = 0;
    juce::String lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWatch)
};
