// The audio pool's part cache on real files written into a temporary folder:
//  - part loading throughput against a plain sequential read of the same file with JUCE's
//    reader, in the same run ("load_vs_plain": the share of the plain read's throughput
//    that loading reaches, goal at least 0.8, of the best iteration of each side), into
//    fresh memory and into the memory of evicted parts;
//  - time from playback asking for a position that is not cached to its part being
//    playable, through the running pool thread, for WAV and FLAC ("vs_one_part_read":
//    that time over the time the same part takes to read plainly, in the same iteration,
//    wall-clock; goal at most 3 for WAV, 2 for FLAC), after checking that what playback
//    then reads is the file's audio;
//  - resident memory while files of 10 minutes are cycled through under a budget
//    ("rss_over_budget": peak growth of the resident set over the budget; the peak data of
//    every part loaded so far stays in memory beside the budget and is shown apart).
// The default run is short; PLAKORIS_BENCH_FULL=1 cycles 100 files of 10 minutes.
// Loading and the plain read are timed by the CPU clock of the whole process (system time
// included), so that other processes loading the machine bias neither: a loading pass does
// its file access on a worker thread of its own, which the calling thread's clock misses.
// The goals are judged in an optimised build (PlakorisBench::judgeGoal).

#include "engine/pool/AudioPool.h"
#include "engine/pool/PartBufferRecycler.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

bool fullRun()
{
    const char* value = std::getenv ("PLAKORIS_BENCH_FULL");
    return value != nullptr && *value == '1';
}

struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plakoris-bench", "") };
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

/** A stereo 16-bit file of noise, written once per name. */
juce::File noiseFile (const juce::String& name, int numSamples)
{
    auto file = scratch().folder.getChildFile (name);

    if (file.existsAsFile())
        return file;

    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension (".flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    stream.release();

    std::mt19937 engine (7);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    juce::AudioBuffer<float> block (2, 65536);

    for (int start = 0; start < numSamples; start += block.getNumSamples())
    {
        const int n = juce::jmin (block.getNumSamples(), numSamples - start);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, distribution (engine));

        writer->writeFromAudioSampleBuffer (block, 0, n);
    }

    return file;
}

/** Reads the whole file in blocks of 65536 samples with JUCE's reader, as a plain copy would. */
double plainSequentialRead (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto start = PlakorisBench::processCpuSeconds();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> block ((int) reader->numChannels, 65536);

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += 65536)
        reader->read (&block, 0, (int) juce::jmin ((juce::int64) 65536, reader->lengthInSamples - position), position, true, true);

    benchmark::DoNotOptimize (block.getReadPointer (0));
    return PlakorisBench::processCpuSeconds() - start;
}

/** Opens the file and loads all its parts. With a recycler, the parts are evicted into it
    afterwards, as a full cache does before every load, so the next load reuses their memory. */
double loadAllParts (const juce::File& file, bool peakData, VxLib::PartBufferRecycler* recycler)
{
    PoolMemoryStatus status;
    VxLib::CachedAudioBuffer buffer (status, VxLib::CachedAudioBuffer::currentTimeMs(), 1, peakData, 200, true);
    buffer.setRecycler (recycler);
    const auto start = PlakorisBench::processCpuSeconds();
    buffer.open (file.getFullPathName());
    buffer.loadParts (nullptr, -1, VxLib::audioNeeded);
    PlakorisBench::forcedDelay();
    const double seconds = PlakorisBench::processCpuSeconds() - start;

    if (recycler != nullptr)
    {
        buffer.markPermanentParts ({}, 0);

        for (int i = 0; i < buffer.getNumParts(); ++i)
            buffer.evictPart (*buffer.getPart (i));
    }

    return seconds;
}

/** Empty when the loaded parts of the file hold what a plain read of it gives. */
std::string compareLoadedWithPlainRead (const juce::File& file)
{
    PoolMemoryStatus status;
    VxLib::CachedAudioBuffer buffer (status, VxLib::CachedAudioBuffer::currentTimeMs(), 1, false, 200, true);
    buffer.open (file.getFullPathName());
    buffer.loadParts (nullptr, -1, VxLib::audioNeeded);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> block ((int) reader->numChannels, partSize);

    for (int i = 0; i < buffer.getNumParts(); ++i)
    {
        auto* part = buffer.getPart (i);
        reader->read (&block, 0, part->numSamples, part->startSample, true, true);
        const VxLib::ScopedPartReadLock lock (part->getLock());
        const auto* data = part->getData();
        if (data == nullptr)
            return "part " + std::to_string (i) + " was not loaded";
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int s = 0; s < part->numSamples; ++s)
                if (std::abs (data->getSample (ch, s) - block.getSample (ch, s)) > 1e-6f) // JUCE scales by 2^31 - 1
                    return "part " + std::to_string (i) + " differs from the plain read";
    }
    return {};
}

//==============================================================================
void BM_PartLoadThroughput (benchmark::State& state)
{
    const bool flac = state.range (0) == 1;
    const bool peakData = state.range (1) == 1;
    const bool recycled = state.range (2) == 1;
    constexpr int numParts = 20;
    const auto file = noiseFile (flac ? "throughput.flac" : "throughput.wav", numParts * partSize);
    VxLib::PartBufferRecycler recycler (numParts);
    auto* recyclerToUse = recycled ? &recycler : nullptr;
    double plain = 1.0e9, loaded = 1.0e9;

    // Both read from the page cache. A load into fresh memory also pays for its page
    // faults, which the plain read, reusing one block, never does; a full cache reuses
    // the memory of the parts it evicts. "Fresh" is memory the buffer did not evict
    // itself: after the first pass, the memory that the parts of the pass before left
    // (PartMemory keeps it), as after a file was closed.
    plainSequentialRead (file);
    loadAllParts (file, peakData, recyclerToUse);

    // Once per format: the other settings load the same samples.
    static bool checked[2] {};
    if (const auto problem = checked[flac ? 1 : 0] ? std::string() : compareLoadedWithPlainRead (file); ! problem.empty())
    {
        state.SkipWithError (problem.c_str());
        return;
    }
    checked[flac ? 1 : 0] = true;

    // The best iteration of each side: the one least disturbed by other processes. A loaded
    // machine leaves few undisturbed ones, so there are many: each takes tens of milliseconds.
    for (auto _ : state)
    {
        plain = std::min (plain, plainSequentialRead (file));
        const double seconds = loadAllParts (file, peakData, recyclerToUse);
        loaded = std::min (loaded, seconds);
        state.SetIterationTime (seconds);
    }

    state.counters["load_vs_plain"] = plain / loaded;
    PlakorisBench::judgeGoal (state, plain / loaded >= 0.8,
                              PlakorisBench::printed ("loading reaches %.2f of the plain read's throughput, >= 0.8", plain / loaded));
    state.counters["MiB_per_s"] = (double) numParts * partSize * 2 * 4 / 1048576.0 / loaded;
    state.SetLabel (std::string (flac ? "FLAC" : "WAV") + (peakData ? ", peak data" : "") + (recycled ? ", evicted memory reused" : ", fresh memory"));
}
BENCHMARK (BM_PartLoadThroughput)->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } })->UseManualTime()->Iterations (21)->Unit (benchmark::kMillisecond);

//==============================================================================
/** The part at `index` of the file loaded on the calling thread by the part cache's loader
    into a fresh buffer, with nothing else to do: one plain part read. Returns its seconds. */
double readOnePartPlainly (const juce::File& file, int index, int numParts)
{
    PoolMemoryStatus status;
    VxLib::CachedAudioBuffer buffer (status, VxLib::CachedAudioBuffer::currentTimeMs(), 1, false, 200, false);
    buffer.open (file.getFullPathName());
    buffer.markPermanentParts ({ (index + 0.5) / numParts }, 1);
    const auto start = Clock::now();
    buffer.loadParts (nullptr, -1, VxLib::audioNeeded);
    return secondsSince (start);
}

/** Waits, looking often, until the part is in memory; false after a minute. */
bool waitUntilLoaded (const VxLib::CachedAudioPart& part)
{
    const auto deadline = Clock::now() + std::chrono::minutes (1);

    while (! part.isLoaded())
    {
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }

    return true;
}

/** Empty when what playback reads at `position` once it is playable is the file's audio. */
std::string compareReadWithFile (VxLib::CachedAudioBuffer& buffer, const juce::File& file, int position)
{
    juce::AudioBuffer<float> played (1, 512), plain (2, 512);
    buffer.readSamples (0, position, 512, played, 0, 0, true, 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    reader->read (&plain, 0, 512, position, true, true);

    for (int i = 0; i < 512; ++i)
        if (std::abs (played.getSample (0, i) - plain.getSample (0, i)) > 1e-6f) // JUCE scales by 2^31 - 1
            return "sample " + std::to_string (position + i) + " played differs from the file";

    return {};
}

/** A voice's read at a random position whose part is not in memory, until that part is
    playable, through the running pool thread; against one plain read of the same part in
    the same iteration ("vs_one_part_read", wall-clock; goal at most 3 for WAV, 2 for FLAC). */
void BM_UncachedPositionToPlayable (benchmark::State& state)
{
    const bool flac = state.range (0) == 1;
    constexpr int numParts = 40;
    const auto file = noiseFile (flac ? "request.flac" : "request.wav", numParts * partSize);

    PoolMemoryStatus status;
    VxLib::AudioPool pool (status, false, 200, true, 8u * 1048576u, VxLib::AudioPool::projectKeepSize);
    int openStatus = 0;
    const int id = pool.registerFile (file.getFullPathName(), openStatus);
    auto& buffer = pool.getItem (id)->getBuffer();
    pool.setThreadEnabled (true);
    pool.startPoolThread();

    // Past the thread's start-up wait.
    while (status.numItems.load() == 0)
        juce::Thread::sleep (5);

    std::mt19937 engine (3);
    juce::AudioBuffer<float> out (1, 512);

    const auto missingPart = [&]
    {
        int index = 0;

        do
            index = std::uniform_int_distribution<int> (0, numParts - 1) (engine);
        while (buffer.getPart (index)->isLoaded());

        return index;
    };

    // What a voice plays there once the part is in must be the file's audio.
    {
        const int position = missingPart() * partSize + 1234;
        buffer.readSamples (0, position, 512, out, 0, 0, true, 0);
        std::string problem = waitUntilLoaded (*buffer.getPart (position / partSize)) ? "" : "the part did not become playable";

        if (problem.empty())
            problem = compareReadWithFile (buffer, file, position);

        if (! problem.empty())
        {
            pool.stopPoolThread();
            state.SkipWithError (problem.c_str());
            return;
        }
    }

    double playable = 0.0, plain = 0.0;

    for (auto _ : state)
    {
        const int index = missingPart();
        plain += readOnePartPlainly (file, index, numParts);

        const auto start = Clock::now();
        buffer.readSamples (0, index * partSize, 512, out, 0, 0, true, 0);

        if (! waitUntilLoaded (*buffer.getPart (index)))
        {
            state.SkipWithError ("the part did not become playable");
            break;
        }

        PlakorisBench::forcedDelay();
        const double seconds = secondsSince (start);
        playable += seconds;
        state.SetIterationTime (seconds);
    }

    pool.stopPoolThread();
    const auto n = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    state.counters["playable_ms"] = playable / n * 1000.0;
    state.counters["one_part_ms"] = plain / n * 1000.0;
    state.counters["vs_one_part_read"] = playable / plain;
    state.SetLabel (flac ? "FLAC, goal vs_one_part_read <= 2" : "WAV, goal vs_one_part_read <= 3");
    const double goal = flac ? 2.0 : 3.0;
    PlakorisBench::judgeGoal (state, playable <= goal * plain,
                              PlakorisBench::printed ("%s: playable after %.2f times one plain part read, <= %.0f", flac ? "FLAC" : "WAV",
                                                      playable / plain, goal));
}
BENCHMARK (BM_UncachedPositionToPlayable)->Arg (0)->Arg (1)->UseManualTime()->Iterations (16)->Unit (benchmark::kMillisecond);

//==============================================================================
double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1048576.0;
}

void BM_ResidentMemoryWhileCycling (benchmark::State& state)
{
    const int numFiles = fullRun() ? 100 : 20;
    const int readsPerFile = fullRun() ? 40 : 8;
    const juce::uint32 budget = 64u * 1048576u;
    const int tenMinutes = 10 * 60 * 44100;
    const auto master = noiseFile ("ten-minutes.wav", tenMinutes);

    // Every file is a link to the same data: a hundred distinct files for the pool, one on disk.
    for (int i = 0; i < numFiles; ++i)
    {
        const auto link = scratch().folder.getChildFile ("cycle" + juce::String (i) + ".wav");

        if (! link.existsAsFile())
            ::link (master.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
    }

    for (auto _ : state)
    {
        PoolMemoryStatus status;
        VxLib::AudioPool pool (status, true, 200, true, budget, VxLib::AudioPool::projectKeepSize);
        std::vector<int> ids;
        int openStatus = 0;

        for (int i = 0; i < numFiles; ++i)
            ids.push_back (pool.registerFile (scratch().folder.getChildFile ("cycle" + juce::String (i) + ".wav").getFullPathName(), openStatus));

        const double baseline = residentMiB();
        double peak = baseline;
        juce::int64 peakLoaded = 0;
        std::mt19937 engine (11);
        juce::AudioBuffer<float> out (1, 512);

        // What the pool thread does, without its waits: playback stamps, cache steps, loads.
        for (int id : ids)
        {
            auto& buffer = pool.getItem (id)->getBuffer();

            for (int r = 0; r < readsPerFile; ++r)
            {
                const int position = std::uniform_int_distribution<int> (0, tenMinutes - 512) (engine);
                buffer.readSamples (0, position, 512, out, 0, 0, true, 1);

                while (pool.regulateCache() != 0) {}

                buffer.loadParts (nullptr, VxLib::AudioPool::maxPartsPerPass, VxLib::audioNeeded);
                peak = std::max (peak, residentMiB());
                peakLoaded = std::max (peakLoaded, status.loadedBytes.load());
            }
        }

        // Peak data is kept for every part ever loaded, outside the budget by design.
        const double peakDataMiB = status.peakBytes.load() / 1048576.0;
        state.counters["rss_over_budget"] = (peak - baseline) / (budget / 1048576.0);
        state.counters["peak_loaded_over_budget"] = (double) peakLoaded / (double) budget;
        state.counters["peak_data_MiB"] = peakDataMiB;
        state.counters["other_overhead_MiB"] = peak - baseline - budget / 1048576.0 - peakDataMiB;
    }

    state.SetLabel (std::to_string (numFiles) + " files of 10 minutes, budget 64 MiB");
}
BENCHMARK (BM_ResidentMemoryWhileCycling)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
