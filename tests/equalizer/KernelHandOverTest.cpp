#include "equalizer/TransitionKernelProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
struct GainKernel;
using Processor = VxLib::TransitionKernelProcessor<GainKernel>;

std::atomic<int> liveKernels { 0 };
std::atomic<int> deletedInsideABlock { 0 };
thread_local bool insideABlock = false;

/** A kernel that multiplies by a gain; kernels of one key are equivalent. A marker sets the
    gain from the value its "band" holds. */
struct GainKernel : Processor::Kernel
{
    GainKernel (float gainToUse, int keyToUse, const std::atomic<float>* bandGainToRead = nullptr)
        : gain (gainToUse), key (keyToUse), bandGain (bandGainToRead)
    {
        ++liveKernels;
    }

    ~GainKernel() override
    {
        --liveKernels;

        if (insideABlock)
            ++deletedInsideABlock;
    }

    void process (const VxLib::KernelAudioBlock& block) override
    {
        for (int c = 0; c < block.numChannels; ++c)
            for (int i = 0; i < block.numSamples; ++i)
                block.getChannel (c)[i] *= gain;
    }

    void reset() override {}

    bool reapplyParameters() override
    {
        // A band that is busy elsewhere: the processor asks again at its next block.
        if (busyAnswers > 0)
        {
            --busyAnswers;
            return false;
        }

        if (bandGain != nullptr)
            gain = bandGain->load();

        return true;
    }

    bool isEquivalentTo (const Kernel& other) const override { return static_cast<const GainKernel&> (other).key == key; }
    bool isEmpty() const override { return false; }

    float gain;
    const int key;
    const std::atomic<float>* bandGain;
    int busyAnswers = 0;
};

/** The audio side: renders constant 1.0 (two channels) through the processor block by block,
    keeping channel 0 and where each block started. */
struct Renderer
{
    explicit Renderer (double designRate = 48000.0, int maxBlock = 700)
    {
        processor.prepare (designRate, 2, maxBlock);
    }

    void render (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);

        {
            const juce::ScopedLock sl (callbackLock);
            const plakoris::test::ScopedAllocationCounter allocations;
            insideABlock = true;
            processor.processBlock ({ buffer.getArrayOfWritePointers(), 2, 0, numSamples });
            insideABlock = false;
            audioSideAllocations += allocations.getCount();
        }

        blockStarts.push_back ((int) output.size());

        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));

        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples);
    }

    int position() const { return (int) output.size(); }

    juce::CriticalSection callbackLock;
    Processor processor { callbackLock };
    std::vector<float> output;
    std::vector<int> blockStarts;
    long long audioSideAllocations = 0;
};

/** Block sizes: fixed 64, 512, 1 or a random sequence. */
class BlockSequence
{
public:
    explicit BlockSequence (int kindToUse) : kind (kindToUse), random (kindToUse * 7919) {}

    int next()
    {
        switch (kind)
        {
            case 0: return 64;
            case 1: return 512;
            case 2: return 1;
            default: return 1 + random.nextInt (700);
        }
    }

private:
    const int kind;
    juce::Random random;
};

void renderUntil (Renderer& renderer, BlockSequence& blocks, int end)
{
    while (renderer.position() < end)
        renderer.render (blocks.next());
}

/** Checks a hand-over at `handOver` from a kernel of gain `from` to one of gain `to`: the old
    gain until the first block start at least `preRoll` samples later, then a linear
    cross-fade over `length` samples, then the new gain. Returns where the cross-fade began. */
int expectTransition (const Renderer& renderer, int handOver, int preRoll, int length, float from, float to)
{
    int start = -1;

    for (const auto blockStart : renderer.blockStarts)
    {
        if (blockStart >= handOver + preRoll)
        {
            start = blockStart;
            break;
        }
    }

    EXPECT_GE (start, 0);
    EXPECT_GE (renderer.position(), start + length);

    if (start < 0 || renderer.position() < start + length)
        return start;

    int failures = 0;

    for (int i = handOver; i < renderer.position() && failures < 5; ++i)
    {
        double expected = to;

        if (i < start)
        {
            expected = from;
        }
        else if (i < start + length)
        {
            const auto oldGain = (double) (length - (i - start)) / (double) length;
            expected = from * oldGain + to * (1.0 - oldGain);
        }

        if (std::abs (renderer.output[(size_t) i] - expected) > 1.0e-5 * std::max (1.0, std::abs (expected)))
        {
            ADD_FAILURE() << "sample " << i << " (cross-fade from " << start << "): " << renderer.output[(size_t) i]
                          << " instead of " << expected;
            ++failures;
        }
    }

    return start;
}

//==============================================================================
using HandOverCase = std::tuple<double, int, int>; // host rate, oversampling factor, block sequence

class KernelHandOver : public testing::TestWithParam<HandOverCase>
{
};

TEST_P (KernelHandOver, PreRollThenLinearCrossFadeOfTheNewestKernel)
{
    const auto [hostRate, factor, blockKind] = GetParam();
    const auto designRate = hostRate * factor;
    const int preRoll = (int) (designRate * 0.08);
    const int length = std::max (1, (int) (designRate * 0.12));

    Renderer renderer (designRate);
    BlockSequence blocks (blockKind);
    auto& processor = renderer.processor;
    ASSERT_EQ (processor.getPreRollLength(), preRoll);
    ASSERT_EQ (processor.getTransitionLength(), length);

    const auto settled = [&] { return renderer.position() + preRoll + length + 2 * 700; };

    // The first kernel is heard at once: no pre-roll, no cross-fade.
    processor.addKernel (new GainKernel (0.5f, 1));
    renderer.render (blocks.next());

    for (const auto sample : renderer.output)
        ASSERT_EQ (sample, 0.5f);

    renderUntil (renderer, blocks, 1000);

    // A different kernel: pre-roll, then a cross-fade that ends on a sub-block boundary.
    auto handOver = renderer.position();
    processor.addKernel (new GainKernel (2.0f, 2));
    renderUntil (renderer, blocks, settled());
    expectTransition (renderer, handOver, preRoll, length, 0.5f, 2.0f);
    EXPECT_FALSE (processor.isTransitionRunning());

    // The same gain under another key: the two cross-fade gains add up to 1 on every sample.
    handOver = renderer.position();
    processor.addKernel (new GainKernel (2.0f, 3));
    renderUntil (renderer, blocks, settled());
    expectTransition (renderer, handOver, preRoll, length, 2.0f, 2.0f);
    ASSERT_NE (processor.getPreviousKernel(), nullptr);
    EXPECT_EQ (static_cast<GainKernel*> (processor.getPreviousKernel())->key, 2);

    // An equivalent kernel changes nothing (its gain would be heard).
    handOver = renderer.position();
    processor.addKernel (new GainKernel (5.0f, 3));
    renderer.render (blocks.next());
    EXPECT_EQ (processor.getPendingKernel(), nullptr);
    EXPECT_FALSE (processor.isTransitionRunning());
    renderUntil (renderer, blocks, settled());

    for (auto i = (size_t) handOver; i < renderer.output.size(); ++i)
        ASSERT_NEAR (renderer.output[i], 2.0f, 1.0e-6f) << i;

    // Of two kernels handed over before a block only the newer is heard.
    handOver = renderer.position();
    processor.addKernel (new GainKernel (3.0f, 5));
    processor.addKernel (new GainKernel (4.0f, 6));
    renderUntil (renderer, blocks, settled());
    expectTransition (renderer, handOver, preRoll, length, 2.0f, 4.0f);

    EXPECT_EQ (renderer.audioSideAllocations, 0);
}

INSTANTIATE_TEST_SUITE_P (RatesFactorsAndBlocks, KernelHandOver,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 2, 4),
                                            testing::Values (0, 1, 2, 3)));

TEST (KernelHandOverLengths, FollowTheDesignRate)
{
    struct Case
    {
        double designRate;
        int preRoll, length;
    };

    for (const auto& c : { Case { 48000.0, 3840, 5760 }, Case { 96000.0, 7680, 11520 }, Case { 88200.0, 7056, 10584 },
                           Case { 1.0, 0, 1 } })
    {
        juce::CriticalSection lock;
        Processor processor (lock);
        processor.prepare (c.designRate, 2, 512);
        EXPECT_EQ (processor.getPreRollLength(), c.preRoll) << c.designRate;
        EXPECT_EQ (processor.getTransitionLength(), c.length) << c.designRate;
    }
}

TEST (KernelHandOverSubBlocks, CrossFadeSplitsABlockAtItsEnd)
{
    Renderer renderer (1000.0, 64); // pre-roll 80, cross-fade 120 samples
    renderer.processor.addKernel (new GainKernel (1.0f, 1));
    renderer.render (64);
    renderer.processor.addKernel (new GainKernel (0.0f, 2));

    // Two blocks of pre-roll, then the cross-fade starts: 64 of 120, then 56.
    renderer.render (64);
    renderer.render (64);
    renderer.render (64);
    EXPECT_EQ (renderer.processor.getTransitionRemaining(), 56);
    renderer.render (64);
    EXPECT_EQ (renderer.processor.getTransitionRemaining(), 0);

    // The last 8 samples of that block are the new kernel's alone.
    for (int i = 256 + 56; i < 320; ++i)
        EXPECT_EQ (renderer.output[(size_t) i], 0.0f) << i;

    EXPECT_NEAR (renderer.output[256 + 55], 1.0f / 120.0f, 1.0e-6f);
}

//==============================================================================
class KernelHandOverOverflow : public testing::TestWithParam<bool>
{
};

TEST_P (KernelHandOverOverflow, NewestKernelAndLaterMarkerReachTheAudioThread)
{
    const bool withMarkers = GetParam();
    std::atomic<float> bandGain { 7.0f };

    {
        Renderer renderer;
        auto& processor = renderer.processor;

        for (int i = 1; i <= 150; ++i)
            processor.addKernel (new GainKernel ((float) i / 10.0f, i, &bandGain));

        EXPECT_EQ (processor.getReadyFifo().getNumUsed(), Processor::fifoCapacity - 1);
        ASSERT_NE (processor.getParkedKernel(), nullptr);

        if (withMarkers)
        {
            for (int i = 0; i < 120; ++i)
                processor.addParameterChangeMarker();

            EXPECT_TRUE (processor.hasParkedMarker());
        }

        renderer.render (512);
        const auto expected = withMarkers ? 7.0f : 15.0f;

        for (const auto sample : renderer.output)
            ASSERT_EQ (sample, expected);

        ASSERT_NE (processor.getCurrentKernel(), nullptr);
        EXPECT_EQ (static_cast<GainKernel*> (processor.getCurrentKernel())->key, 150);
        EXPECT_FALSE (processor.hasHandedOverWaiting());

        // A marker after the take-over glides the current kernel.
        bandGain = 9.0f;
        processor.addParameterChangeMarker();
        renderer.render (512);
        EXPECT_EQ (renderer.output.back(), 9.0f);

        // Everything but the current kernel is deleted off the audio thread, the delete
        // queue's overflow waiting on the audio side meanwhile.
        for (int attempt = 0; attempt < 300 && liveKernels.load() > 1; ++attempt)
        {
            renderer.render (64);
            juce::Thread::sleep (10);
        }

        EXPECT_EQ (liveKernels.load(), 1);
        EXPECT_EQ (processor.getNumBackloggedKernels(), 0);
        EXPECT_EQ (renderer.audioSideAllocations, 0);
        EXPECT_EQ (deletedInsideABlock.load(), 0);
    }

    EXPECT_EQ (liveKernels.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (WithAndWithoutMarkers, KernelHandOverOverflow, testing::Bool());

TEST (KernelHandOverOverflow, MarkersAfterAParkedKernelApplyToIt)
{
    std::atomic<float> bandGain { 3.0f };
    Renderer renderer;
    auto& processor = renderer.processor;
    processor.addKernel (new GainKernel (1.0f, 1, &bandGain));
    renderer.render (64);

    // While a pending kernel pre-rolls, later hand-overs wait; fill the ring and park one.
    processor.addKernel (new GainKernel (2.0f, 2, &bandGain));
    renderer.render (64);
    ASSERT_NE (processor.getPendingKernel(), nullptr);

    for (int i = 0; i < Processor::fifoCapacity; ++i)
        processor.addKernel (new GainKernel (4.0f, 100 + i, &bandGain));

    ASSERT_NE (processor.getParkedKernel(), nullptr);
    processor.addParameterChangeMarker(); // after the parked kernel
    ASSERT_TRUE (processor.hasParkedMarker());

    // The marker is applied to the pending kernel now and to the parked one when it is taken.
    BlockSequence blocks (1);
    renderUntil (renderer, blocks, 48000);
    EXPECT_EQ (renderer.output.back(), 3.0f);
    ASSERT_NE (processor.getCurrentKernel(), nullptr);
    EXPECT_EQ (static_cast<GainKernel*> (processor.getCurrentKernel())->key, 199);
}

TEST (KernelHandOverMarkers, BusyBandIsReadAgainAtTheNextBlock)
{
    std::atomic<float> bandGain { 1.0f };
    Renderer renderer;
    auto* kernel = new GainKernel (1.0f, 1, &bandGain);
    renderer.processor.addKernel (kernel);
    renderer.render (64);

    bandGain = 0.25f;
    kernel->busyAnswers = 2;
    renderer.processor.addParameterChangeMarker();
    renderer.render (64);
    EXPECT_EQ (renderer.output.back(), 1.0f);
    renderer.render (64);
    EXPECT_EQ (renderer.output.back(), 1.0f);
    renderer.render (64);
    EXPECT_EQ (renderer.output.back(), 0.25f);
}

//==============================================================================
TEST (BackgroundDeleteQueue, SharedByAllProcessorsAndEndsWithTheLastHolder)
{
    {
        auto first = std::make_unique<Renderer>();
        auto second = std::make_unique<Renderer>();
        ASSERT_EQ (&first->processor.getDeleteQueue(), &second->processor.getDeleteQueue());
        EXPECT_TRUE (first->processor.getDeleteQueue().isRunning());

        for (int i = 0; i < 20; ++i)
            first->processor.addKernel (new GainKernel (1.0f, i));

        first->processor.reset();
        first.reset();

        // The queue's thread deletes them while another processor holds the queue.
        for (int attempt = 0; attempt < 300 && liveKernels.load() > 0; ++attempt)
            juce::Thread::sleep (10);

        EXPECT_EQ (liveKernels.load(), 0);

        for (int i = 0; i < 20; ++i)
            second->processor.addKernel (new GainKernel (1.0f, i));

        second->processor.reset();
        second.reset();

        // The last holder took the queue and its thread with it, deleting what was queued.
        EXPECT_EQ (liveKernels.load(), 0);
    }

    juce::SharedResourcePointer<Processor::DeleteQueue> fresh;
    EXPECT_EQ (fresh.getReferenceCount(), 1);
    EXPECT_TRUE (fresh->isRunning());
}
} // namespace
