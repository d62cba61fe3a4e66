#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/RBJ.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// Cost of a 50-section cascade per sample and channel against JUCE's IIR sections doing the
// same work, and of per-sample gliding against the static cascade.
//
// Like for like: both sides run the same 50 sections (a 100-pole Butterworth band-pass whose
// gain is spread evenly over the sections, each section at unit gain at the centre) in
// double precision on the same double block of band-limited noise, ours through the
// cascade's own processing loop, JUCE's through 50 juce::dsp::IIR::Filter<double>. Before
// timing, both filter the same signal from rest and must agree to 1e-6 of the output's peak (the two sides
// order their arithmetic differently: direct form II against its transposed form)
// (the output being a real signal, not silence); otherwise the run fails.
namespace
{
constexpr int blockSize = 512;
constexpr int numSections = 50;

using BandPass50 = Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<numSections>, 8, Dsp::DirectFormII>;
using GlidingBandPass50 = Dsp::SmoothedFilterDesign<Dsp::Butterworth::Design::BandPass<numSections>, 8, Dsp::DirectFormII>;

Dsp::Params bandPassParams (double fc)
{
    Dsp::Params p;
    p[0] = 48000;
    p[1] = numSections; // 50 second-order sections
    p[2] = fc;
    p[3] = fc / 4;
    return p;
}

std::vector<float> noiseBlock()
{
    juce::Random random (1);
    std::vector<float> block (blockSize);
    for (auto& s : block)
        s = random.nextFloat() * 2.0f - 1.0f;
    return block;
}

std::vector<double> noiseBlockInDouble()
{
    const auto block = noiseBlock();
    return { block.begin(), block.end() };
}

/** The band-pass as a cascade of our own, each section scaled to unit gain at the centre
    frequency, so that no section carries the whole gain of the filter. */
struct SpreadCascade
{
    SpreadCascade()
    {
        BandPass50 design;
        design.setParams (bandPassParams (centre * 48000.0));
        cascade.setLayout (design.getDesign().getDigitalLayout(), true);

        for (int i = 0; i < cascade.getNumStages(); ++i)
            storage.stages[(std::size_t) i].scaleNumerator (1.0 / std::abs (storage.stages[(std::size_t) i].response (centre)));
    }

    void process (int numSamples, double* samples) noexcept { cascade.process (numSamples, samples, states.data()); }

    static constexpr double centre = 2000.0 / 48000.0;
    Dsp::CascadeStorage<numSections> storage;
    Dsp::Cascade cascade { storage.stages.data(), numSections };
    std::array<Dsp::DirectFormII, numSections> states {};
};

/** The same sections as JUCE filters. */
struct JuceSections
{
    explicit JuceSections (const Dsp::Cascade& cascade)
    {
        for (int i = 0; i < cascade.getNumStages(); ++i)
        {
            const auto& s = cascade.getStage (i);
            sections.emplace_back();
            sections.back().coefficients = new juce::dsp::IIR::Coefficients<double> (s.getB0(), s.getB1(), s.getB2(),
                                                                                     s.getA0(), s.getA1(), s.getA2());
        }
    }

    void process (int numSamples, double* samples) noexcept
    {
        for (auto& section : sections)
            for (int i = 0; i < numSamples; ++i)
                samples[i] = section.processSample (samples[i]);

        for (auto& section : sections)
            section.snapToZero();
    }

    std::vector<juce::dsp::IIR::Filter<double>> sections;
};

/** Empty when both sides produce the same real signal from the same input, else why not.
    `difference` is the largest difference over the output's peak. */
std::string compareOutputs (SpreadCascade& ours, JuceSections& juce, double& difference)
{
    if (ours.cascade.getNumStages() != numSections || (int) juce.sections.size() != numSections)
        return "the design has " + std::to_string (ours.cascade.getNumStages()) + " sections";

    double peak = 0.0, worst = 0.0;
    for (int block = 0; block < 16; ++block) // long enough for the narrow band to ring up
    {
        auto a = noiseBlockInDouble(), b = a;
        ours.process (blockSize, a.data());
        juce.process (blockSize, b.data());
        for (int i = 0; i < blockSize; ++i)
        {
            peak = std::max (peak, std::abs (a[(std::size_t) i]));
            worst = std::max (worst, std::abs (a[(std::size_t) i] - b[(std::size_t) i]));
        }
    }

    difference = worst / std::max (peak, 1e-300);
    if (! (peak > 0.01))
        return "the output is (nearly) silent: peak " + std::to_string (peak);
    if (! (worst <= 1e-6 * peak))
        return "outputs differ by " + juce::String (worst / peak, 3, true).toStdString() + " of the peak";
    return {};
}

void BM_Cascade50AgainstJuceIIR (benchmark::State& state)
{
    SpreadCascade ours;
    JuceSections juce (ours.cascade);
    double difference = 0.0;
    if (const auto problem = compareOutputs (ours, juce, difference); ! problem.empty())
    {
        state.SkipWithError (problem.c_str());
        return;
    }

    const auto input = noiseBlockInDouble();
    auto block = input;
    double oursSeconds = 0.0, juceSeconds = 0.0;

    for (auto _ : state)
    {
        // By the thread's CPU clock: other processes loading the machine bias neither side.
        auto start = PlakorisBench::threadCpuSeconds();
        ours.process (blockSize, block.data());
        benchmark::ClobberMemory();
        oursSeconds += PlakorisBench::threadCpuSeconds() - start;

        start = PlakorisBench::threadCpuSeconds();
        juce.process (blockSize, block.data());
        benchmark::ClobberMemory();
        juceSeconds += PlakorisBench::threadCpuSeconds() - start;

        std::copy (input.begin(), input.end(), block.begin());
    }

    const double samples = (double) state.iterations() * blockSize;
    state.counters["ours_ns_per_sample"] = oursSeconds * 1e9 / samples;
    state.counters["juce_ns_per_sample"] = juceSeconds * 1e9 / samples;
    state.counters["ours/juce"] = juceSeconds > 0.0 ? oursSeconds / juceSeconds : 0.0;
    state.counters["max_difference"] = difference;
    state.SetLabel ("both double, same 50 sections, gain spread, outputs agree");
}
BENCHMARK (BM_Cascade50AgainstJuceIIR);

/** The shipped filter (gain on the first section), float samples in and out. */
void BM_Cascade50Sections (benchmark::State& state)
{
    BandPass50 filter;
    filter.setParams (bandPassParams (2000));
    auto block = noiseBlock();
    float* channel = block.data();

    for (auto _ : state)
    {
        filter.process (blockSize, 1, &channel);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_Cascade50Sections);

void BM_GlidingCascade50Sections (benchmark::State& state)
{
    GlidingBandPass50 filter;
    filter.setTransitionSamples (blockSize);
    filter.setParams (bandPassParams (2000));
    auto block = noiseBlock();
    float* channel = block.data();
    bool up = false;

    for (auto _ : state)
    {
        // Every block glides over its whole length.
        filter.setParams (bandPassParams (up ? 4000 : 2000));
        up = ! up;
        filter.process (blockSize, 1, &channel);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_GlidingCascade50Sections);

void BM_GlidingPeak8Channels (benchmark::State& state)
{
    Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::PeakVX, 8, Dsp::DirectFormII> filter;
    Dsp::Params p;
    p[0] = 48000;
    p[1] = 1000;
    p[2] = 6;
    p[3] = 1;
    filter.setTransitionSamples (blockSize);
    filter.setParams (p);

    std::vector<std::vector<float>> blocks (8, noiseBlock());
    std::vector<float*> channels;
    for (auto& b : blocks)
        channels.push_back (b.data());

    bool up = false;
    for (auto _ : state)
    {
        p[1] = up ? 4000 : 1000;
        up = ! up;
        filter.setParams (p);
        filter.process (blockSize, 8, channels.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize * 8);
}
BENCHMARK (BM_GlidingPeak8Channels);
} // namespace
