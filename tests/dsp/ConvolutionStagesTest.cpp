/*
 * Checks the two kinds of convolution stage on their own: the time-distributed TDLine, whose
 * output comes two hops late, and the head HDLine, which has no delay. Each stage is set up with
 * init, then setLength, then setImpulseResponse, and is driven by runStage in blocks of varying
 * size. The outputs are compared with a delayed input or a direct convolution. The sliced
 * transforms are also run step by step against the transforms done at once, and further tests
 * cover table set-up, reset and buffer names.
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

// Builds a table in which channel c meets only response c. All other entries are -1, which means
// no response, so channels do not mix. The channel count must fit the table's dimensions.
RoutingTable diagonalRouting (int channels)
{
    RoutingTable routing;
    for (auto& row : routing)
        row.fill (-1);
    for (int c = 0; c < channels; ++c)
        routing[static_cast<std::size_t> (c)][static_cast<std::size_t> (c)] = c;
    return routing;
}

/** Runs `channels` signals through a stage, each with its own response, in the given blocks. */
template <typename Stage>
std::vector<std::vector<float>> runStage (Stage& stage, const std::vector<std::vector<float>>& x,
                                          const std::vector<int>& blocks)
{
    // The length of the first signal sets the length of all outputs, so x must not be empty and
    // its signals must be equally long.
    std::vector<std::vector<float>> y (x.size(), std::vector<float> (x[0].size(), 0.0f));
    int position = 0;
    // The block sizes must not add up to more than the signal length, or the pointers would run
    // past the end. The stage keeps its state between blocks, so their order matters.
    for (const int size : blocks)
    {
        std::vector<const float*> in;
        std::vector<float*> out;
        for (std::size_t c = 0; c < x.size(); ++c)
        {
            in.push_back (x[c].data() + position);
            out.push_back (y[c].data() + position);
        }
        stage.process (true, size, in.data(), out.data());
        position += size;
    }
    return y;
}

//==============================================================================
struct SliceCase
{
    // Number of floats in a block, twice the number of real samples.
    int n;
    // True runs the pair functions on a and b, false the single-block ones on a alone.
    bool pair;
    // -1 goes forward and +1 goes back.
    int direction;
};

class SlicedTransforms : public ::testing::TestWithParam<SliceCase>
{
};

// Running every step of a sliced transform gives exactly the transform done at once.
TEST_P (SlicedTransforms, StepsAddUpToTheWholeTransform)
{
    const int n = GetParam().n;
    const bool pair = GetParam().pair;
    const int direction = GetParam().direction;
    // Each level divides the transform by four until 512 floats or fewer are left. For 32768 this
    // passes 8192 and 2048 and ends at 512, which makes 3 levels.
    int levels = 0;
    for (int m = n; m > 512; m /= 4)
        ++levels;
    // 18 steps for 32768 floats, 16 for 2048 and 15 for 512, where nothing is divided.
    const int steps = 15 + levels;
    const int leaf = n >> (2 * levels);
    // One less than the number of leaves: 32768 / 512 - 1 = 63, and 0 when the transform is a
    // single leaf.
    const int leaves = n / leaf - 1;

    auto a = randomSignal (static_cast<std::size_t> (n), 1);
    auto b = randomSignal (static_cast<std::size_t> (n), 2);
    if (direction < 0)
        for (int j = 1; j < n; j += 2)
            a[static_cast<std::size_t> (j)] = 0.0f; // real blocks
    else
        for (auto* spectrum : { &a, &b })
        {
            // DC and Nyquist of a real block's spectrum are real.
            (*spectrum)[4] = 0.0f;
            (*spectrum)[static_cast<std::size_t> (n / 2 + 4)] = 0.0f;
        }

    // Copied after the inputs are prepared, so both ways start from identical data.
    auto wholeA = a, wholeB = b;
    MemoryManager manager;
    // Each way has its own tables, so the sliced one has to build what it needs and cannot lean on
    // those of the whole transform.
    FftTables whole (manager, n), sliced (manager, n);
    whole.allocate();
    sliced.allocate();

    if (direction < 0)
    {
        if (pair)
            twoRealForward (n, wholeA.data(), wholeB.data(), whole.getWorkArea(), whole.getSineTable());
        else
            oneRealForward (n, wholeA.data(), whole.getWorkArea(), whole.getSineTable());
    }
    else
    {
        if (pair)
            twoRealInverse (n, wholeA.data(), wholeB.data(), whole.getWorkArea(), whole.getSineTable());
        else
            oneRealInverse (n, wholeA.data(), whole.getWorkArea(), whole.getSineTable());
    }

    // Steps must run in ascending order without gaps, since each continues with what the earlier
    // ones left in a and b.
    for (int step = 0; step < steps; ++step)
    {
        if (pair)
            TDLine::transformStepPair (step, leaves, n, direction, a.data(), b.data(), sliced.getWorkArea(),
                                       sliced.getSineTable());
        else
            TDLine::transformStepSingle (step, leaves, n, direction, a.data(), sliced.getWorkArea(),
                                         sliced.getSineTable());
    }

    // Compare what is defined: the half spectra (floats 0 .. n/2 + 4, lane 0 of the last
    // group) after a forward transform, the even positions after an inverse one.
    auto defined = [&] (const std::vector<float>& v)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
        {
            const bool keep = direction < 0 ? (i < n / 2 || i == n / 2 + 4) : i % 2 == 0;
            if (keep)
                out.push_back (v[static_cast<std::size_t> (i)]);
        }
        return out;
    };
    // Compared without a tolerance: cutting the work into steps must not change even the rounding.
    EXPECT_EQ (defined (a), defined (wholeA));
    if (pair)
        EXPECT_EQ (defined (b), defined (wholeB));

    whole.release();
    sliced.release();
}

// 2048 and 32768 are the sizes 2 << exponent for the exponents 10 and 14 used below. 512 covers
// the case without any levels.
INSTANTIATE_TEST_SUITE_P (
    StageSizes, SlicedTransforms,
    ::testing::Values (SliceCase { 2048, true, -1 }, SliceCase { 2048, false, -1 }, SliceCase { 2048, true, 1 },
                       SliceCase { 2048, false, 1 }, SliceCase { 8192, true, -1 }, SliceCase { 8192, true, 1 },
                       SliceCase { 32768, true, -1 }, SliceCase { 32768, false, -1 }, SliceCase { 32768, true, 1 },
                       SliceCase { 32768, false, 1 }, SliceCase { 512, true, -1 }, SliceCase { 512, false, 1 }));

//==============================================================================
TEST (TimeDistributedStage, DelaysByTwoHopsWhateverTheBlockSizes)
{
    for (const int exponent : { 10, 14 })
    {
        // Half the power of two: 512 samples for exponent 10 and 8192 for exponent 14.
        const int hop = (1 << exponent) / 2;
        // Three hops long, so the stage needs three partitions, but only the first sample is set.
        // The output must then be the input itself, delayed, and the empty partitions must add
        // nothing.
        std::vector<float> ir (static_cast<std::size_t> (3 * hop), 0.0f);
        ir[0] = 1.0f;
        const auto x = randomSignal (static_cast<std::size_t> (6 * hop), 3);

        for (const int size : { 1, 7, 512, 3000, 0 })
        {
            if (exponent == 14 && size == 1)
                continue; // same code path as 7, only slower

            TDLine stage;
            stage.init (exponent, 1, 1, 1, -1, diagonalRouting (1));
            stage.setLength (static_cast<int32_t> (ir.size()));
            stage.setImpulseResponse (0, ir.data());
            EXPECT_EQ (stage.getPartitions(), 3);

            const auto y = runStage (stage, { x }, blockSequence (static_cast<int> (x.size()), size))[0];
            double worst = 0.0;
            // The first 2 * hop outputs must be silent. From there on output t is input t - 2 *
            // hop, so with exponent 10 sample 1024 returns the first input.
            for (std::size_t t = 0; t < x.size(); ++t)
                worst = std::max (worst, std::abs (y[t] - (t >= 2u * hop ? x[t - 2u * hop] : 0.0)));
            EXPECT_LT (worst, 2.0e-6) << "exponent " << exponent << " block size " << size;
        }
    }
}

/** A stage that shows how far its transform tables are built. */
struct ProbedStage : TDLine
{
    // The first work-area entry holds the size of the built sine table, a quarter of the float
    // count it serves. It would still be zero if nothing had been built.
    int32_t sliceTableSize() const { return sliceWorkArea[0]; }
    int32_t mainTableSize() const { return tables->getWorkArea()[0]; }
    // Returns a copy, so a later call can be compared with an earlier one.
    std::vector<float> sliceSines() const { return { sliceSineTable, sliceSineTable + sliceWorkArea[0] }; }
};

// Set-up builds every table the transforms need (thousands of sines and cosines), so no
// audio call computes one: the tables are complete before the first call and no call
// changes them.
TEST (TimeDistributedStage, TransformTablesAreBuiltAtSetUp)
{
    for (const int exponent : { 10, 14 })
    {
        const int n = 2 << exponent;
        ProbedStage stage;
        stage.init (exponent, 2, 2, 2, -1, diagonalRouting (2));
        stage.setLength (3 << exponent);

        // For exponent 10, n is 2048 and the entry must be at least 512. This is checked before
        // any response is loaded or any audio is processed.
        EXPECT_GE (stage.sliceTableSize() * 4, n) << exponent;
        EXPECT_GE (stage.mainTableSize() * 4, n) << exponent;

        std::vector<float> ir (static_cast<std::size_t> (3 << exponent), 0.25f);
        stage.setImpulseResponse (0, ir.data());
        stage.setImpulseResponse (1, ir.data());
        const auto sines = stage.sliceSines();

        // 3 * n samples are 12 hops, so the calls go through several complete rounds of transforms
        // while the sines must stay the same.
        const auto x = randomSignal (static_cast<std::size_t> (3 * n), 5);
        runStage (stage, { x, x }, blockSequence (static_cast<int> (x.size()), 1000));
        EXPECT_EQ (stage.sliceSines(), sines) << exponent;
    }
}

TEST (TimeDistributedStage, OddChannelCountsAndSinglePartitionsConvolveCorrectly)
{
    // Three channels: one pair of transforms and one single block, each way.
    for (const int length : { 300, 512, 2000 })
    {
        TDLine stage;
        stage.init (10, 3, 3, 3, -1, diagonalRouting (3));
        stage.setLength (length);
        // The length is rounded up to whole hops of 512: 300 and 512 samples give one partition,
        // 2000 give four.
        EXPECT_EQ (stage.getPartitions(), (length + 511) / 512);

        std::vector<std::vector<float>> irs, x;
        for (uint32_t c = 0; c < 3; ++c)
        {
            // Different seeds give each channel its own signal and response, so a mix-up between
            // the pair and the single block would show.
            irs.push_back (randomSignal (static_cast<std::size_t> (length), 10 + c));
            stage.setImpulseResponse (static_cast<int32_t> (c), irs.back().data());
            x.push_back (randomSignal (6000, 20 + c));
        }

        const auto y = runStage (stage, x, blockSequence (6000, 0));
        for (std::size_t c = 0; c < 3; ++c)
        {
            // The stage's output is the convolution, two hops late.
            auto delayed = directConvolution (x[c], irs[c]);
            // Zeros in front move the direct result by two hops of 512 samples.
            delayed.insert (delayed.begin(), 1024, 0.0);
            EXPECT_LT (maxAbsDifference (y[c], delayed), 1.0e-4) << "length " << length << " channel " << c;
        }
    }
}

TEST (TimeDistributedStage, SilentForTheFirstTwoHopsAndAfterReset)
{
    TDLine stage;
    stage.init (10, 1, 1, 1, -1, diagonalRouting (1));
    std::vector<float> ir (1000, 0.5f);
    stage.setLength (1000);
    stage.setImpulseResponse (0, ir.data());

    // 1024 samples are exactly two hops, so nothing of this input may be heard yet.
    std::vector<float> loud (1024, 1.0f);
    auto y = runStage (stage, { loud }, { 1024 })[0];
    EXPECT_EQ (y, std::vector<float> (1024, 0.0f));

    // The output is dropped. This run only leaves the stage full of sound that reset has to clear.
    runStage (stage, { loud }, { 1024 });
    stage.reset();
    std::vector<float> silence (3000, 0.0f);
    // Any leftover input, spectrum or pending output would appear within these 3000 samples.
    y = runStage (stage, { silence }, { 1000, 2000 })[0];
    EXPECT_EQ (y, std::vector<float> (3000, 0.0f));

    // Afterwards an impulse gives the delayed response again.
    silence[0] = 1.0f;
    // The response was not loaded again, so reset must have kept it. The 3000 samples before end
    // 440 samples into a hop, which shows that the delay does not depend on where in a hop a sound
    // begins.
    y = runStage (stage, { silence }, { 3000 })[0];
    // The response is 1000 samples of 0.5, so it fills outputs 1024 to 2023.
    for (std::size_t t = 0; t < 3000; ++t)
        EXPECT_NEAR (y[t], t >= 1024 && t < 2024 ? 0.5 : 0.0, 1.0e-6) << t;
}

//==============================================================================
TEST (HeadStage, PartialHopsGiveTheSameOutputAsWholeBlocks)
{
    for (const int length : { 1, 64, 1000 })
    {
        auto ir = randomSignal (static_cast<std::size_t> (length), 7);
        const auto x = randomSignal (200, 8);
        std::vector<std::vector<float>> outputs;
        // The same 200 samples in one block, in blocks where 1 + 63 completes a hop of 64 exactly,
        // and one by one. 200 is not a multiple of 64, so the last hop stays partial each time.
        for (const auto& blocks : { std::vector<int> { 200 }, std::vector<int> { 1, 63, 136 }, blockSequence (200, 1) })
        {
            // A new stage for each split, so no history carries over from the run before.
            HDLine head;
            head.init (7, 1, 1, 1, 64, diagonalRouting (1));
            head.setLength (length);
            head.setImpulseResponse (0, ir.data());
            // Lengths 1 and 64 give one partition, 1000 gives 16.
            EXPECT_EQ (head.getPartitions(), (length + 63) / 64);
            outputs.push_back (runStage (head, { x }, blocks)[0]);
        }

        // No zeros are put in front here: the head stage must answer within the same sample, even
        // in the middle of a hop.
        const auto reference = directConvolution (x, ir);
        for (const auto& y : outputs)
            EXPECT_LT (maxAbsDifference (y, reference), 1.0e-5) << "length " << length;
    }
}

TEST (HeadStage, BuffersCarryTheirRoleNames)
{
    HDLine head;
    head.init (7, 1, 1, 1, 64, diagonalRouting (1));
    std::vector<std::string> names;
    for (auto* r = head.getMemoryManager().getFirstRecord(); r != nullptr; r = r->next)
        names.push_back (r->name);

    // The records follow the order of allocation, so this list also fixes the order in which init
    // requests its buffers. The names are compared letter for letter.
    const std::vector<std::string> expected { "Basis 7 Workarea, Singles: 128",
                                              "Basis 7 Sintable, Singles: 128",
                                              "Basis 7Channel: 0 Inputbuffer, Singles: 256 Channel0",
                                              "Basis 7Channel: 0 InConvertbuffer, Singles: 256 Channel0",
                                              "Basis 7Channel: 0 workbuffer, Singles: 256 Channel0",
                                              "Basis 7Channel: 0 Outputbuffer1, Singles: 256 Channel0",
                                              "Basis 7Channel: 0 Outputbuffer2, Singles: 256 Channel0",
                                              "Basis 7Channel: 0 OutConverbuffer, Singles: 256 Channel0" };
    EXPECT_EQ (names, expected);

    head.setLength (130);
    // 130 samples round up to three partitions of 64, and each adds two blocks for the single
    // channel.
    EXPECT_EQ (head.getMemoryManager().getCount(), expected.size() + 6); // 3 partitions, delay line and spectra
}
} // namespace
