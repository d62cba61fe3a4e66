// The built program, started on a project of generated audio files in a home folder of
// its own, played from the keyboard of the test display (X test extension) while a JACK
// client of the test records its outputs: what a user hears, checked as numbers.
#include "ChildProcess.h"
#include "JackRecorder.h"
#include "MemoryCgroup.h"
#include "MinimalKeyClient.h"
#include "ProjectFixture.h"
#include "XKeyboardDriver.h"

#include "../../bench/HeaviestAnalysis.h"

#include "app/AppKeys.h"
#include "app/AppVersion.h"
#include "app/Pk_AppOptions.h"
#include "equalizer/BandParameterScale.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerProcessorType.h"
#include "hosting/HostingKeys.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "keyboard/KeyCodeLayer.h"
#include "keyboard/KeyboardLayouts.h"
#include "model/PlayPlanAction.h"
#include "model/Project.h"
#include "support/JackServer.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace plakoris::test;

namespace
{
constexpr double fileRate = 48000.0;
constexpr float fileAmplitude = 0.5f;

// A long tone played while its key is held, and a short file looped while its key is held.
// Both frequencies fit a whole number of periods into the measuring window and the loop.
constexpr double toneHz = 440.0;
constexpr double toneSeconds = 60.0;
constexpr double toneReleaseSeconds = 0.05;
constexpr double loopHz = 660.0;
constexpr double loopFileSeconds = 0.25;
constexpr double loopReleaseSeconds = 0.1;
constexpr double testToneHz = 1000.0;

constexpr unsigned long toneKeySymbol = XK_a;
constexpr unsigned long loopKeySymbol = XK_s;
constexpr int toneKeyLetter = 'A';
constexpr int loopKeyLetter = 'S';
// Keys for further files of a show.
const char* const moreKeyLetters = "DFGHJKL";

// The equalizer's band that cuts the tone.
constexpr double cutDb = -20.0;

constexpr float soundThreshold = 0.01f;    // -40 dBFS
constexpr float silenceThreshold = 0.001f; // -60 dBFS
constexpr double windowSeconds = 0.25;
constexpr double quietSeconds = 0.3; // longer than any stretch of zeros a server's overrun leaves
// How far measuring goes on past windows the server broke; the tone lasts for three such
// searches and the waits between them.
constexpr double measureSearchSeconds = 15.0;
constexpr int startupTimeoutMs = 120000;
constexpr int soundTimeoutMs = hangBoundMs;

// The program's JACK client carries the program's name.
const char* const applicationClientPrefix = JUCE_APPLICATION_NAME_STRING;
const char* const projectName = "e2e-keys.plakor";

double decibels (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

double rms (const std::vector<float>& x)
{
    double sum = 0.0;

    for (auto v : x)
        sum += (double) v * v;

    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

float peak (const std::vector<float>& x)
{
    float p = 0.0f;

    for (auto v : x)
        p = std::max (p, std::abs (v));

    return p;
}

/** Amplitude of the sine component at hz (exact for a whole number of periods). */
double amplitudeAt (const std::vector<float>& x, double hz, double rate)
{
    std::complex<double> sum;

    for (size_t i = 0; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);

    return x.empty() ? 0.0 : 2.0 * std::abs (sum) / (double) x.size();
}

/** Frequency from the rising zero crossings, interpolated between samples. */
double zeroCrossingFrequency (const std::vector<float>& x, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            (first < 0.0 ? first : last) = at;
            ++crossings;
        }

    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

/** What a stretch of recording holds: level, frequency and how much of it is one sine. */
struct Sound
{
    double rmsLevel = 0.0;
    double frequency = 0.0;
    double amplitude = 0.0;   // of the sine at the expected frequency
    double purity = 0.0;      // the share of the power in that sine
};

Sound describe (const std::vector<float>& x, double hz, double rate)
{
    Sound s;
    s.rmsLevel = rms (x);
    s.frequency = zeroCrossingFrequency (x, rate);
    s.amplitude = amplitudeAt (x, hz, rate);
    s.purity = s.rmsLevel > 0.0 ? (s.amplitude * s.amplitude / 2.0) / (s.rmsLevel * s.rmsLevel) : 0.0;
    return s;
}

std::ostream& operator<< (std::ostream& out, const Sound& s)
{
    return out << "rms " << decibels (s.rmsLevel) << " dBFS, " << s.frequency << " Hz by zero crossings, sine amplitude "
               << s.amplitude << ", purity " << s.purity;
}

int onScreenKeyFor (int letter)
{
    const auto codes = KeyboardLayouts::getKeyCodes (KeyboardLayouts::English);

    for (int i = 0; i < KeyboardLayouts::numKeys; ++i)
        if (codes[(size_t) i] != KeyboardLayouts::noKeyCode && KeyCodeLayer::sameCode (codes[(size_t) i], letter))
            return i;

    return -1;
}

void writeSine (const juce::File& file, double hz, double seconds)
{
    writeFloatTestFile (file, 2, (int) std::lround (seconds * fileRate), fileRate, [hz] (int, int i)
    {
        return fileAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / fileRate);
    });
}

/** The device a user chooses: JACK, the server's own ports as inputs and outputs. */
std::unique_ptr<juce::XmlElement> jackDeviceSetup()
{
    auto device = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    return device;
}

/** Whether the project opens with the equalizer's window on screen, its analyser shown at
    the heaviest settings the analyser offers. */
enum class EqualizerWindow
{
    closed,
    openWithHeaviestAnalysis
};

const char* const equalizerWindowTitle = "Tovenna Equalizer";

/** Puts an equalizer between the player and the outputs, with one band that cuts the
    tone, on a project whose device runs (so that every connection is a real one). */
void insertEqualizer (ProjectFixture& fixture, EqualizerWindow window)
{
    using NodeID = juce::AudioProcessorGraph::NodeID;
    using Host = VxLib::PluginHostDocument;
    auto& host = fixture.project().getPluginHostDocument();
    auto& graph = host.getPluginGraph().graph;
    const NodeID player (Host::playerNodeId), output (Host::audioOutputNodeId);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.isConnected ({ { player, 1 }, { output, 1 } }); }))
        << "the new project's player never reached the outputs";

    const auto equalizerId = host.getPluginGraph().addPlugin (
        VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal"), { 0.7, 0.5 });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNodeForId (equalizerId) != nullptr; }));

    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE (graph.removeConnection ({ { player, c }, { output, c } }));
        host.connectOrKeepAsShadow ({ player, c }, { equalizerId, c });
        host.connectOrKeepAsShadow ({ equalizerId, c }, { output, c });
        ASSERT_TRUE (graph.isConnected ({ { player, c }, { equalizerId, c } }));
        ASSERT_TRUE (graph.isConnected ({ { equalizerId, c }, { output, c } }));
    }

    auto* wrapper = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (graph.getNodeForId (equalizerId)->getProcessor());
    ASSERT_NE (wrapper, nullptr);
    auto& equalizer = dynamic_cast<VxLib::EqualizerPlugin&> (wrapper->getInnerProcessor());
    equalizer.clearBands();
    auto& band = equalizer.getBand (0);
    band.setType (10);
    band.setPlainValue (VxLib::BandSlot::frequency, toneHz);
    band.setPlainValue (VxLib::BandSlot::q, 2.0);
    band.setPlainValue (VxLib::BandSlot::gain, cutDb);

    if (window == EqualizerWindow::openWithHeaviestAnalysis)
    {
        PlakorisBench::applyHeaviestAnalysis (equalizer.getAnalyzerConfiguration(), 8);
        equalizer.getConfiguration().setBool (VxLib::Keys::AnalyzerInOnInGUI, true);

        // Stored open, as a user leaves it, beside the program's window rather than over it.
        auto& properties = graph.getNodeForId (equalizerId)->properties;
        properties.set (VxLib::HostingKeys::uiopenPrefix + "Normal", true);
        properties.set (VxLib::HostingKeys::uiLastXPrefix + "Normal", 780);
        properties.set (VxLib::HostingKeys::uiLastYPrefix + "Normal", 40);
    }
}

/** Makes the project file with the model's own code: the tone on one key, the loop on
    another, each of `moreFiles` on a key of its own (played once while held) and, when
    asked, an equalizer between the player and the outputs. Without it the project is made
    as on a computer without a device, so that the player reaches the outputs through
    connections kept for when a device runs. */
void writeProject (const juce::File& projectFile, const juce::File& toneFile, const juce::File& loopFile, bool withEqualizer,
                   EqualizerWindow equalizerWindow, const juce::Array<juce::File>& moreFiles = {})
{
    ProjectFixture fixture (withEqualizer);
    auto makersFormat = std::make_unique<VxLib::VLMAudioPluginFormat>();
    makersFormat->addProcessorType (VxLib::makeEqualizerProcessorType());
    fixture.environment.addFormat (std::move (makersFormat));

    if (withEqualizer)
    {
        const auto setup = jackDeviceSetup();
        ASSERT_EQ (fixture.global.getDeviceManager().initialise (2, 2, setup.get(), false), juce::String());
        ASSERT_NE (fixture.global.getDeviceManager().getCurrentAudioDevice(), nullptr);
        fixture.newProject();
    }

    auto& project = fixture.project();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
    ASSERT_NE (pool, nullptr);

    const auto place = [&] (const juce::File& file, int letter, int playMode, double releaseSeconds)
    {
        int status = 0;
        const int id = pool->registerFile (file.getFullPathName(), status);
        ASSERT_GE (id, 0) << file.getFullPathName();

        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = id;
        action.playMode = playMode;
        action.releaseTime = releaseSeconds;
        action.routing = VxLib::ChannelMixerArray<float> (2);
        const int key = onScreenKeyFor (letter);
        ASSERT_GE (key, 0);
        project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forKey (key), action, juce::Colours::orange);
    };

    place (toneFile, toneKeyLetter, VxLib::PlayPlanAction::PlayOnceWhileHeld, toneReleaseSeconds);
    place (loopFile, loopKeyLetter, VxLib::PlayPlanAction::LoopWhileHeld, loopReleaseSeconds);

    for (int i = 0; i < moreFiles.size(); ++i)
        place (moreFiles[i], moreKeyLetters[i], VxLib::PlayPlanAction::PlayOnceWhileHeld, toneReleaseSeconds);

    if (withEqualizer)
        insertEqualizer (fixture, equalizerWindow);

    ASSERT_FALSE (::testing::Test::HasFatalFailure());
    ASSERT_EQ (fixture.document().saveAs (projectFile, false, false, false), juce::FileBasedDocument::savedOk);
    fixture.global.getDeviceManager().closeAudioDevice();
}

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Plakoris/Plakoris.settings");
}

/** The settings a user has after choosing the English keyboard and JACK as the device. */
void writeHome (const juce::File& home)
{
    const auto settingsFile = settingsFileIn (home);
    settingsFile.getParentDirectory().createDirectory();

    Pk_AppOptions options;
    options.setKeyboardLayout (KeyboardLayouts::English);
    MultiProcessPropertiesFileWrapper (settingsFile).setValue (AppKeys::AppOptions, options.createXmlText (false));
    jackDeviceSetup()->writeTo (settingsFile.getSiblingFile (VxLib::HostingKeys::audioDeviceStateFileName));

    // The folder of the program's single-instance socket: the user's alone.
    const auto runtime = home.getChildFile ("runtime");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
}

/** One run of the program on the display and JACK server of the suite, recorded. */
class KeyPlayEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";

        if (! JackRecorder::serverAnswers())
            GTEST_SKIP() << "no JACK server answers (JACK_DEFAULT_SERVER="
                         << juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default")
                         << "): the program is played and recorded through one; scripts/test.sh starts a dummy server";

        openKeys();
    }

    /** The keyboard of the display the program runs on: the suite's, or `displayName`. */
    void openKeys (const std::string& displayName = {})
    {
        keys = XKeyboardDriver::open (displayName);

        if (keys == nullptr)
            GTEST_SKIP() << "the display has no X test extension";

        toneKey = keys->keycodeOfSymbol (toneKeySymbol);
        loopKey = keys->keycodeOfSymbol (loopKeySymbol);
        ASSERT_NE (toneKey, 0u);
        ASSERT_NE (loopKey, 0u);
    }

    void TearDown() override
    {
        if (application != nullptr && ! application->hasEnded())
            application->terminate (30000);

        if (HasFailure() && application != nullptr)
            std::printf ("--- the program's output:\n%s\n", application->getOutput().getLastCharacters (20000).toRawUTF8());
    }

    /** Writes home and project, starts the recorder and the program, and waits until the
        program shows the project, its device runs for good and its outputs are recorded. */
    void start (bool withEqualizer, EqualizerWindow equalizerWindow = EqualizerWindow::closed)
    {
        const auto projectFile = writeShow (withEqualizer, equalizerWindow);
        ASSERT_FALSE (HasFatalFailure());

        if (! openRecorder())
            GTEST_SKIP() << "no JACK server answers (JACK_DEFAULT_SERVER)";

        launch (projectFile);
        ASSERT_FALSE (HasFatalFailure());

        // The device is opened at start and reopened once a little later; from then on it runs.
        ASSERT_TRUE (waitFor ([&] { return recorder->getWatchedRegistrations() >= 2; }, startupTimeoutMs))
            << "the program's JACK client did not register twice";
        ASSERT_TRUE (waitForOutputs()) << "the program's outputs did not appear";
        focusWindow();
    }

    /** The user's home with the English keyboard and JACK chosen, the two files (and
        `moreFiles`, written already, each on a key of its own) and the project; returns the
        project file. */
    juce::File writeShow (bool withEqualizer, EqualizerWindow equalizerWindow = EqualizerWindow::closed,
                          const juce::Array<juce::File>& moreFiles = {})
    {
        const auto home = folder.get();
        writeHome (home);
        const auto toneFile = home.getChildFile ("audio/tone.wav");
        const auto loopFile = home.getChildFile ("audio/loop.wav");
        toneFile.getParentDirectory().createDirectory();
        writeSine (toneFile, toneHz, toneSeconds);
        writeSine (loopFile, loopHz, loopFileSeconds);
        const auto projectFile = home.getChildFile (projectName);
        writeProject (projectFile, toneFile, loopFile, withEqualizer, equalizerWindow, moreFiles);
        return projectFile;
    }

    /** Opens the recorder on the server JACK_DEFAULT_SERVER names; false when none answers. */
    bool openRecorder()
    {
        recorder = JackRecorder::open ("plakoris-e2e-recorder", 300.0, applicationClientPrefix);

        if (recorder == nullptr)
            return false;

        rate = recorder->getSampleRate();
        return true;
    }

    /** Starts the program on the project and waits until its window shows it (or it ends). */
    void launch (const juce::File& projectFile)
    {
        const auto home = folder.get();
        juce::StringPairArray environment;
        environment.set ("HOME", home.getFullPathName());
        environment.set ("XDG_RUNTIME_DIR", home.getChildFile ("runtime").getFullPathName());
        environment.set ("JACK_NO_START_SERVER", "1");

        if (programDisplay.isNotEmpty())
            environment.set ("DISPLAY", programDisplay);

        application = std::make_unique<ChildProcess> (program, juce::StringArray { projectFile.getFullPathName() },
                                                      environment, home.getChildFile ("program-output.txt"), inProgramProcess);
        ASSERT_TRUE (application->isStarted());

        // The window shows the project once it is loaded.
        ASSERT_TRUE (waitFor ([&]
        {
            window = keys->findWindow (application->getPid(), AppVersion::getApplicationTitle().toStdString());
            return (window != 0 && juce::String (keys->titleOf (window)).contains (projectName)) || application->hasEnded();
        }, startupTimeoutMs)) << "the window with the project did not appear";
        ASSERT_FALSE (application->hasEnded()) << "the program ended (exit code " << application->getExitCode()
                                               << ") before its window showed the project";
    }

    /** Waits until the program's two outputs are there and recorded. */
    bool waitForOutputs (int timeoutMs = startupTimeoutMs)
    {
        return waitFor ([&]
        {
            const auto registrations = recorder->getWatchedRegistrations();

            if (recorder->connectFrom (applicationClientPrefix) != JackRecorder::numChannels)
                return false;

            followedRegistrations = registrations;
            return true;
        }, timeoutMs);
    }

    /** Connects the recorder to the program's client again once the program has opened its
        device anew since the recorder last connected: a server that drops the program's
        client (on a loaded machine it can miss the server's time-outs) takes the recorder's
        connections with it, and the program's device watch opens a new client. */
    void followProgramClient()
    {
        const auto registrations = recorder->getWatchedRegistrations();

        if (registrations != followedRegistrations
            && recorder->connectFrom (applicationClientPrefix) == JackRecorder::numChannels)
            followedRegistrations = registrations;
    }

    void focusWindow()
    {
        ASSERT_TRUE (waitFor ([&]
        {
            keys->focus (window);
            return keys->hasFocus (window);
        }, 30000)) << "the window did not take the keyboard focus";
    }

    static bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();

        for (;;)
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
                return false;

            juce::Thread::sleep (10);
        }
    }

    /** Waits until the recording reaches the offset. */
    bool waitForRecording (std::int64_t offset, int timeoutMs = soundTimeoutMs)
    {
        return waitFor ([&] { return recorder->getRecordedEnd() >= offset; }, timeoutMs);
    }

    std::int64_t seconds (double s) const { return (std::int64_t) std::lround (s * rate); }
    double toMs (std::int64_t frames) const { return 1000.0 * (double) frames / rate; }

    std::vector<float> recorded (int channel, std::int64_t from, std::int64_t length) const
    {
        return recorder->read (channel, from, from + length);
    }

    /** A key's press or release through the X test extension (to the window with the focus),
        or straight to the target window when one is given, stamped with JACK's frame clock
        just before it is sent: the offset of that moment in the recording. */
    std::int64_t sendKey (unsigned keycode, bool down, unsigned long target = 0)
    {
        const auto stamp = recorder->now();

        if (target != 0)
            keys->sendKeyTo (target, keycode, down);
        else
            down ? keys->press (keycode) : keys->release (keycode);

        return recorder->offsetOf (stamp);
    }

    /** shift+alt+F10, with shift or alt pressed first; the offset of the F10 press. With
        shift held first the left alt key types Meta_L, which the toolkit does not take for
        alt: the application reads alt from the display. */
    std::int64_t typeHiddenTestToneKey (bool shiftFirst)
    {
        const auto stamp = recorder->now();
        typeHiddenKey (XK_F10, shiftFirst);
        return recorder->offsetOf (stamp);
    }

    /** shift+alt and the key, with shift or alt pressed first. */
    void typeHiddenKey (unsigned long keySymbol, bool shiftFirst)
    {
        const auto shift = keys->keycodeOfSymbol (XK_Shift_L), alt = keys->keycodeOfSymbol (XK_Alt_L),
                   key = keys->keycodeOfSymbol (keySymbol);
        keys->press (shiftFirst ? shift : alt);
        keys->press (shiftFirst ? alt : shift);
        keys->press (key);
        keys->release (key);
        keys->release (shift);
        keys->release (alt);
    }

    /** The first offset from `from` on where either channel exceeds the threshold, or -1
        when none does within the time-out. After each look at the recording, `afterLook`
        (when given) is told whether the sound was found. */
    std::int64_t waitForSound (std::int64_t from, float threshold = soundThreshold,
                               const std::function<void (bool found)>& afterLook = {})
    {
        std::int64_t found = -1, checked = from;

        waitFor ([&]
        {
            followProgramClient();
            const auto end = recorder->getRecordedEnd();

            for (int c = 0; c < JackRecorder::numChannels && found < 0; ++c)
            {
                const auto x = recorder->read (c, checked, end);

                for (size_t i = 0; i < x.size(); ++i)
                    if (std::abs (x[i]) > threshold)
                    {
                        found = checked + (std::int64_t) i;
                        break;
                    }
            }

            checked = std::max (checked, end);

            if (afterLook != nullptr)
                afterLook (found >= 0);

            return found >= 0;
        }, soundTimeoutMs);

        return found;
    }

    /** The first window (starting at a period boundary after `from`) in which the sine at
        hz makes up nearly all of the sound on both channels; -1 when none within the time-out. */
    std::int64_t waitForSine (std::int64_t from, double hz)
    {
        const auto length = seconds (windowSeconds);
        const auto step = (std::int64_t) recorder->getPeriod();
        std::int64_t at = from, found = -1;

        waitFor ([&]
        {
            for (; found < 0 && at + length <= recorder->getRecordedEnd(); at += step)
                if (describe (recorded (0, at, length), hz, rate).purity > 0.99
                    && describe (recorded (1, at, length), hz, rate).purity > 0.99)
                    found = at;

            return found >= 0;
        }, soundTimeoutMs);

        return found;
    }

    /** The offset just past the last sample above -60 dBFS on the first channel in
        [from, to) (waits for the recording to reach `to`), or `from` when all is silent. */
    std::int64_t endOfSound (std::int64_t from, std::int64_t to)
    {
        EXPECT_TRUE (waitForRecording (to));
        const auto x = recorded (0, from, to - from);

        for (auto i = (std::int64_t) x.size(); --i >= 0;)
            if (std::abs (x[(size_t) i]) > silenceThreshold)
                return from + i + 1;

        return from;
    }

    /** Waits until both channels stay below -60 dBFS for quietSeconds from some offset on
        after `from`; returns that offset (just past the last sound), or -1 when the sound
        goes on for the whole time-out. */
    std::int64_t waitForSilence (std::int64_t from)
    {
        std::int64_t silentFrom = from, checked = from;

        const auto quiet = waitFor ([&]
        {
            const auto end = recorder->getRecordedEnd();

            for (int c = 0; c < JackRecorder::numChannels; ++c)
            {
                const auto x = recorder->read (c, checked, end);

                for (auto i = (std::int64_t) x.size(); --i >= 0;)
                    if (std::abs (x[(size_t) i]) > silenceThreshold)
                    {
                        silentFrom = std::max (silentFrom, checked + i + 1);
                        break;
                    }
            }

            checked = std::max (checked, end);
            return checked - silentFrom >= seconds (quietSeconds);
        }, soundTimeoutMs);

        return quiet ? silentFrom : -1;
    }

    /** Both channels over the first measuring window from the offset on that the server
        did not break (waits for it): a broken window is measured again a period later, for
        as long as the sound is held while measuring (measureSearchSeconds). */
    std::array<Sound, 2> measure (std::int64_t from, double hz)
    {
        const auto length = seconds (windowSeconds);

        for (auto at = from; at < from + seconds (measureSearchSeconds); at += recorder->getPeriod())
        {
            if (! waitForRecording (at + length))
                break;

            if (! recorder->hasGlitchBetween (at, at + length))
                return { describe (recorded (0, at, length), hz, rate), describe (recorded (1, at, length), hz, rate) };
        }

        ADD_FAILURE() << "the server broke every measuring window for " << measureSearchSeconds << " s ("
                      << recorder->getNumGlitches() << " overruns or skips so far)";
        return {};
    }

    void printLatency (const char* what, std::int64_t keyEvent, std::int64_t firstSound) const
    {
        if (recorder->hasGlitchBetween (keyEvent, firstSound))
            std::printf ("[ latency  ] (the server reported an overrun meanwhile)\n");

        std::printf ("[ latency  ] %s: key event to first output sample above -40 dBFS: %.1f ms (%lld frames); "
                     "JACK period %d frames (%.1f ms) at %.0f Hz\n",
                     what, toMs (firstSound - keyEvent), (long long) (firstSound - keyEvent), recorder->getPeriod(),
                     toMs (recorder->getPeriod()), rate);
    }

    /** Quits the program as the system does; it must end cleanly. */
    void quit()
    {
        EXPECT_EQ (application->terminate (60000), 0) << "the program did not end cleanly";
    }

    TemporaryFolder folder;
    std::unique_ptr<XKeyboardDriver> keys;
    std::unique_ptr<JackRecorder> recorder;
    std::unique_ptr<ChildProcess> application;
    unsigned long window = 0;
    unsigned toneKey = 0, loopKey = 0;
    double rate = 48000.0;
    int followedRegistrations = 0;
    juce::String programDisplay; ///< the display the program runs on, when not the suite's
    juce::String program { PLAKORIS_EXECUTABLE }; ///< the program started
    std::function<bool()> inProgramProcess; ///< what the program's process does before it runs (ChildProcess)
};
} // namespace

TEST_F (KeyPlayEndToEnd, KeysPlayTheirItemsAndTheHiddenKeySwitchesTheTestTone)
{
    start (false);
    if (HasFatalFailure() || IsSkipped())
        return;

    // The program's client carries its name, not the toolkit's.
    EXPECT_TRUE (recorder->hasPort ("Plakoris:out_1"));
    EXPECT_TRUE (recorder->hasPort ("Plakoris:out_2"));

    // Nothing plays before a key is pressed.
    const auto quietFrom = recorder->getRecordedEnd();
    ASSERT_TRUE (waitForRecording (quietFrom + seconds (0.5)));
    EXPECT_LT (peak (recorded (0, quietFrom, seconds (0.5))), 1.0e-4f);
    EXPECT_LT (peak (recorded (1, quietFrom, seconds (0.5))), 1.0e-4f);

    // The tone key: its tone, at the file's level, soon after the press.
    const auto tonePressed = sendKey (toneKey, true);
    const auto toneOnset = waitForSound (tonePressed);
    ASSERT_GE (toneOnset, 0) << "the tone key played nothing";
    printLatency ("first press of the tone key", tonePressed, toneOnset);

    const auto expectedToneAmplitude = (double) fileAmplitude;

    for (const auto& s : measure (toneOnset + seconds (0.1), toneHz))
    {
        EXPECT_NEAR (s.frequency, toneHz, 1.0) << s;
        EXPECT_NEAR (decibels (s.amplitude), decibels (expectedToneAmplitude), 0.5) << s;
        EXPECT_GT (s.purity, 0.99) << s;
    }

    // shift+alt+F10 (shift first): the 1 kHz test tone replaces the output; again (alt first):
    // the tone is back.
    const auto testToneOnAt = typeHiddenTestToneKey (true);
    const auto testTone = waitForSine (testToneOnAt, testToneHz);
    ASSERT_GE (testTone, 0) << "no test tone after shift+alt+F10";

    for (const auto& s : measure (testTone, testToneHz))
    {
        EXPECT_NEAR (s.frequency, testToneHz, 2.0) << s;
        EXPECT_NEAR (decibels (s.amplitude), decibels (0.5), 0.2) << s;
    }

    const auto testToneOffAt = typeHiddenTestToneKey (false);
    const auto toneAgain = waitForSine (testToneOffAt, toneHz);
    ASSERT_GE (toneAgain, 0) << "the item's tone did not come back after shift+alt+F10 again";

    for (const auto& s : measure (toneAgain, toneHz))
        EXPECT_NEAR (decibels (s.amplitude), decibels (expectedToneAmplitude), 0.5) << s;

    // Released: silence follows.
    const auto toneReleased = sendKey (toneKey, false);
    EXPECT_GE (waitForSilence (toneReleased), 0) << "the tone went on after its key was released";

    // The loop key: held four times as long as its file, it sounds all the while.
    const auto loopPressed = sendKey (loopKey, true);
    const auto loopOnset = waitForSound (loopPressed);
    ASSERT_GE (loopOnset, 0) << "the loop key played nothing";
    printLatency ("first press of the loop key", loopPressed, loopOnset);
    const auto loopSteady = measure (loopOnset + seconds (0.05), loopHz)[0];
    ASSERT_TRUE (waitForRecording (loopOnset + seconds (4.0 * loopFileSeconds + 0.1)));
    const auto loopReleased = sendKey (loopKey, false);
    const auto loopSilentFrom = waitForSilence (loopReleased);
    ASSERT_GE (loopSilentFrom, 0) << "the loop went on after its key was released";

    EXPECT_NEAR (loopSteady.frequency, loopHz, 1.0) << loopSteady;
    EXPECT_NEAR (decibels (loopSteady.amplitude), decibels (fileAmplitude), 0.5) << loopSteady;

    // Every 10 ms while held carries the loop at its level: no gap at the loop's turns. The
    // release reaches the program a little after it is sent (later on a loaded machine), so
    // the stretch at full level is read from the recording up to where the sound ends.
    const auto block = seconds (0.01);
    const auto loopEnd = endOfSound (loopOnset, loopSilentFrom);
    const auto played = recorded (0, loopOnset + block, loopEnd - loopOnset - block);
    ASSERT_GE ((std::int64_t) played.size(), seconds (4.0 * loopFileSeconds));
    const double steadyRms = loopSteady.rmsLevel;
    std::int64_t lastFullBlock = -1;

    for (std::int64_t b = 0; b + block <= (std::int64_t) played.size(); b += block)
    {
        const double level = rms ({ played.begin() + b, played.begin() + b + block });

        if (std::abs (decibels (level) - decibels (steadyRms)) < 0.5)
            lastFullBlock = b;
        else if (b + block <= seconds (4.0 * loopFileSeconds)
                 && ! recorder->hasGlitchBetween (loopOnset + block + b, loopOnset + 2 * block + b))
            ADD_FAILURE() << "the loop's level dropped to " << decibels (level) << " dBFS at " << toMs (b) << " ms after its start";
    }

    // The loop fades out within its release time, from the end of the last 10 ms at full
    // level: the fade may have begun up to two such blocks earlier and still left them near
    // full level.
    const auto fadeStart = loopOnset + block + lastFullBlock + block;
    if (! recorder->hasGlitchBetween (fadeStart - 3 * block, loopEnd))
        EXPECT_LT (loopEnd - fadeStart, seconds (loopReleaseSeconds) + 3 * block)
            << "the loop took " << toMs (loopEnd - fadeStart) << " ms to fade out";

    quit();
}

TEST_F (KeyPlayEndToEnd, AnEqualizerBetweenPlayerAndOutputsCutsTheTone)
{
    start (true);
    if (HasFatalFailure() || IsSkipped())
        return;

    // The band at the tone's frequency takes its full cut; the loop's tone, a fifth
    // higher, loses much less.
    const auto tonePressed = sendKey (toneKey, true);
    const auto toneOnset = waitForSound (tonePressed, silenceThreshold);
    ASSERT_GE (toneOnset, 0) << "the tone key played nothing";
    printLatency ("tone key through the equalizer", tonePressed, toneOnset);

    for (const auto& s : measure (toneOnset + seconds (0.3), toneHz))
    {
        EXPECT_NEAR (s.frequency, toneHz, 1.0) << s;
        EXPECT_NEAR (decibels (s.amplitude), decibels (fileAmplitude) + cutDb, 1.0) << s;
    }

    const auto toneReleased = sendKey (toneKey, false);
    ASSERT_GE (waitForSilence (toneReleased), 0) << "the tone went on after its key was released";

    const auto loopPressed = sendKey (loopKey, true);
    const auto loopOnset = waitForSound (loopPressed, silenceThreshold);
    ASSERT_GE (loopOnset, 0) << "the loop key played nothing";
    const auto loop = measure (loopOnset + seconds (0.3), loopHz);
    sendKey (loopKey, false);

    for (const auto& s : loop)
    {
        EXPECT_NEAR (s.frequency, loopHz, 1.0) << s;
        EXPECT_GT (decibels (s.amplitude) - decibels (fileAmplitude), cutDb + 6.0) << s;
        EXPECT_LT (decibels (s.amplitude) - decibels (fileAmplitude), 0.0) << s;
    }

    quit();
}

TEST_F (KeyPlayEndToEnd, AKeyPressedWithTheCloseOfTheEqualizerWindowSoundsWhileTheWindowComesApart)
{
    start (true, EqualizerWindow::openWithHeaviestAnalysis);
    if (HasFatalFailure() || IsSkipped())
        return;

    unsigned long equalizerWindow = 0;
    ASSERT_TRUE (waitFor ([&] { return (equalizerWindow = keys->findWindow (application->getPid(), equalizerWindowTitle)) != 0; },
                          startupTimeoutMs))
        << "the equalizer's window did not come back with the project";
    focusWindow();

    // The window's close button (the rightmost of its title bar), and the loop key at once
    // after the click. The key goes straight to the main window, whatever has the focus: the
    // display has no window manager, and a clicked window that leaves the screen takes the
    // focus away with it (to the screen's root, where a key reaches nobody). The click
    // reaches the program first, so the key waits for whatever the close holds the message
    // thread for.
    const auto width = keys->widthOf (equalizerWindow);
    ASSERT_GT (width, 0);
    keys->click (equalizerWindow, width - 12, 10);
    const auto pressed = sendKey (loopKey, true, window);

    // Each look reads the recording first and the display after it: a sound found while the
    // window still exists was started by a key the program took before the window was gone.
    // The window leaves the screen at once and is taken apart on later turns of the loop.
    bool existedAtTheSound = false, leftTheScreen = false;
    const auto onset = waitForSound (pressed, soundThreshold, [&] (bool found)
    {
        const auto stillThere = keys->exists (equalizerWindow);
        leftTheScreen = leftTheScreen || keys->findWindow (application->getPid(), equalizerWindowTitle) == 0;

        if (found)
            existedAtTheSound = stillThere;
    });

    ASSERT_GE (onset, 0) << "the loop key pressed with the close played nothing";
    printLatency ("loop key pressed with the equalizer window's close", pressed, onset);
    EXPECT_GE (waitForSilence (sendKey (loopKey, false, window)), 0) << "the loop went on after its key was released";

    EXPECT_TRUE (leftTheScreen || waitFor ([&] { return keys->findWindow (application->getPid(), equalizerWindowTitle) == 0; }, soundTimeoutMs))
        << "the equalizer's window did not leave the screen";
    EXPECT_TRUE (waitFor ([&] { return ! keys->exists (equalizerWindow); }, soundTimeoutMs))
        << "the equalizer's window was never taken apart";

    // A server that broke the press (an overrun on a loaded machine) may have held the sound
    // back past the window's end: then the order says nothing about the program.
    if (! existedAtTheSound && recorder->hasGlitchBetween (pressed, onset))
        GTEST_SKIP() << "the server broke the press with the close (" << recorder->getNumGlitches()
                     << " overruns or skips so far) and the window was gone when its sound came: the order cannot be judged";

    EXPECT_TRUE (existedAtTheSound) << "the key pressed with the close sounded only once the window was gone: the message "
                                       "loop took no input while the window came apart";

    quit();
}

namespace
{
/** The process's CPU time so far (user and system, all threads), in seconds. */
double cpuSecondsOf (pid_t pid)
{
    // The fields after the name in parentheses: state is the first, utime the 12th, stime the 13th.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

    if (fields.size() < 13)
        return 0.0;

    return (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) ::sysconf (_SC_CLK_TCK);
}

/** The figures a performer feels, each JACK period on a dummy server of its own: the time
    from a key press to the first sample of its sound, for the program and beside it for a
    minimal client that reads the key from the display itself, and the program's load while
    it idles with a project open. Printed for the record, never asserted: they depend on
    the machine, its load and the build. */
class KeyToSoundFigures : public KeyPlayEndToEnd,
                          public ::testing::WithParamInterface<int>
{
protected:
    static constexpr int presses = 24;
    static constexpr double idleSeconds = 30.0;

    void SetUp() override
    {
        if (const auto* name = std::getenv ("JACK_DEFAULT_SERVER"))
            previousServer = std::string (name);

        server = std::make_unique<JackServer> ("plakoris-e2e-" + juce::String (::getpid()) + "-" + juce::String (GetParam()), GetParam());
        ::setenv ("JACK_DEFAULT_SERVER", server->name.toRawUTF8(), 1);

        server->startForTheTest();

        if (! (HasFatalFailure() || IsSkipped()))
            KeyPlayEndToEnd::SetUp();
    }

    void TearDown() override
    {
        KeyPlayEndToEnd::TearDown();
        application.reset();
        recorder.reset();
        server.reset();

        if (previousServer.has_value())
            ::setenv ("JACK_DEFAULT_SERVER", previousServer->c_str(), 1);
        else
            ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    /** Presses and releases the key, each time from silence; the key-to-sound times (ms) of
        the presses the server did not break. */
    std::vector<double> pressAndRelease (unsigned key)
    {
        std::vector<double> times;

        for (int i = 0; i < presses; ++i)
        {
            const auto registrations = recorder->getWatchedRegistrations();
            const auto pressed = sendKey (key, true);
            const auto onset = waitForSound (pressed);
            const auto released = sendKey (key, false);

            if (onset < 0)
            {
                ADD_FAILURE() << "press " << i << " played nothing (the program's client registered "
                              << recorder->getWatchedRegistrations() << " times, left " << recorder->getWatchedUnregistrations()
                              << " times)";
                break;
            }

            // A press across a new client of the program waited for the device to come back.
            if (! recorder->hasGlitchBetween (pressed, onset) && recorder->getWatchedRegistrations() == registrations)
                times.push_back (toMs (onset - pressed));

            EXPECT_GE (waitForSilence (released), 0) << "press " << i << " kept sounding";
        }

        return times;
    }

    /** Prints median and maximum; returns the median (0 without any time). */
    double printFigures (const char* who, std::vector<double> times) const
    {
        if (times.empty())
            return 0.0;

        std::sort (times.begin(), times.end());
        const auto n = times.size();
        const auto median = n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
        std::printf ("[ latency  ] JACK period %d frames (%.2f ms) at %.0f Hz, %s: key press to first sample above -40 dBFS "
                     "over %d presses: median %.2f ms, max %.2f ms\n",
                     GetParam(), toMs (GetParam()), rate, who, (int) n, median, times.back());
        return median;
    }

    std::unique_ptr<JackServer> server;
    std::optional<std::string> previousServer;
};
} // namespace

TEST_P (KeyToSoundFigures, KeyToFirstSampleBesideAMinimalClientAndTheLoadWhileIdle)
{
    // The minimal client first, with the keyboard focus on its own window.
    double minimalMedian = 0.0;
    recorder = JackRecorder::open ("plakoris-e2e-recorder", 300.0, applicationClientPrefix);

    if (recorder == nullptr)
        GTEST_SKIP() << "no JACK server answers";

    rate = recorder->getSampleRate();
    ASSERT_EQ (recorder->getPeriod(), GetParam());

    {
        const auto minimal = MinimalKeyClient::open ("plakoris-minimal-key-client", toneKey, toneHz, fileAmplitude);
        ASSERT_NE (minimal, nullptr);
        ASSERT_TRUE (waitFor ([&] { return recorder->connectFrom ("plakoris-minimal-key-client") == JackRecorder::numChannels; }, 30000))
            << "the minimal client's outputs did not appear";
        ASSERT_TRUE (waitFor ([&]
        {
            keys->focus (minimal->getWindow());
            return keys->hasFocus (minimal->getWindow());
        }, 30000));
        minimalMedian = printFigures ("minimal client reading the display itself", pressAndRelease (toneKey));
    }

    recorder.reset();
    start (false);
    ASSERT_FALSE (HasFatalFailure() || IsSkipped());
    const auto programMedian = printFigures ("the program", pressAndRelease (toneKey));
    std::printf ("[ latency  ] JACK period %d frames: the program's median minus the minimal client's: %.2f ms\n", GetParam(),
                 programMedian - minimalMedian);

    // Beside it, over the same time, a program that is only the toolkit with the same windows
    // on the desktop and a device writing silence: what any program made with it costs.
    ChildProcess peer (PLAKORIS_TOOLKIT_IDLE_PEER, {}, {}, folder.get().getChildFile ("toolkit-peer-output.txt"));
    ASSERT_TRUE (peer.isStarted());
    // Judged by whole lines: a reason after "no device: " may itself hold "ready" ("already").
    const auto peerSaidReady = [&] { return juce::StringArray::fromLines (peer.getOutput()).contains ("ready"); };
    ASSERT_TRUE (waitFor ([&] { return peerSaidReady() || peer.getOutput().contains ("no device: ") || peer.hasEnded(); },
                          startupTimeoutMs));
    const auto peerReady = peerSaidReady();

    // Its outputs go to the recorder as the program's do (the recorder sums silence), so the
    // server does the same for both.
    if (peerReady)
        recorder->connectFrom (applicationClientPrefix);

    // Idle with the project open and the device running, timed by the server's clock.
    const auto idleFrom = recorder->getRecordedEnd();
    const auto cpuBefore = cpuSecondsOf (application->getPid());
    const auto peerCpuBefore = cpuSecondsOf (peer.getPid());
    ASSERT_TRUE (waitForRecording (idleFrom + seconds (idleSeconds), (int) (idleSeconds * 1000.0) + 30000));
    const auto cpu = cpuSecondsOf (application->getPid()) - cpuBefore;
    const auto peerCpu = cpuSecondsOf (peer.getPid()) - peerCpuBefore;
    const auto elapsed = (double) (recorder->getRecordedEnd() - idleFrom) / rate;
    std::printf ("[ load     ] JACK period %d frames, the program idle with a project open: %.2f %% of a core over %.1f s\n",
                 GetParam(), 100.0 * cpu / elapsed, elapsed);

    if (peerReady && ! peer.hasEnded())
        std::printf ("[ load     ] JACK period %d frames, beside it the toolkit alone (a shown and two hidden windows, a device "
                     "writing silence): %.2f %% of a core over the same time\n",
                     GetParam(), 100.0 * peerCpu / elapsed);
    else
        std::printf ("[ load     ] the toolkit-only program was not measured: %s\n", peer.getOutput().trim().toRawUTF8());

    // The program's client closes only once the server has let the peer's go: closing while
    // another client leaves can hang the toolkit's JACK device.
    const auto unregistrations = recorder->getWatchedUnregistrations();
    peer.terminate (30000);

    if (peerReady)
        EXPECT_TRUE (waitFor ([&] { return recorder->getWatchedUnregistrations() > unregistrations; }, 30000))
            << "the server did not let the toolkit-only program's client go";

    quit();
}

INSTANTIATE_TEST_SUITE_P (Periods, KeyToSoundFigures, ::testing::Values (64, 256));

//==============================================================================
namespace
{
/** The program on a JACK server of the test's own, which the test stops and starts: the
    server going away during a show and coming back, or coming up after the program. No
    answer is given to any notice: a show goes on without one. */
class ServerRestartEndToEnd : public KeyPlayEndToEnd
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";

        openKeys();
    }

    void TearDown() override
    {
        KeyPlayEndToEnd::TearDown();

        // Every client goes before the server.
        recorder.reset();
        server.stop();
    }

    /** The server, then the program on it with its recorder. */
    void startTheServerAndTheProgram()
    {
        server.startForTheTest();
        if (! (HasFatalFailure() || IsSkipped()))
            start (false);
    }

    /** The long tone held on its key, then the server stopped under it (the recorder goes
        first, as every client goes before its server). */
    void stopTheServerUnderTheTone()
    {
        ASSERT_GE (waitForSine (sendKey (toneKey, true), toneHz), 0) << "the tone key played nothing";
        recorder.reset();
        server.stop();
    }

    /** The first window (from a period boundary after `from`) in which the sine at hz
        sounds at half the file's level or more beside whatever else plays; -1 when none
        within the time-out. */
    std::int64_t waitForSineBesideOthers (std::int64_t from, double hz)
    {
        const auto length = seconds (windowSeconds);
        std::int64_t at = from, found = -1;

        waitFor ([&]
        {
            // A device reset (the reset key, or the watch opening the device just before it)
            // registers the program's ports anew: follow them, as a patchbay would.
            recorder->connectFrom (applicationClientPrefix);

            for (; found < 0 && at + length <= recorder->getRecordedEnd(); at += recorder->getPeriod())
                if (amplitudeAt (recorded (0, at, length), hz, rate) > 0.5 * fileAmplitude)
                    found = at;

            return found >= 0;
        }, soundTimeoutMs);

        return found;
    }

    /** A window of the program that wants an answer (a box about the device). */
    bool programShowsADeviceBox()
    {
        return keys->findWindow (application->getPid(), "Audio Device Problem") != 0;
    }

    /** The loop key, pressed and released: true when it sounded. */
    bool loopKeySounds()
    {
        const auto pressed = sendKey (loopKey, true);
        const auto found = waitForSineBesideOthers (pressed, loopHz);
        keys->release (loopKey);
        return found >= 0;
    }

    /** Options > Reset Audio Device, by its key. */
    void pressResetCommand()
    {
        const auto control = keys->keycodeOfSymbol (XK_Control_L), r = keys->keycodeOfSymbol (XK_r);
        keys->press (control);
        keys->press (r);
        keys->release (r);
        keys->release (control);
    }

    JackServer server { "plakoris-e2e-restart-" + juce::String (::getpid()) };
    ScopedEnvironmentVariable serverName { "JACK_DEFAULT_SERVER", server.name };
};
} // namespace

TEST_F (ServerRestartEndToEnd, OnceTheServerIsBackTheLongItemPlaysOnAndAKeySoundsWithoutAnyAnswer)
{
    startTheServerAndTheProgram();
    if (HasFatalFailure() || IsSkipped())
        return;

    // The long tone, held on its key while the server stops and starts again.
    stopTheServerUnderTheTone();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_EQ (server.start(), JackServer::Start::ready);
    ASSERT_TRUE (openRecorder());
    ASSERT_TRUE (waitForOutputs()) << "the program's outputs did not come back";

    EXPECT_GE (waitForSineBesideOthers (0, toneHz), 0) << "the long tone did not play on";
    EXPECT_FALSE (programShowsADeviceBox());
    EXPECT_TRUE (loopKeySounds()) << "a key pressed after the server came back played nothing";
    EXPECT_FALSE (programShowsADeviceBox());

    keys->release (toneKey);
    quit();
}

namespace
{
/** What an operator does while the interface is gone; the moments are those of the scenario
    (a reset a little after the drop-out, or at once). */
enum class OperatorStep
{
    waitAMoment,
    resetCommand,
    hiddenResetKey
};

struct OperatorReaction
{
    const char* name;
    std::vector<OperatorStep> steps;
};

std::ostream& operator<< (std::ostream& out, const OperatorReaction& reaction) { return out << reaction.name; }

class ServerAwayEndToEnd : public ServerRestartEndToEnd,
                           public ::testing::WithParamInterface<OperatorReaction>
{
protected:
    void take (OperatorStep step)
    {
        switch (step)
        {
            case OperatorStep::waitAMoment:    juce::Thread::sleep (2000); break;
            case OperatorStep::resetCommand:   pressResetCommand(); break;
            case OperatorStep::hiddenResetKey: typeHiddenKey (XK_F8, true); break;
        }
    }
};
} // namespace

TEST_P (ServerAwayEndToEnd, WhateverTheOperatorPressesWhileTheServerIsAwayItsPortsComeBackAndAKeySoundsOnceItIsUp)
{
    startTheServerAndTheProgram();
    if (HasFatalFailure() || IsSkipped())
        return;

    // An item plays when the server goes. Its key is let go then: a held key repeats.
    stopTheServerUnderTheTone();
    ASSERT_FALSE (HasFatalFailure());
    keys->release (toneKey);

    for (const auto step : GetParam().steps)
    {
        take (step);
        ASSERT_FALSE (HasFatalFailure());
    }

    // Back: the ports come and a key sounds with no further input.
    ASSERT_EQ (server.start(), JackServer::Start::ready);
    const auto back = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (openRecorder());
    ASSERT_TRUE (waitForOutputs (hangBoundMs)) << "the program's outputs did not come back";
    std::printf ("[ back     ] the program's ports %.1f s after the server started\n",
                 (juce::Time::getMillisecondCounter() - back) / 1000.0);
    EXPECT_FALSE (programShowsADeviceBox());
    focusWindow();
    EXPECT_TRUE (loopKeySounds()) << "a key pressed after the server came back played nothing";
    quit();
}

INSTANTIATE_TEST_SUITE_P (
    Reactions, ServerAwayEndToEnd,
    ::testing::Values (OperatorReaction { "ResetCommandAfterTwoSeconds", { OperatorStep::waitAMoment, OperatorStep::resetCommand } },
                       OperatorReaction { "HiddenResetKeyAfterTwoSeconds", { OperatorStep::waitAMoment, OperatorStep::hiddenResetKey } },
                       OperatorReaction { "TwoResets", { OperatorStep::waitAMoment, OperatorStep::resetCommand,
                                                         OperatorStep::waitAMoment, OperatorStep::resetCommand } },
                       OperatorReaction { "ResetCommandAtOnce", { OperatorStep::resetCommand } }),
    [] (const ::testing::TestParamInfo<OperatorReaction>& info) { return std::string (info.param.name); });

TEST_F (ServerRestartEndToEnd, AProgramStartedBeforeTheServerOnAComputerWithACardPlaysThroughTheServerOnceItIsUp)
{
    const auto projectFile = writeShow (false);
    ASSERT_FALSE (HasFatalFailure());

    // The computer's own card: ALSA's "default" device opens, and writes what it plays to a
    // file. The program must wait for the chosen JACK device rather than play there for
    // any moment: the file must never be made.
    const auto cardOutput = folder.get().getChildFile ("card-output.raw");
    ASSERT_TRUE (folder.get().getChildFile (".asoundrc").replaceWithText (
        "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"" + cardOutput.getFullPathName()
        + "\"\n    format \"raw\"\n}\n"));
    const auto cardWasOpened = [&] { return cardOutput.exists(); };

    enum class Answer
    {
        none,
        resetCommand,
        hiddenResetKey
    };

    for (const auto answer : { Answer::none, Answer::resetCommand, Answer::hiddenResetKey })
    {
        SCOPED_TRACE (answer == Answer::none           ? "no input"
                      : answer == Answer::resetCommand ? "ctrl+R after the server started, no retries"
                                                       : "shift+alt+F8 after the server started, no retries");

        // With an answer, the program makes no attempt of its own to open the device, so
        // that only the key can have opened it.
        MultiProcessPropertiesFileWrapper (settingsFileIn (folder.get()))
            .setValue (AppKeys::AudioDeviceRetryInterval, answer == Answer::none ? "1000" : "0");

        launch (projectFile);
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_FALSE (cardWasOpened()) << "the program played to the card before the server started";

        server.startForTheTest();
        if (HasFatalFailure() || IsSkipped())
            return;

        ASSERT_TRUE (openRecorder());

        if (answer == Answer::resetCommand)
        {
            focusWindow();
            pressResetCommand();
        }
        else if (answer == Answer::hiddenResetKey)
        {
            focusWindow();
            typeHiddenKey (XK_F8, true);
        }

        ASSERT_TRUE (waitForOutputs()) << "the program never registered its outputs";
        EXPECT_FALSE (programShowsADeviceBox());
        focusWindow();
        EXPECT_TRUE (loopKeySounds()) << "the loop key played nothing";

        quit();
        EXPECT_FALSE (cardWasOpened()) << "the program played to the card at some moment";
        recorder.reset();
        server.stop();
    }
}

// What the setup dialog saves when JACK is picked while no server runs (or no device is
// picked while the server is away): JACK with no device named. Once the server is up the
// program must play through it without any input, and never through the computer's card.
TEST_F (ServerRestartEndToEnd, JackChosenWithNoDeviceWhileTheServerWasAwayPlaysThroughTheServerOnceItIsUp)
{
    const auto projectFile = writeShow (false);
    ASSERT_FALSE (HasFatalFailure());

    const auto settingsFile = settingsFileIn (folder.get());
    juce::XmlElement jackWithoutDevice ("DEVICESETUP");
    jackWithoutDevice.setAttribute ("deviceType", "JACK");
    ASSERT_TRUE (jackWithoutDevice.writeTo (settingsFile.getSiblingFile (VxLib::HostingKeys::audioDeviceStateFileName)));

    // The computer's card writes what it plays to a file (see the test above).
    const auto cardOutput = folder.get().getChildFile ("card-output.raw");
    ASSERT_TRUE (folder.get().getChildFile (".asoundrc").replaceWithText (
        "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"" + cardOutput.getFullPathName()
        + "\"\n    format \"raw\"\n}\n"));

    launch (projectFile);
    ASSERT_FALSE (HasFatalFailure());

    server.startForTheTest();
    if (HasFatalFailure() || IsSkipped())
        return;

    ASSERT_TRUE (openRecorder());
    ASSERT_TRUE (waitForOutputs()) << "the program never registered its outputs";
    focusWindow();
    EXPECT_TRUE (loopKeySounds()) << "the loop key played nothing";
    quit();
    EXPECT_FALSE (cardOutput.exists()) << "the program played to the card at some moment";
}

namespace
{
/** The program on a display of its own under a window manager (openbox) and on a server of
    its own, beside a window of another program that can take the keyboard focus. */
class FocusElsewhereEndToEnd : public ServerRestartEndToEnd
{
protected:
    void SetUp() override
    {
        display = std::make_unique<PrivateDisplay>();

        if (display->name().empty())
            GTEST_SKIP() << "no virtual display (Xvfb)";

        manager = std::make_unique<WindowManager> (display->name());
        ASSERT_TRUE (manager->isManaging()) << "openbox (scripts/install-deps.sh installs it) does not run";
        programDisplay = display->name();
        openKeys (display->name());
        ASSERT_FALSE (HasFatalFailure());

        if (! IsSkipped())
            otherWindow = keys->openWindow ("Another program", 1300, 100, 200, 200);
    }

    void TearDown() override
    {
        ServerRestartEndToEnd::TearDown();
        keys.reset();
        manager.reset();
        display.reset();
    }

    void focusTheOtherWindow()
    {
        ASSERT_TRUE (waitFor ([&]
        {
            keys->focus (otherWindow);
            return keys->hasFocus (otherWindow);
        }, 30000)) << "the other window did not take the keyboard focus";
    }

    /** Whether the sine at hz sounds at half the file's level or more in every window of the
        recording from `from` for `length` that the server did not break (waits for it). */
    bool soundsThroughout (std::int64_t from, std::int64_t length, double hz)
    {
        const auto window = seconds (0.05);

        if (! waitForRecording (from + length))
            return false;

        for (auto at = from; at + window <= from + length; at += window)
            if (! recorder->hasGlitchBetween (at, at + window) && amplitudeAt (recorded (0, at, window), hz, rate) < 0.5 * fileAmplitude)
                return false;

        return true;
    }

    std::unique_ptr<PrivateDisplay> display;
    std::unique_ptr<WindowManager> manager;
    unsigned long otherWindow = 0;
};

struct HeldKey
{
    const char* name;
    unsigned long keySymbol;
    double hz;
};

const HeldKey heldKeys[] = { { "a loop while the key is pressed", loopKeySymbol, loopHz },
                             { "played once while the key is pressed", toneKeySymbol, toneHz } };
} // namespace

TEST_F (FocusElsewhereEndToEnd, AKeyReleasedWhileAnotherWindowHasTheFocusFallsSilentAndSoundsAgainAtTheNextPress)
{
    startTheServerAndTheProgram();
    if (HasFatalFailure() || IsSkipped())
        return;

    for (const auto& held : heldKeys)
    {
        SCOPED_TRACE (held.name);
        const auto key = keys->keycodeOfSymbol (held.keySymbol);
        focusWindow();
        ASSERT_GE (waitForSineBesideOthers (sendKey (key, true), held.hz), 0) << "the key played nothing";

        // Another window takes the focus; the key is let go there.
        focusTheOtherWindow();
        ASSERT_FALSE (HasFatalFailure());
        const auto released = sendKey (key, false);
        const auto silentFrom = waitForSilence (released);
        ASSERT_GE (silentFrom, 0) << "it went on after its key was released in another window";
        std::printf ("[ released ] %s: silent %.1f ms after the release in another window\n", held.name, toMs (silentFrom - released));

        // Back in the program, the next press plays it again.
        focusWindow();
        const auto pressedAgain = sendKey (key, true);
        EXPECT_GE (waitForSineBesideOthers (pressedAgain, held.hz), 0) << "the next press played nothing";
        EXPECT_GE (waitForSilence (sendKey (key, false)), 0);
    }

    quit();
}

TEST_F (FocusElsewhereEndToEnd, AKeyHeldWhileTheFocusGoesElsewhereAndBackSoundsUntilItsRelease)
{
    startTheServerAndTheProgram();
    if (HasFatalFailure() || IsSkipped())
        return;

    const auto onset = waitForSineBesideOthers (sendKey (loopKey, true), loopHz);
    ASSERT_GE (onset, 0) << "the loop key played nothing";

    focusTheOtherWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (soundsThroughout (recorder->getRecordedEnd(), seconds (1.0), loopHz)) << "it stopped while the focus was elsewhere";

    focusWindow();
    EXPECT_TRUE (soundsThroughout (recorder->getRecordedEnd(), seconds (1.0), loopHz)) << "it stopped once the focus was back";

    EXPECT_GE (waitForSilence (sendKey (loopKey, false)), 0) << "it went on after its release";
    quit();
}

//==============================================================================
namespace
{
/** A figure in KiB of a process's memory ("VmRSS", "VmLck"), from /proc/<pid>/status; -1
    when it cannot be read. */
juce::int64 statusKiBOf (pid_t pid, const char* field)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

constexpr juce::int64 mebibyte = 1 << 20;

/** The program with a show of a few hundred megabytes of audio, in a memory control group
    of its own: first as a user who may lock only a few megabytes (the limit refuses its
    locks, so it plays unlocked), then as it runs by default, locking what the audio thread
    reads, in a group limited to the unlocked run's peak and a margin. Locking may cost that
    margin and no more; locking the whole process (every thread's stack and reserve faulted
    in and kept) costs more, and the system kills the program at start-up. Both runs have a
    stack limit of 64 MiB, as a user may set it: the default size of every thread's stack,
    which only such a lock would fill.

    The program is the optimised one, as users run it, which the environment names
    (PLAKORIS_OPTIMISED_PROGRAM, set by scripts/test.sh): this build's sanitizer keeps the
    parts on its own heap, unlocked, and ignores a lock of the whole process, so that its
    program would show nothing here. */
class MemoryLimitEndToEnd : public ServerRestartEndToEnd
{
protected:
    static constexpr juce::int64 marginBytes = 50 * mebibyte;
    static constexpr int showFiles = 4;
    static constexpr int showFileFrames = 160 * (int) fileRate; // 61 MB each, as 32-bit float stereo
    static constexpr juce::int64 showBytes = (juce::int64) showFiles * showFileFrames * 2 * (juce::int64) sizeof (float);
    /** What the unlocked run may lock: room for the audio library's own pages. */
    static constexpr rlim_t unlockedLimitBytes = 8 << 20;
    /** The stack limit of both runs, the default size of a thread's stack. */
    static constexpr rlim_t threadStackBytes = 64 << 20;

    /** What one run of the program came to. */
    struct Run
    {
        juce::int64 peakBytes = -1, lockedKiB = -1, residentKiB = -1, oomKills = 0;
        bool sounded = false;
    };

    void SetUp() override
    {
        unlockedGroup = MemoryCgroup::make (whyNoGroup);

        if (unlockedGroup == nullptr)
            GTEST_SKIP() << "needs a memory control group of its own: " << whyNoGroup;

        program = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_OPTIMISED_PROGRAM", {});

        if (program.isEmpty() || ! juce::File (program).existsAsFile())
            GTEST_SKIP() << "needs the optimised program, named by PLAKORIS_OPTIMISED_PROGRAM (scripts/test.sh names the one it "
                            "builds): this build's sanitizer neither locks parts nor lets a program lock itself whole";

        // A server of its own: a client the system kills in the middle of a cycle can leave
        // a server that no longer runs its clients.
        ServerRestartEndToEnd::SetUp();
        if (! (HasFatalFailure() || IsSkipped()))
            server.startForTheTest();
    }

    void TearDown() override
    {
        ServerRestartEndToEnd::TearDown();
        application.reset();
        unlockedGroup.reset();
        lockedGroup.reset();
    }

    /** The show's files, then the home and the project with the tone, the loop and each of
        them on a key (writeShow); returns the project file. */
    juce::File writeLargeShow()
    {
        for (int i = 0; i < showFiles; ++i)
        {
            showAudio.add (folder.get().getChildFile ("show/" + juce::String (i) + ".wav"));
            showAudio.getLast().getParentDirectory().createDirectory();
            // A square wave, a little different in each file: quick to write, never silent.
            const int halfPeriod = 40 + 7 * i;
            writeFloatTestFile (showAudio.getLast(), 2, showFileFrames, fileRate,
                                [halfPeriod] (int, int at) { return (at / halfPeriod) % 2 == 0 ? 0.25f : -0.25f; });
        }

        return writeShow (false, EqualizerWindow::closed, showAudio);
    }

    /** Starts the program in the group, locking as it does by default or under a limit that
        refuses its locks; waits until its device runs and the show is loaded, presses the
        tone key and listens, and quits it. */
    Run play (const juce::File& projectFile, MemoryCgroup& group, bool locking)
    {
        Run run;
        const auto procs = group.getProcsFile().getFullPathName().toStdString();
        inProgramProcess = [path = procs.c_str(), locking]
        {
            const int fd = ::open (path, O_WRONLY);
            const bool joined = fd >= 0 && ::write (fd, "0", 1) == 1;

            if (fd >= 0)
                ::close (fd);

            // Threads' stacks as large as a user may make them: reserved, and only the
            // touched pages take memory, unless they are locked whole.
            rlimit stack {};
            ::getrlimit (RLIMIT_STACK, &stack);
            stack.rlim_cur = stack.rlim_max == RLIM_INFINITY ? threadStackBytes : std::min (stack.rlim_max, threadStackBytes);

            if (! joined || ::setrlimit (RLIMIT_STACK, &stack) != 0)
                return false;

            if (locking)
                return true;

            // As a user outside the audio group: without the capability (gone for good, not
            // given back at the start of the program), under a limit.
            ::prctl (PR_CAPBSET_DROP, CAP_IPC_LOCK, 0, 0, 0);
            const rlimit limit { unlockedLimitBytes, unlockedLimitBytes };
            return ::setrlimit (RLIMIT_MEMLOCK, &limit) == 0;
        };

        const auto finish = [&]
        {
            run.peakBytes = group.getPeakBytes();
            run.oomKills = group.getOomKills();
            recorder.reset();
            return run;
        };

        if (! openRecorder())
        {
            ADD_FAILURE() << "no JACK server answers";
            return finish();
        }

        launch (projectFile);
        if (HasFatalFailure())
            return finish();

        // The device opens at start and once more a little later; from then on it runs. The
        // show is loaded once its audio is in the program's memory (parts are anonymous
        // memory), with as much of the rest as the program had before.
        const auto pid = application->getPid();
        const auto ended = [this] { return application->hasEnded(); };

        if (! waitFor ([&] { return recorder->getWatchedRegistrations() >= 2 || ended(); }, startupTimeoutMs) || ended()
            || ! waitForOutputs()
            || ! waitFor ([&] { return statusKiBOf (pid, "RssAnon") * 1024 >= showBytes || ended(); }, startupTimeoutMs) || ended())
        {
            ADD_FAILURE() << "the program " << (ended() ? "ended (exit code " + juce::String (application->getExitCode()) + ")" : "stalled")
                          << " before its device ran with the show loaded";
            return finish();
        }

        run.lockedKiB = statusKiBOf (pid, "VmLck");
        run.residentKiB = statusKiBOf (pid, "VmRSS");
        focusWindow();

        if (! HasFatalFailure())
        {
            run.sounded = waitForSound (sendKey (toneKey, true)) >= 0;
            keys->release (toneKey);
        }

        if (! ended())
            quit();

        return finish();
    }

    juce::String whyNoGroup;
    std::unique_ptr<MemoryCgroup> unlockedGroup, lockedGroup;
    juce::Array<juce::File> showAudio;
};
} // namespace

TEST_F (MemoryLimitEndToEnd, TheProgramLockingItsAudioMemoryPlaysWithinAMarginOfItsUnlockedPeak)
{
    const auto projectFile = writeLargeShow();
    ASSERT_FALSE (HasFatalFailure());
    std::printf ("[ memory   ] the program: %s; a show of %.0f MiB of audio\n", program.toRawUTF8(), showBytes / (double) mebibyte);

    const auto unlocked = play (projectFile, *unlockedGroup, false);
    ASSERT_FALSE (HasFailure()) << "unlocked";
    ASSERT_TRUE (unlocked.sounded) << "the unlocked program's key played nothing";
    ASSERT_GT (unlocked.peakBytes, 0) << "the system does not tell the group's peak";
    EXPECT_LE (unlocked.lockedKiB * 1024, (juce::int64) unlockedLimitBytes) << "the unlocked run locked more than its limit";

    lockedGroup = MemoryCgroup::make (whyNoGroup);
    ASSERT_NE (lockedGroup, nullptr) << whyNoGroup;
    const auto limit = unlocked.peakBytes + marginBytes;
    ASSERT_TRUE (lockedGroup->setLimit (limit));
    const auto locked = play (projectFile, *lockedGroup, true);

    std::printf ("[ memory   ] peak of the program's group: unlocked %.1f MiB, locked %.1f MiB (limit %.1f MiB); after the load, "
                 "locked: %.1f MiB and %.1f MiB, resident: %.1f MiB and %.1f MiB\n",
                 unlocked.peakBytes / (double) mebibyte, locked.peakBytes / (double) mebibyte, limit / (double) mebibyte,
                 unlocked.lockedKiB / 1024.0, locked.lockedKiB / 1024.0, unlocked.residentKiB / 1024.0, locked.residentKiB / 1024.0);

    EXPECT_EQ (locked.oomKills, 0) << "the system killed the locked program for want of memory";
    EXPECT_TRUE (locked.sounded) << "the locked program's key played nothing";

    // The figures are those of a program that locked the show's audio.
    EXPECT_GE (locked.lockedKiB * 1024, showBytes);
}
