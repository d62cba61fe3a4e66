// Cost of convolving one second of stereo audio at 48 kHz: the partitioned engine against
// the direct time-domain class, zita-convolver and JUCE's own convolution, on the same
// impulse responses and block sizes.
//
// Like for like:
// - Time is the CPU time of the whole process (all threads) per second of audio, not
//   wall-clock: zita-convolver computes its long partitions on threads of its own, and a
//   peer that spreads work over idle cores is not cheaper for it.
// - Latency: none on any side. JUCE runs its non-uniform partitioning with a head;
//   zita-convolver's smallest partition is the block, which it computes within its
//   process call. The latency of each side is printed beside the ratio.
// - Before timing, each peer convolves the same noise as a fresh partitioned object and its
//   output, shifted by its latency, must agree with ours (and ours with the time-domain
//   class for short responses) to 1e-4 of the peak; otherwise the run fails.

#include "BenchMain.h"

#include "dsp/convolution/OptimizedConvolution.h"
#include "support/ThreadStates.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <zita-convolver.h>

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

namespace
{
constexpr int sampleRate = 48000;
constexpr int channels = 2;

juce::AudioBuffer<float> noise (int numChannels, int length, unsigned seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, distribution (engine));
    return buffer;
}

/** A decaying noise response, the same for every peer. */
juce::AudioBuffer<float> response (int length)
{
    auto ir = noise (1, length, 17);
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, ir.getSample (0, i) * std::exp (-4.0f * static_cast<float> (i) / static_cast<float> (length)));
    return ir;
}

/** One convolver under test: set up for a response and a block size, then fed blocks. */
struct Side
{
    virtual ~Side() = default;
    virtual std::string setUp (const juce::AudioBuffer<float>& ir, int blockSize) = 0; // empty when it worked
    virtual void process (juce::AudioBuffer<float>& block) = 0;
    int latency = 0;
};

struct OurSide : Side
{
    explicit OurSide (int typeToUse) : type (typeToUse) {}

    std::string setUp (const juce::AudioBuffer<float>& ir, int blockSize) override
    {
        convolution = VxLib::Convolution<float>::create (type);
        auto copy = std::make_unique<juce::AudioBuffer<float>> (ir);
        std::unique_ptr<VxLib::ConvolutionRouteList> noRoutes;
        return convolution->setImpulseResponse (channels, channels, copy, noRoutes, blockSize) ? std::string() : "set-up failed";
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        convolution->processInPlace (block.getNumSamples(), block.getArrayOfWritePointers(), channels);
    }

    const int type;
    std::unique_ptr<VxLib::Convolution<float>> convolution;
};

struct JuceSide : Side
{
    std::string setUp (const juce::AudioBuffer<float>& ir, int blockSize) override
    {
        // Non-uniform partitions: a head of at least 256 samples without latency, a tail with
        // longer partitions.
        convolution = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { juce::jmax (256, blockSize) });
        convolution->prepare ({ static_cast<double> (sampleRate), static_cast<juce::uint32> (blockSize), channels });
        const int length = ir.getNumSamples();
        juce::AudioBuffer<float> stereo (channels, length);
        for (int c = 0; c < channels; ++c)
            stereo.copyFrom (c, 0, ir, 0, 0, length);
        convolution->loadImpulseResponse (std::move (stereo), static_cast<double> (sampleRate), juce::dsp::Convolution::Stereo::yes,
                                          juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // The response is handed over in the background; wait until it is in use.
        juce::AudioBuffer<float> probe (channels, blockSize);
        for (int tries = 0; tries < 5000 && convolution->getCurrentIRSize() != length; ++tries)
        {
            juce::dsp::AudioBlock<float> block (probe);
            convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
            juce::Thread::sleep (1);
        }

        if (convolution->getCurrentIRSize() != length)
            return "the response was not taken up";

        latency = convolution->getLatency();
        convolution->reset();
        return {};
    }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    std::unique_ptr<juce::dsp::Convolution> convolution;
};

/** zita-convolver in synchronous mode (each call waits for its background partitions),
    with its smallest partition equal to the block (at least 64): no latency when the block
    is at least 64 samples, as zita computes the first partition within process(). */
struct ZitaSide : Side
{
    ~ZitaSide() override
    {
        if (started)
        {
            // A level thread that had not begun to wait when stop_process ran misses the
            // request and never stops: then the convolver is left behind rather than
            // cleaned up under a running thread (the threads end with the process).
            convolver->stop_process();
            for (int waited = 0; ! convolver->check_stop(); ++waited)
            {
                if (waited > 2000)
                {
                    std::fprintf (stderr, "zita-convolver did not stop; left running\n");
                    convolver.release();
                    return;
                }
                juce::Thread::sleep (1);
            }
        }
        convolver->cleanup();
    }

    std::string setUp (const juce::AudioBuffer<float>& ir, int blockSize) override
    {
        const int length = ir.getNumSamples();
        const auto maxPartition = static_cast<uint32_t> (juce::jlimit (blockSize, (int) Convproc::MAXPART, 8192));
        if (convolver->configure (channels, channels, static_cast<uint32_t> (length), static_cast<uint32_t> (blockSize),
                                 static_cast<uint32_t> (juce::jmax (64, blockSize)), maxPartition, 0.5f)
            != 0)
            return "zita-convolver configure failed";

        for (uint32_t c = 0; c < channels; ++c)
            convolver->impdata_create (c, c, 1, const_cast<float*> (ir.getReadPointer (0)), 0, length);

        const auto before = plakoris::test::threadsOfThisProcess();

        if (convolver->start_process (0, SCHED_OTHER) != 0)
            return "zita-convolver start failed";

        started = true;

        // Its level threads get going in their own time: the comparison and the timing begin
        // once every thread the start made waits for work, which the destructor's stop also
        // needs. A fixed pause was too short on two loaded cores.
        std::set<std::string> levelThreads;

        for (const auto& id : plakoris::test::threadsOfThisProcess())
            if (before.count (id) == 0)
                levelThreads.insert (id);

        const auto end = juce::Time::getMillisecondCounter() + 60000;

        for (const auto& id : levelThreads)
            while (! plakoris::test::futexAwaitedBy (id).has_value())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return "zita-convolver's threads did not reach their first wait";

                juce::Thread::sleep (1);
            }

        latency = 0; // the smallest partition equals the block, and zita computes it in process()
        return {};
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        const auto n = sizeof (float) * (size_t) block.getNumSamples();
        for (int c = 0; c < channels; ++c)
            std::memcpy (convolver->inpdata ((uint32_t) c), block.getReadPointer (c), n);
        convolver->process (true);
        for (int c = 0; c < channels; ++c)
            std::memcpy (block.getWritePointer (c), convolver->outdata ((uint32_t) c), n);
    }

    std::unique_ptr<Convproc> convolver = std::make_unique<Convproc>();
    bool started = false;
};

/** Feeds the same noise through `side` and through `reference` (no latency); empty when the
    side's output, shifted by its latency, agrees with the reference's. */
std::string compareWith (Side& side, Side& reference, int blockSize)
{
    const int numBlocks = juce::jmax (8, 4 + 2 * side.latency / blockSize);
    const auto input = noise (channels, numBlocks * blockSize, 11);
    juce::AudioBuffer<float> ours (channels, numBlocks * blockSize), theirs (channels, numBlocks * blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (auto* target : { &ours, &theirs })
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
            (target == &ours ? reference : side).process (block);
            for (int c = 0; c < channels; ++c)
                target->copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
    }

    double peak = 0.0, worst = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i + side.latency < numBlocks * blockSize; ++i)
        {
            const double expected = ours.getSample (c, i);
            peak = std::max (peak, std::abs (expected));
            worst = std::max (worst, std::abs (expected - (double) theirs.getSample (c, i + side.latency)));
        }

    if (! (peak > 0.0) || ! (worst <= 1e-4 * peak))
        return "output differs from the reference by " + std::to_string (worst / std::max (peak, 1e-30)) + " of the peak";
    return {};
}

/** Sets `side` up, checks its output against a fresh partitioned object (and, for the
    partitioned class itself, against the time-domain class), then times one second of
    stereo audio per iteration by the process's CPU clock. */
void runSide (benchmark::State& state, Side& side)
{
    const int length = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    const auto ir = response (length);

    if (auto problem = side.setUp (ir, blockSize); ! problem.empty())
    {
        state.SkipWithError (problem.c_str());
        return;
    }

    // The reference is a fresh partitioned object; the partitioned class itself is checked,
    // on a fresh copy, against the time-domain class, for responses short enough for it.
    const auto* our = dynamic_cast<OurSide*> (&side);
    const bool isPartitioned = our != nullptr && our->type == 2;
    if (! isPartitioned || length <= 8192)
    {
        OurSide reference (isPartitioned ? 1 : 2), copy (2);
        auto problem = reference.setUp (ir, blockSize);
        if (problem.empty() && isPartitioned)
            problem = copy.setUp (ir, blockSize);
        if (problem.empty())
            problem = compareWith (isPartitioned ? static_cast<Side&> (copy) : side, reference, blockSize);
        if (! problem.empty())
        {
            state.SkipWithError (problem.c_str());
            return;
        }
    }

    auto input = noise (channels, sampleRate, 3);
    juce::AudioBuffer<float> work (channels, blockSize);
    for (auto _ : state)
    {
        const double start = PlakorisBench::processCpuSeconds();
        for (int position = 0; position + blockSize <= sampleRate; position += blockSize)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, position, blockSize);
            side.process (work);
        }
        benchmark::ClobberMemory();
        state.SetIterationTime (PlakorisBench::processCpuSeconds() - start);
    }

    state.counters["latency"] = side.latency;
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void partitioned (benchmark::State& state)
{
    OurSide side (2);
    runSide (state, side);
}

void timeDomain (benchmark::State& state)
{
    OurSide side (1);
    runSide (state, side);
}

void juceConvolution (benchmark::State& state)
{
    JuceSide side;
    runSide (state, side);
}

void zitaConvolver (benchmark::State& state)
{
    ZitaSide side;
    runSide (state, side);
}

void sizes (benchmark::internal::Benchmark* b, bool longResponses)
{
    for (const int length : { 1024, 8192, 48000, 480000 })
    {
        if (! longResponses && length > 8192)
            continue;
        for (const int blockSize : { 64, 256, 1024 })
            b->Args ({ length, blockSize });
    }
    b->Unit (benchmark::kMillisecond)->UseManualTime();
}

/** Keeps each run's CPU time per iteration and latency, by name, and prints the ratios
    after the runs; holds JUCE's message thread, through which its convolution loads. */
class RatioTable : public PlakorisBench::Program
{
public:
    void runReported (const benchmark::BenchmarkReporter::Run& run) override
    {
        if (run.error_occurred)
            return;
        const auto latency = run.counters.find ("latency");
        results[run.benchmark_name()] = { run.GetAdjustedRealTime(), latency != run.counters.end() ? latency->second.value : 0.0 };
    }

    void afterRuns() override
    {
        std::printf ("\nCPU time of all threads relative to the partitioned class (above 1: the peer costs more),"
                     "\nsame response and block size, latency in samples of each side\n");
        std::printf ("%-16s%-22s %8s %8s %8s\n", "peer", "length/block", "ratio", "ours", "peer");
        for (const auto& [name, ours] : results)
        {
            if (name.rfind ("partitioned/", 0) != 0)
                continue;
            const auto arguments = name.substr (std::string ("partitioned").size());
            for (const char* peer : { "timeDomain", "zitaConvolver", "juceConvolution" })
            {
                const auto other = results.find (peer + arguments);
                if (other != results.end() && ours.time > 0.0)
                    std::printf ("%-16s%-22s %8.2f %8.0f %8.0f\n", peer, arguments.c_str(), other->second.time / ours.time, ours.latency,
                                 other->second.latency);
            }
        }
    }

private:
    struct Result
    {
        double time = 0.0, latency = 0.0;
    };
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::map<std::string, Result> results;
};
} // namespace

BENCHMARK (partitioned)->Apply ([] (auto* b) { sizes (b, true); });
BENCHMARK (timeDomain)->Apply ([] (auto* b) { sizes (b, false); });
BENCHMARK (zitaConvolver)->Apply ([] (auto* b) { sizes (b, true); });
BENCHMARK (juceConvolution)->Apply ([] (auto* b) { sizes (b, true); });

PLAKORIS_BENCHMARK_PROGRAM (RatioTable);
