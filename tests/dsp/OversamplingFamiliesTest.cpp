/*
 * Runs the same three checks on algorithms 1, 2 and 3 over a grid of factors, sample rates, block
 * sizes and sample types: impulse response with latency, round trip, and behaviour on oversized
 * blocks. allCases() builds the grid and the fixture reads its case through GetParam(). From that
 * it derives a configuration and a block sequence, prepares a manager for the largest block, then
 * feeds it signal. The TEST_P bodies pick float or double at run time and call the matching
 * template. Expected responses come from outside the manager: JUCE's own oversampler for algorithm
 * 2, a windowed sinc for the others.
 */
#include <gtest/gtest.h>

#include "OversamplingTestSupport.h"
#include "dsp/oversampling/ZeroStuffingOversampler.h"

#include <algorithm>

using namespace plakoris::test;
using VxLib::OverSamplingConfiguration;
using VxLib::OversamplingManager;

namespace
{
struct FamilyCase
{
    int algorithm;
    int factor;
    double sampleRate;
    int blockSize; // 0: a random sequence of sizes
    bool doublePrecision;
};

// GoogleTest accepts letters, digits and underscores in a parameter name, so the rate is cut to an
// int: as a double it would print with a decimal point. The first case is named
// algorithm1_x2_44100_block64_float. Names must be unique, so a further field that varies has to
// appear here too.
std::string caseName (const testing::TestParamInfo<FamilyCase>& info)
{
    const auto& c = info.param;
    return "algorithm" + std::to_string (c.algorithm) + "_x" + std::to_string (c.factor) + "_" + std::to_string ((int) c.sampleRate)
         + "_block" + (c.blockSize > 0 ? std::to_string (c.blockSize) : std::string ("Random")) + (c.doublePrecision ? "_double" : "_float");
}

// The grid holds 3 x 3 x 2 x 2 x 2 = 72 cases, and each TEST_P runs once per case, so one more
// value multiplies the run time.
std::vector<FamilyCase> allCases()
{
    std::vector<FamilyCase> cases;
    for (const int algorithm : { 1, 2, 3 })
        for (const int factor : { 2, 4, 8 })
            for (const double rate : { 44100.0, 96000.0 })
                for (const int block : { 64, 0 })
                    for (const bool isDouble : { false, true })
                        cases.push_back ({ algorithm, factor, rate, block, isDouble });
    return cases;
}

/** The latency and the upsampled impulse that JUCE's own oversampler gives for these settings. */
template <typename T>
std::pair<int, std::vector<double>> juceReference (int factor, bool minimumPhase, std::size_t length)
{
    // A JUCE stage doubles the rate, so the number of stages is the base-2 logarithm of the
    // factor: factor 8 needs 3.
    const int stages = (int) std::log2 ((double) factor);
    juce::dsp::Oversampling<T> reference (1, (size_t) stages,
                                          minimumPhase ? juce::dsp::Oversampling<T>::filterHalfBandPolyphaseIIR
                                                       : juce::dsp::Oversampling<T>::filterHalfBandFIREquiripple,
                                          true, true);
    reference.initProcessing (length);

    juce::AudioBuffer<T> input (1, (int) length);
    input.clear();
    input.setSample (0, 0, T (1));
    const auto block = reference.processSamplesUp (juce::dsp::AudioBlock<const T> (input));

    // The block points into memory owned by reference, which is destroyed on return, so the
    // samples are copied out first.
    std::vector<double> up;
    for (size_t i = 0; i < block.getNumSamples(); ++i)
        up.push_back ((double) block.getSample (0, (int) i));
    return { (int) reference.getLatencyInSamples(), up };
}

class OversamplingFamily : public testing::TestWithParam<FamilyCase>
{
protected:
    static constexpr int numChannels = 2;
    static constexpr std::size_t length = 3000;

    std::vector<int> blocks() const
    {
        // The last argument depends on the factor alone, so repeated calls ask for the same
        // sequence. largestBlock() relies on this: the size it prepares for has to cover the
        // blocks that are run later.
        return blockSequence ((int) length, GetParam().blockSize, 11u + (uint32_t) GetParam().factor);
    }

    int largestBlock() const
    {
        const auto sizes = blocks();
        return *std::max_element (sizes.begin(), sizes.end());
    }

    std::unique_ptr<OverSamplingConfiguration> configuration (bool filterDown = false) const
    {
        OversamplingSettings settings;
        settings.algorithm = GetParam().algorithm;
        settings.factor = GetParam().factor;
        settings.filterDown = filterDown;
        return makeConfiguration (settings);
    }

    template <typename T>
    void checkLatencyAndImpulseResponse()
    {
        const auto& p = GetParam();
        const auto config = configuration();
        const auto manager = makePreparedManager<T> (*config, numChannels, largestBlock(), p.sampleRate);
        ASSERT_EQ (manager->factor, p.factor);

        // History left by earlier signal must not reach the impulse response after a reset.
        const auto noise = randomSignal (500, 2);
        runOversampler (*manager, { { noise.begin(), noise.end() }, { noise.begin(), noise.end() } }, { 500 });
        manager->reset();

        // An impulse in channel 1, silence in channel 0.
        const auto run = runOversampler (*manager, { std::vector<double> (length, 0.0), impulse (length) }, blocks());
        ASSERT_EQ (run.up[1].size(), length * (std::size_t) p.factor);
        // Exact zero, with no tolerance, catches both crosstalk from the impulse in channel 1 and
        // noise that outlived the reset.
        EXPECT_TRUE (std::all_of (run.up[0].begin(), run.up[0].end(), [] (double x) { return x == 0.0; }));

        std::vector<double> expected;
        int expectedLatency = 0;

        if (p.algorithm == 2)
        {
            std::tie (expectedLatency, expected) = juceReference<T> (p.factor, false, length);
        }
        else
        {
            // Zero-stuffing multiplies by the factor; the filter is the windowed sinc itself.
            expected = windowedSincKernel (p.factor, 32, 1.0);
            for (auto& tap : expected)
                tap *= p.factor;
            // The kernel spans 32 source samples and its centre lies halfway, so the one active
            // filter delays by 32 / 2 = 16 samples at every factor.
            expectedLatency = 16;
        }

        EXPECT_EQ (manager->latency, expectedLatency);
        // The sinc covers just the start of the output, for instance 64 taps of 6000 samples at
        // factor 2. Padding with zeros also requires the output to stay silent after the last tap.
        expected.resize (run.up[1].size(), 0.0);
        EXPECT_LT (maxAbsDifference (run.up[1], expected), 1e-5 * p.factor);
    }

    template <typename T>
    void checkRoundTrip()
    {
        // A sine well inside the pass band comes back unchanged, delayed by the latency,
        // through the filter after upsampling alone and through both filters.
        const auto& p = GetParam();

        for (const bool filterDown : { false, true })
        {
            const auto config = configuration (filterDown);
            const auto manager = makePreparedManager<T> (*config, numChannels, largestBlock(), p.sampleRate);
            const auto x = sine (length, 0.02);
            // Channel 1 carries a different sine, so swapped or mixed channels would show up as an
            // error in channel 0, the one compared below.
            const auto run = runOversampler (*manager, { x, sine (length, 0.03, 1.0) }, blocks());
            const auto latency = (std::size_t) manager->latency;

            // JUCE's filters set their own delay, so algorithm 2 has no fixed figure here. For the
            // others each active filter adds 16.
            if (p.algorithm != 2)
                EXPECT_EQ (latency, filterDown ? 32u : 16u);

            double worst = 0.0;
            // The first 200 samples after the delay are skipped while the filters fill up.
            // Starting past the latency also keeps the unsigned index n - latency from wrapping
            // below zero.
            for (std::size_t n = latency + 200; n < length; ++n)
                worst = std::max (worst, std::abs (run.down[0][n] - x[n - latency]));

            EXPECT_LT (worst, 2e-3) << "latency " << latency << (filterDown ? " both filters" : " up filter");
        }
    }

    template <typename T>
    void checkNoAllocationAndNoOverrun()
    {
        const auto& p = GetParam();
        const auto config = configuration();
        const int prepared = largestBlock();
        const auto manager = makePreparedManager<T> (*config, numChannels, prepared, p.sampleRate);

        // One channel and two block lengths more than the manager is prepared for, so the
        // oversized call below stays inside the caller's own buffer.
        juce::AudioBuffer<T> buffer (numChannels + 1, 3 * prepared);
        int64_t allocations = 0;

        // The FIR families' own buffer must not grow either (JUCE's buffers allocate with
        // malloc, which the counter does not see).
        const auto* stuffing = dynamic_cast<VxLib::ZeroStuffingOversampler<T>*> (manager.get());
        const T* storage = stuffing != nullptr ? stuffing->buffers.storage.getReadPointer (0) : nullptr;

        for (const int size : blocks())
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), T (0.25), buffer.getNumSamples());

            // The counter starts after the buffer is filled and is read before it goes out of
            // scope, so just the two processing calls are measured.
            const ScopedAllocationCounter counter;
            const auto block = manager->upsample (buffer, numChannels, size);
            manager->downsample (buffer, (int) block.getNumChannels(), size);
            allocations += counter.getCount();
        }

        // A host breaking its promise: more channels and three times the samples prepared for.
        {
            const ScopedAllocationCounter counter;
            // With 64 samples prepared this passes 3 channels of 192 samples. The returned block
            // has to stay within 2 channels and 64 x factor samples.
            const auto block = manager->upsample (buffer, numChannels + 1, 3 * prepared);
            EXPECT_LE (block.getNumChannels(), (size_t) numChannels);
            EXPECT_LE (block.getNumSamples(), (size_t) (prepared * p.factor));
            manager->downsample (buffer, (int) block.getNumChannels(), 3 * prepared);
            allocations += counter.getCount();
        }

        EXPECT_EQ (allocations, 0);
        if (stuffing != nullptr)
        {
            EXPECT_EQ (stuffing->buffers.storage.getReadPointer (0), storage);
            // An unchanged pointer alone could hide a buffer that grew in place, so the reserved
            // length is compared as well: 64 samples at factor 8 stay at 512.
            EXPECT_EQ (stuffing->buffers.getReservedSamples(), prepared * p.factor);
        }

        // What did not fit is silence, not stale samples out of step with the rest.
        for (int c = 0; c < numChannels; ++c)
            for (int i = prepared; i < 3 * prepared; ++i)
                ASSERT_EQ (buffer.getSample (c, i), T (0)) << c << " " << i;
    }
};

// The sample type is a template argument and must be known at compile time, so the run-time flag
// selects between two instantiations.
TEST_P (OversamplingFamily, LatencyAndImpulseResponse)
{
    if (GetParam().doublePrecision)
        checkLatencyAndImpulseResponse<double>();
    else
        checkLatencyAndImpulseResponse<float>();
}

TEST_P (OversamplingFamily, RoundTripReturnsTheInputDelayedByTheLatency)
{
    if (GetParam().doublePrecision)
        checkRoundTrip<double>();
    else
        checkRoundTrip<float>();
}

TEST_P (OversamplingFamily, ProcessingNeitherAllocatesNorOverrunsOnLargeBlocks)
{
    if (GetParam().doublePrecision)
        checkNoAllocationAndNoOverrun<double>();
    else
        checkNoAllocationAndNoOverrun<float>();
}

INSTANTIATE_TEST_SUITE_P (Families, OversamplingFamily, testing::ValuesIn (allCases()), caseName);
} // namespace
