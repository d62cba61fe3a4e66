#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Custom.h"

#include <limits>

using namespace Dsp;
using filtertest::makeParams;
using filtertest::pi;

TEST (Custom, OnePoleDefaults)
{
    FilterDesign<Custom::Design::OnePole, 1, DirectFormII> filter;
    filter.setParams (makeParams ({ 44100, -6, 0.25, -0.25 }));
    const auto& q = filter.getDesign().getBiquad();
    const double g = std::pow (10.0, -0.3);

    EXPECT_NEAR (g, 0.501187, 1e-6);
    EXPECT_DOUBLE_EQ (q.getA1(), -0.25);
    EXPECT_NEAR (q.getB0(), 0.125297, 1e-6);
    EXPECT_DOUBLE_EQ (q.getB1(), g);
    EXPECT_NEAR (filter.response (0.0).real(), 0.835312, 1e-6);

    // The reported pair is the parameter values themselves.
    const auto pair = filter.getPoleZeros().at (0);
    EXPECT_DOUBLE_EQ (pair.poles.first.real(), 0.25);
    EXPECT_DOUBLE_EQ (pair.zeros.first.real(), -0.25);

    // Zero 0: g z^-1 over 1 - pole z^-1, a delayed decaying impulse.
    filter.setParams (makeParams ({ 44100, 0, 0.5, 0 }));
    filter.reset();
    const auto h = filtertest::impulseResponse (filter, 5);
    EXPECT_EQ (h, (std::vector<double> { 0, 1, 0.5, 0.25, 0.125 }));
}

TEST (Custom, TwoPoleSections)
{
    FilterDesign<Custom::Design::TwoPole, 1, DirectFormII> filter;
    filter.setParams (makeParams ({ 44100, -6, 0.5, pi / 2, 0.5, pi / 2 }));
    const auto& q = filter.getDesign().getBiquad();
    const double g = std::pow (10.0, -0.3);

    EXPECT_NEAR (q.getA1(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ (q.getA2(), 0.25);
    EXPECT_DOUBLE_EQ (q.getB0(), g);
    EXPECT_DOUBLE_EQ (q.getB2(), 0.25 * g);
    for (double f : { 0.0, 0.1, 0.25, 0.5 })
        EXPECT_NEAR (std::abs (filter.response (f)), g, 1e-12);

    // Angle 0: a double real pole at the distance.
    filter.setParams (makeParams ({ 44100, 0, 0.8, 0, 0, 0 }));
    EXPECT_DOUBLE_EQ (filter.getDesign().getBiquad().getA1(), -1.6);
    EXPECT_DOUBLE_EQ (filter.getDesign().getBiquad().getA2(), 0.64);

    // Poles and zeros where they were placed.
    filter.setParams (makeParams ({ 44100, 3, 0.9, 1.0, 0.7, 2.0 }));
    const auto pair = filter.getPoleZeros().at (0);
    for (auto p : { pair.poles.first, pair.poles.second })
    {
        EXPECT_NEAR (std::abs (p), 0.9, 1e-12);
        EXPECT_NEAR (std::abs (std::arg (p)), 1.0, 1e-12);
    }
    for (auto z : { pair.zeros.first, pair.zeros.second })
    {
        EXPECT_NEAR (std::abs (z), 0.7, 1e-12);
        EXPECT_NEAR (std::abs (std::arg (z)), 2.0, 1e-12);
    }
}

// A pole on or beyond the unit circle (a damaged preset, the descriptor's own bounds) would
// integrate, ring undamped or grow: it is pulled just inside, and the output decays.
TEST (Custom, PolesOnOrOutsideTheUnitCircleArePulledInside)
{
    constexpr double limit = 1.0 - 1e-6;

    struct Case
    {
        double pole, expected;
    };

    const Case onePole[] = { { 1.7, limit }, { 1.0, limit }, { -1.0, -limit }, { -5.0, -limit },
                             { std::numeric_limits<double>::quiet_NaN(), 0.0 }, { 0.999, 0.999 }, { -0.5, -0.5 } };

    for (const auto& c : onePole)
    {
        FilterDesign<Custom::Design::OnePole, 1, DirectFormII> one;
        one.setParams (makeParams ({ 44100, 0, c.pole, 0 }));
        EXPECT_DOUBLE_EQ (one.getPoleZeros().at (0).poles.first.real(), c.expected) << c.pole;
    }

    const Case twoPole[] = { { 3.0, limit }, { 1.0, limit }, { 0.9, 0.9 } };

    for (const auto& c : twoPole)
        for (double angle : { 0.0, 1.0, pi })
        {
            FilterDesign<Custom::Design::TwoPole, 1, DirectFormII> two;
            two.setParams (makeParams ({ 44100, 0, c.pole, angle, 0.5, 0.5 }));
            EXPECT_NEAR (std::abs (two.getPoleZeros().at (0).poles.first), c.expected, 1e-12) << c.pole << " at " << angle;
        }

    // An undamped resonator at the descriptor's edge no longer rings for ever: its impulse
    // response decays (by e^-1 per million samples at the limit).
    FilterDesign<Custom::Design::TwoPole, 1, DirectFormII> resonator;
    resonator.setParams (makeParams ({ 44100, 0, 1.0, 0.3, 0.0, 0.0 }));
    const auto h = filtertest::impulseResponse (resonator, 200000);
    double early = 0, late = 0;
    for (size_t i = 0; i < 1000; ++i)
    {
        early = std::max (early, std::abs (h[i]));
        late = std::max (late, std::abs (h[h.size() - 1 - i]));
    }
    EXPECT_LT (late, early * std::exp (-0.15));
}
