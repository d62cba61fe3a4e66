// The spectrum analyser at its default settings (FFT of 2^14 points, Blackman window, two
// channels, 40 ms blocks at 48 kHz, an 800-column display) fed block by block, against the
// bare windowed transforms of the same blocks in the same run (history shift, window and
// the same paired complex FFT, nothing after it). Counters: the share of one core per
// second of audio of both, and their ratio (the median block of the analyser over the median
// block of the bare transforms; goal: at most 2, judged in an optimised build by
// PlakorisBench::judgeGoal).
// The band analyser at its defaults (third octaves, 12 dB per octave) reports its share too.
//
// The message thread beside the heaviest running analysis ("Analog Band Analyzer", 32 bands
// per octave, "High - Slow Response", 8 channels fed in real time, its display drawn at scale
// 2 by a background thread): the longest stall of the message loop while the display range
// changes (as held range arrows change it; the loop's stall without a change shows what the
// machine's scheduling adds), of the settings hand-over call itself, of one display-size
// change, and of the scale store each paint makes; and from a change that needs a new
// analyser (hold switched, which keeps the band layout) until the new one is handed to the
// analyser thread, the longest stall of the message loop, and apart the time the same
// rebuild call takes. These are wall-clock times with nothing of the same run to hold them
// against: printed as information.
//
// Beside the same analysis, the message thread stops it, hides it (the stop and the
// renderer's reset the display makes when hidden, while its painter may be inside a frame)
// and shows it again (a rebuild of a stopped analysis, as the display makes it when shown),
// each while a block is analysed: the longest of each step (information, as above), and the
// longest stall of the message loop until the analysis runs again (compare it
// with the idle loop's stall above: what the machine's scheduling adds). Apart, the
// renderer's reset alone.

#include "BenchMain.h"
#include "HeaviestAnalysis.h"

#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerFFT.h"
#include "analyser/SpectrumAnalyzerThread.h"
#include "analyser/display/SpectrumDisplayRenderer.h"
#include "dsp/analysis/AudioWindow.h"
#include "dsp/convolution/ConvolutionFft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 1920;  // 40 ms
const VxLib::DisplayTransformer display { 800, 400, std::log (20.0f), std::log (20000.0f) };

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void fillBlock (juce::AudioBuffer<float>& block, std::mt19937& engine, long long position)
{
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, 0.5f * (float) std::sin (2.0 * 3.141592653589793 * (1000.0 + 500.0 * c) * (double) (position + i) / sampleRate)
                                       + noise (engine));
}

/** The bare work: keep the last N samples, window them, one complex FFT for both channels,
    the two magnitudes per bin. */
struct BareTransforms
{
    explicit BareTransforms (int order)
        : N (1 << order), history (2, N), windowed (2, N), window (1, N), z (1, 2 * N), tables (memory, 2 * N)
    {
        history.clear();
        juce::FloatVectorOperations::fill (window.getWritePointer (0), 1.0f, N);
        VxLib::getAudioWindow (1).applyTo (window);
        tables.allocate();
        tableSize = TERLON4::prepareTables (2 * N, tables.getWorkArea(), tables.getSineTable());
        magnitudes.setSize (2, N / 2);
    }

    ~BareTransforms() { tables.release(); }

    void run (const juce::AudioBuffer<float>& block)
    {
        const int a = block.getNumSamples();

        for (int c = 0; c < 2; ++c)
        {
            auto* h = history.getWritePointer (c);
            std::memmove (h, h + a, sizeof (float) * (size_t) (N - a));
            std::memcpy (h + N - a, block.getReadPointer (c), sizeof (float) * (size_t) a);
            juce::FloatVectorOperations::multiply (windowed.getWritePointer (c), h, window.getReadPointer (0), N);
        }

        float* d = z.getWritePointer (0);
        const float* x = windowed.getReadPointer (0);
        const float* y = windowed.getReadPointer (1);

        for (int n = 0; n < N; ++n)
        {
            d[2 * n] = x[n];
            d[2 * n + 1] = y[n];
        }

        TERLON4::cftfsub (2 * N, d, tables.getWorkArea(), tableSize, tables.getSineTable());
        const float scale = 2.0f / (float) N * 2.3809524f;

        for (int k = 1; k < N / 2; ++k)
        {
            const float re = d[2 * k], im = d[2 * k + 1], reM = d[2 * (N - k)], imM = d[2 * (N - k) + 1];
            const float xr = (re + reM) * 0.5f, xi = (im - imM) * 0.5f, yr = (im + imM) * 0.5f, yi = (reM - re) * 0.5f;
            magnitudes.setSample (0, k - 1, std::sqrt (xr * xr + xi * xi) * scale);
            magnitudes.setSample (1, k - 1, std::sqrt (yr * yr + yi * yi) * scale);
        }
    }

    const int N;
    juce::AudioBuffer<float> history, windowed, window, z, magnitudes;
    TERLON4::MemoryManager memory;
    TERLON4::FftTables tables;
    int tableSize = 0;
};

void BM_AnalyserDefaultVersusBareTransforms (benchmark::State& state)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    config.setProperty (VxLib::Keys::ReleaseSpeed, 0);  // the bare transforms smooth nothing either
    VxLib::SpectrumAnalyzerFFT analyzer (config, display, sampleRate);
    BareTransforms bare (config.getFFTSizePowerOfTwo());

    std::mt19937 engine (7);
    juce::AudioBuffer<float> block (2, blockLength), copy (2, blockLength);
    long long position = 0;

    // Past the fade-in, then check that both see the same spectrum.
    for (int i = 0; i < 12; ++i, position += blockLength)
    {
        fillBlock (block, engine, position);
        copy.makeCopyOf (block);
        bare.run (block);
        analyzer.process (copy, false, -1.0f, -1.0f);
    }

    float worst = 0.0f;

    for (int k = 0; k < bare.N / 2 - 1; ++k)
        for (int c = 0; c < 2; ++c)
            worst = std::max (worst, std::abs (bare.magnitudes.getSample (c, k) - analyzer.getMagnitudes().getSample (c, k)));

    if (worst > 1.0e-4f)
        state.SkipWithError ("the analyser and the bare transforms disagree");

    double analyserSeconds = 0.0, bareSeconds = 0.0;
    std::vector<double> analyserBlocks, bareBlocks;
    analyserBlocks.reserve ((size_t) state.max_iterations);
    bareBlocks.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        fillBlock (block, engine, position);
        copy.makeCopyOf (block);
        position += blockLength;

        auto start = Clock::now();
        auto output = analyzer.process (copy, false, -1.0f, -1.0f);
        PlakorisBench::forcedDelay();
        analyserBlocks.push_back (secondsSince (start));
        analyserSeconds += analyserBlocks.back();
        benchmark::DoNotOptimize (output.get());

        start = Clock::now();
        bare.run (block);
        bareBlocks.push_back (secondsSince (start));
        bareSeconds += bareBlocks.back();
        benchmark::DoNotOptimize (bare.magnitudes.getReadPointer (0));
    }

    const double audioSeconds = (double) analyserBlocks.size() * blockLength / sampleRate;
    state.counters["analyser_core_share"] = analyserSeconds / audioSeconds;
    state.counters["bare_core_share"] = bareSeconds / audioSeconds;
    // The medians of the blocks: a block during which another process took the core counts
    // as one block, not with its whole wait.
    const auto median = [] (std::vector<double>& seconds)
    {
        std::nth_element (seconds.begin(), seconds.begin() + (long) seconds.size() / 2, seconds.end());
        return seconds[seconds.size() / 2];
    };
    const double ratio = median (analyserBlocks) / median (bareBlocks);
    state.counters["ratio"] = ratio;
    PlakorisBench::judgeGoal (state, ratio <= 2.0,
                              PlakorisBench::printed ("analyser %.2f times the bare transforms' time, <= 2", ratio));
}

void BM_BandAnalyserDefault (benchmark::State& state)
{
    VxLib::SpectrumAnalyzerConfiguration config;
    config.setProperty (VxLib::Keys::AnalzerMode, 2);
    VxLib::SpectrumAnalyzerAnalog analyzer (config, display, sampleRate);
    std::mt19937 engine (11);
    juce::AudioBuffer<float> block (2, blockLength);
    long long position = 0;
    double seconds = 0.0;
    long long blocks = 0;

    for (auto _ : state)
    {
        fillBlock (block, engine, position);
        position += blockLength;
        const auto start = Clock::now();
        auto output = analyzer.process (block, false, -1.0f, -1.0f);
        seconds += secondsSince (start);
        benchmark::DoNotOptimize (output.get());
        ++blocks;
    }

    state.counters["analyser_core_share"] = seconds / ((double) blocks * blockLength / sampleRate);
}
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The heaviest running analysis: "Analog Band Analyzer", 32 bands per octave, "High - Slow
    Response", 8 channels fed in real time by an audio stand-in, its display drawn at scale 2
    by a background thread. */
struct HeaviestAnalysis
{
    static constexpr int channels = 8;

    HeaviestAnalysis()
    {
        PlakorisBench::applyHeaviestAnalysis (config, channels);
        thread.setSampleRate (sampleRate);
        thread.setDisplayTransformer (display);
        painter = std::make_unique<PlakorisBench::BackgroundSpectrumPainter> (thread, display);
        thread.rebuildAnalyzer();

        // The audio side: 10 ms of eight channels every 10 ms.
        audio = std::thread ([this] {
            std::mt19937 engine (3);
            juce::AudioBuffer<float> block (channels, 480);
            long long position = 0;
            auto next = Clock::now();

            while (! stop)
            {
                fillBlock (block, engine, position);
                position += block.getNumSamples();
                thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~HeaviestAnalysis()
    {
        stop = true;
        audio.join();
        painter.reset();
        thread.stopAnalysis();
    }

    VxLib::SpectrumAnalyzerConfiguration config;
    VxLib::SpectrumAnalyzerThread thread { config, channels, 49152 };
    std::unique_ptr<PlakorisBench::BackgroundSpectrumPainter> painter;
    VxLib::SpectrumDisplayRenderer& renderer() { return painter->getRenderer(); }
    std::atomic<bool> stop { false };
    std::thread audio;
};

void BM_MessageThreadWaitsBesideTheHeaviestBandAnalysis (benchmark::State& state)
{
    namespace Keys = VxLib::Keys;
    const juce::ScopedJuceInitialiser_GUI gui;
    HeaviestAnalysis heaviest;
    auto& config = heaviest.config;
    auto& thread = heaviest.thread;
    auto& renderer = heaviest.renderer();

    double longestRebuildStall = 0.0, longestRebuildCall = 0.0;
    int rebuilds = 0;
    double unused = 0.0, longestSettingsStall = 0.0, longestHandOverWait = 0.0, longestResizeWait = 0.0, longestPaintWait = 0.0, idleStall = 0.0;
    auto* messageManager = juce::MessageManager::getInstance();
    const auto runLoopUntil = [&] (int milliseconds, double& longestStall, const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end && ! done())
        {
            const auto start = Clock::now();
            messageManager->runDispatchLoopUntil (1);
            longestStall = std::max (longestStall, millisecondsSince (start) - 1.0);

            const auto paintStart = Clock::now();
            renderer.setScale (2.0f);
            benchmark::DoNotOptimize (renderer.getScale());
            longestPaintWait = std::max (longestPaintWait, millisecondsSince (paintStart));
        }
    };
    const auto runLoop = [&] (int milliseconds, double& longestStall) { runLoopUntil (milliseconds, longestStall, [] { return false; }); };
    // Until a new analyser is built and handed over (the loop's stall is measured meanwhile);
    // while the builder thread works there is none.
    const auto rebuiltSince = [&] (const VxLib::SpectrumAnalyzerAbstract* before) {
        const auto* now = thread.getAnalyzer();
        return now != nullptr && now != before;
    };
    const auto runLoopUntilRebuilt = [&] (const VxLib::SpectrumAnalyzerAbstract* before, double& longestStall) {
        runLoopUntil (10000, longestStall, [&] { return rebuiltSince (before); });
        return rebuiltSince (before);
    };

    runLoop (1500, unused);  // the backlog and the block length settle
    longestPaintWait = 0.0;
    int changes = 0;

    for (auto _ : state)
    {
        // Without a change first: what the loop stalls anyway on this machine.
        runLoop (100, idleStall);

        config.setProperty (Keys::DisplayMinDb, changes % 2 == 0 ? -90.0 : -80.0);
        runLoop (100, longestSettingsStall);

        // The hand-over itself, as the settings handler makes it.
        const auto handOverStart = Clock::now();
        if (auto* analyzer = thread.getAnalyzer())
            analyzer->loadSettings (config);
        longestHandOverWait = std::max (longestHandOverWait, millisecondsSince (handOverStart));

        const auto resizeStart = Clock::now();
        thread.setDisplayTransformer ({ display.width + (changes % 2), display.height, display.lnMinHz, display.lnMaxHz });
        longestResizeWait = std::max (longestResizeWait, millisecondsSince (resizeStart));

        // A change that needs a new analyser, as the settings timer handles it.
        config.setProperty (Keys::HoldOn, changes % 2 == 0);
        rebuilds += runLoopUntilRebuilt (thread.getAnalyzer(), longestRebuildStall) ? 1 : 0;

        // The same call made directly.
        const auto* before = thread.getAnalyzer();
        const auto rebuildStart = Clock::now();
        thread.rebuildAnalyzer();
        longestRebuildCall = std::max (longestRebuildCall, millisecondsSince (rebuildStart));
        rebuilds += runLoopUntilRebuilt (before, unused) ? 1 : 0;
        ++changes;
    }

    if (thread.getNumSettingsCalls() < 2 * changes || rebuilds < 2 * changes)
        state.SkipWithError ("the settings changes did not reach the analyser thread");

    state.counters["settings_stall_max_ms"] = longestSettingsStall;
    state.counters["settings_hand_over_max_ms"] = longestHandOverWait;
    state.counters["resize_wait_max_ms"] = longestResizeWait;
    state.counters["paint_scale_wait_max_ms"] = longestPaintWait;
    state.counters["rebuild_stall_max_ms"] = longestRebuildStall;
    state.counters["rebuild_call_max_ms"] = longestRebuildCall;
    state.counters["idle_loop_stall_max_ms"] = idleStall;
    state.counters["analysis_block_ms"] = 1000.0 * thread.getCurrentBlockSize() / sampleRate;
    state.counters["analysis_cpu_share"] = thread.getCpuShare();

}
void BM_MessageThreadWaitsWhileTheHeaviestAnalysisStopsHidesAndShows (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    HeaviestAnalysis heaviest;
    auto& thread = heaviest.thread;
    auto* messageManager = juce::MessageManager::getInstance();
    double longestStop = 0.0, longestHide = 0.0, longestShow = 0.0, longestStall = 0.0, longestDisplayReset = 0.0;
    int restarts = 0;

    // Until the analysis runs with a build newer than `before`, then for `milliseconds` of
    // analysis: the message loop's longest stall meanwhile.
    const auto runLoopAnalysing = [&] (const VxLib::SpectrumAnalyzerAbstract* before, int milliseconds) {
        const auto bound = Clock::now() + std::chrono::seconds (10);
        auto end = Clock::time_point::max();

        while (Clock::now() < std::min (end, bound))
        {
            const auto start = Clock::now();
            messageManager->runDispatchLoopUntil (1);
            longestStall = std::max (longestStall, millisecondsSince (start) - 1.0);

            if (end == Clock::time_point::max() && thread.getAnalyzer() != before)
                end = Clock::now() + std::chrono::milliseconds (milliseconds);
        }

        return end != Clock::time_point::max();
    };
    const auto timed = [] (double& longest, const std::function<void()>& call) {
        const auto start = Clock::now();
        call();
        longest = std::max (longest, millisecondsSince (start));
    };

    runLoopAnalysing (nullptr, 1500);  // the backlog and the block length settle

    for (auto _ : state)
    {
        // Stopped as the equalizer's window closes, then shown again.
        timed (longestStop, [&] { thread.stopAnalysis(); });
        auto* before = thread.getAnalyzer();
        timed (longestShow, [&] { thread.rebuildAnalyzer(); });
        restarts += runLoopAnalysing (before, 300) ? 1 : 0;

        // Hidden as the display hides: its stop and its renderer's reset together.
        timed (longestHide, [&] {
            thread.stopAnalysis();
            timed (longestDisplayReset, [&] { heaviest.renderer().resetCurrentOutput(); });
        });
        before = thread.getAnalyzer();
        timed (longestShow, [&] { thread.rebuildAnalyzer(); });
        restarts += runLoopAnalysing (before, 300) ? 1 : 0;
    }

    if (restarts < 2 * (int) state.iterations())
        state.SkipWithError ("the analysis did not run again after a restart");

    state.counters["stop_wait_max_ms"] = longestStop;
    state.counters["hide_wait_max_ms"] = longestHide;
    state.counters["show_wait_max_ms"] = longestShow;
    state.counters["loop_stall_max_ms"] = longestStall;
    state.counters["display_reset_wait_max_ms"] = longestDisplayReset;
    const double longestWait = std::max ({ longestStop, longestHide, longestShow });
    state.counters["message_thread_wait_max_ms"] = longestWait;
    state.counters["analysis_block_ms"] = 1000.0 * thread.getCurrentBlockSize() / sampleRate;
}
} // namespace

BENCHMARK (BM_MessageThreadWaitsBesideTheHeaviestBandAnalysis)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_MessageThreadWaitsWhileTheHeaviestAnalysisStopsHidesAndShows)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_AnalyserDefaultVersusBareTransforms)->Unit (benchmark::kMillisecond)->Iterations (200);
BENCHMARK (BM_BandAnalyserDefault)->Unit (benchmark::kMillisecond);
