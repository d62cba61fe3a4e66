// The device watch on a device of the test's own whose "server" the test stops and
// starts: what counts as a loss, how often it is told, and what comes back.
#include "app/AudioDeviceWatch.h"
#include "foundation/AudioDeviceChoice.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace plakoris::test;

namespace
{
/** A device that plays while its server is up; the server's shut-down stops it. */
class ServerDevice : public juce::AudioIODevice
{
public:
    ServerDevice (const juce::String& deviceName, bool& serverUpToUse) : juce::AudioIODevice (deviceName, "Server"), serverUp (serverUpToUse) {}
    ~ServerDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        if (! serverUp)
            return "server not running";

        opened = true;
        activeOutputs = outputs;
        sampleRate = rate;
        bufferSize = size;
        return {};
    }

    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (opened && newCallback != nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** The server went away: the device stops and stays closed. */
    void serverShutDown() { close(); }

private:
    bool& serverUp;
    bool opened = false;
    double sampleRate = 48000.0;
    int bufferSize = 512;
    juce::BigInteger activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** Lists its devices as JACK's type does: as the server showed them at the last scan,
    none while it is away; and makes only a device that scan listed. */
class ServerDeviceType : public juce::AudioIODeviceType
{
public:
    explicit ServerDeviceType (bool& serverUpToUse) : juce::AudioIODeviceType ("Server"), serverUp (serverUpToUse) {}

    void scanForDevices() override
    {
        ++numScans;
        listed = serverUp ? juce::StringArray ("Server Out", "Other Out") : juce::StringArray();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : listed; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : listed.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! listed.contains (outputName))
            return nullptr;

        return new ServerDevice (outputName, serverUp);
    }

    int numScans = 0;

private:
    bool& serverUp;
    juce::StringArray listed;
};

struct ServerDeviceManager : public VxLib::ResettableDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new ServerDeviceType (serverUp));
    }

    ServerDevice& device() { return *dynamic_cast<ServerDevice*> (getCurrentAudioDevice()); }
    ServerDeviceType& type() { return *dynamic_cast<ServerDeviceType*> (getAvailableDeviceTypes().getFirst()); }

    bool serverUp = true;
};

/** Opens as the program's reopener does, and counts what the watch asked of it. */
struct CountingReopener : public AudioDeviceWatch::Reopener
{
    bool openStoredChoice (juce::AudioDeviceManager& devices) override
    {
        ++storedChoiceOpens;
        return VxLib::AudioDeviceChoice::openStored (devices);
    }

    bool openSetup (juce::AudioDeviceManager& devices, const juce::String& typeName,
                    const juce::AudioDeviceManager::AudioDeviceSetup& setup) override
    {
        ++setupOpens;
        return VxLib::AudioDeviceChoice::open (devices, typeName, setup);
    }

    int storedChoiceOpens = 0, setupOpens = 0;
};

struct AudioDeviceWatchTest : public ::testing::Test
{
    AudioDeviceWatchTest()
    {
        EXPECT_EQ (devices.initialise (0, 2, nullptr, false, "Server Out"), juce::String());
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    }

    ~AudioDeviceWatchTest() override { devices.closeAudioDevice(); }

    /** The times around the check that made an attempt to reopen the device. */
    struct Check
    {
        juce::uint32 started = 0, ended = 0;
    };

    /** Checks, as the watch's timer does, until the watch makes its next attempt; `ended` is
        0 when none came within a bound that only stops a hang. */
    Check checkUntilTheNextAttempt()
    {
        const auto attempts = watch.getNumReopenAttempts();
        const auto start = juce::Time::getMillisecondCounter();
        Check check;

        while (watch.getNumReopenAttempts() == attempts)
        {
            if (juce::Time::getMillisecondCounter() - start > 60000)
                return {};

            juce::Thread::sleep (10);
            check.started = juce::Time::getMillisecondCounter();
            watch.check();
            check.ended = juce::Time::getMillisecondCounter();
        }

        return check;
    }

    ServerDeviceManager devices;
    juce::StringArray told;
    int timesBack = 0, timesRetriesEnded = 0;
    AudioDeviceWatch watch { devices, [this] (const juce::String& name) { told.add (name); }, [this] { ++timesBack; },
                             [this] { ++timesRetriesEnded; } };
};
} // namespace

TEST_F (AudioDeviceWatchTest, ADeviceClosedOrChangedOnPurposeIsNoLoss)
{
    watch.check();
    devices.closeAudioDevice();
    watch.check();
    const int timesBackWhileClosed = timesBack;

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    watch.check();

    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_TRUE (told.isEmpty());
    EXPECT_EQ (watch.getNumReopenAttempts(), 0);
    EXPECT_EQ (timesBack, timesBackWhileClosed + 1) << "a device chosen after none ran counts as back";
}

TEST_F (AudioDeviceWatchTest, ALostDeviceIsToldOnceRetriedAtItsIntervalAndReopenedWithItsSetup)
{
    devices.serverUp = false;
    devices.device().serverShutDown();

    Check previous;
    previous.started = juce::Time::getMillisecondCounter();
    watch.check();
    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (told, juce::StringArray ("Server Out"));
    EXPECT_EQ (watch.getNumReopenAttempts(), 0) << "no attempt before the interval";

    // Each attempt comes no sooner than an interval after the loss or the attempt before (a
    // busy machine can only make the gaps longer), one at a time.
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        const auto next = checkUntilTheNextAttempt();
        ASSERT_NE (next.ended, 0u) << "attempt " << attempt;
        EXPECT_GE (next.ended - previous.started, (juce::uint32) AudioDeviceWatch::retryIntervalMs) << "attempt " << attempt;
        EXPECT_EQ (watch.getNumReopenAttempts(), attempt);
        previous = next;
    }

    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (told.size(), 1) << "told once per loss";
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Server Out");
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);

    // The next loss is told again.
    devices.device().serverShutDown();
    watch.check();
    EXPECT_EQ (told.size(), 2);
    EXPECT_EQ (watch.getNumLosses(), 2);
}

TEST_F (AudioDeviceWatchTest, ADeviceThatDoesNotOpenAgainAfterTheResetIsToldAndWaitedFor)
{
    watch.check();
    const auto timesBackBefore = timesBack;
    devices.serverUp = false;
    VxLib::AudioDeviceChoice::restart (devices);
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    watch.check();
    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (told, juce::StringArray ("Server Out"));

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_TRUE (VxLib::AudioDeviceChoice::isRunning (devices));
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Server Out");
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
    EXPECT_EQ (told.size(), 1);
    EXPECT_EQ (timesBack, timesBackBefore + 1);
}

TEST_F (AudioDeviceWatchTest, WhateverTheOperatorDoesWhileTheDeviceIsAwayItsRetriesGoOnAndOpenItOnceItIsBack)
{
    // What an operator does while the server is away: each of them scans the device type
    // then and finds it empty.
    const auto reset = [this] { VxLib::AudioDeviceChoice::restart (devices); };
    const auto setupDialog = [this]
    {
        juce::AudioDeviceSelectorComponent dialog (devices, 0, 2, 0, 2, true, false, true, false);
        dialog.setSize (500, 450);
    };
    const auto check = [this] { watch.check(); };
    watch.setRetryIntervalMs (AudioDeviceWatch::minRetryIntervalMs);

    const struct
    {
        const char* name;
        bool beforeTheWatchSawTheLoss;
        std::vector<std::function<void()>> actions;
    } cases[] = {
        { "a reset", false, { reset } },
        { "the setup dialog opened and closed", false, { setupDialog } },
        { "two resets", false, { reset, check, reset } },
        { "a reset before the watch saw the loss", true, { reset } },
        { "resets and dialogs between the attempts", false, { reset, setupDialog, check, setupDialog, reset, reset } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each case from a running device, whatever the case before left.
        devices.serverUp = true;
        VxLib::AudioDeviceChoice::openStored (devices);
        ASSERT_TRUE (VxLib::AudioDeviceChoice::isRunning (devices));
        watch.check();
        const auto losses = watch.getNumLosses();
        const auto timesBackBefore = timesBack;

        devices.serverUp = false;
        devices.device().serverShutDown();

        if (! c.beforeTheWatchSawTheLoss)
            watch.check();

        for (const auto& action : c.actions)
            action();

        watch.check();
        EXPECT_TRUE (watch.isDeviceLost()) << "nothing retries";
        EXPECT_EQ (watch.getNumLosses(), losses + 1) << "told once";

        // The attempts go on while the server is away, each asking the type anew.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto scans = devices.type().numScans;
            ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
            EXPECT_GT (devices.type().numScans, scans) << "an attempt that did not scan the type";
            EXPECT_TRUE (watch.isDeviceLost());
        }

        devices.serverUp = true;
        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        watch.check();
        EXPECT_FALSE (watch.isDeviceLost());

        if (! VxLib::AudioDeviceChoice::isRunning (devices))
        {
            ADD_FAILURE() << "the device did not open once its server was back";
            continue;
        }

        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Server Out");
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
        EXPECT_EQ (timesBack, timesBackBefore + 1);
        EXPECT_EQ (timesRetriesEnded, 0);
    }
}

TEST_F (AudioDeviceWatchTest, ADevicePickedInTheSetupThatDoesNotOpenIsNoLoss)
{
    watch.check();
    devices.serverUp = false;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    EXPECT_NE (devices.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_TRUE (told.isEmpty());
}

TEST_F (AudioDeviceWatchTest, AnotherDeviceChosenWhileLostEndsTheRetries)
{
    devices.serverUp = false;
    devices.device().serverShutDown();
    watch.check();
    ASSERT_TRUE (watch.isDeviceLost());

    devices.serverUp = true;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    watch.check();

    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_EQ (watch.getNumReopenAttempts(), 0);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Other Out");
}

TEST_F (AudioDeviceWatchTest, AStoredChoiceThatDidNotOpenIsRetriedAtTheIntervalUntilItRuns)
{
    // The start-up found the server down: no device, the choice kept.
    devices.serverUp = false;
    devices.closeAudioDevice();
    ASSERT_NE (devices.createStateXml(), nullptr);
    watch.check();

    watch.retryStoredChoice();
    ASSERT_TRUE (watch.isRetryingStoredChoice());
    const auto started = juce::Time::getMillisecondCounter();
    const auto failed = checkUntilTheNextAttempt();
    ASSERT_NE (failed.ended, 0u);
    EXPECT_GE (failed.ended - started, (juce::uint32) AudioDeviceWatch::retryIntervalMs);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (watch.isRetryingStoredChoice());

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Server Out");
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_TRUE (told.isEmpty()) << "a choice that never ran is no loss";
    EXPECT_EQ (timesBack, 1);
}

TEST_F (AudioDeviceWatchTest, NoDeviceChosenSinceEndsTheRetriesOfTheStoredChoice)
{
    devices.serverUp = false;
    devices.closeAudioDevice();
    watch.retryStoredChoice();
    ASSERT_TRUE (watch.isRetryingStoredChoice());

    // The user chooses no device in the setup dialog.
    auto none = devices.getAudioDeviceSetup();
    none.outputDeviceName = none.inputDeviceName = {};
    EXPECT_EQ (devices.setAudioDeviceSetup (none, true), juce::String());
    devices.serverUp = true;
    watch.check();

    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_EQ (watch.getNumReopenAttempts(), 0);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (timesBack, 0);
    EXPECT_EQ (timesRetriesEnded, 1) << "the owner must learn that nothing retries any more";
}

TEST_F (AudioDeviceWatchTest, TheOwnerHearsOnceWhenADeviceRunsAgain)
{
    devices.serverUp = false;
    devices.device().serverShutDown();
    watch.check();
    EXPECT_EQ (timesBack, 0);

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    watch.check();
    watch.check();
    EXPECT_EQ (timesBack, 1);
}

TEST_F (AudioDeviceWatchTest, EveryAttemptOpensTheAudioDeviceOnlySoThatOpenMidiInputsStayOpen)
{
    // The reopener opens the audio device and nothing else; the MIDI inputs the user enabled
    // stay open as long as no attempt goes around it (the manager's full initialisation would
    // close and reopen them).
    CountingReopener reopener;
    watch.setReopener (reopener);

    const struct
    {
        const char* name;
        std::function<void()> makeAway;
    } cases[] = {
        { "the stored choice did not open at start", [this] { devices.closeAudioDevice(); watch.retryStoredChoice(); } },
        { "the device was lost", [this] { devices.device().serverShutDown(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        watch.check();
        devices.serverUp = false;
        const auto attempts = watch.getNumReopenAttempts();
        const auto opens = reopener.storedChoiceOpens;
        c.makeAway();
        watch.check();
        ASSERT_TRUE (watch.isDeviceLost());

        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

        devices.serverUp = true;
        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        EXPECT_TRUE (VxLib::AudioDeviceChoice::isRunning (devices));
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Server Out");
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
        EXPECT_EQ (reopener.storedChoiceOpens - opens, watch.getNumReopenAttempts() - attempts)
            << "an attempt opened the device around the reopener";
        EXPECT_EQ (reopener.setupOpens, 0) << "the stored choice is what is opened whenever the manager keeps one";
    }
}

TEST_F (AudioDeviceWatchTest, TheResetOpensTheStoredChoiceWheneverItIsNotTheDeviceThatRuns)
{
    const auto otherDevice = [this]
    {
        // Opened without becoming the choice, as a device opened in place of it would be.
        auto other = devices.getAudioDeviceSetup();
        other.outputDeviceName = "Other Out";
        EXPECT_EQ (devices.setAudioDeviceSetup (other, false), juce::String());
    };

    const struct
    {
        const char* before;
        std::function<void()> make;
    } cases[] = {
        { "another device runs", otherDevice },
        { "the stored choice runs", [] {} },
        { "no device is open", [this] { devices.closeAudioDevice(); } },
        { "the stored choice was lost", [this] { devices.device().serverShutDown(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        c.make();
        VxLib::AudioDeviceChoice::restart (devices);

        EXPECT_TRUE (VxLib::AudioDeviceChoice::isRunning (devices));
        EXPECT_TRUE (VxLib::AudioDeviceChoice::isStoredChoiceRunning (devices));
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), juce::String ("Server Out"));
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (VxLib::AudioDeviceChoice::getStoredDeviceName (devices), juce::String ("Server Out")) << "the choice stays as made";
    }
}

TEST (AudioDeviceWatchRetryInterval, TheStoredIntervalIsAWholeNumberOfMillisecondsKeptWithinItsBounds)
{
    const struct
    {
        const char* stored;
        int parsed, kept;
    } cases[] = {
        { "", AudioDeviceWatch::retryIntervalMs, AudioDeviceWatch::retryIntervalMs },
        { "250", 250, 250 },
        { " 5000 ", 5000, 5000 },
        { "0", 0, 0 },
        { "1", 1, AudioDeviceWatch::minRetryIntervalMs },
        { "999999999", 999999999, AudioDeviceWatch::maxRetryIntervalMs },
        { "-1", AudioDeviceWatch::retryIntervalMs, AudioDeviceWatch::retryIntervalMs },
        { "12ms", AudioDeviceWatch::retryIntervalMs, AudioDeviceWatch::retryIntervalMs },
        { "off", AudioDeviceWatch::retryIntervalMs, AudioDeviceWatch::retryIntervalMs },
        { "99999999999", AudioDeviceWatch::retryIntervalMs, AudioDeviceWatch::retryIntervalMs },
    };

    juce::AudioDeviceManager devices;
    AudioDeviceWatch watch (devices, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto parsed = AudioDeviceWatch::parseRetryIntervalMs (c.stored);
        EXPECT_EQ (parsed, c.parsed);
        watch.setRetryIntervalMs (parsed);
        EXPECT_EQ (watch.getRetryIntervalMs(), c.kept);
        EXPECT_EQ (watch.getRetries(), c.kept > 0 ? AudioDeviceWatch::Retries::automatic : AudioDeviceWatch::Retries::onResetOnly);
    }
}
