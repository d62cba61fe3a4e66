// The application against a dummy JACK server of the test's own (the suite's shared
// server stays up): the server stops while an item plays and starts again; the setup
// dialog is worked while the server is away; the device opens and reopens under a limit
// of locked memory that the parts have filled.
#include "app/AppVersion.h"
#include "app/AudioDeviceNotice.h"
#include "app/AudioDeviceWatch.h"
#include "app/Pk_Global.h"
#include "app/Pk_MainCommands.h"
#include "app/StandaloneFilterWindow.h"
#include "foundation/AudioDeviceChoice.h"
#include "hosting/AudioMidiSetupComponent.h"
#include "hosting/HostingKeys.h"
#include "hosting/PluginHostEnvironment.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostDocument.h"
#include "model/Project.h"
#include "support/AudioTestFiles.h"
#include "foundation/AudioMemoryLock.h"
#include "support/JackServer.h"
#include "support/MemoryLockLimit.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include "JackRecorder.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace plakoris::test;

namespace
{
/** A part's memory of 1 MiB, locked as the pool locks it where the limit lets it. */
struct Part
{
    Part() : start (mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}

    ~Part()
    {
        if (locked)
            VxLib::AudioMemoryLock::unlockRange (start, bytes);

        munmap (start, bytes);
    }

    static constexpr size_t bytes = 1 << 20;
    void* const start;
    bool locked = false;
};

/** The titles of the alert windows on the desktop: boxes that would want an answer. */
juce::StringArray alertTitles()
{
    juce::StringArray texts;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            texts.add (alert->getName());

    return texts;
}

/** Blocks the device delivered to the application, and whether one of them carried sound. */
struct BlockCounter : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);

        ++blocks;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
};

/** Presses the first key of the global's project: its item starts. */
void pressFirstKey (Pk_Global& global)
{
    auto& project = *global.getProject();
    const auto entry = project.getKeyMapping().getActionForTrigger (VxLib::Trigger::forKey (0));
    project.getAudioPool().executePlayPlanAction (entry.action, entry.trigger, global.sampleRate);
}

/** Registers a looping item of a steady tone on the first key of the global's project; the
    project's engine pool, null when the item did not load. */
VxLib::AudioPool* placeToneOnFirstKey (Pk_Global& global, const TemporaryFolder& folder)
{
    auto& project = *global.getProject();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());

    if (pool == nullptr)
        return nullptr;

    const auto file = folder.getChildFile ("tone.wav");
    writeFloatTestFile (file, 2, 48000, 48000.0, [] (int, int i) { return 0.5f * (float) std::sin (0.05 * i); });
    int status = 0;
    const int id = pool->registerFile (file.getFullPathName(), status);

    if (id < 0 || ! runMessageLoopUntil ([&] { return pool->getLoadingProgress().empty(); }))
        return nullptr;

    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = id;
    action.playMode = VxLib::PlayPlanAction::LoopToggle;
    action.routing = VxLib::ChannelMixerArray<float> (2);
    const auto key = VxLib::Trigger::forKey (0);
    project.getKeyMapping().setActionForTrigger (key, action, juce::Colours::orange);
    return pool;
}

/** Registers the looping tone on the first key and presses it. */
VxLib::AudioPool* playToneOnFirstKey (Pk_Global& global, const TemporaryFolder& folder)
{
    auto* pool = placeToneOnFirstKey (global, folder);

    if (pool != nullptr)
        pressFirstKey (global);

    return pool;
}

/** Blocks come to the device and carry sound. The meter holds its last level while no
    block comes: it is read after enough blocks that a stale level would have decayed below
    the threshold. */
testing::AssertionResult soundReaches (const BlockCounter& counter, const VxLib::AudioIODeviceCallbackDetectorWrapper& wrapper, VxLib::AudioPool& pool)
{
    const int from = counter.blocks;

    if (! runMessageLoopUntil ([&] { return counter.blocks > from + 150; }))
        return testing::AssertionFailure() << "only " << counter.blocks - from << " blocks came";

    if (! runMessageLoopUntil ([&] { return wrapper.getPeakLevel (0) > 0.1f || wrapper.getPeakLevel (1) > 0.1f; }))
        return testing::AssertionFailure() << "no sound: levels " << wrapper.getPeakLevel (0) << " and " << wrapper.getPeakLevel (1)
                                           << ", " << pool.getNumVoices() << " voices";

    return testing::AssertionSuccess();
}

/** A dummy JACK server of the test's own, up before the test begins and the one every
    client the test opens joins; and the application the test opens on it, whose device
    delivers its blocks to the counter too. */
class ApplicationOnItsOwnServer : public testing::Test
{
protected:
    explicit ApplicationOnItsOwnServer (const juce::String& serverNamePrefix) : server (serverNamePrefix + juce::String (::getpid())) {}

    void SetUp() override { server.startForTheTest(); }

    void TearDown() override
    {
        if (global != nullptr)
            global->getDeviceManager().removeAudioCallback (&counter);

        window.reset();
    }

    /** The main window, its device open on the server and restarted once as at start-up. */
    void openTheApplication()
    {
        global = std::make_unique<Pk_Global> (folder.getChildFile ("Plakoris.settings"));
        global->appOptions.setKeyboardLayout (2);
        window = std::make_unique<StandaloneFilterWindow> (*global, AppVersion::getApplicationTitle(), true);
        auto& devices = global->getDeviceManager();
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << window->getDeviceProblem();
        ASSERT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return window->hasRestartedDevice(); }));
        devices.addAudioCallback (&counter);
    }

    JackServer server;
    ScopedEnvironmentVariable serverName { "JACK_DEFAULT_SERVER", server.name };
    ScopedEnvironmentVariable noAutoStart { "JACK_NO_START_SERVER", "1" };
    ScopedEnvironmentVariable noReservation { "JACK_NO_AUDIO_RESERVATION", "1" };
    TemporaryFolder folder;
    std::unique_ptr<Pk_Global> global;
    std::unique_ptr<StandaloneFilterWindow> window;
    BlockCounter counter;
};

class DeviceLoss : public ApplicationOnItsOwnServer
{
protected:
    DeviceLoss() : ApplicationOnItsOwnServer ("plakoris-loss-") {}
};

class DeviceUnderAMemoryLockLimit : public ApplicationOnItsOwnServer
{
protected:
    DeviceUnderAMemoryLockLimit() : ApplicationOnItsOwnServer ("plakoris-memlock-") {}
};

/** The server's own for the test, whose rows each open the program themselves. */
class DeviceSetupDialog : public ApplicationOnItsOwnServer
{
protected:
    DeviceSetupDialog() : ApplicationOnItsOwnServer ("plakoris-dialog-") {}
};
} // namespace

TEST_F (DeviceLoss, TheServerStopsWhileAnItemPlaysTheUserIsToldOnceAndItPlaysAgainOnceTheServerIsBack)
{
    ASSERT_NO_FATAL_FAILURE (openTheApplication());
    auto& devices = global->getDeviceManager();

    // A looping item of a steady tone on the first key.
    auto& project = *global->getProject();
    auto* pool = playToneOnFirstKey (*global, folder);
    ASSERT_NE (pool, nullptr);
    auto& wrapper = project.getPluginHostDocument().getDeviceWrapper();
    const auto soundReachesTheDevice = [&] { return soundReaches (counter, wrapper, *pool); };
    ASSERT_TRUE (soundReachesTheDevice());

    // The server goes away: the application keeps running its message loop and says so
    // once, in the window's notice; nothing modal takes the keys and clicks meanwhile.
    const auto& notice = window->getDeviceNotice();
    EXPECT_FALSE (notice.isShown());
    const auto deviceName = devices.getCurrentAudioDevice()->getName();
    server.stop();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return notice.isShown(); }));
    EXPECT_EQ (notice.getTitle(), StandaloneFilterWindow::deviceProblemTitle);
    EXPECT_EQ (notice.getText(), AudioDeviceWatch::describeLoss (deviceName));
    ASSERT_NE (window->getDeviceWatch(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getDeviceWatch()->getNumReopenAttempts() >= 1; }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE (alertTitles().isEmpty()) << alertTitles().joinIntoString ("\n");
    bool takesClicks = true, childrenTakeClicks = true;
    notice.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks || childrenTakeClicks) << "clicks reach the on-screen keys under it";
    EXPECT_FALSE (notice.getWantsKeyboardFocus());
    EXPECT_EQ (pool->getNumVoices(), 1) << "the playing item waits for the device";
    EXPECT_EQ (window->getDeviceWatch()->getNumLosses(), 1);
    keepTestArtefact (window->createComponentSnapshot (window->getLocalBounds()), "device-loss-notice");

    // Back again: the same setup reopens, blocks flow and the item sounds again; the notice
    // goes by itself.
    ASSERT_EQ (server.start(), JackServer::Start::ready);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDevice()->isPlaying(); }));
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (soundReachesTheDevice());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! notice.isShown(); }));
    EXPECT_TRUE (alertTitles().isEmpty()) << alertTitles().joinIntoString ("\n");

    // A second loss is told again.
    server.stop();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return notice.isShown(); }));
    EXPECT_EQ (window->getDeviceWatch()->getNumLosses(), 2);
    const auto attemptsBefore = window->getDeviceWatch()->getNumReopenAttempts();

    // The operator resets the device and looks into the setup dialog while the server is
    // away (each scans the device type and finds nothing): the device still comes back by
    // itself, and the notice goes.
    global->mainCommands->resetAudioDevice();
    {
        juce::AudioDeviceSelectorComponent dialog (devices, 0, 2, 0, 2, true, false, true, false);
        dialog.setSize (500, 450);
    }
    global->mainCommands->resetAudioDevice();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getDeviceWatch()->getNumReopenAttempts() >= attemptsBefore + 1; }));
    EXPECT_TRUE (notice.isShown());
    EXPECT_EQ (notice.getText(), AudioDeviceWatch::describeLoss (deviceName));
    ASSERT_EQ (server.start(), JackServer::Start::ready);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDevice()->isPlaying(); }))
        << "the device did not come back after the resets and the setup dialog";
    EXPECT_TRUE (soundReachesTheDevice());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! notice.isShown(); }));
}

// As a user outside the audio group (a limit of 8 MiB of locked memory) with a show larger
// than the limit: the parts are locked until the limit refuses one, and still the device
// opens, a key sounds, and the device reopens and sounds again (the audio library locks a
// few pages of its own each time).
TEST_F (DeviceUnderAMemoryLockLimit, TheDeviceOpensAndReopensAfterThePartsAreLockedAndAKeySounds)
{
    const MemoryLockLimit limit (8 << 20);

    if (! limit.holds())
        GTEST_SKIP() << "the system does not let this process lower its limit of locked memory";

    struct Forget
    {
        ~Forget() { VxLib::AudioMemoryLock::forgetShortfall(); }
    } forget;

    // Parts of 1 MiB each, as the pool locks them, until the limit refuses one.
    std::vector<std::unique_ptr<Part>> parts;

    do
    {
        parts.push_back (std::make_unique<Part>());
        ASSERT_NE (parts.back()->start, MAP_FAILED);
        parts.back()->locked = VxLib::AudioMemoryLock::lockRange (parts.back()->start, Part::bytes);
    } while (parts.back()->locked && parts.size() < 64);

    ASSERT_FALSE (parts.back()->locked) << "a limit of " << limit.getBytes() << " bytes never refused";

    ASSERT_NO_FATAL_FAILURE (openTheApplication());
    auto& devices = global->getDeviceManager();
    auto* pool = playToneOnFirstKey (*global, folder);
    ASSERT_NE (pool, nullptr);
    auto& wrapper = global->getProject()->getPluginHostDocument().getDeviceWrapper();
    EXPECT_TRUE (soundReaches (counter, wrapper, *pool));

    // Reopened: the audio library locks its pages again.
    devices.closeAudioDevice();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    devices.restartLastAudioDevice();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << "the device did not reopen";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return devices.getCurrentAudioDevice()->isPlaying(); }));
    EXPECT_TRUE (soundReaches (counter, wrapper, *pool));
}

namespace
{
/** The program's "Audio/Midi Setup" dialog, worked as a user's clicks work it: each box is
    found by the label beside it, and an item picked tells the box's owner at once. */
class SetupDialog
{
public:
    static constexpr const char* typeBox = "Audio device type:";
    static constexpr const char* outputBox = "Output:";
    static constexpr const char* inputBox = "Input:";
    static constexpr const char* noDevice = "<< none >>";

    explicit SetupDialog (VxLib::PluginHostEnvironment& environment) : content (environment.createAudioMidiSetup()) {}

    bool exists() const { return content != nullptr; }

    /** Whether the dialog is as tall as the selector's rows, which change with the device. */
    bool fitsItsRows() const
    {
        auto* selector = content->getChildComponent (0);
        return selector != nullptr && selector->getHeight() > 0 && content->getHeight() == selector->getHeight();
    }

    /** The text the box shows, or "(no box)". */
    juce::String shows (const char* label) const
    {
        auto* box = findBox (*content, label);
        return box != nullptr ? box->getText() : juce::String ("(no box)");
    }

    /** Picks the box's item of that text, as a click on it does; false when it is not listed. */
    bool pick (const char* label, const juce::String& itemText)
    {
        if (auto* box = findBox (*content, label))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == itemText)
                {
                    box->setSelectedId (box->getItemId (i), juce::sendNotificationSync);
                    return true;
                }

        return false;
    }

private:
    static juce::ComboBox* findBox (juce::Component& parent, const char* label)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* text = dynamic_cast<juce::Label*> (child); text != nullptr && text->getText() == label)
                if (auto* box = dynamic_cast<juce::ComboBox*> (text->getAttachedComponent()))
                    return box;

            if (auto* box = findBox (*child, label))
                return box;
        }

        return nullptr;
    }

    std::unique_ptr<VxLib::AudioMidiSetupComponent> content;
};

/** What the operator does, in the dialog or with the keys. */
enum class Action
{
    serverStops,
    serverStopsAndNoOutputPickedAtOnce, ///< in the dialog that still shows the device
    typeAlsaPicked,
    typeJackPicked,
    noInputPicked,
    resetCommand
};

/** What must be true after an action: the type that runs (none: nothing open), the choice
    the notice names (none: no notice), and what the dialog shows. */
struct Expected
{
    const char* runs;
    const char* noticeNames;
    const char* typeShown;
    const char* outputShown;
};

struct DialogStep
{
    Action action;
    Expected expected;
};
} // namespace

TEST_F (DeviceSetupDialog, WhatItDoesWhileTheServerIsAwayLeavesTheServerWantedToldShownAndPlayingOnceItStarts)
{
    // The computer's own card beside the server: ALSA's default device, which plays to
    // nothing and writes what it plays to a file (the card was opened when the file is
    // there). The library's own configuration, then this one, are the process's while the
    // test runs, as a user's ~/.asoundrc follows the library's.
    const juce::File libraryConfig ("/usr/share/alsa/alsa.conf");
    ASSERT_TRUE (libraryConfig.existsAsFile());
    TemporaryFolder alsaFolder;
    const auto alsaConfig = alsaFolder.getChildFile ("alsa.conf"), cardOutput = alsaFolder.getChildFile ("card-output.raw");
    ASSERT_TRUE (alsaConfig.replaceWithText ("pcm.!default {\n    type file\n    slave.pcm { type null }\n    file \""
                                             + cardOutput.getFullPathName() + "\"\n    format \"raw\"\n}\n"));
    const ScopedEnvironmentVariable alsaConfigPath ("ALSA_CONFIG_PATH", libraryConfig.getFullPathName() + ":" + alsaConfig.getFullPathName());

    const juce::String jack ("JACK"), alsa ("ALSA"), jackPorts ("system");
    const char* const none = nullptr;

    const struct
    {
        const char* name;
        const char* storedType;
        const char* storedOutput;
        bool serverRunsAtStart;
        std::vector<DialogStep> steps;
    } cases[] = {
        { "JACK ran; the type switched to ALSA and back while the server is away", "JACK", "system", true,
          { { Action::serverStops, { none, "system", "JACK", SetupDialog::noDevice } },
            { Action::typeAlsaPicked, { "ALSA", none, "ALSA", "default" } },
            { Action::typeJackPicked, { none, "system", "JACK", SetupDialog::noDevice } },
            { Action::resetCommand, { none, "system", "JACK", SetupDialog::noDevice } } } },
        { "ALSA stored; JACK picked while no server runs", "ALSA", "default", false,
          { { Action::typeJackPicked, { none, "JACK", "JACK", SetupDialog::noDevice } },
            { Action::resetCommand, { none, "JACK", "JACK", SetupDialog::noDevice } } } },
        { "JACK ran; no output picked as the server goes", "JACK", "system", true,
          { { Action::noInputPicked, { "JACK", none, "JACK", "system" } },
            { Action::serverStopsAndNoOutputPickedAtOnce, { none, "system", "JACK", SetupDialog::noDevice } },
            { Action::resetCommand, { none, "system", "JACK", SetupDialog::noDevice } } } },
    };

    server.stop();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.serverRunsAtStart)
            ASSERT_EQ (server.start(), JackServer::Start::ready);

        ASSERT_TRUE (! cardOutput.exists() || cardOutput.deleteFile());
        TemporaryFolder caseFolder;
        const auto settingsFile = caseFolder.getChildFile ("Plakoris.settings");
        juce::XmlElement stored ("DEVICESETUP");
        stored.setAttribute ("deviceType", c.storedType);
        stored.setAttribute ("audioOutputDeviceName", c.storedOutput);
        ASSERT_TRUE (stored.writeTo (settingsFile.getSiblingFile (VxLib::HostingKeys::audioDeviceStateFileName)));

        Pk_Global program (settingsFile);
        program.appOptions.setKeyboardLayout (2);
        auto caseWindow = std::make_unique<StandaloneFilterWindow> (program, AppVersion::getApplicationTitle(), true);
        auto& devices = program.getDeviceManager();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return caseWindow->hasRestartedDevice(); }));
        ASSERT_TRUE (VxLib::AudioDeviceChoice::isRunning (devices)) << caseWindow->getDeviceProblem();
        ASSERT_EQ (devices.getCurrentAudioDeviceType(), c.storedType);
        ASSERT_NE (placeToneOnFirstKey (program, caseFolder), nullptr);
        ASSERT_NE (caseWindow->getDeviceWatch(), nullptr);
        ASSERT_NE (program.getHostEnvironment(), nullptr);

        SetupDialog dialog (*program.getHostEnvironment());
        ASSERT_TRUE (dialog.exists());
        const auto& notice = caseWindow->getDeviceNotice();

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE ("step " + std::to_string ((int) (&step - c.steps.data())));

            switch (step.action)
            {
                case Action::serverStops: server.stop(); break;
                case Action::serverStopsAndNoOutputPickedAtOnce:
                    server.stop();
                    ASSERT_EQ (dialog.shows (SetupDialog::outputBox), jackPorts) << "the dialog already knew";
                    ASSERT_TRUE (dialog.pick (SetupDialog::outputBox, SetupDialog::noDevice));
                    break;
                case Action::typeAlsaPicked: ASSERT_TRUE (dialog.pick (SetupDialog::typeBox, alsa)); break;
                case Action::typeJackPicked: ASSERT_TRUE (dialog.pick (SetupDialog::typeBox, jack)); break;
                case Action::noInputPicked: ASSERT_TRUE (dialog.pick (SetupDialog::inputBox, SetupDialog::noDevice)); break;
                case Action::resetCommand:
                    ASSERT_FALSE (VxLib::AudioDeviceChoice::isRunning (devices) && devices.getCurrentAudioDeviceType() == alsa);
                    ASSERT_TRUE (! cardOutput.exists() || cardOutput.deleteFile());
                    program.mainCommands->resetAudioDevice();
                    break;
            }

            const auto& e = step.expected;
            const auto runsAsExpected = [&]
            {
                if (e.runs == nullptr)
                    return devices.getCurrentAudioDevice() == nullptr;

                return VxLib::AudioDeviceChoice::isRunning (devices) && devices.getCurrentAudioDeviceType() == e.runs
                    && (alsa != e.runs || cardOutput.exists());
            };
            const auto noticeAsExpected = [&]
            {
                if (e.noticeNames == nullptr)
                    return ! notice.isShown();

                return notice.isShown()
                    && (notice.getText() == AudioDeviceWatch::describeLoss (e.noticeNames)
                        || notice.getText() == AudioDeviceWatch::describeStoredChoiceRetry (e.noticeNames));
            };
            const auto dialogAsExpected = [&]
            {
                return dialog.shows (SetupDialog::typeBox) == e.typeShown && dialog.shows (SetupDialog::outputBox) == e.outputShown
                    && (e.runs != nullptr || dialog.shows (SetupDialog::inputBox) == SetupDialog::noDevice);
            };

            // The watch and the dialog see what happened at their next checks: each state is
            // waited for, and must then hold while the watch makes an attempt.
            EXPECT_TRUE (runMessageLoopUntil ([&] { return runsAsExpected() && noticeAsExpected() && dialogAsExpected(); }))
                << "runs " << (devices.getCurrentAudioDevice() != nullptr ? devices.getCurrentAudioDeviceType() : "nothing")
                << (VxLib::AudioDeviceChoice::isRunning (devices) ? "" : " (not running)") << "; the notice "
                << (notice.isShown() ? "says: " + notice.getText() : juce::String ("is hidden")) << "; the dialog shows "
                << dialog.shows (SetupDialog::typeBox) << " / " << dialog.shows (SetupDialog::outputBox) << " / "
                << dialog.shows (SetupDialog::inputBox);
            runMessageLoopForTimerTicks (AudioDeviceWatch::retryIntervalMs);
            EXPECT_TRUE (runsAsExpected()) << "what runs did not hold";
            EXPECT_TRUE (noticeAsExpected()) << "the notice did not hold: " << notice.getText();
            EXPECT_TRUE (dialogAsExpected()) << "the dialog did not hold: " << dialog.shows (SetupDialog::typeBox) << " / "
                                             << dialog.shows (SetupDialog::outputBox);
            EXPECT_TRUE (dialog.fitsItsRows());
        }

        // The server starts: its ports come and a key sounds with no further input.
        ASSERT_EQ (server.start(), JackServer::Start::ready);
        const auto serverStarted = juce::Time::getMillisecondCounter();
        auto recorder = JackRecorder::open ("plakoris-dialog-recorder", 120.0, JUCE_APPLICATION_NAME_STRING);
        ASSERT_NE (recorder, nullptr);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder->connectFrom (JUCE_APPLICATION_NAME_STRING) == JackRecorder::numChannels; }))
            << "the program's ports did not come";
        std::printf ("[ back     ] the program's ports %.1f s after the server started\n",
                     (juce::Time::getMillisecondCounter() - serverStarted) / 1000.0);
        EXPECT_EQ (devices.getCurrentAudioDeviceType(), jack);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! notice.isShown(); })) << notice.getText();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return dialog.shows (SetupDialog::typeBox) == jack
                                                       && dialog.shows (SetupDialog::outputBox) == jackPorts; }))
            << dialog.shows (SetupDialog::typeBox) << " / " << dialog.shows (SetupDialog::outputBox);

        const auto pressed = recorder->getRecordedEnd();
        pressFirstKey (program);
        EXPECT_TRUE (runMessageLoopUntil ([&]
        {
            for (int channel = 0; channel < JackRecorder::numChannels; ++channel)
                for (auto sample : recorder->read (channel, pressed, recorder->getRecordedEnd()))
                    if (std::abs (sample) > 0.1f)
                        return true;

            return false;
        })) << "the key sounded nothing through the server";
        std::printf ("[ back     ] a key sounded through the server %.1f s after it started\n",
                     (juce::Time::getMillisecondCounter() - serverStarted) / 1000.0);

        EXPECT_FALSE (cardOutput.exists()) << "the card was opened after the user left it";

        // Every client goes before the server.
        recorder.reset();
        caseWindow.reset();
        server.stop();
    }
}
