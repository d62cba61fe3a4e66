// The three oversampler families at factors 2, 4 and 8 against juce::dsp::Oversampling at
// the same factor, in the same run:
// - Cost: stereo blocks of 512 samples up and down again (both anti-aliasing filters on, as
//   JUCE always filters both ways). Each iteration times the family and the JUCE reference on
//   the same block; the counters give nanoseconds per input sample and channel of both and
//   their ratio (family / JUCE).
// - Stop band: from each family's upsampled impulse response (and JUCE's), the largest level
//   at or above 0.6 x the source rate (where the images of anything up to 0.4 x the source
//   rate land), in dB against the level at DC.

#include "dsp/IppFft.h"
#include "dsp/oversampling/OversamplingManager.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr int blockSize = 512;

std::unique_ptr<VxLib::OverSamplingConfiguration> configuration (int algorithm, int factor)
{
    return std::make_unique<VxLib::OverSamplingConfiguration> (static_cast<VxLib::OverSamplingConfiguration::Algorithm> (algorithm), true,
                                                               true, false, factor, 1.0, 32, false, 4, 3);
}

std::unique_ptr<juce::dsp::Oversampling<float>> juceReference (int factor, int numChans, int maxBlock)
{
    auto reference = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChans, (size_t) std::log2 (factor), juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference->initProcessing ((size_t) maxBlock);
    return reference;
}

void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& engine)
{
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, distribution (engine));
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_Oversampling (benchmark::State& state)
{
    const int algorithm = (int) state.range (0);
    const int factor = (int) state.range (1);
    const auto config = configuration (algorithm, factor);
    auto manager = VxLib::OversamplingManager<float>::create (*config);
    manager->updateConfiguration (*config, false, numChannels, blockSize, sampleRate);
    auto reference = juceReference (factor, numChannels, blockSize);

    std::mt19937 engine (5);
    juce::AudioBuffer<float> block (numChannels, blockSize), referenceBlock (numChannels, blockSize);
    double familySeconds = 0.0, juceSeconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (block, engine);
        referenceBlock.makeCopyOf (block, true);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        const auto up = manager->upsample (block, numChannels, blockSize);
        manager->downsample (block, (int) up.getNumChannels(), blockSize);
        const double family = secondsSince (start);

        start = std::chrono::steady_clock::now();
        juce::dsp::AudioBlock<float> referenceView (referenceBlock);
        reference->processSamplesUp (referenceView);
        reference->processSamplesDown (referenceView);
        const double juce = secondsSince (start);

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (referenceBlock.getReadPointer (0));
        state.SetIterationTime (family);
        familySeconds += family;
        juceSeconds += juce;
    }

    const double samples = (double) state.iterations() * blockSize * numChannels;
    state.counters["ns_per_sample"] = familySeconds * 1e9 / samples;
    state.counters["juce_ns_per_sample"] = juceSeconds * 1e9 / samples;
    state.counters["ratio_to_juce"] = juceSeconds > 0.0 ? familySeconds / juceSeconds : 0.0;
    state.counters["latency"] = manager->latency;
    state.SetLabel (manager->getName().toStdString());
}

/** Largest level at or above `from` cycles per sample, in dB against DC, of a response of 2^order samples. */
double stopBandDecibels (std::vector<float> response, int order, double from)
{
    const VxLib::IPP::FFT_R_32 fft (order);
    response.resize ((std::size_t) fft.size, 0.0f);
    VxLib::ippsFFTFwd_RToPack_32f_I (response.data(), fft.spec, fft.workBuffer);

    const auto magnitude = [&] (int k) {
        if (k == 0)
            return std::abs ((double) response[0]);
        if (k == fft.halfSize)
            return std::abs ((double) response[(std::size_t) fft.size - 1]);
        return std::hypot ((double) response[(std::size_t) (2 * k - 1)], (double) response[(std::size_t) (2 * k)]);
    };

    double worst = 0.0;
    for (int k = (int) std::ceil (from * fft.size); k <= fft.halfSize; ++k)
        worst = std::max (worst, magnitude (k));

    return 20.0 * std::log10 (std::max (worst, 1e-12) / magnitude (0));
}

void BM_StopBand (benchmark::State& state)
{
    const int algorithm = (int) state.range (0);
    const int factor = (int) state.range (1);
    const int inputLength = 16384 / factor;
    const auto config = configuration (algorithm, factor);
    config->filterWhenDownsampling = false;

    double family = 0.0, juce = 0.0;

    for (auto _ : state)
    {
        juce::AudioBuffer<float> impulse (1, inputLength);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);

        auto manager = VxLib::OversamplingManager<float>::create (*config);
        manager->updateConfiguration (*config, false, 1, inputLength, sampleRate);
        const auto up = manager->upsample (impulse, 1, inputLength);
        family = stopBandDecibels ({ up.getChannelPointer (0), up.getChannelPointer (0) + up.getNumSamples() }, 14, 0.6 / factor);

        auto reference = juceReference (factor, 1, inputLength);
        const auto referenceUp = reference->processSamplesUp (juce::dsp::AudioBlock<float> (impulse));
        juce = stopBandDecibels ({ referenceUp.getChannelPointer (0), referenceUp.getChannelPointer (0) + referenceUp.getNumSamples() }, 14,
                                 0.6 / factor);
    }

    state.counters["stopband_dB"] = family;
    state.counters["juce_stopband_dB"] = juce;
}

void familiesAndFactors (benchmark::internal::Benchmark* benchmark)
{
    for (const int algorithm : { 1, 2, 3 })
        for (const int factor : { 2, 4, 8 })
            benchmark->Args ({ algorithm, factor });
}
} // namespace

BENCHMARK (BM_Oversampling)->Apply (familiesAndFactors)->UseManualTime()->MinTime (0.05);
BENCHMARK (BM_StopBand)->Apply (familiesAndFactors)->Iterations (1);
