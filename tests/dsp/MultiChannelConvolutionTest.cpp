/*
 * Compares the partitioned convolution engine with a plain time-domain convolution, then checks
 * its stage plan, result codes, routing, reset and heap use. Most tests follow one path: write
 * routes into the table, configure with the impulse responses, then process consecutive blocks.
 * The routes come first because configure judges them. A mono helper carries that path for the
 * tests of length, block size and delay, while the others drive the engine directly.
 */
#include "dsp/convolution/MultiChannelConvolution.h"

#include "ConvolutionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace TERLON4;
using plakoris::test::blockSequence;
using plakoris::test::directConvolution;
using plakoris::test::maxAbsDifference;
using plakoris::test::randomSignal;

/** Runs one mono signal through a one-in, one-out engine in the given block sizes. */
std::vector<float> convolveMono (const std::vector<float>& ir, const std::vector<float>& x, const std::vector<int>& blocks)
{
    Terlon4 handle;
    // The row is the input, the column the impulse response and the value the output, so this
    // sends input 0 through response 0 to output 0.
    handle.getRouting()[0][0] = 0;
    const float* irs[] = { ir.data() };
    EXPECT_EQ (handle.configure (1, 1, 1, static_cast<int32_t> (ir.size()), irs), configured);

    // The fill value is far outside the expected output. Since the engine is told to overwrite, a
    // sample it failed to write would stand out as a large error.
    std::vector<float> y (x.size(), 123.0f);
    // The block sizes must add up to the signal's length: fewer would leave the fill value at the
    // end, more would run past both buffers.
    int position = 0;
    for (const int size : blocks)
    {
        const float* in[] = { x.data() + position };
        float* out[] = { y.data() + position };
        handle.process (true, size, in, out);
        position += size;
    }
    return y;
}

/** A random response scaled to unit energy; beyond 4096 taps only a sparse random part
    plus dense stretches around every stage boundary, so that the direct convolution that
    checks it stays quick. */
std::vector<float> testResponse (int length, uint32_t seed)
{
    auto ir = randomSignal (static_cast<std::size_t> (length), seed);
    if (length > 4096)
    {
        auto keep = [] (int k)
        {
            // Each boundary keeps 64 taps on either side, for example 960 to 1087 around 1024, so
            // an error of one sample where two stages meet hits non-zero taps.
            for (const int boundary : { 0, 1024, 16384, 49152 })
                if (k >= boundary - 64 && k < boundary + 64)
                    return true;
            return k % 97 == 0;
        };
        // The loop stops 64 taps before the end, so the tail stays dense and the last partition
        // has something to get wrong. The direct convolution skips the zeroed taps, which is where
        // the time is saved.
        for (int k = 0; k < length - 64; ++k)
            if (! keep (k))
                ir[static_cast<std::size_t> (k)] = 0.0f;
    }

    double energy = 0.0;
    for (const float v : ir)
        energy += static_cast<double> (v) * v;
    // Unit energy keeps the output about as loud as the input whatever the length, so the same
    // error limits suit short and long responses. A response of one tap becomes 1 or -1.
    for (auto& v : ir)
        v = static_cast<float> (v / std::sqrt (energy));
    return ir;
}

// Largest absolute value, 0 for an empty vector.
double peak (const std::vector<double>& v)
{
    double p = 0.0;
    for (const double x : v)
        p = std::max (p, std::abs (x));
    return p;
}

//==============================================================================
class EngineExactness : public ::testing::TestWithParam<int>
{
};

// Lengths just below and above the head's partitions and range, the middle stage's
// partitions, the long stage's threshold and its partitions.
TEST_P (EngineExactness, MatchesADirectConvolution)
{
    // The test parameter is the response length in taps, and it also serves as the seed.
    const int length = GetParam();
    const auto ir = testResponse (length, static_cast<uint32_t> (length));
    // The signal outlasts the response by 2500 samples, so even the last tap contributes to 2501
    // outputs.
    const auto x = randomSignal (static_cast<std::size_t> (length + 2500), 5);

    // Size 0 asks for random blocks of 1 to 1500 samples, which fall out of step with the engine's
    // hops.
    const auto y = convolveMono (ir, x, blockSequence (static_cast<int> (x.size()), 0));
    const auto reference = directConvolution (x, ir);
    // The limit grows with the loudest reference sample but does not drop below 2.0e-5, as
    // single-precision error follows the level.
    EXPECT_LT (maxAbsDifference (y, reference), 2.0e-5 * std::max (1.0, peak (reference))) << "length " << length;
}

// The head covers 1024 taps and the middle stage works in partitions of 512, so 1536 fills exactly
// one of them and 1537 starts a second. From 49152 on, the long stage takes the taps after 16384
// in partitions of 8192: 65536 fills six, 65537 needs a seventh.
INSTANTIATE_TEST_SUITE_P (StageBoundaries, EngineExactness,
                          ::testing::Values (1, 63, 64, 65, 1023, 1024, 1025, 1535, 1536, 1537, 16383, 16384,
                                             49151, 49152, 49153, 65536, 65537));

//==============================================================================
TEST (MultiChannelConvolution, BlockSizeSequencesGiveTheSameOutput)
{
    // 60000 taps are above the 49152 threshold, so the head, middle and long stages all take part.
    const auto ir = testResponse (60000, 21);
    const auto x = randomSignal (70000, 22);
    const auto reference = directConvolution (x, ir);
    // A single block holding the whole signal serves as the second reference. Comparing with it
    // isolates the effect of block size from the rounding error that the engine has in any case.
    const auto whole = convolveMono (ir, x, blockSequence (70000, 70000));

    // 1 and 7 are smaller than the head's hop of 64, 512 equals the middle hop, 3000 spans several
    // hops at once, and 0 selects random sizes. The seed matters just for that last case.
    for (const int size : { 1, 7, 512, 3000, 0 })
    {
        const auto y = convolveMono (ir, x, blockSequence (70000, size, 99));
        EXPECT_LT (maxAbsDifference (y, whole), 1.0e-5) << "block size " << size;
        EXPECT_LT (maxAbsDifference (y, reference), 2.0e-5) << "block size " << size;
    }
}

TEST (MultiChannelConvolution, SingleTapsDelayByExactlyTheirOffset)
{
    struct Case { int offset, length; };
    // Offsets at the start, inside and at the edges of each stage's range.
    const Case cases[] = { { 0, 1 }, { 100, 101 }, { 1023, 1024 }, { 1024, 1025 }, { 1500, 2000 },
                           { 16383, 16384 }, { 16383, 60000 }, { 16384, 60000 }, { 20000, 60000 }, { 59999, 60000 } };
    const auto x = randomSignal (80000, 31);

    for (const auto& c : cases)
    {
        // One unit tap among zeros makes the expected output a pure delay, so no reference
        // convolution is needed and the error limit can be tighter.
        std::vector<float> ir (static_cast<std::size_t> (c.length), 0.0f);
        ir[static_cast<std::size_t> (c.offset)] = 1.0f;
        const auto y = convolveMono (ir, x, blockSequence (80000, 0, static_cast<uint32_t> (c.offset)));

        double worst = 0.0;
        for (std::size_t t = 0; t < x.size(); ++t)
        {
            // Before the tap's offset the output must be zero. The comparison also keeps the
            // unsigned index from wrapping below zero.
            const double expected = t >= static_cast<std::size_t> (c.offset) ? x[t - static_cast<std::size_t> (c.offset)] : 0.0;
            worst = std::max (worst, std::abs (y[t] - expected));
        }
        EXPECT_LT (worst, 2.0e-6) << "offset " << c.offset << " length " << c.length;
    }
}

TEST (MultiChannelConvolution, PlansTheStagesByLength)
{
    struct Case { int length; bool middle, longStage; int middleLength, middlePartitions, longLength, longPartitions, headPartitions; };
    // Partition counts round up. 1000 taps need 16 head partitions of 64. At 49151 the middle
    // stage takes 49151 - 1024 = 48127 taps in 94 partitions of 512. One tap more brings in the
    // long stage: the middle shrinks to 16384 - 1024 = 15360 taps in 30 partitions, and the
    // remaining 32768 make 4 partitions of 8192.
    const Case cases[] = { { 1, false, false, 0, 0, 0, 0, 1 },
                           { 1000, false, false, 0, 0, 0, 0, 16 },
                           { 1024, false, false, 0, 0, 0, 0, 16 },
                           { 1025, true, false, 1, 1, 0, 0, 16 },
                           { 49151, true, false, 48127, 94, 0, 0, 16 },
                           { 49152, true, true, 15360, 30, 32768, 4, 16 } };

    for (const auto& c : cases)
    {
        std::vector<float> ir (static_cast<std::size_t> (c.length), 0.5f);
        MultiChannelConvolution engine;
        RoutingTable routing;
        // -1 means no route. Zero would not do as a blank, because it names output 0.
        for (auto& row : routing)
            row.fill (-1);
        routing[0][0] = 0;
        const float* irs[] = { ir.data() };
        // Stops the test here on failure, since the checks below look inside the configured
        // stages.
        ASSERT_EQ (engine.configure (routing, 1, 1, 1, c.length, irs), configured);

        ASSERT_NE (engine.getHead(), nullptr);
        EXPECT_EQ (engine.getHead()->getHop(), 64);
        EXPECT_EQ (engine.getHead()->getPartitions(), c.headPartitions) << c.length;
        EXPECT_EQ (engine.getMiddleStage() != nullptr, c.middle) << c.length;
        EXPECT_EQ (engine.getLongStage() != nullptr, c.longStage) << c.length;
        if (c.middle)
        {
            EXPECT_EQ (engine.getMiddleStage()->getHop(), 512);
            EXPECT_EQ (engine.getMiddleStage()->getLength(), c.middleLength);
            EXPECT_EQ (engine.getMiddleStage()->getPartitions(), c.middlePartitions);
        }
        if (c.longStage)
        {
            EXPECT_EQ (engine.getLongStage()->getHop(), 8192);
            EXPECT_EQ (engine.getLongStage()->getLength(), c.longLength);
            EXPECT_EQ (engine.getLongStage()->getPartitions(), c.longPartitions);
        }
    }
}

//==============================================================================
struct ResultCase
{
    // Used as the test's name suffix, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    int inputs, outputs, irs, length;
    std::vector<std::array<int, 3>> routes; // input, impulse response, output
    int32_t expected;
};

class EngineResultCodes : public ::testing::TestWithParam<ResultCase>
{
};

TEST_P (EngineResultCodes, ConfigureReportsTheFirstProblem)
{
    const auto& c = GetParam();
    // At least one sample and one pointer exist even where the case asks for zero, so the pointers
    // passed on are valid and the result depends on the counts. The responses share this one
    // buffer.
    std::vector<float> ir (static_cast<std::size_t> (std::max (c.length, 1)), 1.0f);
    std::vector<const float*> irs (static_cast<std::size_t> (std::max (c.irs, 1)), ir.data());

    Terlon4 handle;
    // Routes go into the table whether or not the case's counts include them; which ones matter is
    // for configure to decide.
    for (const auto& route : c.routes)
        handle.getRouting()[static_cast<std::size_t> (route[0])][static_cast<std::size_t> (route[1])] = route[2];

    EXPECT_EQ (handle.configure (c.inputs, c.outputs, c.irs, c.length, irs.data()), c.expected);

    auto& engine = handle.getEngine();
    EXPECT_EQ (engine.isConfigured(), c.expected == configured);
    if (c.expected != configured)
    {
        // After a failure the counts read zero, even those that were valid in the call.
        EXPECT_EQ (engine.getNumInputs(), 0);
        EXPECT_EQ (engine.getNumOutputs(), 0);
        EXPECT_EQ (engine.getNumImpulseResponses(), 0);

        // A failed engine writes nothing.
        std::vector<float> x (256, 1.0f), y (256, 7.0f);
        const float* in[] = { x.data() };
        float* out[] = { y.data() };
        // The pointer arrays have one entry whatever counts the case asked for, which is enough
        // because a failed engine must not touch them. The outputs must keep their 7 although
        // overwriting is requested.
        handle.process (true, 256, in, out);
        EXPECT_EQ (y, std::vector<float> (256, 7.0f));
    }
}

// The numbers are inputs, outputs, responses and length. With everything zero, the missing inputs
// are reported first. In the case with a route to output 5 of 4, that route is dropped and output
// 3 is left without a source; the next case feeds output 3 as well, so the stray route does no
// harm.
INSTANTIATE_TEST_SUITE_P (
    AllCodes, EngineResultCodes,
    ::testing::Values (ResultCase { "configured", 2, 2, 1, 10, { { 0, 0, 0 }, { 1, 0, 1 } }, configured },
                       ResultCase { "noInputs", 0, 1, 1, 10, { { 0, 0, 0 } }, tooFewInputs },
                       ResultCase { "noImpulseResponses", 1, 1, 0, 10, { { 0, 0, 0 } }, tooFewImpulseResponses },
                       ResultCase { "noOutputs", 1, 0, 1, 10, { { 0, 0, 0 } }, tooFewOutputs },
                       ResultCase { "emptyResponses", 1, 1, 1, 0, { { 0, 0, 0 } }, impulseResponsesTooShort },
                       ResultCase { "firstProblemWins", 0, 0, 0, 0, {}, tooFewInputs },
                       ResultCase { "65Inputs", 65, 1, 1, 10, { { 0, 0, 0 } }, tooManyInputs },
                       ResultCase { "65Responses", 1, 1, 65, 10, { { 0, 0, 0 } }, tooManyImpulseResponses },
                       ResultCase { "65Outputs", 1, 65, 1, 10, { { 0, 0, 0 } }, tooManyOutputs },
                       ResultCase { "unfedOutput", 2, 3, 1, 10, { { 0, 0, 0 }, { 1, 0, 1 } }, outputWithoutSource },
                       ResultCase { "outputBeyondCountIsDropped", 1, 4, 4, 10,
                                    { { 0, 0, 0 }, { 0, 1, 1 }, { 0, 2, 2 }, { 0, 3, 5 } }, outputWithoutSource },
                       ResultCase { "outputBeyondCountIgnored", 1, 4, 5, 10,
                                    { { 0, 0, 0 }, { 0, 1, 1 }, { 0, 2, 2 }, { 0, 3, 3 }, { 0, 4, 5 } }, configured },
                       ResultCase { "routesOfUnconfiguredInputsDoNotCount", 1, 2, 1, 10,
                                    { { 0, 0, 0 }, { 1, 0, 1 } }, outputWithoutSource },
                       ResultCase { "routesOfUnconfiguredResponsesDoNotCount", 1, 2, 1, 10,
                                    { { 0, 0, 0 }, { 0, 1, 1 } }, outputWithoutSource }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class EngineRouting : public ::testing::Test
{
protected:
    /** Two inputs, two impulse responses (a gain of 2 and a delay of 3000 samples), three outputs. */
    void SetUp() override
    {
        // Both responses need the same length, so the gain is padded to 3001 taps. Its tap lies in
        // the head's range and the delay's tap at 3000 in the middle stage's, so the routing is
        // checked in two stages.
        gain.assign (3001, 0.0f);
        gain[0] = 2.0f;
        delay.assign (3001, 0.0f);
        delay[3000] = 1.0f;
        a = randomSignal (8000, 1);
        b = randomSignal (8000, 2);
    }

    // Configures with the routes that the test has already written, then processes 8000 samples in
    // 16 blocks of 500. The initial value fills the outputs beforehand, to show whether they are
    // replaced or added to.
    std::vector<std::vector<float>> run (Terlon4& handle, int numOutputs, bool overwrite, float initial)
    {
        const float* irs[] = { gain.data(), delay.data() };
        EXPECT_EQ (handle.configure (2, numOutputs, 2, 3001, irs), configured);

        std::vector<std::vector<float>> y (static_cast<std::size_t> (numOutputs), std::vector<float> (8000, initial));
        for (int position = 0; position < 8000; position += 500)
        {
            const float* in[] = { a.data() + position, b.data() + position };
            // Room for three outputs, the largest number a test may pass.
            float* out[3] {};
            for (int o = 0; o < numOutputs; ++o)
                out[o] = y[static_cast<std::size_t> (o)].data() + position;
            handle.process (overwrite, 500, in, out);
        }
        return y;
    }

    std::vector<float> gain, delay, a, b;
};

TEST_F (EngineRouting, RoutesSumIntoTheirOutputsAndUnroutedInputsAreSilent)
{
    Terlon4 handle;
    handle.getRouting()[0][0] = 0; // a x gain -> 0
    handle.getRouting()[1][1] = 0; // b x delay -> 0 as well
    handle.getRouting()[0][1] = 1; // a x delay -> 1
    handle.getRouting()[1][0] = 2; // b x gain -> 2
    // The outputs start at 5, which must be gone afterwards; the expected values below contain no
    // trace of it.
    const auto y = run (handle, 3, true, 5.0f);

    double worst = 0.0;
    for (std::size_t t = 0; t < 8000; ++t)
    {
        const double delayedA = t >= 3000 ? a[t - 3000] : 0.0;
        const double delayedB = t >= 3000 ? b[t - 3000] : 0.0;
        worst = std::max (worst, std::abs (y[0][t] - (2.0 * a[t] + delayedB)));
        worst = std::max (worst, std::abs (y[1][t] - delayedA));
        worst = std::max (worst, std::abs (y[2][t] - 2.0 * b[t]));
    }
    EXPECT_LT (worst, 1.0e-5);

    // Input 1 routed nowhere: output 0 only carries input 0.
    Terlon4 single;
    single.getRouting()[0][0] = 0;
    // Two inputs are still configured and b is still fed in, so a leak from it would show in the
    // output.
    const auto z = run (single, 1, true, 0.0f);
    worst = 0.0;
    for (std::size_t t = 0; t < 8000; ++t)
        worst = std::max (worst, std::abs (z[0][t] - 2.0 * a[t]));
    EXPECT_LT (worst, 1.0e-5);
}

TEST_F (EngineRouting, WithoutOverwriteTheResultIsAddedToTheOutputs)
{
    Terlon4 handle;
    handle.getRouting()[0][1] = 0;
    handle.getRouting()[1][0] = 0;
    const auto y = run (handle, 1, false, 0.25f);

    double worst = 0.0;
    // The initial 0.25 must appear exactly once. Until sample 3000 the sum is 0.25 + 2 b[t], and
    // from there the delayed a joins in.
    for (std::size_t t = 0; t < 8000; ++t)
        worst = std::max (worst, std::abs (y[0][t] - (0.25 + 2.0 * b[t] + (t >= 3000 ? a[t - 3000] : 0.0))));
    EXPECT_LT (worst, 1.0e-5);
}

TEST (MultiChannelConvolution, ResetSilencesTheHistoryAndKeepsTheResponses)
{
    const auto ir = testResponse (60000, 41);
    Terlon4 handle;
    handle.getRouting()[0][0] = 0;
    const float* irs[] = { ir.data() };
    ASSERT_EQ (handle.configure (1, 1, 1, 60000, irs), configured);

    auto noise = randomSignal (20000, 42);
    std::vector<float> y (20000);
    const float* in[] = { noise.data() };
    float* out[] = { y.data() };
    // One block of 20000 samples of noise leaves the stages with plenty of history, whose tail
    // would ring on without the reset.
    handle.process (true, 20000, in, out);

    handle.reset();

    // Silence gives silence at once, although the response is longer than the block.
    std::vector<float> silence (70000, 0.0f);
    const float* quiet[] = { silence.data() };
    handle.process (true, 5000, quiet, out);
    // Compared exactly, without a tolerance: after a reset the history must be zero and not merely
    // quiet.
    EXPECT_EQ (std::vector<float> (y.begin(), y.begin() + 5000), std::vector<float> (5000, 0.0f));

    // An impulse afterwards brings back the response, on time.
    silence[0] = 1.0f;
    std::vector<float> response (65000);
    float* responseOut[] = { response.data() };
    // The quiet pointer still refers to the same vector, which now begins with the impulse. The
    // output is longer than the response, and the comparison covers the first 60000 samples.
    handle.process (true, 65000, quiet, responseOut);
    EXPECT_LT (maxAbsDifference (response, ir), 1.0e-6);
}

TEST (MultiChannelConvolution, ProcessingAllocatesNothing)
{
    const auto ir = testResponse (60000, 51);
    Terlon4 handle;
    handle.getRouting()[0][0] = 0;
    // Both inputs use the same response but have outputs of their own.
    handle.getRouting()[1][0] = 1;
    const float* irs[] = { ir.data() };
    ASSERT_EQ (handle.configure (2, 2, 1, 60000, irs), configured);

    const auto x = randomSignal (40000, 52);
    std::vector<float> left (40000), right (40000);
    // The engine's memory manager keeps its own count, which must also be the same after
    // processing.
    const auto managerBlocks = handle.getEngine().getHead()->getMemoryManager().getCount();

    // The block list is built before the counter starts, because the growing vector allocates.
    const auto blocks = blockSequence (40000, 0, 3);
    plakoris::test::ScopedAllocationCounter counter;
    int position = 0;
    for (const int size : blocks)
    {
        const float* in[] = { x.data() + position, x.data() + position };
        float* out[] = { left.data() + position, right.data() + position };
        // The overwrite flag follows the parity of the position, so the run mixes replacing and
        // adding.
        handle.process (position % 2 == 0, size, in, out);
        position += size;
    }
    // The reset lies inside the counted stretch, so it may not allocate either.
    handle.reset();
    EXPECT_EQ (counter.getCount(), 0);
    EXPECT_EQ (handle.getEngine().getHead()->getMemoryManager().getCount(), managerBlocks);
}
} // namespace
