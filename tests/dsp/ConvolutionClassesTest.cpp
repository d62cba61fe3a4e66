/*
 * Checks the time-domain and the partitioned convolution, for float and double audio, against a
 * plain reference convolution. A typical test builds kernel and signals from seeded noise, hands
 * the kernel over at set-up, runs the audio through in blocks and compares the output with the
 * reference within a tolerance. The blocks must follow each other in order, since a convolution
 * carries its history from one call to the next until it is reset. Other tests cover silence after
 * empty or failed set-ups, the routing between inputs and outputs, and processing without
 * allocations.
 */
#include "dsp/convolution/OptimizedConvolution.h"

#include "ConvolutionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using plakoris::test::blockSequence;
using plakoris::test::directConvolution;
using plakoris::test::randomSignal;
using VxLib::ConvolutionRoute;
using VxLib::ConvolutionRouteList;

// The seed makes the signal repeatable, and the float and double runs start from the same noise.
// Signals that must be told apart within a test use different seeds.
template <typename T>
std::vector<T> randomOf (std::size_t length, uint32_t seed)
{
    const auto noise = randomSignal (length, seed);
    return std::vector<T> (noise.begin(), noise.end());
}

// Makes one buffer channel for each kernel. The first kernel sets the length, so the others must
// not be longer; an empty list gives a buffer with no channels and no samples.
template <typename T>
std::unique_ptr<juce::AudioBuffer<T>> kernelBuffer (const std::vector<std::vector<T>>& kernels)
{
    auto buffer = std::make_unique<juce::AudioBuffer<T>> (static_cast<int> (kernels.size()),
                                                          static_cast<int> (kernels.empty() ? 0 : kernels[0].size()));
    for (std::size_t k = 0; k < kernels.size(); ++k)
        std::copy (kernels[k].begin(), kernels[k].end(), buffer->getWritePointer (static_cast<int> (k)));
    return buffer;
}

/** Signals of several channels, processed in place in the given block sizes (allocating
    nothing itself, so that the convolution's allocations can be counted). */
template <typename T>
void processInBlocks (VxLib::Convolution<T>& convolution, std::vector<std::vector<T>>& channels,
                      const std::vector<int>& blocks)
{
    // A fixed array keeps the heap out of the loop, so callers may pass at most 8 channels. The
    // block sizes together must not exceed the channels' length, because the position simply moves
    // on.
    T* pointers[8] {};
    const int count = static_cast<int> (std::min<std::size_t> (channels.size(), 8));
    int position = 0;
    for (const int size : blocks)
    {
        for (int c = 0; c < count; ++c)
            pointers[c] = channels[static_cast<std::size_t> (c)].data() + position;
        convolution.processInPlace (size, pointers, count);
        position += size;
    }
}

template <typename T>
double maxError (const std::vector<T>& y, const std::vector<double>& reference)
{
    return plakoris::test::maxAbsDifference (y, reference);
}

// Shared base of the typed tests. The tests call setUp themselves, as often as they need; it is
// not the framework's SetUp hook, which has a capital S.
template <typename T>
class ConvolutionClasses : public ::testing::Test
{
protected:
    using Buffer = juce::AudioBuffer<T>;

    /** Sets up a convolution; returns its result. */
    bool setUp (VxLib::Convolution<T>& convolution, int inputs, int outputs, const std::vector<std::vector<T>>& kernels,
                std::unique_ptr<ConvolutionRouteList> routes = nullptr, int maxBlockSize = 512)
    {
        auto buffer = kernelBuffer (kernels);
        // The address is noted before the call, because setImpulseResponse takes the buffer and
        // leaves the pointer null. Tests compare it with getImpulseResponse to see that the same
        // buffer was kept and not a copy. held owns nothing, so it must not be dereferenced once
        // the convolution has let go of the buffer.
        held = buffer.get();
        const bool result = convolution.setImpulseResponse (inputs, outputs, buffer, routes, maxBlockSize);
        EXPECT_EQ (buffer, nullptr); // taken over
        return result;
    }

    /** Tolerance of the float engine, also for double audio. */
    static constexpr double engineTolerance = 2.0e-5;

    Buffer* held = nullptr;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ConvolutionClasses, SampleTypes);

//==============================================================================
TYPED_TEST (ConvolutionClasses, FactoryPicksTheClassByType)
{
    EXPECT_EQ (VxLib::Convolution<TypeParam>::create (1)->getType(), 1);
    // Type 1 is matched exactly; the other numbers tried here, a negative one among them, fall
    // back to type 2.
    for (const int type : { 2, 0, 7, -1 })
        EXPECT_EQ (VxLib::Convolution<TypeParam>::create (type)->getType(), 2) << type;
}

TYPED_TEST (ConvolutionClasses, TimeDomainMatchesADirectConvolutionAcrossBlocks)
{
    // Unit, one-sample delay, a symmetric kernel behind a zero tap, and noise.
    const std::vector<std::vector<TypeParam>> kernels { { 1 }, { 0, 1 }, { 0, 0.25, 0.5, 1, 0.5, 0.25 }, randomOf<TypeParam> (300, 4) };
    for (const auto& kernel : kernels)
    {
        // 8 samples in one block and the same 8 split into 3 and 5 must both match the reference,
        // so the history has to carry over the block border. The 300-tap kernel is also much
        // longer than these blocks.
        for (const auto& blocks : { std::vector<int> { 8 }, std::vector<int> { 3, 5 }, blockSequence (3000, 0) })
        {
            VxLib::TimeConvolution<TypeParam> convolution;
            ASSERT_TRUE (this->setUp (convolution, 1, 1, { kernel }));
            EXPECT_EQ (convolution.getImpulseResponse(), this->held);

            int total = 0;
            for (const int b : blocks)
                total += b;
            const auto x = randomOf<TypeParam> (static_cast<std::size_t> (total), 5);
            std::vector<std::vector<TypeParam>> channels { x };
            processInBlocks<TypeParam> (convolution, channels, blocks);
            EXPECT_LT (maxError (channels[0], directConvolution (x, kernel)), 1.0e-5) << kernel.size();
        }
    }
}

TYPED_TEST (ConvolutionClasses, TimeDomainSharesAMonoKernelAndSilencesExtraChannels)
{
    VxLib::TimeConvolution<TypeParam> convolution;
    const auto kernel = randomOf<TypeParam> (50, 6);
    ASSERT_TRUE (this->setUp (convolution, 2, 2, { kernel }));

    const auto a = randomOf<TypeParam> (1000, 7), b = randomOf<TypeParam> (1000, 8);
    // Both signals go through the one kernel. The third channel lies beyond the set-up and starts
    // at 1, so zeros there show that it was cleared and not skipped.
    std::vector<std::vector<TypeParam>> channels { a, b, std::vector<TypeParam> (1000, TypeParam (1)) };
    processInBlocks<TypeParam> (convolution, channels, blockSequence (1000, 64));
    EXPECT_LT (maxError (channels[0], directConvolution (a, kernel)), 1.0e-5);
    EXPECT_LT (maxError (channels[1], directConvolution (b, kernel)), 1.0e-5);
    EXPECT_EQ (channels[2], std::vector<TypeParam> (1000, TypeParam (0)));

    // process is not part of this class: the outputs stay as they are.
    std::vector<TypeParam> out (16, TypeParam (3));
    const TypeParam* in[] = { a.data() };
    TypeParam* outs[] = { out.data() };
    convolution.process (16, in, outs, true);
    EXPECT_EQ (out, std::vector<TypeParam> (16, TypeParam (3)));

    // After reset the history is silent: the first output of [0, 1] is 0.
    VxLib::TimeConvolution<TypeParam> delay;
    ASSERT_TRUE (this->setUp (delay, 1, 1, { { 0, 1 } }));
    std::vector<std::vector<TypeParam>> one { { 5, 6 } };
    processInBlocks<TypeParam> (delay, one, { 2 });
    // Without the reset the last sample, 6, would still be in the delay, and the next block would
    // give 6, 7 instead of 0, 7.
    delay.reset();
    std::vector<std::vector<TypeParam>> next { { 7, 8 } };
    processInBlocks<TypeParam> (delay, next, { 2 });
    EXPECT_EQ (next[0], (std::vector<TypeParam> { 0, 7 }));
}

TYPED_TEST (ConvolutionClasses, TimeDomainWithoutTapsOrKernelsIsSilent)
{
    // The first entry is one kernel without taps, the second no kernel at all. Set-up succeeds for
    // both, the ones in the channels must turn to zeros, and reset must cope with having no
    // history.
    for (const auto& kernels : { std::vector<std::vector<TypeParam>> { {} }, std::vector<std::vector<TypeParam>> {} })
    {
        VxLib::TimeConvolution<TypeParam> convolution;
        ASSERT_TRUE (this->setUp (convolution, 2, 2, kernels));
        std::vector<std::vector<TypeParam>> channels { std::vector<TypeParam> (64, 1), std::vector<TypeParam> (64, 1) };
        processInBlocks<TypeParam> (convolution, channels, { 30, 34 });
        convolution.reset();
        for (const auto& c : channels)
            EXPECT_EQ (c, std::vector<TypeParam> (64, TypeParam (0)));
    }

    // Before any kernel as well.
    VxLib::TimeConvolution<TypeParam> fresh;
    std::vector<std::vector<TypeParam>> channels { std::vector<TypeParam> (8, 1) };
    processInBlocks<TypeParam> (fresh, channels, { 8 });
    EXPECT_EQ (channels[0], std::vector<TypeParam> (8, TypeParam (0)));
}

//==============================================================================
TYPED_TEST (ConvolutionClasses, PartitionedConvolvesEveryChannelWithASharedResponse)
{
    VxLib::OptimizedConvolution<TypeParam> convolution;
    const auto kernel = randomOf<TypeParam> (3000, 9);
    ASSERT_TRUE (this->setUp (convolution, 2, 2, { kernel }));
    EXPECT_EQ (convolution.getLastResult(), 0);
    EXPECT_EQ (convolution.getImpulseResponse(), this->held);

    // Blocks beyond the reserved size are processed in pieces.
    const auto a = randomOf<TypeParam> (20000, 10), b = randomOf<TypeParam> (20000, 11);
    std::vector<std::vector<TypeParam>> channels { a, b };
    // The sizes add up to 20000, the length of the signals. 10000 and 9481 are far above the 512
    // given at set-up, while 1 and 7 test very short blocks.
    const std::vector<int> blocks { 1, 511, 10000, 7, 9481 };
    {
        // The counter covers just the processing. The signals and the block list are built before
        // it, so their allocations do not count.
        plakoris::test::ScopedAllocationCounter counter;
        processInBlocks<TypeParam> (convolution, channels, blocks);
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_LT (maxError (channels[0], directConvolution (a, kernel)), this->engineTolerance * 10);
    EXPECT_LT (maxError (channels[1], directConvolution (b, kernel)), this->engineTolerance * 10);

    // A unit impulse passes the signal through; reset forgets the history.
    ASSERT_TRUE (this->setUp (convolution, 1, 1, { { 1 } }));
    std::vector<std::vector<TypeParam>> x { a };
    processInBlocks<TypeParam> (convolution, x, { 20000 });
    EXPECT_LT (plakoris::test::maxAbsDifference (x[0], a), this->engineTolerance);

    // A channel count other than the set-up's gives silence.
    std::vector<std::vector<TypeParam>> three { a, a, a };
    processInBlocks<TypeParam> (convolution, three, { 1000 });
    for (const auto& c : three)
        EXPECT_EQ (std::vector<TypeParam> (c.begin(), c.begin() + 1000), std::vector<TypeParam> (1000, TypeParam (0)));
}

TYPED_TEST (ConvolutionClasses, PartitionedProcessOverwritesOrAdds)
{
    VxLib::OptimizedConvolution<TypeParam> convolution;
    const auto kernel = randomOf<TypeParam> (2000, 12);
    ASSERT_TRUE (this->setUp (convolution, 1, 1, { kernel }));

    const auto x = randomOf<TypeParam> (6000, 13);
    const auto reference = directConvolution (x, kernel);
    for (const bool overwrite : { true, false })
    {
        // The reset keeps the tail of the first pass out of the second, which runs the same signal
        // again from its start.
        convolution.reset();
        // The outputs start at 0.5. Overwriting must remove that value and adding must keep it, so
        // it is taken off again after the second pass before the comparison.
        std::vector<TypeParam> y (6000, TypeParam (0.5));
        for (int position = 0; position < 6000; position += 1000)
        {
            const TypeParam* in[] = { x.data() + position };
            TypeParam* out[] = { y.data() + position };
            convolution.process (1000, in, out, overwrite);
        }
        for (auto& v : y)
            v -= overwrite ? TypeParam (0) : TypeParam (0.5);
        EXPECT_LT (maxError (y, reference), this->engineTolerance * 10) << overwrite;
    }
}

TYPED_TEST (ConvolutionClasses, RoutesAreCheckedRenumberedAndIdleOutputsSilenced)
{
    const auto kernel = randomOf<TypeParam> (700, 14);

    // No route reads input 1: the second route becomes input 1 of a two-input engine.
    VxLib::OptimizedConvolution<TypeParam> convolution;
    // A route names its input first and its output last. Inputs 0 and 2 are read, so they become
    // engine inputs 0 and 1, and getUsedInputs gives the way back: its entry 1 is channel 2. The
    // outputs 0 and 1 leave no hole and keep their numbers.
    ASSERT_TRUE (this->setUp (convolution, 3, 2, { kernel },
                              std::make_unique<ConvolutionRouteList> (ConvolutionRouteList { { 0, 0, 0 }, { 2, 0, 1 }, { -1, 0, 0 } })));
    EXPECT_EQ (convolution.getUsedInputs(), (std::vector<int32_t> { 0, 2 }));
    EXPECT_EQ (convolution.getUsedOutputs(), (std::vector<int32_t> { 0, 1 }));
    EXPECT_TRUE (convolution.getIdleOutputs().empty());
    EXPECT_EQ (convolution.getEngineInputs(), 2);
    EXPECT_EQ (convolution.getEngineOutputs(), 2);
    ASSERT_EQ (convolution.getRoutes()->size(), 2u); // the route with a negative field is gone
    EXPECT_EQ ((*convolution.getRoutes())[1].input, 1);

    const auto a = randomOf<TypeParam> (3000, 15), b = randomOf<TypeParam> (3000, 16), c = randomOf<TypeParam> (3000, 17);
    std::vector<TypeParam> y0 (3000), y1 (3000);
    // b is passed as input 1, but no route reads it, so it must not be heard: output 1 carries c.
    const TypeParam* in[] = { a.data(), b.data(), c.data() };
    TypeParam* out[] = { y0.data(), y1.data() };
    convolution.process (3000, in, out, true);
    EXPECT_LT (maxError (y0, directConvolution (a, kernel)), this->engineTolerance * 10);
    EXPECT_LT (maxError (y1, directConvolution (c, kernel)), this->engineTolerance * 10);

    // In place, with output 0 fed by nothing: it comes out silent.
    VxLib::OptimizedConvolution<TypeParam> idle;
    // Processed in place, channel 0 is both input 0 and the idle output 0. It has to be read
    // before it is silenced, or output 1 would lose its signal.
    ASSERT_TRUE (this->setUp (idle, 2, 2, { kernel }, std::make_unique<ConvolutionRouteList> (ConvolutionRouteList { { 0, 0, 1 } })));
    EXPECT_EQ (idle.getIdleOutputs(), (std::vector<int32_t> { 0 }));
    std::vector<std::vector<TypeParam>> channels { a, b };
    processInBlocks<TypeParam> (idle, channels, blockSequence (3000, 0));
    EXPECT_EQ (channels[0], std::vector<TypeParam> (3000, TypeParam (0)));
    EXPECT_LT (maxError (channels[1], directConvolution (a, kernel)), this->engineTolerance * 10);

    // Mixing along the stored routes, without convolution.
    VxLib::OptimizedConvolution<TypeParam> mixer;
    // Both routes end in output 0, so the result is a + b at each sample, with no kernel applied.
    // The 9s in the output must vanish, since the call overwrites.
    ASSERT_TRUE (this->setUp (mixer, 2, 1, { kernel }, std::make_unique<ConvolutionRouteList> (ConvolutionRouteList { { 0, 0, 0 }, { 1, 0, 0 } })));
    std::vector<TypeParam> sum (3000, TypeParam (9));
    TypeParam* sumOut[] = { sum.data() };
    mixer.mixRoutes (3000, in, sumOut, true);
    for (std::size_t t = 0; t < 3000; ++t)
        ASSERT_EQ (sum[t], a[t] + b[t]);
}

//==============================================================================
struct FailureCase
{
    const char* name;
    int inputs, outputs;
    std::vector<ConvolutionRoute> routes;
    // Tells an empty route list from no list at all. An empty list is a failure of its own,
    // reported as -14.
    bool withRoutes;
    int32_t expected;
};

class PartitionedFailures : public ::testing::TestWithParam<FailureCase>
{
};

// A failed set-up reports why and leaves the object silent, never passing audio through.
TEST_P (PartitionedFailures, ReportFailureAndStaySilent)
{
    const auto& c = GetParam();
    for (const bool doublePrecision : { false, true })
    {
        // The lambda takes its sample type from the argument: 0.0 makes it run with double, 0.0f
        // with float. The value itself is not used.
        auto check = [&] (auto sample)
        {
            using T = decltype (sample);
            VxLib::OptimizedConvolution<T> convolution;
            auto buffer = kernelBuffer<T> ({ { 1, 0, 0 } });
            auto routes = c.withRoutes ? std::make_unique<ConvolutionRouteList> (c.routes) : nullptr;
            EXPECT_FALSE (convolution.setImpulseResponse (c.inputs, c.outputs, buffer, routes, 256));
            EXPECT_EQ (convolution.getLastResult(), c.expected);

            const int channels = std::max (c.inputs, c.outputs);
            std::vector<std::vector<T>> audio (static_cast<std::size_t> (channels), std::vector<T> (100, T (1)));
            std::vector<T*> pointers;
            for (auto& a : audio)
                pointers.push_back (a.data());

            convolution.processInPlace (100, pointers.data(), channels);
            for (const auto& a : audio)
                EXPECT_EQ (a, std::vector<T> (100, T (0)));

            // The in-place call has left zeros, so the ones must be put back; otherwise the
            // silence checked below would prove nothing.
            for (auto& a : audio)
                std::fill (a.begin(), a.end(), T (1));
            convolution.process (100, pointers.data(), pointers.data(), true);
            for (int o = 0; o < c.outputs; ++o)
                EXPECT_EQ (audio[static_cast<std::size_t> (o)], std::vector<T> (100, T (0)));
        };
        if (doublePrecision)
            check (0.0);
        else
            check (0.0f);
    }
}

// unfedOutput asks for 3 outputs from 2 inputs without routes. The bad routes lie just past the
// end: input 2 where 0 and 1 exist, output 4 where 0 to 3 exist. The lambda makes each case's name
// part of its test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    SetUpFailures, PartitionedFailures,
    ::testing::Values (FailureCase { "unfedOutput", 2, 3, {}, false, -20 },
                       FailureCase { "routeInputOutOfRange", 2, 2, { { 0, 0, 0 }, { 2, 0, 1 } }, true, 2017110201 },
                       FailureCase { "routeOutputOutOfRange", 4, 4, { { 0, 0, 4 } }, true, 2017110202 },
                       FailureCase { "emptyRouteList", 2, 2, {}, true, -14 },
                       FailureCase { "tooManyChannels", 65, 65, {}, false, -1001 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PartitionedConvolution, NoSetUpYetLeavesOutputsAloneAndClearsInPlaceChannels)
{
    VxLib::OptimizedConvolution<float> convolution;
    EXPECT_EQ (convolution.getImpulseResponse(), nullptr);
    EXPECT_EQ (convolution.getEngineInputs(), 0);
    EXPECT_EQ (convolution.getEngineOutputs(), 0);

    std::vector<float> data (32, 1.0f);
    float* channels[] = { data.data() };
    // Before any set-up, process leaves its outputs as they are, unlike after a failed set-up,
    // where it writes silence. processInPlace clears the channels in both situations, so the input
    // does not pass through as if it were a result.
    convolution.process (32, channels, channels, true);
    EXPECT_EQ (data, std::vector<float> (32, 1.0f));
    convolution.processInPlace (32, channels, 1);
    EXPECT_EQ (data, std::vector<float> (32, 0.0f));
    convolution.reset();
}
} // namespace
