// Cost of convolving one second of stereo audio at 48 kHz: the partitioned engine against
// the direct time-domain class, zita-convolver and JUCE's own convolution, on the same
// impulse responses and block sizes. After the runs the ratios to the partitioned class
// are printed. Times are wall-clock: zita-convolver computes its long partitions on
// threads of its own, which a per-thread CPU clock would not see.

#include "dsp/convolution/OptimizedConvolution.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <zita-convolver.h>

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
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

/** Processes one second of stereo audio per iteration, in blocks. */
template <typename Process>
void runSecond (benchmark::State& state, int blockSize, Process&& process)
{
    auto input = noise (channels, sampleRate, 3);
    juce::AudioBuffer<float> work (channels, blockSize);
    for (auto _ : state)
    {
        for (int position = 0; position + blockSize <= sampleRate; position += blockSize)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, position, blockSize);
            process (work);
        }
        benchmark::ClobberMemory();
    }
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void convolutionClass (benchmark::State& state, int type)
{
    const int length = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    auto convolution = VxLib::Convolution<float>::create (type);
    auto ir = std::make_unique<juce::AudioBuffer<float>> (response (length));
    std::unique_ptr<VxLib::ConvolutionRouteList> noRoutes;
    if (! convolution->setImpulseResponse (channels, channels, ir, noRoutes, blockSize))
    {
        state.SkipWithError ("set-up failed");
        return;
    }
    runSecond (state, blockSize, [&] (juce::AudioBuffer<float>& block)
               { convolution->processInPlace (blockSize, block.getArrayOfWritePointers(), channels); });
}

void partitioned (benchmark::State& state) { convolutionClass (state, 2); }
void timeDomain (benchmark::State& state) { convolutionClass (state, 1); }

void juceConvolution (benchmark::State& state)
{
    const int length = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    juce::dsp::Convolution convolution; // zero latency, non-uniform partitions
    convolution.prepare ({ static_cast<double> (sampleRate), static_cast<juce::uint32> (blockSize), channels });
    auto ir = response (length);
    juce::AudioBuffer<float> stereo (channels, length);
    for (int c = 0; c < channels; ++c)
        stereo.copyFrom (c, 0, ir, 0, 0, length);
    convolution.loadImpulseResponse (std::move (stereo), static_cast<double> (sampleRate),
                                     juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no,
                                     juce::dsp::Convolution::Normalise::no);
    // The response is handed over in the background; wait until it is in use.
    juce::AudioBuffer<float> probe (channels, blockSize);
    for (int tries = 0; tries < 2000 && convolution.getCurrentIRSize() != length; ++tries)
    {
        juce::dsp::AudioBlock<float> block (probe);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        juce::Thread::sleep (1);
    }

    runSecond (state, blockSize, [&] (juce::AudioBuffer<float>& buffer)
               {
                   juce::dsp::AudioBlock<float> block (buffer);
                   convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
               });
}

/** zita-convolver in synchronous mode (each call waits for its background partitions),
    with its own minimum partition of 64 and a latency of one block. */
void zitaConvolver (benchmark::State& state)
{
    const int length = static_cast<int> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    auto ir = response (length);

    Convproc convolver;
    const auto maxPartition = static_cast<uint32_t> (juce::jlimit (blockSize, (int) Convproc::MAXPART, 8192));
    if (convolver.configure (channels, channels, static_cast<uint32_t> (length), static_cast<uint32_t> (blockSize),
                             static_cast<uint32_t> (juce::jmax (64, blockSize)), maxPartition, 0.5f) != 0)
    {
        state.SkipWithError ("zita-convolver configure failed");
        return;
    }
    for (uint32_t c = 0; c < channels; ++c)
        convolver.impdata_create (c, c, 1, ir.getWritePointer (0), 0, length);

    if (convolver.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("zita-convolver start failed");
        return;
    }

    runSecond (state, blockSize, [&] (juce::AudioBuffer<float>& block)
               {
                   for (int c = 0; c < channels; ++c)
                       std::memcpy (convolver.inpdata ((uint32_t) c), block.getReadPointer (c), sizeof (float) * (size_t) blockSize);
                   convolver.process (true);
                   for (int c = 0; c < channels; ++c)
                       std::memcpy (block.getWritePointer (c), convolver.outdata ((uint32_t) c), sizeof (float) * (size_t) blockSize);
               });

    convolver.stop_process();
    while (! convolver.check_stop())
        juce::Thread::sleep (1);
    convolver.cleanup();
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
    b->Unit (benchmark::kMillisecond)->UseRealTime();
}

/** Keeps each run's CPU time per iteration, by name, for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (! run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns (runs);
    }

    void printRatios() const
    {
        std::printf ("\nTime relative to the partitioned class (above 1: the peer costs more)\n");
        for (const auto& [name, time] : times)
        {
            if (name.rfind ("partitioned/", 0) != 0)
                continue;
            const auto arguments = name.substr (std::string ("partitioned").size());
            // Names carry a "/real_time" suffix: compare like with like.
            for (const char* peer : { "timeDomain", "zitaConvolver", "juceConvolution" })
            {
                const auto other = times.find (peer + arguments);
                if (other != times.end() && time > 0.0)
                    std::printf ("%-16s%-18s %8.2f\n", peer, arguments.c_str(), other->second / time);
            }
        }
    }

private:
    std::map<std::string, double> times;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime; // JUCE's convolution loads through a message thread

    benchmark::RegisterBenchmark ("partitioned", partitioned)->Apply ([] (auto* b) { sizes (b, true); });
    benchmark::RegisterBenchmark ("timeDomain", timeDomain)->Apply ([] (auto* b) { sizes (b, false); });
    benchmark::RegisterBenchmark ("zitaConvolver", zitaConvolver)->Apply ([] (auto* b) { sizes (b, true); });
    benchmark::RegisterBenchmark ("juceConvolution", juceConvolution)->Apply ([] (auto* b) { sizes (b, true); });

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
