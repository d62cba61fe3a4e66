#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "equalizer/EqualizerFilter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// CPU per second of stereo 48 kHz audio through the equalizer (512-sample blocks, no
// oversampling, analyser off, 50 active bands: bells, shelves and Butterworth cuts of
// orders 2 to 8) against a bare cascade of the same designs back to back (no hand-over,
// copies, checks or gain), both on the same float blocks. Before timing, both filter the
// same noise from rest and must agree to 1e-4 of the output's peak. Goal: eq/bare at most
// 1.3, judged in an optimised build (PlakorisBench::judgeGoal). Also reported, without a
// goal: the equalizer while every band glides, and with 2x oversampling. Then, as
// information (shares of the block's duration, which nothing of the same run measures), the
// block budget's share of the median, the 99th percentile and the slowest block while every
// band glides (the mixed fifty and fifty Legendre low passes of order 8, at 1x and 4x
// oversampling, in 512- and 64-sample blocks), beside the glides designed at every sample.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

// The equalizer keeps settings and factory presets below HOME.
[[maybe_unused]] const bool homeMade = []
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("eqbench", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return true;
}();

struct BandSetting
{
    int type;
    double frequency;
    double gain;
    int order;
};

std::vector<BandSetting> fiftyBands()
{
    std::vector<BandSetting> bands;

    for (int k = 0; k < 50; ++k)
    {
        const auto frequency = 40.0 * std::pow (2.0, k * 8.0 / 50.0);
        const auto gain = (k % 2 == 0 ? 1.0 : -1.0) * (1.0 + k % 5);

        switch (k % 5)
        {
            case 0: bands.push_back ({ 21, frequency / 4.0, 0.0, 2 + k % 7 }); break; // Butterworth low cut
            case 1: bands.push_back ({ 6, frequency, gain, 1 }); break;                // low shelf
            case 2: bands.push_back ({ 7, frequency, gain, 1 }); break;                // high shelf
            case 3: bands.push_back ({ 14, 20000.0 - frequency / 8.0, 0.0, 2 + k % 7 }); break; // Butterworth high cut
            default: bands.push_back ({ 10, frequency, gain, 1 }); break;              // bell
        }
    }

    return bands;
}

std::unique_ptr<VxLib::EqualizerPlugin> makeEqualizer (int oversamplingFactor, int maxBlockSize = blockSize)
{
    auto processor = std::make_unique<VxLib::EqualizerPlugin>();
    processor->clearBands();
    processor->getOversamplingConfiguration().factor = oversamplingFactor;
    const auto settings = fiftyBands();

    for (int k = 0; k < 50; ++k)
    {
        auto& band = processor->getBand (k);
        band.setType (settings[(size_t) k].type);
        band.setPlainValue (VxLib::BandSlot::frequency, settings[(size_t) k].frequency);
        band.setPlainValue (VxLib::BandSlot::gain, settings[(size_t) k].gain);
        band.setPlainValue (VxLib::BandSlot::order, settings[(size_t) k].order);
    }

    processor->prepareToPlay (sampleRate, maxBlockSize);
    return processor;
}

/** The same designs as the equalizer's bands, run back to back. */
struct BareCascade
{
    explicit BareCascade (VxLib::EqualizerPlugin& processor)
    {
        for (int k = 0; k < 50; ++k)
        {
            const auto record = processor.getBand (k).getParameters();
            Dsp::Filter* design = nullptr;
            VxLib::EqualizerPlugin::createFilterDesign (record.type, record.type, nullptr, &design);
            VxLib::EqualizerPlugin::Filter::applyParameters (*design, record);
            design->reset();
            designs.emplace_back (design);
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (auto& design : designs)
            design->process (buffer.getNumSamples(), buffer.getNumChannels(), buffer.getArrayOfWritePointers());
    }

    std::vector<std::unique_ptr<Dsp::Filter>> designs;
};

juce::AudioBuffer<float> noise (int seed, int numSamples = blockSize)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    return buffer;
}

/** CPU seconds per second of audio, from the benchmark's own timing of each block. */
void reportCpuPerAudioSecond (benchmark::State& state)
{
    state.counters["cpu_per_audio_second"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                                 benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
}

void processLocked (VxLib::EqualizerPlugin& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (processor.getCallbackLock());
    processor.processBlock (buffer, midi);
}

std::string compareOutputs (VxLib::EqualizerPlugin& processor, BareCascade& cascade, double& difference)
{
    double peak = 0.0, worst = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        auto a = noise (block), b = noise (block);
        processLocked (processor, a);
        cascade.process (b);

        if (block < 4)
            continue; // the processor's own start-up fade

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                peak = std::max (peak, (double) std::abs (b.getSample (c, i)));
                worst = std::max (worst, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));
            }
        }
    }

    difference = worst / std::max (peak, 1e-30);

    if (! (peak > 0.01))
        return "the output is (nearly) silent";

    if (! (worst <= 1.0e-4 * peak))
        return "outputs differ by " + std::to_string (difference) + " of the peak";

    return {};
}

void BM_EqualizerAgainstBareCascade (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeEqualizer (1);
    BareCascade cascade (*processor);
    double difference = 0.0;

    if (const auto problem = compareOutputs (*processor, cascade, difference); ! problem.empty())
    {
        state.SkipWithError (problem.c_str());
        return;
    }

    const auto input = noise (99);
    auto block = input;
    double oursSeconds = 0.0, bareSeconds = 0.0;

    for (auto _ : state)
    {
        auto start = PlakorisBench::threadCpuSeconds();
        processLocked (*processor, block);
        benchmark::ClobberMemory();
        PlakorisBench::forcedDelay();
        oursSeconds += PlakorisBench::threadCpuSeconds() - start;
        block.makeCopyOf (input, true);

        start = PlakorisBench::threadCpuSeconds();
        cascade.process (block);
        benchmark::ClobberMemory();
        bareSeconds += PlakorisBench::threadCpuSeconds() - start;
        block.makeCopyOf (input, true);
    }

    const double seconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["eq_cpu_per_audio_second"] = oursSeconds / seconds;
    state.counters["bare_cpu_per_audio_second"] = bareSeconds / seconds;
    const double ratio = bareSeconds > 0.0 ? oursSeconds / bareSeconds : 0.0;
    state.counters["eq/bare"] = ratio;
    state.counters["max_difference"] = difference;
    state.SetLabel ("goal eq/bare <= 1.3; stereo float, same 50 designs, outputs agree");
    PlakorisBench::judgeGoal (state, ratio <= 1.3, PlakorisBench::printed ("equalizer %.2f times the bare cascade's time, <= 1.3", ratio));
}
BENCHMARK (BM_EqualizerAgainstBareCascade)->Iterations (1000);

void BM_EqualizerWhileAllBandsGlide (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeEqualizer (1);
    auto block = noise (5);
    const auto settings = fiftyBands();
    int step = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto factor = (++step % 2 == 0) ? 1.02 : 1.0 / 1.02;

        for (int k = 0; k < 50; ++k)
            processor->getBand (k).setPlainValue (VxLib::BandSlot::frequency,
                                                  processor->getBand (k).getParameters().frequency * factor);

        block = noise (step);
        state.ResumeTiming();
        processLocked (*processor, block);
    }

    reportCpuPerAudioSecond (state);
    state.SetLabel ("every band glides to a new frequency each block; no goal");
}
BENCHMARK (BM_EqualizerWhileAllBandsGlide);

/** Fifty Legendre high cuts (low passes) of order 8, spread over 2 .. 16 kHz. */
std::unique_ptr<VxLib::EqualizerPlugin> makeLegendreEqualizer (int oversamplingFactor, int maxBlockSize)
{
    auto processor = std::make_unique<VxLib::EqualizerPlugin>();
    processor->clearBands();
    processor->getOversamplingConfiguration().factor = oversamplingFactor;

    for (int k = 0; k < 50; ++k)
    {
        auto& band = processor->getBand (k);
        band.setType (64);
        band.setPlainValue (VxLib::BandSlot::order, 8.0);
        band.setPlainValue (VxLib::BandSlot::frequency, 2000.0 * std::pow (2.0, k * 3.0 / 50.0));
    }

    processor->prepareToPlay (sampleRate, maxBlockSize);
    return processor;
}

/** Every band's frequency up or down by 2 %, alternately: each block starts a new glide. */
void moveEveryBand (VxLib::EqualizerPlugin& processor, int step)
{
    const auto factor = step % 2 == 0 ? 1.02 : 1.0 / 1.02;

    for (int k = 0; k < 50; ++k)
    {
        auto& band = processor.getBand (k);
        band.setPlainValue (VxLib::BandSlot::frequency, band.getParameters().frequency * factor);
    }
}

/** One block through the equalizer with glides designed at this control rate (0: at
    every sample); returns the thread CPU seconds it took. */
double timedBlock (VxLib::EqualizerPlugin& processor, juce::AudioBuffer<float>& block, double glideControlRate)
{
    Dsp::Filter::setGlideControlRate (glideControlRate);
    const auto start = PlakorisBench::threadCpuSeconds();
    processLocked (processor, block);
    const auto seconds = PlakorisBench::threadCpuSeconds() - start;
    Dsp::Filter::setGlideControlRate (Dsp::Filter::defaultGlideControlRate);
    return seconds;
}

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min (values.size() - 1, (size_t) (fraction * (double) values.size()))];
}

/** The share of the block budget (the block's duration at 48 kHz: 10.67 ms for 512
    samples, 1.33 ms for 64) that the median, the 99th percentile and the slowest of the
    blocks take while every band glides, every band moving again each 512 samples of audio
    (a host automating all fifty at about 94 Hz), with glides designed at the control rate
    and, as the peer, at every sample. The slowest block is a late period at that block size.
    Before timing, both equalizers run the same glides on the same noise for 30 moves and the
    outputs must agree to 1 % of the peak. */
void BM_GlidingBandsBlockBudget (benchmark::State& state, int oversamplingFactor, bool legendre, int blockSamples)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto make = [&]
    {
        return legendre ? makeLegendreEqualizer (oversamplingFactor, blockSamples) : makeEqualizer (oversamplingFactor, blockSamples);
    };
    auto ours = make();
    auto peer = make();
    const int blocksPerMove = std::max (1, blockSize / blockSamples);
    int block = 0, move = 0;
    double peak = 0.0, worst = 0.0;

    const auto moveEvery = [&]
    {
        if (block++ % blocksPerMove != 0)
            return;

        moveEveryBand (*ours, move);
        moveEveryBand (*peer, move);
        ++move;
    };

    // A token run checks and times a few moves and blocks only (the peer designs its
    // glides at every sample, which an instrumented build makes slow).
    const int movesToCompare = PlakorisBench::tokenRun() ? 3 : 30;
    const int blocksToTime = PlakorisBench::tokenRun() ? 2 * blocksPerMove : std::numeric_limits<int>::max();

    while (move < movesToCompare || block % blocksPerMove != 0)
    {
        moveEvery();
        auto a = noise (block, blockSamples), b = noise (block, blockSamples);
        timedBlock (*ours, a, Dsp::Filter::defaultGlideControlRate);
        timedBlock (*peer, b, 0.0);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < blockSamples; ++i)
            {
                peak = std::max (peak, (double) std::abs (b.getSample (c, i)));
                worst = std::max (worst, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));
            }
        }
    }

    if (! (peak > 0.01) || ! (worst <= 0.01 * peak))
    {
        const auto problem = "gliding outputs differ by " + std::to_string (worst / std::max (peak, 1e-30)) + " of the peak";
        state.SkipWithError (problem.c_str());
        return;
    }

    std::vector<double> oursSeconds, peerSeconds;

    for (auto _ : state)
    {
        if ((int) oursSeconds.size() >= blocksToTime)
            continue;

        moveEvery();
        auto input = noise (block, blockSamples);
        oursSeconds.push_back (timedBlock (*ours, input, Dsp::Filter::defaultGlideControlRate));
        input = noise (block, blockSamples);
        peerSeconds.push_back (timedBlock (*peer, input, 0.0));
    }

    const auto budget = (double) blockSamples / sampleRate;
    const auto share = [budget] (const std::vector<double>& seconds, double fraction)
    {
        return 100.0 * percentile (seconds, fraction) / budget;
    };

    state.counters["median_percent_of_budget"] = share (oursSeconds, 0.5);
    state.counters["p99_percent_of_budget"] = share (oursSeconds, 0.99);
    state.counters["worst_block_percent_of_budget"] = share (oursSeconds, 1.0);
    state.counters["peer_median_percent_of_budget"] = share (peerSeconds, 0.5);
    state.counters["peer_p99_percent_of_budget"] = share (peerSeconds, 0.99);
    state.counters["peer_worst_block_percent_of_budget"] = share (peerSeconds, 1.0);
    state.counters["p99/peer_p99"] = percentile (oursSeconds, 0.99) / std::max (percentile (peerSeconds, 0.99), 1e-30);
    state.counters["max_difference"] = worst / peak;
    state.SetLabel ("shares of the block budget; peer: glides designed at every sample");
}
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_bands_x1, 1, false, blockSize)->Iterations (300);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_bands_x2, 2, false, blockSize)->Iterations (300);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_bands_x4, 4, false, blockSize)->Iterations (300);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_legendre_order_8_x1, 1, true, blockSize)->Iterations (300);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_legendre_order_8_x4, 4, true, blockSize)->Iterations (300);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_bands_x1_64_samples, 1, false, 64)->Iterations (1600);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_bands_x4_64_samples, 4, false, 64)->Iterations (1600);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_legendre_order_8_x1_64_samples, 1, true, 64)->Iterations (1600);
BENCHMARK_CAPTURE (BM_GlidingBandsBlockBudget, fifty_legendre_order_8_x4_64_samples, 4, true, 64)->Iterations (1600);

void BM_EqualizerOversampled2x (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeEqualizer (2);
    auto block = noise (7);

    for (auto _ : state)
        processLocked (*processor, block);

    reportCpuPerAudioSecond (state);
    state.SetLabel ("2x oversampling; no goal");
}
BENCHMARK (BM_EqualizerOversampled2x);
} // namespace
