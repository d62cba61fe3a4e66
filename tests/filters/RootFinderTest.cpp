/*
 * Exercises the polynomial solver used for filter prototypes: coefficients go in with the constant
 * term first, solve takes the degree, and the roots come out sorted by falling imaginary part.
 * Tables of known roots check values and order, and the reverse Bessel polynomials cover each
 * degree up to the capacity of 25. The remaining tests pin down the edges: degrees of zero or
 * less, ties in the sort, failed convergence and a degree too large.
 */
#include <gtest/gtest.h>

#include "filters/designs/Bessel.h"
#include "filters/designs/RootFinder.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using Dsp::RootFinder;
using Complex = std::complex<double>;

namespace
{
struct KnownRoots
{
    const char* what;
    std::vector<Complex> coefficients; // constant term first
    std::vector<Complex> roots;        // in the solver's order
    // 1e-6 where the listed roots have six decimals, tighter where they are exact or given in
    // full.
    double tolerance;
};

// Expected orders follow the sort: imaginary part, largest first.
const KnownRoots knownPolynomials[] = {
    { "x + 1", { 1.0, 1.0 }, { -1.0 }, 1e-15 },
    { "reverse Bessel 2", { 3.0, 3.0, 1.0 }, { { -1.5, 0.8660254037844386 }, { -1.5, -0.8660254037844386 } }, 1e-12 },
    { "reverse Bessel 3", { 15.0, 15.0, 6.0, 1.0 },
      { { -1.838907, 1.754381 }, -2.322185, { -1.838907, -1.754381 } }, 1e-6 },
    { "reverse Bessel 5", { 945.0, 945.0, 420.0, 105.0, 15.0, 1.0 },
      { { -2.324674, 3.571023 }, { -3.351956, 1.742661 }, -3.646739, { -3.351956, -1.742661 }, { -2.324674, -3.571023 } }, 1e-6 },
    { "(x - 1)(x - 2)(x - 3)", { -6.0, 11.0, -6.0, 1.0 }, { 3.0, 2.0, 1.0 }, 1e-12 },
    { "(x - j)(x + 2)(x - 1 + 2j)", { { 4.0, 2.0 }, { 0.0, 3.0 }, { 1.0, 1.0 }, 1.0 },
      { { 0.0, 1.0 }, -2.0, { 1.0, -2.0 } }, 1e-12 },
    { "(x^2 + 1)(x - 2)", { -2.0, 1.0, -2.0, 1.0 }, { { 0.0, 1.0 }, 2.0, { 0.0, -1.0 } }, 1e-12 },
};

class KnownRootsTest : public ::testing::TestWithParam<KnownRoots>
{
};
} // namespace

TEST_P (KnownRootsTest, FindsEveryRootInOrder)
{
    const auto& known = GetParam();
    // A polynomial of degree n has n + 1 coefficients.
    const int degree = (int) known.coefficients.size() - 1;

    RootFinder<25> finder;
    for (int k = 0; k <= degree; ++k)
        finder.coefficients()[k] = known.coefficients[(size_t) k];

    finder.solve (degree);

    for (int i = 0; i < degree; ++i)
    {
        // Compared place by place, so a correct root in the wrong position fails too.
        EXPECT_NEAR (finder.roots()[i].real(), known.roots[(size_t) i].real(), known.tolerance) << known.what << " root " << i;
        EXPECT_NEAR (finder.roots()[i].imag(), known.roots[(size_t) i].imag(), known.tolerance) << known.what << " root " << i;
    }

    // The solver leaves the caller's coefficients as they were.
    for (int k = 0; k <= degree; ++k)
        EXPECT_EQ (finder.coefficients()[k], known.coefficients[(size_t) k]);
}

INSTANTIATE_TEST_SUITE_P (Polynomials, KnownRootsTest, ::testing::ValuesIn (knownPolynomials));

TEST (RootFinder, SolvesEveryReverseBesselPolynomialUpToDegree25)
{
    for (int n = 1; n <= 25; ++n)
    {
        RootFinder<25> finder;
        for (int k = 0; k <= n; ++k)
            finder.coefficients()[k] = Dsp::Bessel::reverseBesselCoefficient (n, k);

        ASSERT_NO_THROW (finder.solve (n)) << "degree " << n;

        // The product of the roots is (-1)^n times the constant term (monic polynomial).
        Complex product = 1.0;
        for (int i = 0; i < n; ++i)
        {
            // Roots in the left half plane are what makes them usable as poles of a stable analog
            // filter.
            EXPECT_LT (finder.roots()[i].real(), 0.0) << "degree " << n;
            // Negating each root takes care of the (-1)^n. For degree 2, 3 + 3x + x^2, the roots
            // -1.5 +- 0.866j multiply to 2.25 + 0.75 = 3, the constant term.
            product *= -finder.roots()[i];
            if (i > 0)
                EXPECT_GE (finder.roots()[i - 1].imag(), finder.roots()[i].imag());
        }

        // Degrees above 20 are ill-conditioned: the roots near the real axis lose digits.
        EXPECT_NEAR (product.real() / Dsp::Bessel::reverseBesselCoefficient (n, 0), 1.0, n <= 20 ? 1e-6 : 1e-3) << "degree " << n;

        if (n == 25)
        {
            // The sort puts the root with the largest imaginary part first, so index 0 is a fixed
            // place to check.
            EXPECT_NEAR (finder.roots()[0].real(), -4.426050, 1e-5);
            EXPECT_NEAR (finder.roots()[0].imag(), 22.593433, 1e-5);
        }
    }
}

TEST (RootFinder, DegreeZeroCopiesNothingIntoTheRoots)
{
    RootFinder<25> finder;
    finder.coefficients()[0] = 7.0;
    finder.solve (0);
    finder.solve (-3);

    // Both calls return without touching the roots, which a new finder holds as zero.
    EXPECT_EQ (finder.roots()[0], Complex (0.0));
    EXPECT_EQ (finder.coefficients()[0], Complex (7.0));
}

TEST (RootFinder, EqualImaginaryPartsKeepTheirPolishedOrder)
{
    // Roots 1, 2, 3, 4 (all real): the search finds them from the smallest magnitude up and
    // stores them from the last place down, so the largest magnitude comes first.
    RootFinder<25> finder;
    const double coefficients[] = { 24.0, -50.0, 35.0, -10.0, 1.0 };
    for (int k = 0; k <= 4; ++k)
        finder.coefficients()[k] = coefficients[k];

    finder.solve (4);

    // All imaginary parts are equal, so this order survives only if the sort leaves ties where
    // they are.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (finder.roots()[i].real(), 4.0 - i, 1e-12);
}

TEST (RootFinder, NonConvergenceThrowsLaguerreFailed)
{
    RootFinder<25> finder;
    // With NaN in the constant term no comparison for convergence can succeed, so the search runs
    // to its limit.
    finder.coefficients()[0] = std::numeric_limits<double>::quiet_NaN();
    finder.coefficients()[1] = 1.0;

    // Caught by hand because EXPECT_THROW checks the type but not the message.
    try
    {
        finder.solve (1);
        FAIL() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "laguerre failed");
    }

    int iterations = 0;
    Complex x = 0.0;
    const Complex a[] = { std::numeric_limits<double>::quiet_NaN(), 1.0 };
    EXPECT_THROW (Dsp::RootFinderBase::laguerre (1, a, x, iterations), std::logic_error);
    // The count is passed by reference and stays readable after the throw, showing that the search
    // gave up at 80 iterations.
    EXPECT_EQ (iterations, 80);
}

TEST (RootFinder, RefusesADegreeBeyondItsCapacity)
{
    RootFinder<25> finder;
    // The template argument is the highest degree allowed: 25 is solved above, 26 must throw.
    EXPECT_THROW (finder.solve (26), std::logic_error);
}
