/*
 * Compares the partitioned convolution engine with directly computed convolution, within a
 * tolerance. runEngine cuts a signal into calls of given lengths, lets the engine overwrite each
 * buffer and joins the results, so that a whole run can be held against one reference. The engine
 * keeps its history between runs, which the reset test relies on. The last test counts heap use
 * during processing instead of checking the output.
 */
#include <gtest/gtest.h>

#include "ConvolutionTestSupport.h"
#include "dsp/oversampling/UniformPartitionedFIR.h"

using namespace plakoris::test;

namespace
{
// The blocks must not add up to more than the input length. Reading starts at sample 0 in each
// call, while the engine carries on from its earlier state.
template <typename T>
std::vector<std::vector<double>> runEngine (VxLib::UniformPartitionedFIR<T>& engine, const std::vector<std::vector<T>>& input,
                                            const std::vector<int>& blocks)
{
    const auto numChannels = input.size();
    std::vector<std::vector<double>> output (numChannels);
    int position = 0;

    for (const int length : blocks)
    {
        juce::AudioBuffer<T> buffer ((int) numChannels, length);
        for (std::size_t c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample ((int) c, i, input[c][(std::size_t) (position + i)]);

        engine.process (juce::dsp::AudioBlock<T> (buffer));

        for (std::size_t c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                output[c].push_back ((double) buffer.getSample ((int) c, i));
        position += length;
    }

    return output;
}

template <typename T>
std::vector<T> converted (const std::vector<float>& x)
{
    return { x.begin(), x.end() };
}

struct EngineCase
{
    int numTaps;
    int maxBlockSize;
    int callSize; // 0: random
};

// Runs two different signals at once, so that a mix-up of the channels shows as a difference from
// the reference.
template <typename T>
void checkAgainstDirectConvolution (const EngineCase& c, double tolerance)
{
    const auto kernel = converted<T> (randomSignal ((std::size_t) c.numTaps, 3));
    const auto left = converted<T> (randomSignal (5000, 4));
    const auto right = converted<T> (randomSignal (5000, 5));

    VxLib::UniformPartitionedFIR<T> engine (kernel.data(), (uint64_t) kernel.size(), c.maxBlockSize, 2);
    const auto output = runEngine (engine, { left, right }, blockSequence (5000, c.callSize, (uint32_t) c.numTaps));

    // The allowed error grows with the root of the kernel length: for float, 64 taps give 8 x 2e-6
    // = 1.6e-5 and 1024 taps 32 x 2e-6 = 6.4e-5.
    const double scale = std::sqrt ((double) c.numTaps);
    EXPECT_LT (maxAbsDifference (output[0], directConvolution (left, kernel)), tolerance * scale) << c.numTaps << " " << c.maxBlockSize;
    EXPECT_LT (maxAbsDifference (output[1], directConvolution (right, kernel)), tolerance * scale) << c.numTaps << " " << c.maxBlockSize;
}
} // namespace

TEST (UniformPartitionedFIR, EqualsDirectConvolutionForAnyCallSizes)
{
    // 383 and 384 taps lie just below and exactly at three blocks of 128; a single tap is the
    // shortest kernel here.
    const EngineCase cases[] = {
        { 64, 128, 0 }, { 64, 128, 1 }, { 383, 128, 100 }, { 384, 128, 0 }, { 1024, 512, 0 },
        { 1024, 512, 512 }, { 3000, 256, 0 }, { 1, 128, 17 }, { 2048, 1024, 333 },
    };

    for (const auto& c : cases)
    {
        checkAgainstDirectConvolution<float> (c, 2e-6);
        checkAgainstDirectConvolution<double> (c, 1e-12);
    }
}

TEST (UniformPartitionedFIR, ImpulseGivesTheKernelAndSplitsDoNotMatter)
{
    const auto kernel = randomSignal (700, 9);
    std::vector<float> x (1000, 0.0f);
    x[0] = 1.0f;

    VxLib::UniformPartitionedFIR<float> whole (kernel.data(), kernel.size(), 128, 1);
    VxLib::UniformPartitionedFIR<float> split (kernel.data(), kernel.size(), 128, 1);
    // Both runs make calls longer than the block size of 128 given to the engines. The split at
    // 300 falls 44 samples after a multiple of 128.
    const auto a = runEngine (whole, { x }, { 1000 });
    const auto b = runEngine (split, { x }, { 300, 700 });

    std::vector<double> expected (kernel.begin(), kernel.end());
    expected.resize (1000, 0.0);
    EXPECT_LT (maxAbsDifference (a[0], expected), 2e-6);
    EXPECT_LT (maxAbsDifference (a[0], b[0]), 1e-6);
}

TEST (UniformPartitionedFIR, ResetForgetsTheHistoryAndMissingChannelsKeepInStep)
{
    const auto kernel = randomSignal (200, 1);
    const auto noise = randomSignal (600, 2);
    VxLib::UniformPartitionedFIR<float> engine (kernel.data(), kernel.size(), 64, 2);

    // A block with one channel: the engine's second channel runs on silence.
    runEngine (engine, { noise }, { 250 });
    const auto afterMono = runEngine (engine, { noise, noise }, { 350 });

    engine.reset();
    const auto fresh = runEngine (engine, { noise, noise }, { 350 });

    // The second channel got 250 silent samples and then the first 350 of the noise, so its
    // reference is the noise delayed by 250, compared from sample 250 on.
    std::vector<float> delayed (600, 0.0f);
    std::copy (noise.begin(), noise.begin() + 350, delayed.begin() + 250);
    const auto expectedSecond = directConvolution (delayed, kernel);
    std::vector<double> tail (expectedSecond.begin() + 250, expectedSecond.end());

    EXPECT_LT (maxAbsDifference (afterMono[1], tail), 1e-4);
    // With 200 taps, history left over from before the reset would reach into the first 199
    // samples.
    EXPECT_LT (maxAbsDifference (fresh[0], directConvolution (std::vector<float> (noise.begin(), noise.begin() + 350), kernel)), 1e-4);
}

template <typename T>
void expectProcessingTouchesNoHeap (int maxBlockSize)
{
    const auto kernel = converted<T> (randomSignal (1024, 1));
    VxLib::UniformPartitionedFIR<T> engine (kernel.data(), kernel.size(), maxBlockSize, 2);
    juce::AudioBuffer<T> buffer (2, maxBlockSize);
    buffer.clear();

    const auto sizes = blockSequence (3 * maxBlockSize, 0, 8);
    // Counts from here on, after the kernel, engine, buffer and size list have made their
    // allocations.
    const ScopedAllocationCounter counter;
    // The cap keeps each view inside the buffer, which holds maxBlockSize samples.
    for (const int size : sizes)
        engine.process (juce::dsp::AudioBlock<T> (buffer).getSubBlock (0, (size_t) std::min (size, maxBlockSize)));
    EXPECT_EQ (counter.getAllocationsAndFrees(), 0) << "block size " << maxBlockSize << ", transform size " << engine.getFftSize();
}

TEST (UniformPartitionedFIR, ProcessingDoesNotAllocate)
{
    // Transform sizes 128, 2048, 8192 and 16384: FFTW's own real-to-real solvers take scratch
    // memory at several of them.
    for (const int maxBlockSize : { 32, 1024, 4096, 8192 })
    {
        expectProcessingTouchesNoHeap<float> (maxBlockSize);
        expectProcessingTouchesNoHeap<double> (maxBlockSize);
    }
}
