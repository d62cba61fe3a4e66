// The three oversampler families at factors 2, 4 and 8 against juce::dsp::Oversampling, in
// the same run.
//
// Like for like: the JUCE peer of a family is built from equiripple half-band stages whose
// measured stop-band rejection is at least the family's, with the transition widths chosen
// so that its latency comes closest to the family's. Both sides' stop-band
// rejection (largest level at or above 0.6 x the source rate, where the images of anything
// up to 0.4 x the source rate land, in dB against DC, from the upsampled impulse response)
// and latency are printed beside the cost ratio. Family 2 is itself a wrapper around
// juce::dsp::Oversampling and runs against the same JUCE configuration: its ratio is not a
// comparison but the bias of the timing method (ideally 1), reported as "timing_bias".
//
// Before timing, both sides bring a 1 kHz sine up and down again, and each must give the sine
// back, delayed by the latency it reports, to within 1 % (RMS); otherwise the run fails.
//
// Cost: stereo blocks of 512 samples up and down again (both anti-aliasing filters on, as
// JUCE always filters both ways), both sides in each iteration by the thread's CPU clock,
// taking turns at going first; the counters give nanoseconds per input sample and channel
// of both and their ratio.

#include "BenchMain.h"

#include "dsp/IppFft.h"
#include "dsp/oversampling/OversamplingManager.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <string>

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

/** JUCE's oversampling with its equiripple half-band stages designed for the given
    stop-band level, up and down alike; the first stage with its own transition width, the
    later ones with another. */
struct JuceDesign
{
    float firstTransitionWidth = 0.05f;
    float laterTransitionWidth = 0.1f;
    float stopBandDecibels = -90.0f;
    bool defaultStages = false; // JUCE's own stage set (the one family 2 wraps)
};

std::unique_ptr<juce::dsp::Oversampling<float>> juceReference (const JuceDesign& design, int factor, int numChans, int maxBlock)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    std::unique_ptr<Oversampling> reference;
    if (design.defaultStages)
    {
        reference = std::make_unique<Oversampling> ((size_t) numChans, (size_t) std::log2 (factor), Oversampling::filterHalfBandFIREquiripple,
                                                    true, true);
    }
    else
    {
        reference = std::make_unique<Oversampling> ((size_t) numChans);
        for (int stage = 1; stage < factor; stage *= 2)
        {
            const auto width = stage == 1 ? design.firstTransitionWidth : design.laterTransitionWidth;
            reference->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple, width, design.stopBandDecibels, width,
                                             design.stopBandDecibels);
        }
    }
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

std::unique_ptr<VxLib::OversamplingManager<float>> family (const VxLib::OverSamplingConfiguration& config, int numChans, int maxBlock)
{
    auto manager = VxLib::OversamplingManager<float>::create (config);
    manager->updateConfiguration (config, false, numChans, maxBlock, sampleRate);
    return manager;
}

constexpr int impulseOrder = 14;

/** The stop-band level of a family's upsampling filter. */
double familyStopBand (int algorithm, int factor)
{
    const int inputLength = (1 << impulseOrder) / factor;
    auto config = configuration (algorithm, factor);
    config->filterWhenDownsampling = false;

    juce::AudioBuffer<float> impulse (1, inputLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    auto manager = family (*config, 1, inputLength);
    const auto up = manager->upsample (impulse, 1, inputLength);
    return stopBandDecibels ({ up.getChannelPointer (0), up.getChannelPointer (0) + up.getNumSamples() }, impulseOrder, 0.6 / factor);
}

/** The stop-band level of JUCE's upsampling filter. */
double juceStopBand (const JuceDesign& design, int factor)
{
    const int inputLength = (1 << impulseOrder) / factor;
    juce::AudioBuffer<float> impulse (1, inputLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    auto reference = juceReference (design, factor, 1, inputLength);
    const auto up = reference->processSamplesUp (juce::dsp::AudioBlock<float> (impulse));
    return stopBandDecibels ({ up.getChannelPointer (0), up.getChannelPointer (0) + up.getNumSamples() }, impulseOrder, 0.6 / factor);
}

/** JUCE's peer of a family: among stage designs at or somewhat beyond the family's
    rejection, one whose measured rejection is at least the family's, with the latency
    nearest to the family's (the least rejection left over deciding between equals); when
    none reaches the family's rejection, the one that comes closest. */
JuceDesign juceDesignMatching (double stopBand, int latency, int factor, double& juceRejection)
{
    JuceDesign best;
    double bestLatencyDistance = 1e9, bestStopBand = 0.0;
    bool bestReaches = false;

    for (const double extra : { 0.0, 3.0, 6.0, 10.0 })
        for (const float first : { 0.02f, 0.04f, 0.06f, 0.08f, 0.1f })
            for (const float later : { 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f })
            {
                if (factor == 2 && later != 0.05f)
                    continue; // one stage only

                JuceDesign candidate;
                candidate.firstTransitionWidth = first;
                candidate.laterTransitionWidth = later;
                candidate.stopBandDecibels = (float) juce::jlimit (-300.0, -10.0, stopBand - extra);
                const double distance = std::abs (juceReference (candidate, factor, 1, blockSize)->getLatencyInSamples() - (double) latency);

                if (bestReaches && distance > bestLatencyDistance)
                    continue;

                const double measured = juceStopBand (candidate, factor);
                const bool reaches = measured <= stopBand + 0.5;
                const bool better = reaches ? (! bestReaches || distance < bestLatencyDistance
                                               || (distance == bestLatencyDistance && measured > bestStopBand))
                                            : (! bestReaches && measured < bestStopBand);
                if (better)
                {
                    best = candidate;
                    bestReaches = reaches;
                    bestLatencyDistance = distance;
                    bestStopBand = measured;
                }
            }

    juceRejection = bestStopBand;
    return best;
}

/** Empty when a 1 kHz sine comes back from up- and downsampling, delayed by `latency`. */
template <typename Process>
std::string checkSineComesBack (double latency, Process&& upAndDown)
{
    constexpr int numBlocks = 16;
    constexpr double frequency = 1000.0, amplitude = 0.5;
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    juce::AudioBuffer<float> block (numChannels, blockSize);
    double error = 0.0, power = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, (float) (amplitude * std::sin (w * (b * blockSize + i))));

        upAndDown (block);

        if (b < numBlocks / 2) // let the filters settle
            continue;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const double expected = amplitude * std::sin (w * (b * blockSize + i - latency));
                error += juce::square ((double) block.getSample (c, i) - expected);
                power += juce::square (expected);
            }
    }

    const double relative = std::sqrt (error / power);
    if (! (relative <= 0.01))
        return "a 1 kHz sine does not come back delayed by the latency " + std::to_string (latency) + ": RMS error "
               + std::to_string (relative);
    return {};
}

void BM_Oversampling (benchmark::State& state)
{
    const int algorithm = (int) state.range (0);
    const int factor = (int) state.range (1);
    const bool wrapsJuce = algorithm == VxLib::OverSamplingConfiguration::Juce;
    const auto config = configuration (algorithm, factor);
    auto manager = family (*config, numChannels, blockSize);

    JuceDesign design;
    design.defaultStages = wrapsJuce;
    const double ourStopBand = familyStopBand (algorithm, factor);
    double juceRejection = 0.0;
    if (wrapsJuce)
        juceRejection = juceStopBand (design, factor);
    else
        design = juceDesignMatching (ourStopBand, manager->latency, factor, juceRejection);
    auto reference = juceReference (design, factor, numChannels, blockSize);

    const auto ourUpAndDown = [&] (juce::AudioBuffer<float>& block)
    {
        const auto up = manager->upsample (block, numChannels, blockSize);
        manager->downsample (block, (int) up.getNumChannels(), blockSize);
    };
    const auto juceUpAndDown = [&] (juce::AudioBuffer<float>& block)
    {
        juce::dsp::AudioBlock<float> view (block);
        reference->processSamplesUp (view);
        reference->processSamplesDown (view);
    };

    for (const auto& problem : { checkSineComesBack (manager->latency, ourUpAndDown),
                                 checkSineComesBack (reference->getLatencyInSamples(), juceUpAndDown) })
    {
        if (! problem.empty())
        {
            state.SkipWithError (problem.c_str());
            return;
        }
    }
    manager->reset();
    reference->reset();

    std::mt19937 engine (5);
    juce::AudioBuffer<float> block (numChannels, blockSize), referenceBlock (numChannels, blockSize);
    double familySeconds = 0.0, juceSeconds = 0.0;
    bool oursFirst = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (block, engine);
        referenceBlock.makeCopyOf (block, true);
        state.ResumeTiming();

        // CPU time of this thread, the sides taking turns at going first: other processes
        // loading the machine and the order of the two calls bias neither side.
        double ours = 0.0, juce = 0.0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const double start = PlakorisBench::threadCpuSeconds();
            if ((turn == 0) == oursFirst)
                ourUpAndDown (block);
            else
                juceUpAndDown (referenceBlock);
            ((turn == 0) == oursFirst ? ours : juce) = PlakorisBench::threadCpuSeconds() - start;
        }
        oursFirst = ! oursFirst;

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (referenceBlock.getReadPointer (0));
        state.SetIterationTime (ours);
        familySeconds += ours;
        juceSeconds += juce;
    }

    const double samples = (double) state.iterations() * blockSize * numChannels;
    state.counters["ns_per_sample"] = familySeconds * 1e9 / samples;
    state.counters["juce_ns_per_sample"] = juceSeconds * 1e9 / samples;
    state.counters[wrapsJuce ? "timing_bias" : "ratio_to_juce"] = juceSeconds > 0.0 ? familySeconds / juceSeconds : 0.0;
    state.counters["latency"] = manager->latency;
    state.counters["juce_latency"] = reference->getLatencyInSamples();
    state.counters["stopband_dB"] = ourStopBand;
    state.counters["juce_stopband_dB"] = juceRejection;
    state.SetLabel (manager->getName().toStdString()
                    + (wrapsJuce ? " vs the JUCE object it wraps (timing bias)"
                                 : " vs JUCE FIR half-bands, tw " + juce::String (design.firstTransitionWidth, 2).toStdString() + "/"
                                       + juce::String (design.laterTransitionWidth, 2).toStdString() + " at "
                                       + juce::String (design.stopBandDecibels, 1).toStdString() + " dB"));
}

void familiesAndFactors (benchmark::internal::Benchmark* benchmark)
{
    for (const int algorithm : { 1, 2, 3 })
        for (const int factor : { 2, 4, 8 })
            benchmark->Args ({ algorithm, factor });
}
} // namespace

BENCHMARK (BM_Oversampling)->Apply (familiesAndFactors)->UseManualTime()->MinTime (0.05);
