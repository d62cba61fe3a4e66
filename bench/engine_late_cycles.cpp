// Late device cycles of the project's graph as the application builds it on a JACK device:
// the player with 36 looping voices into the equalizer (eight channels, 4x oversampling)
// and from it to the device's two outputs.
//
// BM_LateCyclesBesideTheHeaviestAnalysis: voices on four audio files, seven bands. The
// equalizer's analyser runs at its heaviest ("Analog Band Analyzer", 32 bands per octave,
// "High - Slow Response", all eight channels) with the display's background repaint at
// scale 2, or is stopped as a closed window stops it. Halves of 20 s each (1 s in a token
// run) alternate: without, with, without, with. The JACK server is the one
// JACK_DEFAULT_SERVER names when a device opens on it (the test suite's), otherwise a
// dummy server of its own without real-time scheduling (jackd --no-realtime -d dummy -r
// 48000 -p 512). Without either the benchmark is skipped.
//
// BM_CopyingClient/small_pages and /huge_pages: the floor of the show's memory traffic on
// this machine. A JACK client of the benchmark's own, alone on a dummy server of its own
// with real-time scheduling (jackd -R -P 70 -d dummy -r 48000 -p 256; the period from
// PLAKORIS_LATE_CYCLES_PERIOD), that copies per cycle what the show's voices read: a
// period of samples from each channel of 36 stereo 30 s parts, made and locked as the
// pool makes parts, in small or in huge pages. Counted over 24 s
// (PLAKORIS_LATE_CYCLES_SECONDS; 1 s in a token run). Printed, not judged.
//
// BM_LateCyclesBesideATrivialClient/small_pages and /huge_pages: a show as a performer
// plays one: 36 voices of 36 different 30 s stereo files, 50 bands, the heaviest analysis
// shown, on such a server, beside a trivial JACK client of the benchmark's own on the same
// server, counted over the same time, with the parts in small pages (the program's
// default) or in huge pages. Both are printed; the program's default is judged. The check:
// the program's cycles still running a period after they started (overruns) are, at 256
// frames or more, no more than the trivial client's plus one per 10 s; below 256 frames no
// more than the copying client's (the better of its two page sizes, measured before in the
// same run: the benchmarks run in the order above) plus one per 10 s.
// PLAKORIS_LATE_CYCLES_LOCK=0 measures without the memory lock, PLAKORIS_LATE_CYCLES_WARM=0
// without the part warmer.
//
// These are skipped where this process may not start a real-time server (neither root
// nor a real-time priority limit of 70), and in builds with sanitizers, which cannot play
// the show in real time.
//
// BM_IdleThenPlay: the same show with no voice, its files and the parts where the voices
// start untouched for a while (PLAKORIS_IDLE_SECONDS; 120 s with PLAKORIS_IDLE_THEN_PLAY_FULL
// set, else 5 s, 1 s in a token run), then 36 keys at once, counted for the next 6 s beside
// the trivial client. The check: no more overruns than the trivial client's.
//
// A late cycle, judged in the device callback around everything the application runs in
// it: its callback started more than a period and a quarter after the previous one (the
// server woke the client late, or the previous cycle held it up), or its processing took
// longer than a period (an overrun: still running when the next period is due). A quarter
// period is beyond the wake-up jitter of an idle machine and well inside the second period
// a double-buffered device still holds. Also counted: cycles that ended after the time the
// server's frame timer gives for the start of the next cycle; on a guest whose server
// thread is itself woken late this follows the server's lateness more than the client's,
// so it is printed, not judged. Periods missed: an interval of n periods misses n - 1;
// each is a period the server played as silence for the client (the silent periods). The trivial client is judged the same way in its own callback. The
// cycle after a device (re)start and cycles across the change of halves are not judged.
//
// Counters: the cycles judged and the late cycles of each condition (both halves), each
// half's late cycles, the spread (the larger difference between the two halves of one
// condition), what the analyser adds per half ((with - without) / 2; goal: no more than the
// spread), the periods missed in long gaps (an interval of n periods misses n - 1), JACK's
// own xrun count, the longest start-to-start interval and the longest and mean processing
// of each condition, and the frames the display drew; for the trivial client's peer the same
// figures of both clients, and the process's resident and locked memory.

#include "BenchMain.h"
#include "HeaviestAnalysis.h"

#include "engine/player/PlakorPluginFormat.h"
#include "engine/pool/AudioSampleBufferVx.h"
#include "engine/pool/PartWarmer.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "equalizer/EqualizerProcessorType.h"
#include "foundation/AudioMemoryLock.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "model/Project.h"
#include "processor/oversampling/OversamplingEdits.h"
#include "support/JackServer.h"
#include "support/PlayerStack.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using NodeID = juce::AudioProcessorGraph::NodeID;

constexpr int numVoices = 36;
constexpr int numChannels = 8;
constexpr double fileRate = 48000.0;
constexpr int oversamplingFactor = 4;
const VxLib::DisplayTransformer display { 800, 400, std::log (20.0f), std::log (20000.0f) };

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumentedBuild = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer)
constexpr bool instrumentedBuild = true;
 #else
constexpr bool instrumentedBuild = false;
 #endif
#else
constexpr bool instrumentedBuild = false;
#endif

int environmentNumber (const char* name, int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (name, {});
    return text.isNotEmpty() ? text.getIntValue() : fallback;
}

/** What one client's callback saw during one half. Written by its audio thread only,
    read once the half is over. */
struct CycleTally
{
    std::atomic<int> cycles { 0 }, late { 0 }, lateStarts { 0 }, overruns { 0 }, missedPeriods { 0 }, pastDeadline { 0 };
    std::atomic<double> longestIntervalMs { 0.0 }, longestIntervalAtMs { 0.0 }, longestProcessingMs { 0.0 }, totalProcessingMs { 0.0 };

    /** `atMs`: when the cycle started, from the start of the half. */
    void add (double intervalMs, double processingMs, double periodMs, double atMs, bool endedPastDeadline) noexcept
    {
        const bool lateStart = intervalMs > 1.25 * periodMs;
        const bool overrun = processingMs > periodMs;
        cycles.store (cycles.load() + 1);
        lateStarts.store (lateStarts.load() + (lateStart ? 1 : 0));
        overruns.store (overruns.load() + (overrun ? 1 : 0));
        late.store (late.load() + (lateStart || overrun ? 1 : 0));
        pastDeadline.store (pastDeadline.load() + (endedPastDeadline ? 1 : 0));
        // A gap of several periods is one late cycle but several periods the server had no audio for.
        missedPeriods.store (missedPeriods.load() + std::max (0, (int) std::lround (intervalMs / periodMs) - 1));

        if (intervalMs > longestIntervalMs.load())
        {
            longestIntervalMs.store (intervalMs);
            longestIntervalAtMs.store (atMs);
        }

        longestProcessingMs.store (std::max (longestProcessingMs.load(), processingMs));
        totalProcessingMs.store (totalProcessingMs.load() + processingMs);
    }
};

constexpr int numHalves = 4;

/** The deadline of the JACK server's current cycle: when the server starts the next one.
    Read from the server's frame timer through any client of this process, so that the
    program's cycles and the trivial client's are judged against the same times.
    Real-time safe (reads shared memory). */
struct ServerDeadline
{
    std::atomic<jack_client_t*> client { nullptr };

    /** Microseconds on JACK's clock; 0 when no client can tell. */
    jack_time_t ofCurrentCycle() const noexcept
    {
        jack_nframes_t frames = 0;
        jack_time_t current = 0, next = 0;
        float periodUsecs = 0.0f;
        auto* c = client.load();
        return c != nullptr && jack_get_cycle_times (c, &frames, &current, &next, &periodUsecs) == 0 ? next : 0;
    }

    static bool passed (jack_time_t deadline) noexcept { return deadline != 0 && jack_get_time() > deadline; }
};

/** Counts one client's cycles into the half the message thread names; both ends of an
    interval must lie in it. Audio thread: record, allocation- and lock-free; message
    thread: countInto and reading the tallies after a half. */
class CycleCounter
{
public:
    /** Cycles from now on count towards half `index` (-1: none). */
    void countInto (int index) noexcept
    {
        halfStart.store (Clock::now().time_since_epoch().count());
        half.store (index);
    }

    const CycleTally& getTally (int index) const noexcept { return tallies[(size_t) index]; }

    /** The first cycle after a (re)start has no previous one to be late after. */
    void restart (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        previousHalf = -1;
    }

    void record (Clock::time_point start, Clock::time_point end, int numSamples, bool endedPastDeadline) noexcept
    {
        const int index = half.load();

        if (index >= 0 && index == previousHalf && sampleRate > 0.0)
            tallies[(size_t) index].add (std::chrono::duration<double, std::milli> (start - previousStart).count(),
                                         std::chrono::duration<double, std::milli> (end - start).count(),
                                         1000.0 * numSamples / sampleRate,
                                         std::chrono::duration<double, std::milli> (start.time_since_epoch() - Clock::duration (halfStart.load())).count(),
                                         endedPastDeadline);

        previousStart = start;
        previousHalf = index;
    }

private:
    std::atomic<int> half { -1 };
    std::atomic<Clock::rep> halfStart { 0 };
    std::array<CycleTally, numHalves> tallies;
    double sampleRate = 0.0;
    Clock::time_point previousStart;
    int previousHalf = -1;
};

/** Times each device cycle around the callback it wraps (the project's device wrapper):
    when the callback started after the previous one, how long it ran and whether it ended
    past the server's deadline. While it lives it takes the wrapped callback's place with
    the device manager. Audio thread: the callback, allocation- and lock-free; message
    thread: construction, the counter's countInto, reading the tallies after a half,
    destruction. The device manager, the wrapped callback and the deadline outlive this one. */
class CycleTimer final : public juce::AudioIODeviceCallback
{
public:
    CycleTimer (juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& callbackToTime, const ServerDeadline& serverDeadline)
        : devices (deviceManager), inner (callbackToTime), deadline (serverDeadline)
    {
        devices.removeAudioCallback (&inner);
        devices.addAudioCallback (this);
    }

    ~CycleTimer() override { devices.removeAudioCallback (this); }

    CycleCounter counter;
    float getPeakOutput() const noexcept { return peakOutput.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto cycleDeadline = deadline.ofCurrentCycle();
        const auto start = Clock::now();
        inner.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        const auto end = Clock::now();
        counter.record (start, end, numSamples, ServerDeadline::passed (cycleDeadline));

        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                peakOutput.store (std::max (peakOutput.load(), juce::FloatVectorOperations::findMaximum (outputs[c], numSamples)));
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        counter.restart (device->getCurrentSampleRate());
        inner.audioDeviceAboutToStart (device);
    }

    void audioDeviceStopped() override { inner.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { inner.audioDeviceError (message); }

private:
    juce::AudioDeviceManager& devices;
    juce::AudioIODeviceCallback& inner;
    const ServerDeadline& deadline;
    std::atomic<float> peakOutput { 0.0f };
};

/** A JACK client of the benchmark's own with one output port, connected to the server's
    first playback port; its cycles are counted as the program's are. Message thread: open,
    close, the counter's countInto and tallies; the process callback a subclass gives runs on
    JACK's real-time thread (allocation- and lock-free). A subclass closes the client in its
    own destructor, before what its callback reads goes. */
class CountedJackClient
{
public:
    virtual ~CountedJackClient() { close(); }

    /** The reason when it does not run; `what` names the client in it. */
    juce::String open (const juce::String& name, const juce::String& what, JackProcessCallback process)
    {
        jack_status_t status {};
        client = jack_client_open (name.toRawUTF8(), JackNoStartServer, &status);

        if (client == nullptr)
            return what + " did not open (status " + juce::String ((int) status) + ")";

        port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        counter.restart ((double) jack_get_sample_rate (client));
        deadline.client.store (client);
        jack_set_process_callback (client, process, this);

        if (port == nullptr || jack_activate (client) != 0)
            return what + " did not activate";

        jack_connect (client, jack_port_name (port), "system:playback_1");
        return {};
    }

    void close()
    {
        deadline.client.store (nullptr);

        if (client != nullptr)
            jack_client_close (client);

        client = nullptr;
    }

    ServerDeadline deadline;
    CycleCounter counter;

protected:
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

/** The peer: a JACK client as small as jack_simple_client, one output port with a sine, on
    the same server as the program. */
class TrivialJackClient : public CountedJackClient
{
public:
    ~TrivialJackClient() override { close(); }

    juce::String open (const juce::String& name) { return CountedJackClient::open (name, "the trivial client", process); }

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<TrivialJackClient*> (static_cast<CountedJackClient*> (arg));
        const auto cycleDeadline = self.deadline.ofCurrentCycle();
        const auto start = Clock::now();
        auto* out = static_cast<float*> (jack_port_get_buffer (self.port, frames));

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            out[i] = 0.2f * std::sin (self.phase);
            self.phase = std::fmod (self.phase + 0.0575f, juce::MathConstants<float>::twoPi);
        }

        self.counter.record (start, Clock::now(), (int) frames, ServerDeadline::passed (cycleDeadline));
        return 0;
    }

    float phase = 0.0f;
};

/** The floor of the show's memory traffic: a JACK client that copies per cycle a period of
    samples from each channel of numVoices stereo parts, made and locked as the pool makes
    parts (in the page size asked for), into its output. */
class CopyingJackClient : public CountedJackClient
{
public:
    ~CopyingJackClient() override { close(); }

    juce::String open (const juce::String& name, double partSeconds)
    {
        const int length = (int) (partSeconds * fileRate);

        for (int v = 0; v < numVoices; ++v)
        {
            parts.push_back (std::make_unique<VxLib::AudioSampleBufferVx> (2, length, fileRate));

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (parts.back()->getWritePointer (c), 0.001f * (float) (v + c), length);

            positions.push_back ((length / numVoices) * v);
            locked += parts.back()->isLocked() ? 1 : 0;
        }

        return CountedJackClient::open (name, "the copying client", process);
    }

    int locked = 0;

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<CopyingJackClient*> (static_cast<CountedJackClient*> (arg));
        const auto cycleDeadline = self.deadline.ofCurrentCycle();
        const auto start = Clock::now();
        auto* out = static_cast<float*> (jack_port_get_buffer (self.port, frames));
        const int n = (int) std::min<jack_nframes_t> (frames, (jack_nframes_t) self.scratch.size());
        juce::FloatVectorOperations::clear (out, (int) frames);

        for (size_t v = 0; v < self.parts.size(); ++v)
        {
            auto& part = *self.parts[v];
            int& position = self.positions[v];

            if (position + n > part.getNumSamples())
                position = 0;

            for (int c = 0; c < 2; ++c)
            {
                // As a voice does: a copy out of the part, then a mix into the output.
                juce::FloatVectorOperations::copy (self.scratch.data(), part.getReadPointer (c, position), n);
                juce::FloatVectorOperations::add (out, self.scratch.data(), n);
            }

            position += n;
        }

        self.counter.record (start, Clock::now(), (int) frames, ServerDeadline::passed (cycleDeadline));
        return 0;
    }

    std::vector<std::unique_ptr<VxLib::AudioSampleBufferVx>> parts;
    std::vector<int> positions;
    std::array<float, 8192> scratch {};
};

/** Stereo 16-bit WAV files of a few tones and some noise, different in each file. */
juce::Array<juce::File> writeAudioFiles (const juce::File& folder, int numFiles, double seconds)
{
    juce::Array<juce::File> files;
    juce::WavAudioFormat wav;
    const int length = (int) (seconds * fileRate);
    std::mt19937 engine (5);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    juce::AudioBuffer<float> samples (2, length);

    for (int f = 0; f < numFiles; ++f)
    {
        for (int c = 0; c < 2; ++c)
        {
            const double step1 = juce::MathConstants<double>::twoPi * (110.0 + 13.0 * f + 55.0 * c) / fileRate;
            const double step2 = juce::MathConstants<double>::twoPi * 1234.5 * (c + 1) / fileRate;

            for (int i = 0; i < length; ++i)
                samples.setSample (c, i, 0.2f * (float) std::sin (step1 * i) + 0.1f * (float) std::sin (step2 * i) + noise (engine));
        }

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
void setSevenBands (VxLib::EqualizerPlugin& equalizer)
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

/** Every band a bell, spread over the audible range, small gains of either sign. */
void setAllBands (VxLib::EqualizerPlugin& equalizer)
{
    equalizer.clearBands();

    for (int k = 0; k < VxLib::EqualizerPlugin::numBands; ++k)
    {
        auto& band = equalizer.getBand (k);
        band.setType (10);
        band.setPlainValue (VxLib::BandSlot::frequency, 25.0 * std::pow (800.0, (k + 0.5) / VxLib::EqualizerPlugin::numBands));
        band.setPlainValue (VxLib::BandSlot::gain, k % 2 == 0 ? 1.5 : -1.5);
        band.setPlainValue (VxLib::BandSlot::order, 1);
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
    /** Uses the server JACK_DEFAULT_SERVER names when one is up, else starts one. */
    juce::String open()
    {
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

        if (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isNotEmpty() && openDevice().isEmpty())
            return {};

        return openOwnServer (512, plakoris::test::JackServer::Scheduling::normal);
    }

    /** Always on a dummy server of our own. */
    juce::String openOwnServer (int period, plakoris::test::JackServer::Scheduling scheduling)
    {
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ownServer = std::make_unique<plakoris::test::JackServer> ("plakoris-late-cycles-" + juce::String (::getpid()), period, scheduling);
        ::setenv ("JACK_DEFAULT_SERVER", ownServer->name.toRawUTF8(), 1);

        switch (ownServer->start())
        {
            case plakoris::test::JackServer::Start::ready: break;
            case plakoris::test::JackServer::Start::noJackd: return "no JACK server given and jackd is not installed";
            case plakoris::test::JackServer::Start::notReady: return "a dummy jackd of our own did not come up";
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

/** The process's resident and locked memory in MiB, from /proc/self/status. */
struct MemoryUse
{
    double residentMiB = 0.0, lockedMiB = 0.0;

    static MemoryUse now()
    {
        MemoryUse use;
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

        for (const auto& line : lines)
        {
            const auto kib = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

            if (line.startsWith ("VmRSS:"))
                use.residentMiB = kib / 1024.0;
            else if (line.startsWith ("VmLck:"))
                use.lockedMiB = kib / 1024.0;
        }

        return use;
    }
};

double loadAverage()
{
    double loads[1] {};
    return ::getloadavg (loads, 1) == 1 ? loads[0] : 0.0;
}

/** The project's graph on the device, the player through the equalizer to the outputs,
    its files registered and loaded. `problem` is empty when all is set. Message thread. */
class Show
{
public:
    struct Setup
    {
        int numFiles = 4;
        double fileSeconds = 10.0;
        bool allBands = false;
    };

    Show (plakoris::test::JackDeviceManager& deviceManager, const ServerDeadline& deadline, const juce::File& folder, const Setup& setup)
        : devices (deviceManager),
          stack (numChannels, VxLib::AudioPool::projectCacheBudget,
                 [this] (VxLib::PluginHostEnvironment& environment, ProjectServices& services) {
                     services.deviceManager = &devices;
                     auto format = std::make_unique<VxLib::VLMAudioPluginFormat>();
                     format->addProcessorType (VxLib::makeEqualizerProcessorType());
                     environment.addFormat (std::move (format));
                 })
    {
        PlakorPluginFormat::installPlayer (*stack.environment, *stack.processor);
        ProjectContainer::newProject (*stack.projectServices, stack.container, nullptr);
        project = stack.container->getProject();
        auto& document = project->getPluginHostDocument();
        auto& graph = document.getPluginGraph().graph;

        // The device drives the project's callback through the timer.
        timer = std::make_unique<CycleTimer> (devices, document.getDeviceWrapper(), deadline);

        const NodeID player { VxLib::PluginHostDocument::playerNodeId }, output { VxLib::PluginHostDocument::audioOutputNodeId };
        const auto playerReachesOutput = [&] { return graph.isConnected ({ { player, 0 }, { output, 0 } }) && graph.isConnected ({ { player, 1 }, { output, 1 } }); };

        if (! plakoris::test::runMessageLoopUntil (playerReachesOutput))
        {
            problem = "the player did not reach the device's outputs";
            return;
        }

        // The equalizer between the player's eight channels and the device's two outputs.
        auto description = VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal");
        description.numInputChannels = description.numOutputChannels = numChannels;
        const auto equalizerId = document.getPluginGraph().addPlugin (description, { 0.6, 0.5 });
        plakoris::test::runMessageLoopUntil ([&] { return findEqualizer (graph, equalizerId) != nullptr; });
        equalizer = findEqualizer (graph, equalizerId);

        if (equalizer == nullptr || equalizer->getTotalNumInputChannels() != numChannels)
        {
            problem = "no eight-channel equalizer in the graph";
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

        if (setup.allBands)
            setAllBands (*equalizer);
        else
            setSevenBands (*equalizer);

        VxLib::OversamplingEdits::chooseFactor (equalizer->getOversamplingConfiguration(), oversamplingFactor);
        VxLib::OversamplingEdits::applyOversamplingChange (*equalizer);

        if ((int) equalizer->getOversamplingManager<float>().factor != oversamplingFactor)
        {
            problem = "the equalizer did not take its oversampling factor";
            return;
        }

        auto& analyser = equalizer->getAnalyzerThread();
        PlakorisBench::applyHeaviestAnalysis (equalizer->getAnalyzerConfiguration(), numChannels);
        analyser.setDisplayTransformer (display);
        analyser.stopAnalysis();

        // Every file loaded before the voices start.
        pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool());

        for (const auto& file : writeAudioFiles (folder, setup.numFiles, setup.fileSeconds))
        {
            int status = 0;
            fileIds.push_back (pool->registerFile (file.getFullPathName(), status));
        }

        rate = devices.getCurrentAudioDevice()->getCurrentSampleRate();

        if (! connected || fileIds.size() != (size_t) setup.numFiles || *std::min_element (fileIds.begin(), fileIds.end()) < 0
            || ! plakoris::test::runMessageLoopUntil ([&] { return pool->getLoadingProgress().empty(); }))
            problem = "the graph could not be connected or the audio files did not load";
    }

    ~Show()
    {
        showAnalysis (false);
        timer.reset();
    }

    /** 36 looping items started as keys start them, at once; true once they all play and
        reach the device. */
    bool startVoices()
    {
        for (int v = 0; v < numVoices; ++v)
            project->getAudioPool().executePlayPlanAction (loopingItem (fileIds[(size_t) v % fileIds.size()], v), VxLib::Trigger::forKey (v), rate);

        return plakoris::test::runMessageLoopUntil ([&] { return pool->getNumVoices() == numVoices && timer->getPeakOutput() > 0.01f; });
    }

    /** As the equalizer's window opens (the display repaints from the analyser) or closes
        (the display goes, the analysis stops). False when the analyser delivered nothing. */
    bool showAnalysis (bool shown)
    {
        if (equalizer == nullptr)
            return true;

        auto& analyser = equalizer->getAnalyzerThread();

        if (shown)
        {
            painter = std::make_unique<PlakorisBench::BackgroundSpectrumPainter> (analyser, display);
            analyser.rebuildAnalyzer();
            return plakoris::test::runMessageLoopUntil ([&] { return painter->getFramesDrawn() > 0; });
        }

        painter.reset();
        analyser.stopAnalysis();
        return plakoris::test::runMessageLoopUntil ([&] { return analyser.isIdle(); });
    }

    juce::String problem;
    plakoris::test::JackDeviceManager& devices;
    plakoris::test::PlayerStack stack;
    Project* project = nullptr;
    VxLib::AudioPool* pool = nullptr;
    VxLib::EqualizerPlugin* equalizer = nullptr;
    std::unique_ptr<CycleTimer> timer;
    std::unique_ptr<PlakorisBench::BackgroundSpectrumPainter> painter;
    std::vector<int> fileIds;
    double rate = 0.0;
};

struct HalfFigures
{
    int cycles = 0, late = 0, lateStarts = 0, overruns = 0, missedPeriods = 0, pastDeadline = 0, xruns = 0;
    double longestIntervalMs = 0.0, longestIntervalAtMs = 0.0, longestProcessingMs = 0.0, meanProcessingMs = 0.0;
    long framesDrawn = 0;

    static HalfFigures of (const CycleTally& tally)
    {
        HalfFigures figures;
        figures.cycles = tally.cycles.load();
        figures.late = tally.late.load();
        figures.lateStarts = tally.lateStarts.load();
        figures.overruns = tally.overruns.load();
        figures.missedPeriods = tally.missedPeriods.load();
        figures.pastDeadline = tally.pastDeadline.load();
        figures.longestIntervalMs = tally.longestIntervalMs.load();
        figures.longestIntervalAtMs = tally.longestIntervalAtMs.load();
        figures.longestProcessingMs = tally.longestProcessingMs.load();
        figures.meanProcessingMs = figures.cycles > 0 ? tally.totalProcessingMs.load() / figures.cycles : 0.0;
        return figures;
    }

    void print (const char* who) const
    {
        std::printf ("  %-16s cycles %6d  late %5d (late starts %d, overruns %d), ended past the server's next-cycle time %d,"
                     " periods missed (silent) %d, JACK xruns %d; longest interval %.2f ms (at %.0f ms), longest processing %.2f ms, mean %.3f ms\n",
                     who, cycles, late, lateStarts, overruns, pastDeadline, missedPeriods, xruns, longestIntervalMs,
                     longestIntervalAtMs, longestProcessingMs, meanProcessingMs);
    }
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
    const ServerDeadline noDeadline;
    Show show (devices, noDeadline, folder.get(), {});

    if (show.problem.isNotEmpty())
    {
        state.SkipWithError (show.problem.toRawUTF8());
        return;
    }

    if (! show.startVoices())
    {
        state.SkipWithError ("the voices did not reach the device");
        return;
    }

    auto& timer = *show.timer;
    const int halfMs = PlakorisBench::tokenRun() ? 1000 : 20000;
    std::array<HalfFigures, numHalves> halves;
    bool analysed = true;

    for (auto _ : state)
    {
        for (int h = 0; h < numHalves; ++h)
        {
            const bool withAnalyser = h % 2 == 1;
            analysed = show.showAnalysis (withAnalyser) && analysed;

            auto* device = devices.getCurrentAudioDevice();
            const int xrunsBefore = device != nullptr ? device->getXRunCount() : 0;
            const long framesBefore = show.painter != nullptr ? show.painter->getFramesDrawn() : 0;
            timer.counter.countInto (h);
            plakoris::test::runMessageLoopFor (halfMs);
            timer.counter.countInto (-1);

            auto& figures = halves[(size_t) h];
            figures = HalfFigures::of (timer.counter.getTally (h));
            figures.xruns = (device != nullptr ? device->getXRunCount() : 0) - xrunsBefore;
            figures.framesDrawn = show.painter != nullptr ? show.painter->getFramesDrawn() - framesBefore : 0;
        }
    }

    show.showAnalysis (false);
    const int voicesAtEnd = show.pool->getNumVoices();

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
                 devices.getCurrentAudioDevice() != nullptr ? devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples() : 0, show.rate,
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

/** A realtime server of our own at the period asked for (PLAKORIS_LATE_CYCLES_PERIOD);
    `skip` names what the machine lacks to run one. The memory lock and the part warmer as
    the environment asks. */
struct RealtimeServer
{
    RealtimeServer()
    {
        period = environmentNumber ("PLAKORIS_LATE_CYCLES_PERIOD", 256);

        // A sanitizer's checks make the show's graph several times slower than real time.
        if (instrumentedBuild)
        {
            skip = "a build with sanitizers cannot play the show in real time (an optimised build runs it)";
            return;
        }

        if (! plakoris::test::JackServer::mayScheduleRealtime())
        {
            skip = "no real-time JACK server can be started here (neither root nor a real-time priority limit of 70)";
            return;
        }

        if (const auto error = jack.openOwnServer (period, plakoris::test::JackServer::Scheduling::realtime); error.isNotEmpty())
        {
            skip = error;
            return;
        }

        // As the application does; PLAKORIS_LATE_CYCLES_LOCK=0 and PLAKORIS_LATE_CYCLES_WARM=0
        // measure without the memory lock and without the warmer.
        VxLib::PartWarmer::setEnabled (environmentNumber ("PLAKORIS_LATE_CYCLES_WARM", 1) != 0);
        VxLib::AudioMemoryLock::setEnabled (environmentNumber ("PLAKORIS_LATE_CYCLES_LOCK", 1) != 0);
    }

    int milliseconds() const { return PlakorisBench::tokenRun() ? 1000 : 1000 * environmentNumber ("PLAKORIS_LATE_CYCLES_SECONDS", 24); }

    void printHeader (const char* what, int countedMs) const
    {
        const auto memory = MemoryUse::now();
        std::printf ("%s: %d ms, period %d samples at 48000 Hz, real-time JACK server %s; parts in %s pages; resident %.0f MiB,"
                     " locked %.0f MiB (memory lock %s, part warmer %s); load average %.1f\n",
                     what, countedMs, period, jack.ownServer->name.toRawUTF8(), VxLib::PartMemory::usesHugePages() ? "huge" : "small",
                     memory.residentMiB, memory.lockedMiB, VxLib::AudioMemoryLock::isEnabled() ? "on" : "off",
                     VxLib::PartWarmer::runsWhenStarted() ? "on" : (VxLib::PartWarmer::isEnabled() ? "not needed" : "off"), loadAverage());
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const plakoris::test::TemporaryHome home;  // the equalizer keeps settings and presets below HOME
    const plakoris::test::TemporaryFolder folder;
    JackDevice jack;
    int period = 0;
    juce::String skip;
};

/** Part memory in huge pages or small ones while it lives; the program's default after. */
struct PartPagesWhileInScope
{
    explicit PartPagesWhileInScope (bool huge) { VxLib::PartMemory::setHugePages (huge); }
    ~PartPagesWhileInScope() { VxLib::PartMemory::setHugePages (byDefault); }

    const bool byDefault = VxLib::PartMemory::usesHugePages();
};

/** The show on a realtime server of our own and the trivial client beside it; `problem`
    names what is missing (`skip`: the machine cannot run it). */
struct ShowBesideATrivialClient : RealtimeServer
{
    explicit ShowBesideATrivialClient (bool hugePages = false) : pages (hugePages)
    {
        if (skip.isNotEmpty())
            return;

        if (const auto error = peer.open ("plakoris-trivial-" + juce::String (::getpid())); error.isNotEmpty())
        {
            problem = error;
            return;
        }

        Show::Setup setup;
        setup.numFiles = numVoices;
        setup.fileSeconds = PlakorisBench::tokenRun() ? 2.0 : 30.0;
        setup.allBands = true;
        show = std::make_unique<Show> (*jack.devices, peer.deadline, folder.get(), setup);
        problem = show->problem;
    }

    ~ShowBesideATrivialClient()
    {
        show.reset();
        peer.close();
    }

    /** Counts both clients into half `index` for `milliseconds`; the program's figures, then the peer's. */
    std::pair<HalfFigures, HalfFigures> count (int index, int milliseconds)
    {
        auto* device = jack.devices->getCurrentAudioDevice();
        const int xrunsBefore = device != nullptr ? device->getXRunCount() : 0;
        show->timer->counter.countInto (index);
        peer.counter.countInto (index);
        plakoris::test::runMessageLoopFor (milliseconds);
        show->timer->counter.countInto (-1);
        peer.counter.countInto (-1);

        auto program = HalfFigures::of (show->timer->counter.getTally (index));
        program.xruns = (device != nullptr ? device->getXRunCount() : 0) - xrunsBefore;
        return { program, HalfFigures::of (peer.counter.getTally (index)) };
    }

    const PartPagesWhileInScope pages;
    TrivialJackClient peer;
    std::unique_ptr<Show> show;
    juce::String problem;
};

void setCounters (benchmark::State& state, const HalfFigures& program, const HalfFigures& peer, double seconds)
{
    const double per24s = seconds > 0.0 ? 24.0 / seconds : 0.0;
    state.counters["program_late"] = program.late;
    state.counters["program_overruns"] = program.overruns;
    state.counters["peer_overruns"] = peer.overruns;
    state.counters["program_past_deadline"] = program.pastDeadline;
    state.counters["program_silent_per_24s"] = program.missedPeriods * per24s;
    state.counters["peer_late"] = peer.late;
    state.counters["peer_past_deadline"] = peer.pastDeadline;
    state.counters["peer_silent_per_24s"] = peer.missedPeriods * per24s;
    state.counters["program_longest_processing_ms"] = program.longestProcessingMs;
    state.counters["program_mean_processing_ms"] = program.meanProcessingMs;
    state.counters["resident_mib"] = MemoryUse::now().residentMiB;
    state.counters["locked_mib"] = MemoryUse::now().lockedMiB;
}

/** The copying client's overruns per page size (small, huge) measured earlier in this run,
    and the time they were counted over; -1 where not measured. */
std::array<int, 2> copyingOverruns { -1, -1 };
std::array<double, 2> copyingSeconds { 0.0, 0.0 };

const char* pagesName (bool huge)
{
    return huge ? "huge pages" : "small pages";
}

void BM_CopyingClient (benchmark::State& state)
{
    const bool huge = state.range (0) != 0;
    RealtimeServer server;

    if (server.skip.isNotEmpty())
    {
        PlakorisBench::skipRun (state, server.skip.toStdString());
        return;
    }

    // Alone on the server: the device the server was checked with goes first.
    server.jack.devices.reset();
    const PartPagesWhileInScope pages (huge);
    CopyingJackClient copying;

    if (const auto error = copying.open ("plakoris-copying-" + juce::String (::getpid()), PlakorisBench::tokenRun() ? 2.0 : 30.0); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const int milliseconds = server.milliseconds();
    HalfFigures figures;

    for (auto _ : state)
    {
        copying.counter.countInto (0);
        plakoris::test::runMessageLoopFor (milliseconds);
        copying.counter.countInto (-1);
        figures = HalfFigures::of (copying.counter.getTally (0));
    }

    server.printHeader (huge ? "a client copying what 36 voices read, from parts in huge pages"
                             : "a client copying what 36 voices read, from parts in small pages",
                        milliseconds);
    std::printf ("  parts locked: %d of %d\n", copying.locked, numVoices);
    figures.print ("copying client");
    state.counters["overruns"] = figures.overruns;
    state.counters["longest_processing_ms"] = figures.longestProcessingMs;
    state.counters["mean_processing_ms"] = figures.meanProcessingMs;
    state.counters["parts_locked"] = copying.locked;

    if (figures.cycles == 0)
    {
        state.SkipWithError ("the copying client saw no cycles");
        return;
    }

    copyingOverruns[huge ? 1 : 0] = figures.overruns;
    copyingSeconds[huge ? 1 : 0] = milliseconds / 1000.0;
    state.SetLabel (pagesName (huge));
}

void BM_LateCyclesBesideATrivialClient (benchmark::State& state)
{
    const bool huge = state.range (0) != 0;
    const bool hugeByDefault = VxLib::PartMemory::usesHugePages();
    ShowBesideATrivialClient run (huge);

    if (run.skip.isNotEmpty())
    {
        PlakorisBench::skipRun (state, run.skip.toStdString());
        return;
    }

    if (run.problem.isNotEmpty() || ! run.show->startVoices() || ! run.show->showAnalysis (true))
    {
        state.SkipWithError (run.problem.isNotEmpty() ? run.problem.toRawUTF8() : "the voices or the analysis did not start");
        return;
    }

    const int milliseconds = run.milliseconds();
    std::pair<HalfFigures, HalfFigures> figures;

    for (auto _ : state)
        figures = run.count (0, milliseconds);

    const auto& [program, peer] = figures;
    const double seconds = milliseconds / 1000.0;
    run.printHeader (huge ? "36 voices of 36 files beside a trivial client, parts in huge pages"
                          : "36 voices of 36 files beside a trivial client, parts in small pages",
                     milliseconds);
    program.print ("program");
    peer.print ("trivial client");
    setCounters (state, program, peer, seconds);

    if (program.cycles == 0 || peer.cycles == 0)
    {
        state.SkipWithError ("a client saw no cycles");
        return;
    }

    if (run.show->pool->getNumVoices() != numVoices)
    {
        state.SkipWithError ("the voices did not all play to the end");
        return;
    }

    // Only the program's default page size is judged; the other is printed beside it.
    if (huge != hugeByDefault)
    {
        state.SetLabel ("printed beside the program's default page size");
        return;
    }

    const int allowance = (int) std::ceil (seconds / 10.0);

    if (run.period >= 256)
    {
        PlakorisBench::judgeGoal (state, program.overruns <= peer.overruns + allowance,
                                  PlakorisBench::printed ("overruns: program %d <= trivial client %d + %d in %.0f s", program.overruns,
                                                          peer.overruns, allowance, seconds));
        state.SetLabel ("goal program_overruns <= peer_overruns + 1 per 10 s");
        return;
    }

    // Below 256 frames the floor is the show's memory traffic: the copying client's better page size.
    int floor = -1;

    for (size_t k = 0; k < copyingOverruns.size(); ++k)
        if (copyingOverruns[k] >= 0 && copyingSeconds[k] == seconds)
            floor = floor < 0 ? copyingOverruns[k] : std::min (floor, copyingOverruns[k]);

    if (floor < 0)
    {
        state.SkipWithError ("below 256 frames the check needs the copying client's figures over the same time: run BM_CopyingClient first");
        return;
    }

    state.counters["copying_overruns"] = floor;
    PlakorisBench::judgeGoal (state, program.overruns <= floor + allowance,
                              PlakorisBench::printed ("overruns: program %d <= copying client %d (small pages %d, huge pages %d) + %d in %.0f s",
                                                      program.overruns, floor, copyingOverruns[0], copyingOverruns[1], allowance, seconds));
    state.SetLabel ("goal program_overruns <= copying client's better page size + 1 per 10 s");
}

void BM_IdleThenPlay (benchmark::State& state)
{
    ShowBesideATrivialClient run;

    if (run.skip.isNotEmpty())
    {
        PlakorisBench::skipRun (state, run.skip.toStdString());
        return;
    }

    if (run.problem.isNotEmpty() || ! run.show->showAnalysis (true))
    {
        state.SkipWithError (run.problem.isNotEmpty() ? run.problem.toRawUTF8() : "the analysis did not start");
        return;
    }

    const bool full = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_IDLE_THEN_PLAY_FULL", {}).isNotEmpty();
    const int idleSeconds = PlakorisBench::tokenRun() ? 1 : environmentNumber ("PLAKORIS_IDLE_SECONDS", full ? 120 : 5);
    const int playMilliseconds = PlakorisBench::tokenRun() ? 1000 : 6000;
    std::pair<HalfFigures, HalfFigures> figures;
    bool started = true;

    for (auto _ : state)
    {
        plakoris::test::runMessageLoopFor (1000 * idleSeconds);
        run.show->timer->counter.countInto (0);
        run.peer.counter.countInto (0);
        started = run.show->startVoices();
        figures = run.count (0, playMilliseconds);
    }

    const auto& [program, peer] = figures;
    std::printf ("idle for %d s, then 36 keys at once:\n", idleSeconds);
    run.printHeader ("the first seconds of play beside a trivial client", playMilliseconds);
    program.print ("program");
    peer.print ("trivial client");
    setCounters (state, program, peer, playMilliseconds / 1000.0);

    if (! started || program.cycles == 0 || peer.cycles == 0)
        state.SkipWithError ("the voices did not reach the device");
    else if (run.period == 256 && program.overruns > peer.overruns)
        state.SkipWithError (("cycles still running a period after they started, after the idle time: program "
                              + std::to_string (program.overruns) + ", trivial client " + std::to_string (peer.overruns))
                                 .c_str());

    state.SetLabel ("goal program_overruns <= peer_overruns");
}
} // namespace

BENCHMARK (BM_LateCyclesBesideTheHeaviestAnalysis)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
// In this order: the copying client's figures are the floor the show is judged against below 256 frames.
BENCHMARK (BM_CopyingClient)->ArgName ("huge_pages")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_LateCyclesBesideATrivialClient)->ArgName ("huge_pages")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_IdleThenPlay)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
