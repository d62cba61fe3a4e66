#include "filters/designs/Legendre.h"

#include "filters/designs/RootFinder.h"

#include <array>
#include <cmath>
#include <complex>

namespace Dsp::Legendre
{
void PolynomialWorkspace::build (int n) noexcept
{
    const int k = (n - 1) / 2;

    weights.fill (0.0L);
    weightedSum.fill (0.0L);
    integrand.fill (0.0L);
    sum.fill (0.0L);
    l.fill (0.0);

    // Weights of the Legendre polynomials, chosen so that L(1) = 1.
    if ((n & 1) != 0)
    {
        for (int i = 0; i <= k; ++i)
            weights[(size_t) i] = (2 * i + 1) / ((k + 1) * std::sqrt (2.0L));
    }
    else
    {
        const long double d = std::sqrt ((long double) ((k + 1) * (k + 2)));

        for (int i = k % 2; i <= k; i += 2)
            weights[(size_t) i] = (2 * i + 1) / d;
    }

    // u (x) = sum of a_i P_i (x), the Legendre polynomials by their three-term recursion.
    weightedSum[0] = weights[0];
    weightedSum[1] = weights[1];

    older.fill (0.0L);
    newer.fill (0.0L);
    older[0] = 1.0L;
    newer[1] = 1.0L;

    for (int m = 2; m <= k; ++m)
    {
        legendre.fill (0.0L);

        for (int j = 0; j <= m; ++j)
        {
            const long double fromNewer = j > 0 ? (2 * m - 1) * newer[(size_t) j - 1] : 0.0L;
            legendre[(size_t) j] = (fromNewer - (m - 1) * older[(size_t) j]) / m;
        }

        for (int j = 0; j <= m; ++j)
        {
            weightedSum[(size_t) j] += weights[(size_t) m] * legendre[(size_t) j];
            older[(size_t) j] = newer[(size_t) j];
            newer[(size_t) j] = legendre[(size_t) j];
        }
    }

    // The integrand u^2, times (1 + x) for even orders.
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j)
            integrand[(size_t) (i + j)] += weightedSum[(size_t) i] * weightedSum[(size_t) j];

    integrand[(size_t) (2 * k + 1)] = 0.0L;

    if ((n & 1) == 0)
        for (int i = n; i >= 0; --i)
            integrand[(size_t) i + 1] += integrand[(size_t) i];

    // Its antiderivative V with V (0) = 0.
    for (int i = n + 1; i >= 0; --i)
        integrand[(size_t) i + 1] = integrand[(size_t) i] / (i + 1);

    integrand[0] = 0.0L;

    // L (y) = V (2y - 1) - V (-1): the powers of (2y - 1) without their constant terms.
    auto& power = weightedSum;
    power.fill (0.0L);
    power[0] = -1.0L;
    power[1] = 2.0L;

    for (int i = 1; i <= n; ++i)
    {
        if (i >= 2)
            for (int j = i + 1; j >= 0; --j)
                power[(size_t) j] = (j > 0 ? 2.0L * power[(size_t) j - 1] : 0.0L) - power[(size_t) j];

        for (int j = i; j >= 1; --j)
            sum[(size_t) j] += integrand[(size_t) i] * power[(size_t) j];
    }

    // The coefficients are whole numbers (up to about 2e15 at order 25, so exact in a double);
    // what the extended precision leaves of rounding goes.
    for (int j = 0; j <= n; ++j)
        l[(size_t) j] = (double) std::nearbyint (sum[(size_t) j]);

    if ((n & 1) == 0)
        l[1] = 0.0;
}

namespace
{
using ExtendedComplex = std::complex<long double>;

/** Newton steps in extended precision on 1 + L (y), from a root found in double precision.
    The terms of the polynomial near y = 1 are about 1e15 times its value there, so a double
    evaluation cannot place the roots nearest the corner; the whole-number coefficients are
    exact in extended precision and its 11 further bits place them well within the corner's
    needs. A step that would leave the root's neighbourhood is not taken. */
ExtendedComplex polishRoot (const PolynomialWorkspace& polynomial, int n, std::complex<double> start) noexcept
{
    ExtendedComplex y (start.real(), start.imag());
    const long double reach = 1e-3L * (1.0L + std::abs (y));

    for (int iteration = 0; iteration < 12; ++iteration)
    {
        ExtendedComplex value = polynomial.l[(size_t) n];
        ExtendedComplex slope = 0.0L;

        for (int j = n - 1; j >= 0; --j)
        {
            slope = slope * y + value;
            value = value * y + ((long double) polynomial.l[(size_t) j] + (j == 0 ? 1.0L : 0.0L));
        }

        if (value == 0.0L || slope == 0.0L)
            break;

        const auto step = value / slope;

        if (! (std::abs (step) < reach))
            break;

        y -= step;

        if (std::abs (step) <= 1e-18L * std::abs (y))
            break;
    }

    return y;
}
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
}

bool AnalogLowPass::design (int numPoles) noexcept
{
    if (numPoles == cachedOrder)
        return true;

    // Valid again only once the solve has succeeded.
    cachedOrder = -1;
    reset();

    const int n = numPoles;
    PolynomialWorkspace polynomial;
    polynomial.build (n);

    // 1 + L (y) with y = -s^2 = w^2: each root y gives the pole s = -sqrt (-y) of the left
    // half plane, so the n roots give the n poles and no root needs sorting out by the sign
    // of a real part that rounding may have flipped.
    RootFinder<maxOrder> workspace;
    auto* coefficients = workspace.coefficients();

    for (int j = 0; j <= n; ++j)
        coefficients[j] = polynomial.l[(size_t) j];

    coefficients[0] += 1.0;

    if (! workspace.trySolve (n))
        return false;

    std::array<std::complex<double>, maxOrder> poles;

    for (int i = 0; i < n; ++i)
    {
        const auto y = polishRoot (polynomial, n, workspace.roots()[i]);
        const auto s = std::sqrt (-y);
        poles[(size_t) i] = { (double) -std::abs (s.real()), (double) s.imag() };
    }

    // Largest imaginary part first: the upper members of the pairs, then the real pole.
    for (int i = 1; i < n; ++i)
    {
        const auto x = poles[(size_t) i];
        int j = i - 1;

        for (; j >= 0 && poles[(size_t) j].imag() < x.imag(); --j)
            poles[(size_t) j + 1] = poles[(size_t) j];

        poles[(size_t) j + 1] = x;
    }

    for (int m = 0; m < n / 2; ++m)
        addConjugatePair (poles[(size_t) m], infinity());

    if ((n & 1) != 0)
        addSingle (poles[(size_t) n / 2].real(), infinity());

    cachedOrder = n;
    return true;
}
} // namespace Dsp::Legendre
