/*
 * Checks how a cascade of second-order stages gets its coefficients, answers for its response and
 * filters samples, mostly by reaching the same result along two independent paths. Parameters or a
 * hand-written layout set the stages first; the block loops are then held against a plain
 * difference equation, a sample-by-sample run, or the same signal cut into blocks. Filters work in
 * place and carry their state from one process call to the next until reset, so runs being
 * compared need their own buffers and start from silence.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/RBJ.h"

#include <array>
#include <string>
#include <vector>

using namespace Dsp;
using filtertest::makeParams;

namespace
{
/** A cascade with its own storage, built from a layout written by the test. */
struct TestCascade
{
    // The storages are declared before the views that take their pointers, since members are
    // initialised in declaration order. The sizes passed to the views must match those of the
    // storages.
    PoleZeroLayoutStorage<8> layoutStorage;
    PoleZeroLayout layout { layoutStorage.pairs.data(), 8 };
    CascadeStorage<4> stageStorage;
    Cascade cascade { stageStorage.stages.data(), 4 };
};

using LowPass50 = FilterDesign<Butterworth::Design::LowPass<50>, 16, DirectFormII>;

// Direct Form I of each stage in turn, straight from the difference equation.
std::vector<double> differenceEquation (const Cascade& cascade, std::vector<double> x)
{
    // The vector is taken by value and becomes the input of the next stage after each round; a
    // cascade without stages returns it unchanged.
    for (int s = 0; s < cascade.getNumStages(); ++s)
    {
        const auto& q = cascade.getStage (s);
        // The feedback and feedforward sums are divided by a0 at the end, so the result does not
        // depend on how the getters scale the coefficients.
        const double a0 = q.getA0();
        std::vector<double> y (x.size());
        for (size_t n = 0; n < x.size(); ++n)
        {
            double acc = q.getB0() * x[n];
            // Samples before the start count as zero, so the terms that would reach back past
            // index 0 are left out.
            if (n >= 1) acc += q.getB1() * x[n - 1] - q.getA1() * y[n - 1];
            if (n >= 2) acc += q.getB2() * x[n - 2] - q.getA2() * y[n - 2];
            y[n] = acc / a0;
        }
        // The output needs a separate vector up to here, because the next two samples still read
        // the unfiltered input.
        x = y;
    }
    return x;
}
} // namespace

TEST (Cascade, FirstOrderStageFromALayout)
{
    struct Case
    {
        double zero;
        bool newNumerator;
        double b0, b1;
    };

    // Pole 0.5, normalised to gain 1 at DC: |H(0)| before scaling is 2 / 0.5.
    const Case cases[] = {
        { -1.0, true, 0.25, 0.25 },
        { -1.0, false, 0.25, 0.25 },
    };

    // The newer numerator is 1, -z and the older one -z, 1. For a zero at -1 both are 1, 1, so the
    // flag makes no difference, and scaling the DC gain of 4 down to 1 gives 0.25 for each.
    for (const auto& c : cases)
    {
        TestCascade t;
        t.layout.addSingle (0.5, c.zero);
        t.layout.setNormal (0.0, 1.0);
        t.cascade.setLayout (t.layout, c.newNumerator);

        ASSERT_EQ (t.cascade.getNumStages(), 1);
        const auto& stage = t.cascade.getStage (0);
        EXPECT_DOUBLE_EQ (stage.getA1(), -0.5);
        // A first-order stage is a second-order one whose last coefficients are exactly 0, hence
        // no tolerance.
        EXPECT_EQ (stage.getA2(), 0.0);
        EXPECT_EQ (stage.getB2(), 0.0);

        EXPECT_DOUBLE_EQ (stage.getB0(), c.b0);
        EXPECT_DOUBLE_EQ (stage.getB1(), c.b1);
    }

    // Zero at +1: the older numerator b0 = -1, b1 = 1 is the newer one negated.
    TestCascade a, b;
    for (auto* t : { &a, &b })
    {
        t->layout.addSingle (0.5, 1.0);
        // A zero at +1 makes the gain at DC 0, which no factor can scale to 1, so the gain is
        // fixed at half the sample rate instead. There |H| is 2 / 1.5 before scaling, giving a
        // factor of 0.75.
        t->layout.setNormal (filtertest::pi, 1.0);
    }
    a.cascade.setLayout (a.layout, true);
    b.cascade.setLayout (b.layout, false);
    // The scale comes from a magnitude and is positive, so it leaves the sign of b0 to the
    // numerator form.
    EXPECT_GT (a.cascade.getStage (0).getB0(), 0.0);
    EXPECT_LT (b.cascade.getStage (0).getB0(), 0.0);
    EXPECT_NEAR (std::abs (a.cascade.response (0.5)), 1.0, 1e-12);
    // Opposite responses cancel in the sum, which checks the phase as well as the magnitude.
    for (double f : { 0.01, 0.1, 0.3, 0.5 })
        EXPECT_NEAR (std::abs (a.cascade.response (f) + b.cascade.response (f)), 0.0, 1e-12);
}

// The response is a product over the stages, and a product of nothing is 1.
TEST (Cascade, EmptyCascadeRespondsWithExactlyOne)
{
    TestCascade t;
    for (double f : { 0.0, 0.1, 0.5 })
        EXPECT_EQ (t.cascade.response (f), std::complex<double> (1.0));
}

TEST (Cascade, OddOrderEndsWithAFirstOrderStage)
{
    LowPass50 filter;
    filter.setParams (makeParams ({ 48000, 5, 1000 }));
    const auto& cascade = filter.getDesign().getCascade();

    // Five poles make two conjugate pairs and one real pole. The real one must come last, which
    // shows as a2 and b2 being 0 in the third stage.
    ASSERT_EQ (cascade.getNumStages(), 3);
    EXPECT_NE (cascade.getStage (0).getA2(), 0.0);
    EXPECT_NE (cascade.getStage (1).getA2(), 0.0);
    EXPECT_EQ (cascade.getStage (2).getA2(), 0.0);
    EXPECT_EQ (cascade.getStage (2).getB2(), 0.0);

    EXPECT_EQ (filter.getPoleZeros().size(), 3u);
}

TEST (Biquad, PoleZerosSolveTheCoefficients)
{
    FilterDesign<RBJ::Design::LowPass, 1, DirectFormII> lowPass;
    lowPass.setParams (makeParams ({ 48000, 1000, 2 }));
    const auto pairs = lowPass.getPoleZeros();
    ASSERT_EQ (pairs.size(), 1u);
    const auto& pair = pairs[0];

    // With a Q of 2, above 0.5, the poles are a complex pair, so they must be conjugates with a
    // nonzero imaginary part.
    EXPECT_NEAR (std::abs (pair.poles.first - std::conj (pair.poles.second)), 0.0, 1e-15);
    EXPECT_NE (pair.poles.first.imag(), 0.0);
    EXPECT_LT (std::abs (pair.poles.first), 1.0);
    // Both zeros sit at -1. Near a double root a rounding error e in the coefficients moves the
    // roots by about its square root, so 1e-16 becomes 1e-8; the bound is wider than for the poles
    // for that reason.
    EXPECT_NEAR (std::abs (pair.zeros.first + 1.0), 0.0, 1e-6);
    EXPECT_NEAR (std::abs (pair.zeros.second + 1.0), 0.0, 1e-6);

    const auto& q = lowPass.getDesign().getBiquad();
    // Puts each pole back into a0 * z^2 + a1 * z + a2, which must vanish.
    for (auto p : { pair.poles.first, pair.poles.second })
        EXPECT_NEAR (std::abs (q.getA0() * p * p + q.getA1() * p + q.getA2()), 0.0, 1e-12);

    // A first-order section reads its numerator as b0 = -z, b1 = 1.
    Biquad first;
    // The arguments are a0, a1, a2, b0, b1, b2. The pole is -a1 / a0 = 0.25, and the zero is -b0 /
    // b1 = -0.125 / 0.5 = -0.25; the opposite reading of the numerator would give -4.
    first.setCoefficients (1.0, -0.25, 0.0, 0.125, 0.5, 0.0);
    const auto single = first.getPoleZeros().at (0);
    EXPECT_DOUBLE_EQ (single.poles.first.real(), 0.25);
    EXPECT_DOUBLE_EQ (single.zeros.first.real(), -0.25);
    EXPECT_TRUE (single.isSinglePole());
}

TEST (Cascade, DirectFormIIMatchesTheDifferenceEquationAndTheResponse)
{
    for (int order : { 1, 4, 7, 16 })
    {
        LowPass50 filter;
        filter.setParams (makeParams ({ 44100, (double) order, 3000 }));
        const auto& cascade = filter.getDesign().getCascade();

        std::vector<double> impulse (2048, 0.0);
        impulse[0] = 1.0;
        const auto expected = differenceEquation (cascade, impulse);
        const auto h = filtertest::impulseResponse (filter, 2048);

        // The two forms add their terms in a different order and so round differently, which is
        // why a small tolerance is allowed.
        for (size_t n = 0; n < h.size(); ++n)
            ASSERT_NEAR (h[n], expected[n], 1e-12) << "order " << order << " sample " << n;

        // The transform sees just 2048 samples, so it equals the response only once the tail has
        // died away within them. The frequencies are fractions of the sample rate, with the corner
        // in the middle.
        for (double f : { 0.0, 0.01, 3000.0 / 44100.0, 0.2, 0.5 })
            EXPECT_NEAR (std::abs (filtertest::dftAt (h, f) - filter.response (f)), 0.0, 1e-9) << "order " << order << " f " << f;
    }
}

TEST (Cascade, SplitCallsEqualOneCallAndFloatIsRoundedDouble)
{
    const int total = 4000;
    const auto input = filtertest::noise (total, 7);

    for (double sampleRate : { 11025.0, 44100.0, 192000.0 })
    {
        for (int maxBlock : { 1, 64, 1000 })
        {
            // One filter for each way of feeding the signal, since a shared one would bring the
            // state of one run into the next.
            LowPass50 whole, split, single;
            const auto p = makeParams ({ sampleRate, 9, 2500 });
            whole.setParams (p);
            split.setParams (p);
            single.setParams (p);

            std::vector<double> a (input), b (input);
            std::vector<float> c (input.begin(), input.end());
            // Takes the input after rounding to float, and must be made before c is overwritten by
            // its own filtering. The reference then starts from exactly the values the float run
            // sees.
            std::vector<double> fromFloat (c.begin(), c.end());

            double* pa = a.data();
            whole.process (total, 1, &pa);

            int offset = 0;
            // A largest block of 1 makes every call a single sample, while the longer limits let
            // the state cross block borders at irregular places.
            for (int n : filtertest::randomBlockSizes (total, maxBlock, (unsigned) maxBlock))
            {
                double* pb = b.data() + offset;
                float* pc = c.data() + offset;
                split.process (n, 1, &pb);
                single.process (n, 1, &pc);
                offset += n;
            }

            double* pf = fromFloat.data();
            LowPass50 reference;
            reference.setParams (p);
            reference.process (total, 1, &pf);

            for (int i = 0; i < total; ++i)
            {
                // Exact equality: where a signal is cut must not show in the output.
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "sample " << i;
                // The float output must equal the double run rounded at the end, so rounding to
                // float must not feed back into the filter state.
                ASSERT_EQ (c[(size_t) i], (float) fromFloat[(size_t) i]) << "sample " << i;
            }
        }
    }
}

namespace
{
/** The processor's widest glide loops, or the plain ones, for one scope. */
struct ScopedGliderAvx2
{
    // The switch is a setting outside this object. The destructor turns the wide form on instead
    // of restoring the earlier value, so an inner scope would undo an outer one that had turned it
    // off.
    explicit ScopedGliderAvx2 (bool use) { detail::setGliderAvx2Enabled (use); }
    ~ScopedGliderAvx2() { detail::setGliderAvx2Enabled (true); }
};
} // namespace

TEST (Cascade, ChannelPairsAndStageGroupsGiveTheSamplesOfOneSampleAtATime)
{
    // The sample loops run two channels in the lanes of a vector and a few stages together
    // (the glide in the processor's widest form or the plain one); each must give exactly
    // what one sample at a time through each stage's DirectFormII gives, with the stages
    // setStagesBetween makes for that sample's fraction. Stage counts 1 .. 9 leave every
    // remainder of a group; the second glide of each case reaches its end exactly.
    struct Case
    {
        int fromOrder, toOrder;
    };

    // The last two cases glide between different stage counts: order 4 has 2 stages and order 9
    // has 5, once growing and once shrinking.
    const Case cases[] = { { 1, 1 }, { 3, 3 }, { 5, 5 }, { 7, 7 }, { 9, 9 }, { 13, 13 }, { 16, 16 }, { 17, 17 }, { 4, 9 }, { 9, 4 } };
    const int total = 150;
    // The plain form is tested on any machine, the wide one where the glider reports that it uses
    // it.
    std::vector<bool> wideForms { false };

    if (detail::gliderUsesAvx2())
        wideForms.push_back (true);

    for (const auto& c : cases)
    {
        LowPass50 from, to;
        from.setParams (makeParams ({ 48000, (double) c.fromOrder, 900 }));
        to.setParams (makeParams ({ 48000, (double) c.toOrder, 5000 }));
        const auto& a = from.getDesign().getCascade();
        const auto& b = to.getDesign().getCascade();

        // One channel has no partner, two make a pair, and three make a pair with one left over.
        for (const int numChannels : { 1, 2, 3 })
        {
            for (const bool wide : wideForms)
            {
                // The last sample has the fraction (first step + 149) / 160: 156 / 160 for 7, and
                // 160 / 160 = 1 for 11.
                for (const int firstStep : { 7, 11 })
                {
                    const ScopedGliderAvx2 form (wide);
                    const int numSteps = 160;
                    std::vector<std::vector<double>> held, gliding, heldExpected, glidingExpected;

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        held.push_back (filtertest::noise (total, 60 + (unsigned) ch));
                        gliding.push_back (held.back());
                    }

                    heldExpected = glidingExpected = held;
                    CascadeStorage<25> stepStorage;
                    // Room for 25 stages, as many as order 50 needs. The one cascade serves all
                    // samples because its stages are rewritten before each use.
                    Cascade step (stepStorage.stages.data(), 25);

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        // Every channel starts from silent states, as the block runs below do.
                        std::array<DirectFormII, 25> heldStates {}, glidingStates {};

                        for (int i = 0; i < total; ++i)
                        {
                            auto& x = heldExpected[(size_t) ch][(size_t) i];
                            x = a.processSample (x, heldStates.data());
                            // The stages for this sample's fraction must be in place before the
                            // sample is filtered; the states carry on through the change of
                            // coefficients.
                            step.setStagesBetween (a, b, (double) (firstStep + i) / numSteps);
                            auto& y = glidingExpected[(size_t) ch][(size_t) i];
                            y = step.processSample (y, glidingStates.data());
                        }
                    }

                    std::vector<std::array<DirectFormII, 25>> heldStates ((size_t) numChannels), glidingStates ((size_t) numChannels);
                    std::vector<double*> heldChannels, glidingChannels;
                    std::vector<DirectFormII*> heldStatePointers, glidingStatePointers;

                    // The pointers stay valid because the outer and inner vectors are not resized
                    // after this loop.
                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        heldChannels.push_back (held[(size_t) ch].data());
                        glidingChannels.push_back (gliding[(size_t) ch].data());
                        heldStatePointers.push_back (heldStates[(size_t) ch].data());
                        glidingStatePointers.push_back (glidingStates[(size_t) ch].data());
                    }

                    a.process (total, numChannels, heldChannels.data(), heldStatePointers.data());
                    Cascade::processBetween (a, b, firstStep, numSteps, total, numChannels, glidingChannels.data(),
                                             glidingStatePointers.data());

                    const auto where = "orders " + std::to_string (c.fromOrder) + " to " + std::to_string (c.toOrder) + ", "
                                     + std::to_string (numChannels) + " channels, " + (wide ? "widest" : "plain") + " form, first step "
                                     + std::to_string (firstStep);
                    // Vectors are compared without tolerance, so even a different rounding order
                    // in the block loops would fail.
                    EXPECT_EQ (held, heldExpected) << where;
                    EXPECT_EQ (gliding, glidingExpected) << where;
                }
            }
        }
    }
}

TEST (FilterDesign, ProcessesOnlyTheChannelsItHas)
{
    LowPass50 filter;
    filter.setParams (makeParams ({ 48000, 4, 1000 }));

    // Four buffers more than the 16 channels of the filter, filled with a constant that a low-pass
    // starting from silence cannot pass unchanged at once.
    std::vector<std::vector<double>> buffers (20, std::vector<double> (64, 1.0));
    std::vector<double*> channels;
    for (auto& b : buffers)
        channels.push_back (b.data());

    filter.process (64, 20, channels.data());
    // Reads as "changed exactly when the channel exists": the first 16 must differ from 1 and the
    // last 4 must still hold it.
    for (int c = 0; c < 20; ++c)
        EXPECT_EQ (buffers[(size_t) c][1] != 1.0, c < 16) << "channel " << c;

    for (auto& b : buffers)
        std::fill (b.begin(), b.end(), 1.0);
    // No channels, no samples and a negative sample count must all leave the buffers as they are.
    filter.process (64, 0, channels.data());
    filter.process (0, 20, channels.data());
    filter.process (-3, 20, channels.data());
    for (auto& b : buffers)
        EXPECT_EQ (b, std::vector<double> (64, 1.0));

    // reset silences the states, so the same input gives the same output again.
    filter.reset();
    std::vector<double> first (64, 0.0), second (64, 0.0);
    first[0] = second[0] = 1.0;
    double* p1 = first.data();
    filter.process (64, 1, &p1);
    filter.reset();
    double* p2 = second.data();
    filter.process (64, 1, &p2);
    EXPECT_EQ (first, second);
}

TEST (FilterDesign, ProcessingAllocatesNothing)
{
    LowPass50 filter;
    FilterDesign<RBJ::Design::PeakVX, 8, DirectFormII> peak;
    // Order 50 fills all 25 stages, so the largest filter is the one measured.
    filter.setParams (makeParams ({ 48000, 50, 1000 }));
    peak.setParams (makeParams ({ 48000, 1000, 6, 1 }));

    std::vector<float> samples (512, 0.5f);
    float* channel = samples.data();
    std::vector<double> doubles (512, 0.5);
    double* doubleChannel = doubles.data();

    // Created after the filters and buffers, so their own allocations are not counted.
    filtertest::ScopedAllocationCounter counter;
    filter.process (512, 1, &channel);
    filter.process (512, 1, &doubleChannel);
    peak.process (512, 1, &channel);
    // The parameter list is built inside the counted span too, so making it must not allocate any
    // more than the redesign may.
    filter.setParams (makeParams ({ 48000, 49, 1200 }));
    filter.reset();
    EXPECT_EQ (counter.getCount(), 0);
}
