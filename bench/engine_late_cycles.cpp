// Late device cycles beside the heaviest analysis. The project's graph plays on a JACK
// device as the application builds it: the player with 36 looping voices on four audio
// files (eight channels), into the equalizer (eight channels, 4x oversampling, seven bands)
// and from it to the device's two outputs. The equalizer's analyser runs at its heaviest
// ("Analog Band Analyzer", 32 bands per octave, "High - Slow Response", all eight channels)
// with the display's background repaint at scale 2, or is stopped as a closed window stops
// it. Halves of 20 s each (1 s in a token run) alternate: without, with, without, with.
//
// The JACK server is the one JACK_DEFAULT_SERVER names when a device opens on it (the test
// suite's), otherwise a dummy server of its own without real-time scheduling (jackd
// --no-realtime -d dummy -r 48000 -p 512). Without either the benchmark is skipped.
//
// A late cycle, judged in the device callback around everything the application runs in
// it: its callback started more than a period and a quarter after the previous one (the
// server woke the client late, or the previous cycle held it up), or its processing took
// longer than a period. A quarter period is beyond the wake-up jitter of an idle machine
// and well inside the second period a double-buffered device still holds. The cycle after
// a device (re)start and cycles across the change of halves are not judged.
//
// Counters: the cycles judged and the late cycles of each condition (both halves), each
// half's late cycles, the spread (the larger difference between the two halves of one
// condition), what the analyser adds per half ((with - without) / 2; goal: no more than the
// spread), the periods missed in long gaps (an interval of n periods misses n - 1), JACK's
// own xrun count, the longest start-to-start interval and the longest processing of each
// condition, and the frames the display drew.

#include "BenchMain.h"
#include "HeaviestAnalysis.h"

#include "engine/player/PlakorPluginFormat.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/EqualizerProcessorType.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "model/Project.h"
#include "processor/oversampling/OversamplingEdits.h"
#include "support/JackServer.h"
#include "support/PlayerStack.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using NodeID = juce::AudioProcessorGraph::NodeID;

constexpr int numVoices = 36;
constexpr int numChannels = 8;
constexpr int numFiles = 4;
constexpr double fileSeconds = 10.0;
constexpr double fileRate = 48000.0;
constexpr int oversamplingFactor = 4;
const VxLib::DisplayTransformer display { 800, 400, std::log (20.0f), std::log (20000.0f) };

/** What the device callback saw during one half. Written by the audio thread only, read
    once the half is over. */
struct CycleTally
{
    std::atomic<int> cycles { 0 }, late { 0 }, lateStarts { 0 }, overruns { 0 }, missedPeriods { 0 };
    std::atomic<double> longestIntervalMs { 0.0 }, longestIntervalAtMs { 0.0 }, longestProcessingMs { 0.0 };

    /** `atMs`: when the cycle started, from the start of the half. */
    void add (double intervalMs, double processingMs, double periodMs, double atMs) noexcept
    {
        const bool lateStart = intervalMs > 1.25 * periodMs;
        const bool overrun = processingMs > periodMs;
        cycles.store (cycles.load() + 1);
        lateStarts.store (lateStarts.load() + (lateStart ? 1 : 0));
        overruns.store (overruns.load() + (overrun ? 1 : 0));
        late.store (late.load() + (lateStart || overrun ? 1 : 0));
        // A gap of several periods is one late cycle but several periods the server had no audio for.
        missedPeriods.store (missedPeriods.load() + std::max (0, (int) std::lround (intervalMs / periodMs) - 1));

        if (intervalMs > longestIntervalMs.load())
        {
            longestIntervalMs.store (intervalMs);
            longestIntervalAtMs.store (atMs);
        }

        longestProcessingMs.store (std::max (longestProcessingMs.load(), processingMs));
    }
};

constexpr int numHalves = 4;

/** Times each device cycle around the callback it wraps (the project's device wrapper):
    when the callback started after the previous one, and how long it ran. While it lives
    it takes the wrapped callback's place with the device manager. Cycles count towards
    the half the message thread names; both ends of an interval must lie in it.
    Audio thread: the callback, allocation- and lock-free; message thread: construction,
    countInto, reading the tallies after a half, destruction. The device manager and the
    wrapped callback outlive this one. */
class CycleTimer final : public juce::AudioIODeviceCallback
{
public:
    CycleTimer (juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& callbackToTime)
        : devices (deviceManager), inner (callbackToTime)
    {
        devices.removeAudioCallback (&inner);
        devices.addAudioCallback (this);
    }

    ~CycleTimer() override { devices.removeAudioCallback (this); }

    /** Cycles from now on count towards half `index` (-1: none). */
    void countInto (int index) noexcept
    {
        halfStart.store (Clock::now().time_since_epoch().count());
        half.store (index);
    }

    const CycleTally& getTally (int index) const noexcept { return tallies[(size_t) index]; }
    float getPeakOutput() const noexcept { return peakOutput.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = Clock::now();
        inner.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        const auto end = Clock::now();
        const int index = half.load();

        if (index >= 0 && index == previousHalf && sampleRate > 0.0)
            tallies[(size_t) index].add (std::chrono::duration<double, std::milli> (start - previousStart).count(),
                                         std::chrono::duration<double, std::milli> (end - start).count(),
                                         1000.0 * numSamples / sampleRate,
                                         std::chrono::duration<double, std::milli> (start.time_since_epoch() - Clock::duration (halfStart.load())).count());

        previousStart = start;
        previousHalf = index;

        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                peakOutput.store (std::max (peakOutput.load(), juce::FloatVectorOperations::findMaximum (outputs[c], numSamples)));
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        sampleRate = device->getCurrentSampleRate();
        previousHalf = -1;  // the first cycle after a start has no previous one to be late after
        inner.audioDeviceAboutToStart (device);
    }

    void audioDeviceStopped() override { inner.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { inner.audioDeviceError (message); }

private:
    juce::AudioDeviceManager& devices;
    juce::AudioIODeviceCallback& inner;
    std::atomic<int> half { -1 };
    std::atomic<Clock::rep> halfStart { 0 };
    std::array<CycleTally, numHalves> tallies;
    std::atomic<float> peakOutput { 0.0f };
    double sampleRate = 0.0;
    Clock::time_point previousStart;
    int previousHalf = -1;
};

/** Stereo 16-bit WAV files of a few tones and some noise, different in each file. */
juce::Array<juce::File> writeAudioFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    juce::WavAudioFormat wav;
    const int length = (int) (fileSeconds * fileRate);
    std::mt19937 engine (5);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    juce::AudioBuffer<float> samples (2, length);

    for (int f = 0; f < numFiles; ++f)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                samples.setSample (c, i, 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * (110.0 * (f + 1) + 55.0 * c) * i / fileRate)
                                             + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1234.5 * (c + 1) * i / fileRate)
                                             + noise (engine));

        const auto file = folder.getChildFile ("voices" + juce::String (f) + ".wav");
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (samples, 0, length);
        files.add (file);
    }

    return files;
}

/** A looping item of file `fileId`, pitched a little, on one of four output pairs. */
VxLib::PlayPlanAction loopingItem (int fileId, int voice)
{
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = fileId;
    action.playMode = VxLib::PlayPlanAction::LoopToggle;
    action.pitch = 0.9 + 0.2 * (voice % 7) / 6.0;
    action.startPosition = 0.02 * (voice % 10);
    action.endPosition = 0.95;
    action.xFadeTime = 0.05;
    action.attackTime = 0.01;
    action.volume = -24.0;
    action.pan = -0.5 + (voice % 5) * 0.25;
    action.routing = VxLib::ChannelMixerArray<float> (0);
    const int pair = voice % (numChannels / 2);
    action.routing.setGain (0, 2 * pair, 1.0f);
    action.routing.setGain (1, 2 * pair + 1, 1.0f);
    return action;
}

/** Seven bands a mix engineer might leave on a bus: Butterworth low and high cuts, two
    shelves, three bells. */
void setBands (VxLib::EqualizerPlugin& equalizer)
{
    struct Band
    {
        int type;
        double frequency, gain;
        int order;
    };

    constexpr Band bands[] = { { 21, 30.0, 0.0, 4 }, { 6, 120.0, 2.0, 1 }, { 10, 350.0, -3.0, 1 }, { 10, 1200.0, 1.5, 1 },
                               { 10, 4000.0, -2.0, 1 }, { 7, 9000.0, 2.5, 1 }, { 14, 18000.0, 0.0, 4 } };
    equalizer.clearBands();

    for (int k = 0; k < (int) std::size (bands); ++k)
    {
        auto& band = equalizer.getBand (k);
        band.setType (bands[k].type);
        band.setPlainValue (VxLib::BandSlot::frequency, bands[k].frequency);
        band.setPlainValue (VxLib::BandSlot::gain, bands[k].gain);
        band.setPlainValue (VxLib::BandSlot::order, bands[k].order);
    }
}

VxLib::EqualizerPlugin* findEqualizer (juce::AudioProcessorGraph& graph, NodeID id)
{
    if (auto* node = graph.getNodeForId (id))
        if (auto* wrapper = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (node->getProcessor()))
            return dynamic_cast<VxLib::EqualizerPlugin*> (&wrapper->getInnerProcessor());

    return nullptr;
}

/** The JACK device: on the server JACK_DEFAULT_SERVER names, or else on a dummy server of
    our own. The reason when neither opens. */
struct JackDevice
{
    juce::String open()
    {
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

        if (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isNotEmpty() && openDevice().isEmpty())
            return {};

        ownServer = std::make_unique<plakoris::test::JackServer> ("plakoris-late-cycles-" + juce::String (::getpid()));
        ::setenv ("JACK_DEFAULT_SERVER", ownServer->name.toRawUTF8(), 1);

        switch (ownServer->start())
        {
            case plakoris::test::JackServer::Start::ready: break;
            case plakoris::test::JackServer::Start::noJackd: return "no JACK server given and jackd is not installed";
            case plakoris::test::JackServer::Start::notReady: return "no JACK server given and a dummy jackd of our own did not come up";
        }

        const auto error = openDevice();
        return error.isEmpty() ? juce::String() : "no device opens on our dummy JACK server: " + error;
    }

    /** A fresh manager each time: one scans its device types only once. */
    juce::String openDevice()
    {
        devices = std::make_unique<plakoris::test::JackDeviceManager>();
        auto error = devices->initialise (2, 2, nullptr, false);
        return error.isNotEmpty() || devices->getCurrentAudioDevice() != nullptr ? error : juce::String ("no device");
    }

    ~JackDevice()
    {
        devices.reset();
        ownServer.reset();
    }

    std::unique_ptr<plakoris::test::JackServer> ownServer;
    std::unique_ptr<plakoris::test::JackDeviceManager> devices;
};

struct HalfFigures
{
    int cycles = 0, late = 0, lateStarts = 0, overruns = 0, missedPeriods = 0, xruns = 0;
    double longestIntervalMs = 0.0, longestIntervalAtMs = 0.0, longestProcessingMs = 0.0;
    long framesDrawn = 0;
};

void BM_LateCyclesBesideTheHeaviestAnalysis (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const plakoris::test::TemporaryHome home;  // the equalizer keeps settings and presets below HOME
    const plakoris::test::TemporaryFolder folder;
    JackDevice jack;

    if (const auto problem = jack.open(); problem.isNotEmpty())
    {
        PlakorisBench::skipRun (state, problem.toStdString());
        return;
    }

    auto& devices = *jack.devices;
    plakoris::test::PlayerStack stack (numChannels, VxLib::AudioPool::projectCacheBudget,
                                       [&devices] (VxLib::PluginHostEnvironment& environment, ProjectServices& services) {
                                           services.deviceManager = &devices;
                                           auto format = std::make_unique<VxLib::VLMAudioPluginFormat>();
                                           format->addProcessorType (VxLib::makeEqualizerProcessorType());
                                           environment.addFormat (std::move (format));
                                       });
    PlakorPluginFormat::installPlayer (*stack.environment, *stack.processor);
    ProjectContainer::newProject (*stack.projectServices, stack.container, nullptr);
    auto& project = *stack.container->getProject();
    auto& document = project.getPluginHostDocument();
    auto& graph = document.getPluginGraph().graph;

    // The device drives the project's callback through the timer.
    CycleTimer timer (devices, document.getDeviceWrapper());

    const NodeID player { VxLib::PluginHostDocument::playerNodeId }, output { VxLib::PluginHostDocument::audioOutputNodeId };
    const auto playerReachesOutput = [&] { return graph.isConnected ({ { player, 0 }, { output, 0 } }) && graph.isConnected ({ { player, 1 }, { output, 1 } }); };

    if (! plakoris::test::runMessageLoopUntil (playerReachesOutput))
    {
        state.SkipWithError ("the player did not reach the device's outputs");
        return;
    }

    // The equalizer between the player's eight channels and the device's two outputs.
    auto description = VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal");
    description.numInputChannels = description.numOutputChannels = numChannels;
    const auto equalizerId = document.getPluginGraph().addPlugin (description, { 0.6, 0.5 });
    plakoris::test::runMessageLoopUntil ([&] { return findEqualizer (graph, equalizerId) != nullptr; });
    auto* equalizer = findEqualizer (graph, equalizerId);

    if (equalizer == nullptr || equalizer->getTotalNumInputChannels() != numChannels)
    {
        state.SkipWithError ("no eight-channel equalizer in the graph");
        return;
    }

    bool connected = true;

    for (int c = 0; c < numChannels; ++c)
    {
        graph.removeConnection ({ { player, c }, { output, c } });
        connected = graph.addConnection ({ { player, c }, { equalizerId, c } }) && connected;
    }

    for (int c = 0; c < 2; ++c)
        connected = graph.addConnection ({ { equalizerId, c }, { output, c } }) && connected;

    setBands (*equalizer);
    VxLib::OversamplingEdits::chooseFactor (equalizer->getOversamplingConfiguration(), oversamplingFactor);
    VxLib::OversamplingEdits::applyOversamplingChange (*equalizer);

    if ((int) equalizer->getOversamplingManager<float>().factor != oversamplingFactor)
    {
        state.SkipWithError ("the equalizer did not take its oversampling factor");
        return;
    }

    auto& analyser = equalizer->getAnalyzerThread();
    PlakorisBench::applyHeaviestAnalysis (equalizer->getAnalyzerConfiguration(), numChannels);
    analyser.setDisplayTransformer (display);
    analyser.stopAnalysis();

    // The voices: every file loaded, then 36 looping items started as keys start them.
    auto& pool = *ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
    std::vector<int> fileIds;

    for (const auto& file : writeAudioFiles (folder.get()))
    {
        int status = 0;
        fileIds.push_back (pool.registerFile (file.getFullPathName(), status));
    }

    const auto rate = devices.getCurrentAudioDevice()->getCurrentSampleRate();

    if (! connected || fileIds.size() != (size_t) numFiles || *std::min_element (fileIds.begin(), fileIds.end()) < 0
        || ! plakoris::test::runMessageLoopUntil ([&] { return pool.getLoadingProgress().empty(); }))
    {
        state.SkipWithError ("the graph could not be connected or the audio files did not load");
        return;
    }

    for (int v = 0; v < numVoices; ++v)
        project.getAudioPool().executePlayPlanAction (loopingItem (fileIds[(size_t) (v % numFiles)], v), VxLib::Trigger::forKey (v), rate);

    if (! plakoris::test::runMessageLoopUntil ([&] { return pool.getNumVoices() == numVoices && timer.getPeakOutput() > 0.01f; }))
    {
        state.SkipWithError ("the voices did not reach the device");
        return;
    }

    const int halfMs = PlakorisBench::tokenRun() ? 1000 : 20000;
    std::array<HalfFigures, numHalves> halves;
    std::unique_ptr<PlakorisBench::BackgroundSpectrumPainter> painter;
    bool analysed = true;

    for (auto _ : state)
    {
        for (int h = 0; h < numHalves; ++h)
        {
            const bool withAnalyser = h % 2 == 1;

            if (withAnalyser)
            {
                painter = std::make_unique<PlakorisBench::BackgroundSpectrumPainter> (analyser, display);
                analyser.rebuildAnalyzer();
                analysed = plakoris::test::runMessageLoopUntil ([&] { return painter->getFramesDrawn() > 0; }) && analysed;
            }
            else
            {
                // As the equalizer's window closes: the display goes, the analysis stops.
                painter.reset();
                analyser.stopAnalysis();
                plakoris::test::runMessageLoopUntil ([&] { return analyser.isIdle(); });
            }

            auto* device = devices.getCurrentAudioDevice();
            const int xrunsBefore = device != nullptr ? device->getXRunCount() : 0;
            const long framesBefore = painter != nullptr ? painter->getFramesDrawn() : 0;
            timer.countInto (h);
            plakoris::test::runMessageLoopFor (halfMs);
            timer.countInto (-1);

            auto& figures = halves[(size_t) h];
            const auto& tally = timer.getTally (h);
            figures.cycles = tally.cycles.load();
            figures.late = tally.late.load();
            figures.lateStarts = tally.lateStarts.load();
            figures.overruns = tally.overruns.load();
            figures.missedPeriods = tally.missedPeriods.load();
            figures.longestIntervalMs = tally.longestIntervalMs.load();
            figures.longestIntervalAtMs = tally.longestIntervalAtMs.load();
            figures.longestProcessingMs = tally.longestProcessingMs.load();
            figures.xruns = (device != nullptr ? device->getXRunCount() : 0) - xrunsBefore;
            figures.framesDrawn = painter != nullptr ? painter->getFramesDrawn() - framesBefore : 0;
        }
    }

    painter.reset();
    analyser.stopAnalysis();
    const int voicesAtEnd = pool.getNumVoices();

    for (const auto& figures : halves)
        if (figures.cycles == 0)
            state.SkipWithError ("a half saw no device cycles");

    if (! analysed)
        state.SkipWithError ("the analyser delivered nothing to the display before a half with it");

    if (voicesAtEnd != numVoices)
        state.SkipWithError (("voices playing at the end: " + std::to_string (voicesAtEnd)).c_str());

    const auto& off1 = halves[0];
    const auto& on1 = halves[1];
    const auto& off2 = halves[2];
    const auto& on2 = halves[3];
    const int spread = std::max (std::abs (off1.late - off2.late), std::abs (on1.late - on2.late));
    const double adds = 0.5 * ((on1.late + on2.late) - (off1.late + off2.late));

    state.counters["cycles_without"] = off1.cycles + off2.cycles;
    state.counters["cycles_with"] = on1.cycles + on2.cycles;
    state.counters["late_without"] = off1.late + off2.late;
    state.counters["late_with"] = on1.late + on2.late;
    state.counters["late_without_1"] = off1.late;
    state.counters["late_without_2"] = off2.late;
    state.counters["late_with_1"] = on1.late;
    state.counters["late_with_2"] = on2.late;
    state.counters["late_spread"] = spread;
    state.counters["analyser_adds_per_half"] = adds;
    state.counters["missed_periods_without"] = off1.missedPeriods + off2.missedPeriods;
    state.counters["missed_periods_with"] = on1.missedPeriods + on2.missedPeriods;
    state.counters["jack_xruns_without"] = off1.xruns + off2.xruns;
    state.counters["jack_xruns_with"] = on1.xruns + on2.xruns;
    state.counters["longest_interval_ms_without"] = std::max (off1.longestIntervalMs, off2.longestIntervalMs);
    state.counters["longest_interval_ms_with"] = std::max (on1.longestIntervalMs, on2.longestIntervalMs);
    state.counters["longest_processing_ms_without"] = std::max (off1.longestProcessingMs, off2.longestProcessingMs);
    state.counters["longest_processing_ms_with"] = std::max (on1.longestProcessingMs, on2.longestProcessingMs);
    state.counters["display_frames"] = (double) (on1.framesDrawn + on2.framesDrawn);
    state.SetLabel ("goal analyser_adds_per_half <= late_spread");

    std::printf ("halves of %d ms, period %d samples at %.0f Hz, JACK server %s\n", halfMs,
                 devices.getCurrentAudioDevice() != nullptr ? devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples() : 0, rate,
                 juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).toRawUTF8());

    for (int h = 0; h < numHalves; ++h)
    {
        const auto& f = halves[(size_t) h];
        std::printf ("  %-16s cycles %5d  late %4d (late starts %d, overruns %d), periods missed %d, JACK xruns %d;"
                     " longest interval %.2f ms (at %.0f ms), longest processing %.2f ms; display frames %ld\n",
                     h % 2 == 1 ? "with analyser" : "without analyser", f.cycles, f.late, f.lateStarts, f.overruns, f.missedPeriods,
                     f.xruns, f.longestIntervalMs, f.longestIntervalAtMs, f.longestProcessingMs, f.framesDrawn);
    }
}
} // namespace

BENCHMARK (BM_LateCyclesBesideTheHeaviestAnalysis)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
