// The application against a dummy JACK server of the test's own (the suite's shared
// server stays up): the server stops while an item plays and starts again; the device
// opens and reopens under a limit of locked memory that the parts have filled.
#include "app/AppVersion.h"
#include "app/AudioDeviceNotice.h"
#include "app/AudioDeviceWatch.h"
#include "app/Pk_Global.h"
#include "app/Pk_MainCommands.h"
#include "app/StandaloneFilterWindow.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostDocument.h"
#include "model/Project.h"
#include "support/AudioTestFiles.h"
#include "foundation/AudioMemoryLock.h"
#include "support/JackServer.h"
#include "support/MemoryLockLimit.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"


#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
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

/** Registers a looping item of a steady tone on the first key of the global's project and
    presses it; the project's engine pool, null when the item did not load. */
VxLib::AudioPool* playToneOnFirstKey (Pk_Global& global, const TemporaryFolder& folder)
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
    const auto entry = project.getKeyMapping().getActionForTrigger (key);
    project.getAudioPool().executePlayPlanAction (entry.action, entry.trigger, global.sampleRate);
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
