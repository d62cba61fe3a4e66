// The device watch on a device of the test's own whose "server" the test stops and
// starts: what counts as a loss, how often it is told, and what comes back.
#include "app/AudioDeviceWatch.h"
#include "foundation/AudioDeviceChoice.h"
#include "foundation/EchoAudioDevice.h"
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
class ServerDevice : public VxLib::EchoAudioDevice
{
public:
    // The flag is held by reference, so a test that flips it changes the outcome of the next
    // open() on a device already made.
    ServerDevice (const juce::String& deviceName, const juce::String& typeName, bool& serverUpToUse)
        : VxLib::EchoAudioDevice (deviceName, typeName), serverUp (serverUpToUse) {}

    // The offered sizes matter to the tests: they choose 256 while the default is 512, so a reopen
    // that lost the setup and fell back to the default would show.
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        // JUCE reads an empty string as success and other text as the error. The flag is looked at
        // here and nowhere else in the device, so clearing it does not stop a device that already
        // plays; serverShutDown() does that.
        return serverUp ? VxLib::EchoAudioDevice::open (inputs, outputs, rate, size) : "server not running";
    }

    /** The server went away: the device stops and stays closed. */
    void serverShutDown() { close(); }

private:
    bool& serverUp;
};

/** Lists its devices as JACK's type does: as the server showed them at the last scan,
    none while it is away; and makes only a device that scan listed. */
class ServerDeviceType : public juce::AudioIODeviceType
{
public:
    // The names are the full list the server would show; `listed` stays empty until the first
    // scan.
    ServerDeviceType (const juce::String& typeName, bool& serverUpToUse, const juce::StringArray& names)
        : juce::AudioIODeviceType (typeName), serverUp (serverUpToUse), deviceNames (names) {}

    void scanForDevices() override
    {
        ++numScans;
        // A snapshot: flipping the flag later changes nothing until the next scan. A watch that
        // never scanned again would go on finding an empty list after the server came back.
        listed = serverUp ? deviceNames : juce::StringArray();
    }

    // These are output devices, so the input list is empty whatever the server does.
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : listed; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // -1 is JUCE's "not found"; it comes back for no device, for the input side, and for a
        // device the last scan did not list.
        return device == nullptr || asInput ? -1 : listed.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The last scan decides here, not the flag. If that scan ran while the server was away,
        // the result is null even though the server is up by now.
        if (! listed.contains (outputName))
            return nullptr;

        // The caller owns the new device, which shares this type's flag.
        return new ServerDevice (outputName, getTypeName(), serverUp);
    }

    // Counted so that a test can tell whether a reopen attempt asked for a fresh list.
    int numScans = 0;

private:
    bool& serverUp;
    const juce::StringArray deviceNames;
    juce::StringArray listed;
};

/** A server's type, and the computer's own card, always there. */
struct ServerDeviceManager : public VxLib::ChoiceKeepingDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The server's type has to come first, since type() takes the first entry and casts it.
        // The array owns the types added to it.
        types.add (new ServerDeviceType ("Server", serverUp, { "Server Out", "Other Out" }));
        types.add (new ServerDeviceType ("Card", cardUp, { "Card Out" }));
    }

    /** The running device's server goes away. */
    void shutDownDevice()
    {
        // The cast also gives null when no device is open, so a test that calls this in the wrong
        // state fails instead of passing for nothing. `serverUp` is left alone: a test that wants
        // reopening to fail must clear it as well.
        if (auto* device = dynamic_cast<ServerDevice*> (getCurrentAudioDevice()))
            device->serverShutDown();
        else
            ADD_FAILURE() << "no device to stop";
    }

    ServerDeviceType& type() { return *dynamic_cast<ServerDeviceType*> (getAvailableDeviceTypes().getFirst()); }

    // Handed to the types and devices by reference. The tests switch `serverUp`; the card's flag
    // stays true, which keeps a second type available to fall back on.
    bool serverUp = true, cardUp = true;
};

/** Opens as the program's reopener does, and counts what the watch asked of it. */
struct CountingReopener : public AudioDeviceWatch::Reopener
{
    bool openStoredChoice (VxLib::ChoiceKeepingDeviceManager& devices) override
    {
        ++storedChoiceOpens;
        // The real opening still takes place, so the count can be compared with the watch's own
        // number of attempts without changing what the attempts do.
        return VxLib::AudioDeviceChoice::openStored (devices);
    }

    int storedChoiceOpens = 0;
};

/** The times around the check that made an attempt to reopen the device. */
struct Check
{
    juce::uint32 started = 0, ended = 0;
};

/** Checks, as the watch's timer does, until the watch makes its next attempt; `ended` is 0
    when none came within a bound that only stops a hang. */
Check checkUntilTheNextAttempt (AudioDeviceWatch& watch)
{
    // The attempt is recognised by this count changing, so the caller may have had attempts
    // before; what matters is the next one.
    const auto attempts = watch.getNumReopenAttempts();
    const auto start = juce::Time::getMillisecondCounter();
    Check check;

    while (watch.getNumReopenAttempts() == attempts)
    {
        // The subtraction is unsigned, so it stays right when the millisecond counter wraps. The
        // result returned here is all zeros, which callers test through `ended`.
        if (juce::Time::getMillisecondCounter() - start > 60000)
            return {};

        juce::Thread::sleep (10);
        // The two readings enclose whatever time the watch itself reads in check(). From one
        // check's `started` to a later one's `ended` is therefore never shorter than the watch's
        // own gap: with checks at 1000 to 1003 and 3000 to 3002, and the watch reading 1002 and
        // 3001, its gap is 1999 and the measured one 2002.
        check.started = juce::Time::getMillisecondCounter();
        watch.check();
        check.ended = juce::Time::getMillisecondCounter();
    }

    // Holds the times of the last pass, the one whose check() raised the count.
    return check;
}

/** Whether the device that runs is the one of that name. */
bool runs (juce::AudioDeviceManager& devices, const juce::String& name)
{
    // The running test comes first, so the device is asked for its name only when that test
    // passed.
    return VxLib::AudioDeviceChoice::isRunning (devices) && devices.getCurrentAudioDevice()->getName() == name;
}

// Each test starts with "Server Out" chosen and playing at 44100 Hz with blocks of 256, and with a
// watch that has not checked yet. The lists and counters record what the watch tells its owner.
struct AudioDeviceWatchTest : public ::testing::Test
{
    AudioDeviceWatchTest()
    {
        // No inputs, two outputs, no saved state, and `false` for falling back to a default
        // device, so a failure here shows as an error text.
        EXPECT_EQ (devices.initialise (0, 2, nullptr, false, "Server Out"), juce::String());
        auto setup = devices.getAudioDeviceSetup();
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        // `true` marks the setup as the user's choice, which is what makes it the stored choice
        // that the watch and the reset go back to.
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
        watch.setWaitNotice ([this] (const juce::String& name) { toldWaiting.add (name); });
    }

    // The body runs before the members are destroyed, so the device closes while the watch and the
    // server flags still exist.
    ~AudioDeviceWatchTest() override { devices.closeAudioDevice(); }

    // The `::` is needed because this member hides the free function of the same name.
    Check checkUntilTheNextAttempt() { return ::checkUntilTheNextAttempt (watch); }

    bool runs (const juce::String& name) { return ::runs (devices, name); }

    // Declared before the watch, as are the lists and counters: the watch refers to all of them
    // and, being last, is destroyed first.
    ServerDeviceManager devices;
    juce::StringArray told, toldWaiting;
    int timesBack = 0, timesRetriesEnded = 0;
    // The callbacks are, in order, a loss with the device's name, a device running again, and the
    // end of the retries. The notice of waiting is set apart, in the constructor.
    AudioDeviceWatch watch { devices, [this] (const juce::String& name) { told.add (name); }, [this] { ++timesBack; },
                             [this] { ++timesRetriesEnded; } };
};
} // namespace

TEST_F (AudioDeviceWatchTest, ADeviceClosedIsNoLossButItsChoiceIsWaitedForUntilAnotherIsChosen)
{
    // Lets the watch see the device running before it is closed on purpose.
    watch.check();
    devices.closeAudioDevice();
    watch.check();
    // A baseline, so that what the checks so far may have told does not enter the comparison
    // below.
    const int timesBackWhileClosed = timesBack;
    EXPECT_TRUE (watch.isRetryingStoredChoice());
    // One entry after the close: the word comes through the waiting notice, while `told`, the list
    // of losses, has to stay empty.
    EXPECT_EQ (toldWaiting, juce::StringArray ("Server Out")) << "no device and no word";

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    watch.check();

    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_TRUE (told.isEmpty());
    EXPECT_EQ (watch.getNumLosses(), 0);
    // The checks follow each other without waiting out an interval, and the new choice ends the
    // waiting before an attempt is due.
    EXPECT_EQ (watch.getNumReopenAttempts(), 0);
    EXPECT_EQ (timesBack, timesBackWhileClosed + 1) << "a device chosen after none ran counts as back";
    EXPECT_EQ (VxLib::AudioDeviceChoice::getStoredDeviceName (devices), "Other Out");
}

TEST_F (AudioDeviceWatchTest, ALostDeviceIsToldOnceRetriedAtItsIntervalAndReopenedWithItsSetup)
{
    // The flag goes down before the device stops, so nothing can open it again between the two
    // steps.
    devices.serverUp = false;
    devices.shutDownDevice();

    Check previous;
    // Read before the check that notices the loss, so it is no later than the moment from which
    // the watch counts its interval.
    previous.started = juce::Time::getMillisecondCounter();
    watch.check();
    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (told, juce::StringArray ("Server Out"));
    EXPECT_EQ (watch.getNumReopenAttempts(), 0) << "no attempt before the interval";
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr) << "the dead device is still the open one";

    // Each attempt comes no sooner than an interval after the loss or the attempt before (a
    // busy machine can only make the gaps longer), one at a time.
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        const auto next = checkUntilTheNextAttempt();
        ASSERT_NE (next.ended, 0u) << "attempt " << attempt;
        // Measured from before the earlier check to after this one, the widest span, so that a
        // correct watch cannot fail through rounding or the time a check takes.
        EXPECT_GE (next.ended - previous.started, (juce::uint32) AudioDeviceWatch::retryIntervalMs) << "attempt " << attempt;
        // The exact number shows that one check made one attempt, not several to catch up.
        EXPECT_EQ (watch.getNumReopenAttempts(), attempt);
        previous = next;
    }

    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (told.size(), 1) << "told once per loss";
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_TRUE (runs ("Server Out"));
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    // 256 is not the device's default of 512, so this proves that the chosen setup came back and
    // not merely the device.
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);

    // The next loss is told again.
    devices.shutDownDevice();
    // The device stopped again with no check in between, so the watch has to know from its own
    // successful attempt that the first loss was over.
    watch.check();
    EXPECT_EQ (told.size(), 2);
    EXPECT_EQ (watch.getNumLosses(), 2);
}

TEST_F (AudioDeviceWatchTest, ADeviceThatDoesNotOpenAgainAfterTheResetIsToldAndWaitedFor)
{
    watch.check();
    const auto timesBackBefore = timesBack;
    devices.serverUp = false;
    // Unlike shutDownDevice(), the device does not stop by itself here: the reset closes it and
    // then cannot open it, since the server is down.
    VxLib::AudioDeviceChoice::restart (devices);
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    watch.check();
    EXPECT_TRUE (watch.isDeviceLost());
    EXPECT_EQ (toldWaiting, juce::StringArray ("Server Out"));

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    // One further check, so that `timesBack` has to come to exactly one more whether the attempt
    // or the check after it tells the owner.
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_TRUE (runs ("Server Out"));
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
    EXPECT_EQ (toldWaiting.size(), 1);
    EXPECT_EQ (timesBack, timesBackBefore + 1);
}

TEST_F (AudioDeviceWatchTest, WhateverTheOperatorDoesWhileTheDeviceIsAwayItsRetriesGoOnAndOpenItOnceItIsBack)
{
    // What an operator does while the server is away: each of them scans the device type
    // then and finds it empty.
    const auto reset = [this] { VxLib::AudioDeviceChoice::restart (devices); };
    // The component is built, laid out and destroyed within the call, which stands for a user
    // opening and closing the dialog without choosing anything.
    const auto setupDialog = [this]
    {
        juce::AudioDeviceSelectorComponent dialog (devices, 0, 2, 0, 2, true, false, true, false);
        dialog.setSize (500, 450);
    };
    const auto check = [this] { watch.check(); };
    // The shortest interval keeps the test quick: five cases with two failed attempts and a
    // successful one each make at least 15 waits.
    watch.setRetryIntervalMs (AudioDeviceWatch::minRetryIntervalMs);

    const struct
    {
        const char* name;
        // When true, the check after the shut-down is left out, so the first thing the watch sees
        // is the state the action left behind.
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
        // Both notices are summed because the order of events decides which one tells the
        // operator: a stopped device is a loss, one that a reset failed to open is waited for.
        // Either way there must be one.
        const auto toldBefore = told.size() + toldWaiting.size();
        const auto timesBackBefore = timesBack;

        devices.serverUp = false;
        devices.shutDownDevice();

        if (! c.beforeTheWatchSawTheLoss)
            watch.check();

        for (const auto& action : c.actions)
            action();

        // The list of actions may end without a check, so the watch gets one here to take in the
        // final state.
        watch.check();
        EXPECT_TRUE (watch.isDeviceLost()) << "nothing retries";
        EXPECT_EQ (told.size() + toldWaiting.size(), toldBefore + 1) << "told once";

        // The attempts go on while the server is away, each asking the type anew.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto scans = devices.type().numScans;
            ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
            // Without a new scan the type would keep the empty list taken while the server was
            // away, and createDevice() would go on returning null after its return.
            EXPECT_GT (devices.type().numScans, scans) << "an attempt that did not scan the type";
            EXPECT_TRUE (watch.isDeviceLost());
        }

        devices.serverUp = true;
        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        watch.check();
        EXPECT_FALSE (watch.isDeviceLost());

        ASSERT_TRUE (runs ("Server Out")) << "the device did not open once its server was back";
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
        EXPECT_EQ (timesBack, timesBackBefore + 1);
        // Never reset between the cases, so it shows that no case up to this one made the watch
        // give up.
        EXPECT_EQ (timesRetriesEnded, 0);
    }
}

TEST_F (AudioDeviceWatchTest, ADevicePickedInTheSetupThatDoesNotOpenIsNoLossTheChoiceBeforeItIsWaitedFor)
{
    watch.check();
    devices.serverUp = false;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    // The error is wanted: the pick closes the running device and the new one cannot open. The
    // choice stored before, "Server Out", stays the one to wait for.
    EXPECT_NE (devices.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    watch.check();
    EXPECT_TRUE (told.isEmpty());
    EXPECT_TRUE (watch.isRetryingStoredChoice());
    EXPECT_EQ (toldWaiting, juce::StringArray ("Server Out"));
}

TEST_F (AudioDeviceWatchTest, AnotherDeviceChosenWhileLostEndsTheRetries)
{
    devices.serverUp = false;
    devices.shutDownDevice();
    watch.check();
    ASSERT_TRUE (watch.isDeviceLost());

    // The server is up before the pick, so the new device can open; the retries then end because
    // of the choice and not through an attempt.
    devices.serverUp = true;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Other Out";
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    watch.check();

    EXPECT_FALSE (watch.isDeviceLost());
    EXPECT_EQ (watch.getNumReopenAttempts(), 0);
    EXPECT_TRUE (runs ("Other Out"));
}

TEST_F (AudioDeviceWatchTest, AStoredChoiceThatDidNotOpenIsRetriedAtTheIntervalUntilItRuns)
{
    // The start-up found the server down: no device, the choice kept.
    devices.serverUp = false;
    devices.closeAudioDevice();
    // A saved state still exists after the close, so there is a choice for the retries to go back
    // to.
    ASSERT_NE (devices.createStateXml(), nullptr);
    watch.check();

    // Read before the watch starts its own count, never after it.
    const auto started = juce::Time::getMillisecondCounter();
    watch.retryStoredChoice();
    ASSERT_TRUE (watch.isRetryingStoredChoice());
    const auto failed = checkUntilTheNextAttempt();
    ASSERT_NE (failed.ended, 0u);
    EXPECT_GE (failed.ended - started, (juce::uint32) AudioDeviceWatch::retryIntervalMs);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (watch.isRetryingStoredChoice());

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    watch.check();
    EXPECT_FALSE (watch.isDeviceLost());
    ASSERT_TRUE (runs ("Server Out"));
    EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
    EXPECT_TRUE (told.isEmpty()) << "a choice that never ran is no loss";
    // An absolute count works here because no check before the reopening saw a device running.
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
    // Both names empty is how a setup says "no device". Applied as the user's choice, it replaces
    // the stored one and is accepted without an error.
    none.outputDeviceName = none.inputDeviceName = {};
    EXPECT_EQ (devices.setAudioDeviceSetup (none, true), juce::String());
    // With the server up again, a closed device can no longer be explained by the server being
    // away.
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
    devices.shutDownDevice();
    watch.check();
    EXPECT_EQ (timesBack, 0);

    devices.serverUp = true;
    ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
    watch.check();
    // The second check finds the same running device and must not tell the owner again.
    watch.check();
    EXPECT_EQ (timesBack, 1);
}

TEST_F (AudioDeviceWatchTest, EveryAttemptOpensTheAudioDeviceOnlySoThatOpenMidiInputsStayOpen)
{
    // The reopener opens the audio device and nothing else; the MIDI inputs the user enabled
    // stay open as long as no attempt goes around it (the manager's full initialisation would
    // close and reopen them).
    CountingReopener reopener;
    // From here on the watch's attempts should go through the counting reopener.
    watch.setReopener (reopener);

    const struct
    {
        const char* name;
        std::function<void()> makeAway;
    } cases[] = {
        { "the stored choice did not open at start", [this] { devices.closeAudioDevice(); watch.retryStoredChoice(); } },
        { "the device was lost", [this] { devices.shutDownDevice(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        watch.check();
        devices.serverUp = false;
        // Both counts are taken before the device goes away, so each case compares just its own
        // attempts.
        const auto attempts = watch.getNumReopenAttempts();
        const auto opens = reopener.storedChoiceOpens;
        c.makeAway();
        watch.check();
        ASSERT_TRUE (watch.isDeviceLost());

        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

        devices.serverUp = true;
        ASSERT_NE (checkUntilTheNextAttempt().ended, 0u);
        ASSERT_TRUE (runs ("Server Out"));
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (devices.getAudioDeviceSetup().bufferSize, 256);
        // One failed and one successful attempt, for example, raise both counts by 2. A difference
        // means that the watch opened the device by some other way.
        EXPECT_EQ (reopener.storedChoiceOpens - opens, watch.getNumReopenAttempts() - attempts)
            << "an attempt opened the device around the reopener";
    }
}

TEST_F (AudioDeviceWatchTest, TheResetOpensTheStoredChoiceWheneverItIsNotTheDeviceThatRuns)
{
    // `false` in the call leaves the stored choice at "Server Out" while "Other Out" plays, a
    // state in which the running device and the choice differ.
    const auto otherDevice = [this]
    {
        // Opened without becoming the choice, as a device opened in place of it would be.
        auto other = devices.getAudioDeviceSetup();
        other.outputDeviceName = "Other Out";
        EXPECT_EQ (devices.setAudioDeviceSetup (other, false), juce::String());
    };

    // The server stays up in all four cases, also where the device is shut down, so the reset can
    // always succeed. The watch is never asked to check: the reset has to do this by itself.
    const struct
    {
        const char* before;
        std::function<void()> make;
    } cases[] = {
        { "another device runs", otherDevice },
        { "the stored choice runs", [] {} },
        { "no device is open", [this] { devices.closeAudioDevice(); } },
        { "the stored choice was lost", [this] { devices.shutDownDevice(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        c.make();
        VxLib::AudioDeviceChoice::restart (devices);

        ASSERT_TRUE (runs ("Server Out"));
        EXPECT_TRUE (VxLib::AudioDeviceChoice::isStoredChoiceRunning (devices));
        EXPECT_EQ (devices.getAudioDeviceSetup().sampleRate, 44100.0);
        EXPECT_EQ (VxLib::AudioDeviceChoice::getStoredDeviceName (devices), juce::String ("Server Out")) << "the choice stays as made";
    }
}

TEST (AudioDeviceWatchWhileTheServerIsAway, WhatTheSetupDialogDoesLeavesTheServerWantedToldAndOpenedOnceItIsBack)
{
    using Devices = ServerDeviceManager;
    // The inner lambda copies the pointer, which stays valid because the names passed are string
    // literals.
    const auto pickType = [] (const char* typeName) { return [typeName] (Devices& d) { d.setCurrentAudioDeviceType (typeName, true); }; };
    const auto pickNoDevice = [] (Devices& d)
    {
        auto none = d.getAudioDeviceSetup();
        none.outputDeviceName = none.inputDeviceName = {};
        d.setAudioDeviceSetup (none, true);
    };

    const struct
    {
        const char* name;
        bool serverRanBefore;
        std::vector<std::function<void (Devices&)>> dialog;
        // The end the notice must have: the device's name once one was chosen, else the type's.
        // "waiting for Server Out" does not end in "Server", so the two cannot be mistaken for
        // each other.
        const char* waitedFor;
    } cases[] = {
        { "the card's type picked and the server's again", true, { pickType ("Card"), pickType ("Server") }, "Server Out" },
        { "no device picked for the server's type, which lists none", true, { pickNoDevice }, "Server Out" },
        { "the server's type picked, which never ran", false, { pickType ("Server") }, "Server" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Devices devices;
        // Holds the latest notice, as a status line would, and is emptied when a device runs
        // again. "nothing open" matches no expected ending, so a watch that gave up would fail the
        // test.
        juce::String shown;
        AudioDeviceWatch watch (
            devices, [&] (const juce::String& name) { shown = "lost " + name; }, [&] { shown = {}; }, [&] { shown = "nothing open"; });
        watch.setWaitNotice ([&] (const juce::String& name) { shown = "waiting for " + name; });
        watch.setRetryIntervalMs (AudioDeviceWatch::minRetryIntervalMs);

        if (c.serverRanBefore)
        {
            // The server's device chosen and playing; then the server goes away.
            ASSERT_EQ (devices.initialise (0, 2, nullptr, false, "Server Out"), juce::String());
            // Applies the unchanged setup again, this time as the user's choice.
            ASSERT_EQ (devices.setAudioDeviceSetup (devices.getAudioDeviceSetup(), true), juce::String());
            ASSERT_TRUE (runs (devices, "Server Out"));
            watch.check();
            devices.serverUp = false;
            devices.shutDownDevice();
            watch.check();
            // A failed attempt comes first, so the dialog is used while the retries are already
            // under way.
            ASSERT_NE (checkUntilTheNextAttempt (watch).ended, 0u);
        }
        else
        {
            // The card chosen and playing; the server not started yet.
            devices.serverUp = false;
            devices.initialise (0, 2, nullptr, false);
            // Switching the type as the user's choice opens the card, so this case begins with a
            // working device and a server that was never used.
            devices.setCurrentAudioDeviceType ("Card", true);
            ASSERT_TRUE (runs (devices, "Card Out"));
            watch.check();
        }

        for (const auto& action : c.dialog)
        {
            action (devices);
            // Checked after each step, so the watch also sees the states between, such as the card
            // playing before the server's type is picked again.
            watch.check();
        }

        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (watch.isDeviceLost()) << "nothing waits for the server";
        EXPECT_TRUE (shown.endsWith (c.waitedFor)) << "the notice says " << shown;

        // The reset opens what is wanted, never the card.
        VxLib::AudioDeviceChoice::restart (devices);
        watch.check();
        EXPECT_FALSE (runs (devices, "Card Out")) << "the reset opened the card";
        EXPECT_TRUE (shown.endsWith (c.waitedFor)) << "the notice says " << shown;

        // The server is back: its device opens with no further input, and is the choice kept.
        devices.serverUp = true;
        ASSERT_NE (checkUntilTheNextAttempt (watch).ended, 0u);
        watch.check();
        ASSERT_TRUE (runs (devices, "Server Out"));
        EXPECT_EQ (shown, juce::String());
        const auto saved = devices.createStateXml();
        ASSERT_NE (saved, nullptr);
        // The list holds the type names that createAudioDeviceTypes() gives its two types.
        const auto savedChoice = VxLib::AudioDeviceChoice::readSavedChoice (*saved, { "Server", "Card" });
        ASSERT_TRUE (savedChoice.has_value());
        EXPECT_EQ (savedChoice->typeName, "Server");
        // In the last case just the type had been picked; the device that the attempt opened has
        // now become part of the saved choice.
        EXPECT_EQ (savedChoice->getDeviceName(), "Server Out");
    }
}

TEST (AudioDeviceChoiceSavedState, TheSavedChoiceReadsBackAsTheToolkitSavedIt)
{
    const struct
    {
        const char* name;
        std::function<void (ServerDeviceManager&)> choose;
        const char* typeName;
        const char* deviceName;
        // The block size expected from the saved state, which can differ from the one in use; 0
        // means that none was saved.
        int bufferSize;
    } cases[] = {
        { "a device with its rate, block size and channels", [] (ServerDeviceManager& d)
          {
              auto setup = d.getAudioDeviceSetup();
              setup.outputDeviceName = "Other Out";
              setup.sampleRate = 44100.0;
              setup.bufferSize = 256;
              setup.useDefaultOutputChannels = false;
              setup.outputChannels.clear();
              // The second channel alone, with the default channels switched off, so that a reader
              // that ignored the saved channels would be noticed.
              setup.outputChannels.setBit (1);
              EXPECT_EQ (d.setAudioDeviceSetup (setup, true), juce::String());
          }, "Server", "Other Out", 256 },
        // The toolkit saves no block size that is the device's default.
        { "another type's device at its default block size", [] (ServerDeviceManager& d) { d.setCurrentAudioDeviceType ("Card", true); },
          "Card", "Card Out", 0 },
        { "no device", [] (ServerDeviceManager& d)
          {
              auto none = d.getAudioDeviceSetup();
              none.outputDeviceName = none.inputDeviceName = {};
              EXPECT_EQ (d.setAudioDeviceSetup (none, true), juce::String());
          }, "Server", "", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ServerDeviceManager devices;
        ASSERT_EQ (devices.initialise (0, 2, nullptr, false, "Server Out"), juce::String());
        c.choose (devices);
        // Read after the choice and before the comparison, so rate and channels are checked
        // against what the manager really took on.
        const auto chosen = devices.getAudioDeviceSetup();
        const auto saved = devices.createStateXml();
        ASSERT_NE (saved, nullptr);

        const auto read = VxLib::AudioDeviceChoice::readSavedChoice (*saved, { "Server", "Card" });
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->typeName, c.typeName);
        EXPECT_EQ (read->getDeviceName(), c.deviceName);

        // With no device chosen there is no rate, block size or channel set worth comparing.
        if (read->getDeviceName().isNotEmpty())
        {
            EXPECT_EQ (read->setup.sampleRate, chosen.sampleRate);
            // Compared with the table and not with `chosen`: at the default size the device runs
            // with 512 while the saved state reads back as 0.
            EXPECT_EQ (read->setup.bufferSize, c.bufferSize);
            EXPECT_EQ (read->setup.outputChannels, chosen.outputChannels);
            EXPECT_EQ (read->setup.useDefaultOutputChannels, chosen.useDefaultOutputChannels);
        }

        devices.closeAudioDevice();
    }
}

TEST (AudioDeviceWatchRetryInterval, TheStoredIntervalIsAWholeNumberOfMillisecondsKeptWithinItsBounds)
{
    const struct
    {
        const char* stored;
        // `parsed` is what the text gives and `kept` what the watch makes of it. Parsing settles
        // the form: blanks around a number are accepted, while empty text, a sign, letters or a
        // number too large for an int give the default. The watch settles the range: 1 is raised
        // to the minimum, 999999999 fits an int and is lowered to the maximum, and 0 passes both
        // steps unchanged.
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

    // No device is opened; the watch is used just for its interval.
    VxLib::ChoiceKeepingDeviceManager devices;
    AudioDeviceWatch watch (devices, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto parsed = AudioDeviceWatch::parseRetryIntervalMs (c.stored);
        EXPECT_EQ (parsed, c.parsed);
        watch.setRetryIntervalMs (parsed);
        EXPECT_EQ (watch.getRetryIntervalMs(), c.kept);
        // 0 is the one kept value that switches the timed attempts off and leaves reopening to the
        // reset, which is why it must not be raised to the minimum.
        EXPECT_EQ (watch.getRetries(), c.kept > 0 ? AudioDeviceWatch::Retries::automatic : AudioDeviceWatch::Retries::onResetOnly);
    }
}
