#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "PoleFamilyTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Elliptic.h"

#include <limits>

using namespace Dsp;
using filtertest::makeParams;
using filtertest::toDb;

namespace
{
struct Prototype
{
    PoleZeroLayoutStorage<50> storage;
    Elliptic::AnalogLowPass layout { storage.pairs.data(), 50 };
};
} // namespace

TEST (EllipticPrototype, FirstOrderIsTheRealPoleMinusOneOverEpsilon)
{
    Prototype p;

    for (double width : { -16.0, 0.0, 4.0 })
    {
        p.layout.design (1, 1.0, width);
        ASSERT_EQ (p.layout.getNumPoles(), 1);
        EXPECT_NEAR (p.layout[0].poles.first.real(), -1.96523, 1e-5);
        EXPECT_EQ (p.layout[0].zeros.first, PoleZeroLayout::infinity());
        EXPECT_EQ (p.layout.getNormalGain(), 1.0);
    }
}

// The pass band ends at 1 rad/s with the full ripple, for every order up to 50; odd orders
// are normalised to 1 at DC and even ones to -Ripple dB; every pole lies in the left half
// plane, the zeros on the imaginary axis.
TEST (EllipticPrototype, PassBandEdgeAtEveryOrder)
{
    Prototype p;

    for (double width : { -4.0, 0.0, 4.0 })
        for (double ripple : { 0.01, 1.0, 12.0 })
            for (int order = 1; order <= 50; ++order)
            {
                const std::string what = "order " + std::to_string (order) + " ripple " + std::to_string (ripple) + " W " + std::to_string (width);
                p.layout.design (order, ripple, width);
                ASSERT_EQ (p.layout.getNumPoles(), order) << what;
                EXPECT_NEAR (p.layout.getNormalGain(), order % 2 == 1 ? 1.0 : std::pow (10.0, -ripple / 20), 1e-12) << what;
                EXPECT_NEAR (toDb (std::abs (filtertest::analogResponse (p.layout, 1.0))), -ripple, 1e-6) << what;

                for (int i = 0; i < p.layout.getNumPairs(); ++i)
                {
                    EXPECT_LT (p.layout[i].poles.first.real(), 0.0) << what;
                    if (! p.layout[i].isSinglePole())
                        EXPECT_EQ (p.layout[i].zeros.first.real(), 0.0) << what;
                }
            }
}

TEST (EllipticPrototype, NarrowestTransitionKeepsThePolesOffTheImaginaryAxis)
{
    Prototype p;

    for (double ripple : { 0.001, 1.0, 3.0, 6.0, 12.0 })
        for (int order = 2; order <= 50; ++order)
        {
            p.layout.design (order, ripple, -16.0);
            for (int i = 0; i < p.layout.getNumPairs(); ++i)
                ASSERT_LT (p.layout[i].poles.first.real(), 0.0) << "order " << order << " ripple " << ripple;
        }
}

// Values for which the factoring or the nome series would never settle end in bounded time.
TEST (EllipticPrototype, UnsettledFactoringEndsInBoundedTime)
{
    Prototype p;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    p.layout.design (50, nan, 0.0);
    EXPECT_EQ (p.layout.getNumPoles(), 50);
    p.layout.design (50, 1.0, nan);
    p.layout.design (50, 1.0, -1e300);
    p.layout.design (50, 1.0, 1e300);

    // The digital design turns what is not finite into pass-through stages.
    FilterDesign<Elliptic::Design::LowPass<50>, 1, DirectFormII> filter;
    filter.setParams (makeParams ({ 48000, 50, 1000, nan, 0 }));
    for (int i = 0; i < filter.getDesign().getCascade().getNumStages(); ++i)
        EXPECT_TRUE (filter.getDesign().getCascade().getStage (i).isFinite());
}

// Equal ripple on both sides: the pass band stays within 0 .. -Ripple dB up to Fc, and the
// stop band, beyond xi Fc (prewarped), never rises above its first peak.
TEST (Elliptic, DigitalPassAndStopBands)
{
    FilterDesign<Elliptic::Design::LowPass<50>, 1, DirectFormII> lowPass;
    FilterDesign<Elliptic::Design::HighPass<50>, 1, DirectFormII> highPass;
    const double fs = 48000, fc = 3000;

    for (int order : { 1, 2, 3, 4, 5, 6, 9 })
        for (double ripple : { 0.01, 0.5, 3.0 })
        {
            lowPass.setParams (makeParams ({ fs, (double) order, fc, ripple, 0.0 }));
            highPass.setParams (makeParams ({ fs, (double) order, fc, ripple, 0.0 }));
            const std::string what = "order " + std::to_string (order) + " ripple " + std::to_string (ripple);

            double highest = -1e9, lowest = 1e9;
            for (int i = 0; i <= 300; ++i)
            {
                const double db = toDb (std::abs (lowPass.response (fc / fs * i / 300)));
                highest = std::max (highest, db);
                lowest = std::min (lowest, db);
            }
            EXPECT_LE (highest, 1e-6) << what;
            EXPECT_NEAR (lowest, -ripple, 1e-6) << what;
            EXPECT_NEAR (toDb (std::abs (highPass.response (fc / fs))), -ripple, 1e-6) << what;
            EXPECT_NEAR (toDb (std::abs (highPass.response (0.5))), order % 2 == 1 ? 0.0 : -ripple, 1e-9) << what;

            // xi = 5 / e + 1 for W = 0; the analog edge xi maps to atan (xi tan (pi fc)) / pi.
            const double xi = 5.0 * std::exp (-1.0) + 1.0;
            const double stopEdge = std::atan (xi * std::tan (filtertest::pi * fc / fs)) / filtertest::pi;
            const double atEdge = toDb (std::abs (lowPass.response (stopEdge)));
            for (int i = 1; i <= 300; ++i)
                EXPECT_LE (toDb (std::abs (lowPass.response (stopEdge + (0.5 - stopEdge) * i / 300))), atEdge + 1e-6) << what;
        }
}
