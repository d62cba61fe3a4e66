#include <benchmark/benchmark.h>

#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/RBJ.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Cost of a 50-section cascade per sample and channel, of JUCE's IIR sections doing the same
// work, and of per-sample gliding against the static cascade.
namespace
{
constexpr int blockSize = 512;

using BandPass50 = Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<50>, 8, Dsp::DirectFormII>;
using GlidingBandPass50 = Dsp::SmoothedFilterDesign<Dsp::Butterworth::Design::BandPass<50>, 8, Dsp::DirectFormII>;

Dsp::Params bandPassParams (double fc)
{
    Dsp::Params p;
    p[0] = 48000;
    p[1] = 50; // 50 second-order sections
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

void BM_JuceIIR50Sections (benchmark::State& state)
{
    BandPass50 design;
    design.setParams (bandPassParams (2000));
    const auto& cascade = design.getDesign().getCascade();

    std::vector<juce::dsp::IIR::Filter<float>> sections ((size_t) cascade.getNumStages());
    for (int i = 0; i < cascade.getNumStages(); ++i)
    {
        const auto& s = cascade.getStage (i);
        sections[(size_t) i].coefficients = new juce::dsp::IIR::Coefficients<float> ((float) s.b0, (float) s.b1, (float) s.b2,
                                                                                      1.0f, (float) s.a1, (float) s.a2);
    }

    auto block = noiseBlock();

    for (auto _ : state)
    {
        for (auto& section : sections)
            for (auto& sample : block)
                sample = section.processSample (sample);

        for (auto& section : sections)
            section.snapToZero();
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_JuceIIR50Sections);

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
