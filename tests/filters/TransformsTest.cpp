/*
 * Checks the transforms that turn an analog pole/zero prototype into a digital one, against values
 * worked out by hand or by formula. A test fills an analog layout, a transform writes poles, zeros
 * and a normalising frequency into a digital layout, and where the gain matters a cascade takes
 * that layout and its response is measured. Cut-offs are fractions of the sample rate, while the
 * normalising frequency is in radians per sample.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/Transforms.h"
#include "filters/designs/Butterworth.h"

#include <utility>

using namespace Dsp;
using filtertest::pi;

namespace
{
/** An analog Butterworth low pass and room for any transform of it. */
struct Layouts
{
    explicit Layouts (int order) { analog.design (order); }

    // Each storage stands before the object that points into it, because members are built in the
    // order they are declared. The digital side has twice the room, as a band transform doubles
    // the order.
    PoleZeroLayoutStorage<16> analogStorage;
    Butterworth::AnalogLowPass analog { analogStorage.pairs.data(), 16 };
    PoleZeroLayoutStorage<32> digitalStorage;
    PoleZeroLayout digital { digitalStorage.pairs.data(), 32 };
    CascadeStorage<16> stageStorage;
    Cascade cascade { stageStorage.stages.data(), 16 };
};
} // namespace

TEST (Transforms, LowAndHighPassOfTheFirstOrderPrototype)
{
    Layouts lp (1);
    LowPassTransform (0.25, lp.digital, lp.analog);
    ASSERT_EQ (lp.digital.getNumPoles(), 1);
    // At fc = 0.25, tan (pi fc) is 1, so the pole at -1 lands on (1 - 1) / (1 + 1) = 0 and the
    // zero at infinity on -1. That leaves b0 (1 + 1/z), and unit gain at DC makes both
    // coefficients 0.5.
    EXPECT_NEAR (std::abs (lp.digital[0].poles.first), 0.0, 1e-15);
    EXPECT_EQ (lp.digital[0].zeros.first, std::complex<double> (-1.0));
    EXPECT_EQ (lp.digital.getNormalW(), 0.0);

    lp.cascade.setLayout (lp.digital, false);
    EXPECT_NEAR (lp.cascade.getStage (0).getB0(), 0.5, 1e-15);
    EXPECT_NEAR (lp.cascade.getStage (0).getB1(), 0.5, 1e-15);

    Layouts hp (1);
    HighPassTransform (0.25, hp.digital, hp.analog);
    EXPECT_NEAR (std::abs (hp.digital[0].poles.first), 0.0, 1e-15);
    EXPECT_EQ (hp.digital[0].zeros.first, std::complex<double> (1.0));
    EXPECT_EQ (hp.digital.getNormalW(), pi);
}

TEST (Transforms, PassShapesMapEveryPoleAndZeroByTheBilinearMap)
{
    // Each finite analog value s lands on (1 + f s) / (1 - f s), f = tan (pi fc), negated for
    // the high pass, as the library's complex division gives it; values near the unit
    // circle, on the real axis, close to the origin and far from it, at cut-offs across
    // the whole band.
    using Complex = std::complex<double>;
    const std::pair<Complex, Complex> pairs[] = { { { -0.1, 0.995 }, PoleZeroLayout::infinity() },
                                                  { { -1e-6, 1.0 }, { 0.0, 2.0 } },
                                                  { { -0.7071067811865476, 0.7071067811865476 }, { -0.3, 0.9 } },
                                                  { { -3.0, 40.0 }, PoleZeroLayout::infinity() },
                                                  { { -1e-3, 1e-3 }, { 0.0, 1e-4 } } };
    const Complex single = -0.5;

    PoleZeroLayoutStorage<11> analogStorage;
    PoleZeroLayout analog { analogStorage.pairs.data(), 11 };

    for (const auto& [pole, zero] : pairs)
        analog.addConjugatePair (pole, zero);

    analog.addSingle (single, PoleZeroLayout::infinity());

    for (const double fc : { 1e-4, 0.01, 0.1, 0.25, 0.4, 0.4999 })
    {
        for (const double sign : { 1.0, -1.0 })
        {
            PoleZeroLayoutStorage<11> digitalStorage;
            PoleZeroLayout digital { digitalStorage.pairs.data(), 11 };
            // With the sign flipped, the reciprocal is what keeps the analog cut-off s = j at the
            // digital frequency fc.
            const double f = sign > 0.0 ? std::tan (pi * fc) : 1.0 / std::tan (pi * fc);

            if (sign > 0.0)
                LowPassTransform (fc, digital, analog);
            else
                HighPassTransform (fc, digital, analog);

            ASSERT_EQ (digital.getNumPoles(), 11);

            const auto expectMapped = [&] (Complex s, Complex mapped, const char* what)
            {
                // The formula would give infinity over infinity here, so its limit is expected
                // instead: -1 for the low pass, 1 for the high pass.
                if (s == PoleZeroLayout::infinity())
                {
                    EXPECT_EQ (mapped, Complex (-sign)) << what << " at infinity, fc " << fc;
                    return;
                }

                const Complex expected = sign * (1.0 + f * s) / (1.0 - f * s);
                EXPECT_LE (std::abs (mapped - expected), 1e-15 * (1.0 + std::abs (expected)))
                    << what << " " << s << ", fc " << fc << (sign > 0.0 ? ", low pass: " : ", high pass: ") << mapped << " against "
                    << expected;
            };

            // Places follow the order of adding: the five pairs at 0 to 4, then the single pole at
            // 5, together 2 * 5 + 1 = 11 poles.
            for (int k = 0; k < 5; ++k)
            {
                expectMapped (pairs[k].first, digital[k].poles.first, "pole");
                expectMapped (pairs[k].second, digital[k].zeros.first, "zero");
                EXPECT_EQ (digital[k].poles.second, std::conj (digital[k].poles.first));
            }

            expectMapped (single, digital[5].poles.first, "single pole");
        }
    }
}

TEST (Transforms, PoleCountsOfOddPrototypes)
{
    for (int order : { 1, 3, 5, 8 })
    {
        // One digital layout serves all four transforms, so each must replace what the last one
        // left: order 3 gives 3, 3, 6, 6, not a growing sum.
        Layouts t (order);
        LowPassTransform (0.1, t.digital, t.analog);
        EXPECT_EQ (t.digital.getNumPoles(), order);
        HighPassTransform (0.1, t.digital, t.analog);
        EXPECT_EQ (t.digital.getNumPoles(), order);
        BandPassTransform (0.1, 0.02, t.digital, t.analog);
        EXPECT_EQ (t.digital.getNumPoles(), 2 * order);
        BandStopTransform (0.1, 0.02, t.digital, t.analog);
        EXPECT_EQ (t.digital.getNumPoles(), 2 * order);
    }
}

TEST (Transforms, BandEdgesAreClampedIndependently)
{
    Layouts t (4);
    BandPassTransform (0.01, 0.05, t.digital, t.analog);

    // The band asked for runs from 0.01 - 0.025 = -0.015 to 0.035. Only the lower edge is out of
    // range and becomes 1e-8 radians; the upper must stay put, which the half-power point (-3.01
    // dB) measured there confirms. The normalising frequency is the geometric mean of the warped
    // edges, about 4.7e-5 radians.
    const double upper = 2 * pi * (0.01 + 0.025);
    const double lower = 1e-8;
    EXPECT_NEAR (t.digital.getNormalW(), 2 * std::atan (std::sqrt (std::tan (upper / 2) * std::tan (lower / 2))), 1e-15);

    t.cascade.setLayout (t.digital, false);
    EXPECT_NEAR (filtertest::toDb (std::abs (t.cascade.response (upper / (2 * pi)))), -3.0103, 1e-4);
    EXPECT_NEAR (std::abs (t.cascade.response (t.digital.getNormalW() / (2 * pi))), 1.0, 1e-12);

    // The upper edge is clamped just below pi.
    BandPassTransform (0.49, 0.05, t.digital, t.analog);
    t.cascade.setLayout (t.digital, false);
    for (int i = 0; i < t.cascade.getNumStages(); ++i)
        EXPECT_TRUE (t.cascade.getStage (i).isFinite());
}

TEST (Transforms, BandStopNormalisesOnTheFarSideOfTheSpectrum)
{
    // 0.2499 and 0.25 pin the switch: below a quarter of the sample rate the gain is normalised at
    // pi, from there on at DC.
    for (double fc : { 0.1, 0.2499, 0.25, 0.3 })
    {
        Layouts t (3);
        BandStopTransform (fc, 0.02, t.digital, t.analog);
        EXPECT_EQ (t.digital.getNormalW(), fc < 0.25 ? pi : 0.0);

        t.cascade.setLayout (t.digital, false);
        EXPECT_NEAR (std::abs (t.cascade.response (0.0)), 1.0, 1e-9);
        EXPECT_NEAR (std::abs (t.cascade.response (0.5)), 1.0, 1e-9);
    }
}
