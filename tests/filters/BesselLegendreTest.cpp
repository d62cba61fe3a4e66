#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "PoleFamilyTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Bessel.h"
#include "filters/designs/Legendre.h"

#include <limits>
#include <stdexcept>

using namespace Dsp;
using filtertest::makeParams;
using filtertest::toDb;

namespace
{
template <typename D>
using Mono = FilterDesign<D, 1, DirectFormII>;

double magnitudeDb (const Filter& filter, double f) { return toDb (std::abs (filter.response (f))); }

const double halfPowerDb = 10.0 * std::log10 (0.5);

// The optimum-L polynomial's coefficients alternate in sign and grow with the order (to about
// 2e15 at order 25): the poles nearest the corner carry the most rounding there.
double cornerToleranceDb (int order)
{
    return order <= 16 ? 1e-6 : 1e-3;
}
} // namespace

TEST (BesselPrototype, PolesAreTheReverseBesselRoots)
{
    PoleZeroLayoutStorage<25> storage;
    Bessel::AnalogLowPass prototype (storage.pairs.data(), 25);

    prototype.design (2);
    ASSERT_EQ (prototype.getNumPoles(), 2);
    EXPECT_NEAR (prototype[0].poles.first.real(), -1.5, 1e-12);
    EXPECT_NEAR (std::abs (prototype[0].poles.first.imag()), 0.866025, 1e-6);

    prototype.design (3);
    ASSERT_EQ (prototype.getNumPoles(), 3);
    EXPECT_NEAR (prototype[0].poles.first.real(), -1.838907, 1e-6);
    EXPECT_NEAR (std::abs (prototype[0].poles.first.imag()), 1.754381, 1e-6);
    EXPECT_NEAR (prototype[1].poles.first.real(), -2.322185, 1e-6);
    EXPECT_EQ (prototype[1].poles.first.imag(), 0.0);
}

// Unit delay at 1 rad/s, not -3 dB: the magnitude at Fc falls with the order.
TEST (Bessel, MagnitudeAtTheCornerDependsOnTheOrder)
{
    const double expectedDb[] = { -3.010, -1.597, -0.903, -0.630, -0.487 };
    Mono<Bessel::Design::LowPass<25>> lowPass;
    Mono<Bessel::Design::HighPass_new<25>> highPass;

    for (double fs : { 44100.0, 96000.0 })
        for (int order = 1; order <= 5; ++order)
        {
            lowPass.setParams (makeParams ({ fs, (double) order, 1000 }));
            highPass.setParams (makeParams ({ fs, (double) order, 1000 }));
            const double fc = 1000 / fs;

            EXPECT_NEAR (magnitudeDb (lowPass, fc), expectedDb[order - 1], 5e-4) << order;
            EXPECT_NEAR (std::abs (lowPass.response (0.0)), 1.0, 1e-12) << order;
            EXPECT_NEAR (std::abs (highPass.response (0.5)), 1.0, 1e-12) << order;
        }
}

TEST (Bessel, DeprecatedHighPassInvertsOddOrdersOnly)
{
    Mono<Bessel::Design::HighPass_deprecated<25>> older;
    Mono<Bessel::Design::HighPass_new<25>> newer;

    for (int order : { 2, 3 })
    {
        older.setParams (makeParams ({ 48000, (double) order, 2000 }));
        newer.setParams (makeParams ({ 48000, (double) order, 2000 }));

        for (double f : { 0.01, 0.1, 0.3 })
            EXPECT_NEAR (std::abs (older.response (f)), std::abs (newer.response (f)), 1e-12);

        EXPECT_NEAR (newer.response (0.5).real(), 1.0, 1e-12);
        EXPECT_NEAR (older.response (0.5).real(), order == 3 ? -1.0 : 1.0, 1e-12);
    }
}

// Gain at DC, unity at half the sample rate, flat at 0 dB; cuts whose numerator has real
// roots (from -2.5 dB down at order 2) included. Beyond order 18 (the equalizer's highest)
// the polished roots of the clustered Bessel polynomials drift by up to 1e-4 of their size,
// which shows as up to 2e-3 dB at order 25.
TEST (Bessel, LowShelfHasTheGainAskedForAtEveryOrder)
{
    Mono<Bessel::Design::LowShelf<25>> shelf;

    for (int order = 1; order <= 25; ++order)
        for (double gain : { -48.0, -12.0, -2.5, -0.5, 0.0, 6.0, 48.0 })
        {
            shelf.setParams (makeParams ({ 44100, (double) order, 500, gain }));
            const std::string what = "order " + std::to_string (order) + " gain " + std::to_string (gain);
            EXPECT_NEAR (magnitudeDb (shelf, 0.0), gain, order <= 18 ? 1e-6 : 2e-3) << what;
            EXPECT_NEAR (magnitudeDb (shelf, 0.5), 0.0, 1e-9) << what;

            if (gain == 0.0)
                for (double f : { 0.001, 0.01, 0.1 })
                    EXPECT_NEAR (std::abs (shelf.response (f)), 1.0, 1e-9) << what;
        }

    PoleZeroLayoutStorage<25> storage;
    Bessel::AnalogLowShelf prototype (storage.pairs.data(), 25);
    prototype.design (1, 6.0);
    EXPECT_NEAR (prototype[0].poles.first.real(), -1.0, 1e-12);
    EXPECT_NEAR (prototype[0].zeros.first.real(), -std::pow (10.0, 6.0 / 20), 1e-12);
}

// A solve that fails leaves the prototype uncached, so the next design computes again.
TEST (Bessel, FailedRootSolveLeavesNoCachedPrototype)
{
    PoleZeroLayoutStorage<25> storage;
    Bessel::AnalogLowShelf prototype (storage.pairs.data(), 25);

    prototype.design (4, 6.0);
    EXPECT_EQ (prototype.cachedOrder, 4);

    EXPECT_FALSE (prototype.design (4, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ (prototype.cachedOrder, -1);

    prototype.design (4, 6.0);
    EXPECT_EQ (prototype.cachedOrder, 4);
    EXPECT_EQ (prototype.getNumPoles(), 4);

    // The digital design never hands the root finder a gain that is not a number.
    Mono<Bessel::Design::LowShelf<25>> shelf;
    EXPECT_NO_THROW (shelf.setParams (makeParams ({ 44100, 4, 500, std::numeric_limits<double>::quiet_NaN() })));
}

TEST (LegendrePolynomial, OptimumLCoefficients)
{
    const std::vector<std::vector<double>> expected = {
        { 1 }, { 0, 1 }, { 1, -3, 3 }, { 0, 3, -8, 6 }, { 1, -8, 28, -40, 20 }, { 0, 6, -40, 105, -120, 50 },
    };

    Legendre::PolynomialWorkspace workspace;

    for (int n = 1; n <= 6; ++n)
    {
        workspace.build (n);
        EXPECT_NEAR (workspace.l[0], 0.0, 1e-12) << n;
        for (int j = 1; j <= n; ++j)
            EXPECT_NEAR (workspace.l[(size_t) j], expected[(size_t) n - 1][(size_t) j - 1], 1e-9) << "order " << n << " y^" << j;
    }

    // L (1) = 1 at every order. The coefficients are whole numbers that alternate in sign and
    // grow to about 2e15, so each one and their sum are exact in double precision.
    for (int n = 1; n <= 25; ++n)
    {
        workspace.build (n);
        double sum = 0;
        for (int j = 0; j <= n; ++j)
        {
            EXPECT_EQ (workspace.l[(size_t) j], std::nearbyint (workspace.l[(size_t) j])) << "order " << n << " y^" << j;
            sum += workspace.l[(size_t) j];
        }
        EXPECT_EQ (sum, 1.0) << n;
    }

    // Order 25 coefficient by coefficient, from rational arithmetic
    // (reference/make_legendre_reference.py).
    const double order25[] = { 0.0, 1.0, -168.0, 14028.0, -643720.0, 18355260.0, -352827552.0, 4833841936.0, -49110263136.0, 380917193580.0, -2305108368640.0, 11061694488768.0, -42605391321024.0, 132854228564344.0, -337306826650080.0, 699364837277040.0, -1184504663010592.0, 1634599295608356.0, -1827220441739616.0, 1638200256375760.0, -1159950303869280.0, 633569308110816.0, -257348915188288.0, 73154696891808.0, -12980697643200.0, 1081724803600.0 };
    workspace.build (25);
    for (int j = 0; j <= 25; ++j)
        EXPECT_EQ (workspace.l[(size_t) j], order25[j]) << "y^" << j;
}

TEST (LegendrePrototype, PublishedPolePositions)
{
    PoleZeroLayoutStorage<25> storage;
    Legendre::AnalogLowPass prototype (storage.pairs.data(), 25);

    prototype.design (1);
    EXPECT_NEAR (prototype[0].poles.first.real(), -1.0, 1e-9);

    prototype.design (2);
    EXPECT_NEAR (prototype[0].poles.first.real(), -0.7071, 1e-4);
    EXPECT_NEAR (prototype[0].poles.first.imag(), 0.7071, 1e-4);

    prototype.design (3);
    EXPECT_NEAR (prototype[0].poles.first.real(), -0.3452, 1e-4);
    EXPECT_NEAR (prototype[0].poles.first.imag(), 0.9009, 1e-4);
    EXPECT_NEAR (prototype[1].poles.first.real(), -0.6203, 1e-4);

    prototype.design (4);
    EXPECT_NEAR (prototype[0].poles.first.real(), -0.2317, 1e-4);
    EXPECT_NEAR (prototype[0].poles.first.imag(), 0.9455, 1e-4);
    EXPECT_NEAR (prototype[1].poles.first.real(), -0.5497, 1e-4);
    EXPECT_NEAR (prototype[1].poles.first.imag(), 0.3586, 1e-4);

    // Every order: n poles in the left half plane and 1 / (1 + L(1)) = 1/2 at 1 rad/s.
    for (int n = 1; n <= 25; ++n)
    {
        prototype.design (n);
        ASSERT_EQ (prototype.getNumPoles(), n);
        for (int i = 0; i < prototype.getNumPairs(); ++i)
            EXPECT_LT (prototype[i].poles.first.real(), 0.0) << n;
        EXPECT_NEAR (toDb (std::abs (filtertest::analogResponse (prototype, 1.0))), halfPowerDb, cornerToleranceDb (n)) << n;
    }
}

// -3.01 dB at Fc (at both band edges), 0 dB at the pass end, monotonic from there.
TEST (Legendre, CornerIsMinus3DbAtEveryOrder)
{
    Mono<Legendre::Design::LowPass<25>> lowPass;
    Mono<Legendre::Design::HighPass_new<25>> highPass;
    Mono<Legendre::Design::BandPass<25>> bandPass;
    Mono<Legendre::Design::BandStop<25>> bandStop;
    const double fs = 48000;

    for (int order = 1; order <= 25; ++order)
    {
        const std::string what = "order " + std::to_string (order);
        lowPass.setParams (makeParams ({ fs, (double) order, 2000 }));
        highPass.setParams (makeParams ({ fs, (double) order, 2000 }));
        bandPass.setParams (makeParams ({ fs, (double) order, 6000, 2000 }));
        bandStop.setParams (makeParams ({ fs, (double) order, 6000, 2000 }));

        const double tolerance = cornerToleranceDb (order);
        EXPECT_NEAR (magnitudeDb (lowPass, 2000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (magnitudeDb (highPass, 2000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (magnitudeDb (bandPass, 5000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (magnitudeDb (bandPass, 7000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (magnitudeDb (bandStop, 5000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (magnitudeDb (bandStop, 7000 / fs), halfPowerDb, tolerance) << what;
        EXPECT_NEAR (std::abs (lowPass.response (0.0)), 1.0, 1e-12) << what;
        EXPECT_NEAR (std::abs (highPass.response (0.5)), 1.0, 1e-12) << what;

        double previous = 1.0;
        for (int i = 1; i <= 200; ++i)
        {
            const double magnitude = std::abs (lowPass.response (0.5 * i / 200));
            EXPECT_LE (magnitude, previous + 1e-9) << what;
            previous = magnitude;
        }
    }
}
