// The application against a dummy JACK server of the test's own (the suite's shared
// server stays up): the server stops while an item plays and starts again.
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
#include "support/JackServer.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"


#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <unistd.h>

using namespace plakoris::test;

namespace
{
/** Sets the environment for the test's life. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const juce::String& value)
        : name (variableName), previous (juce::SystemStats::getEnvironmentVariable (variableName, {})),
          hadValue (std::getenv (variableName) != nullptr)
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable() { hadValue ? (void) ::setenv (name, previous.toRawUTF8(), 1) : (void) ::unsetenv (name); }

private:
    const char* name;
    const juce::String previous;
    const bool hadValue;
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
} // namespace

TEST (DeviceLoss, TheServerStopsWhileAnItemPlaysTheUserIsToldOnceAndItPlaysAgainOnceTheServerIsBack)
{
    JackServer server ("plakoris-loss-" + juce::String (::getpid()));
    ScopedVariable serverName ("JACK_DEFAULT_SERVER", server.name);
    ScopedVariable noAutoStart ("JACK_NO_START_SERVER", "1");
    ScopedVariable noReservation ("JACK_NO_AUDIO_RESERVATION", "1");

    const auto started = server.start();

    if (started == JackServer::Start::noJackd)
        GTEST_SKIP() << "jackd is not installed";

    ASSERT_EQ (started, JackServer::Start::ready) << "jackd with the dummy driver did not come up";

    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    global.appOptions.setKeyboardLayout (2);
    auto window = std::make_unique<StandaloneFilterWindow> (global, AppVersion::getApplicationTitle(), true);
    auto& devices = global.getDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << window->getDeviceProblem();
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->hasRestartedDevice(); }));

    BlockCounter counter;
    devices.addAudioCallback (&counter);

    // A looping item of a steady tone on the first key.
    auto& project = *global.getProject();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
    ASSERT_NE (pool, nullptr);
    const auto file = folder.getChildFile ("tone.wav");
    writeFloatTestFile (file, 2, 48000, 48000.0, [] (int, int i) { return 0.5f * (float) std::sin (0.05 * i); });
    int status = 0;
    const int id = pool->registerFile (file.getFullPathName(), status);
    ASSERT_GE (id, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pool->getLoadingProgress().empty(); }));

    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = id;
    action.playMode = VxLib::PlayPlanAction::LoopToggle;
    action.routing = VxLib::ChannelMixerArray<float> (2);
    const auto key = VxLib::Trigger::forKey (0);
    project.getKeyMapping().setActionForTrigger (key, action, juce::Colours::orange);
    const auto entry = project.getKeyMapping().getActionForTrigger (key);
    project.getAudioPool().executePlayPlanAction (entry.action, entry.trigger, global.sampleRate);

    auto& wrapper = project.getPluginHostDocument().getDeviceWrapper();
    // The meter holds its last level while no block comes: it is read after enough
    // blocks that a stale level would have decayed below the threshold.
    const auto soundReachesTheDevice = [&]() -> testing::AssertionResult
    {
        const int from = counter.blocks;

        if (! runMessageLoopUntil ([&] { return counter.blocks > from + 150; }))
            return testing::AssertionFailure() << "only " << counter.blocks - from << " blocks came";

        if (! runMessageLoopUntil ([&] { return wrapper.getPeakLevel (0) > 0.1f || wrapper.getPeakLevel (1) > 0.1f; }))
            return testing::AssertionFailure() << "no sound: levels " << wrapper.getPeakLevel (0) << " and "
                                               << wrapper.getPeakLevel (1) << ", " << pool->getNumVoices() << " voices";

        return testing::AssertionSuccess();
    };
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
    global.mainCommands->resetAudioDevice();
    {
        juce::AudioDeviceSelectorComponent dialog (devices, 0, 2, 0, 2, true, false, true, false);
        dialog.setSize (500, 450);
    }
    global.mainCommands->resetAudioDevice();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getDeviceWatch()->getNumReopenAttempts() >= attemptsBefore + 1; }));
    EXPECT_TRUE (notice.isShown());
    EXPECT_EQ (notice.getText(), AudioDeviceWatch::describeLoss (deviceName));
    ASSERT_EQ (server.start(), JackServer::Start::ready);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return devices.getCurrentAudioDevice() != nullptr && devices.getCurrentAudioDevice()->isPlaying(); }))
        << "the device did not come back after the resets and the setup dialog";
    EXPECT_TRUE (soundReachesTheDevice());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! notice.isShown(); }));

    devices.removeAudioCallback (&counter);
    window.reset();
}
