#include "filters/designs/Legendre.h"

#include "filters/designs/RootFinder.h"

#include <cmath>

namespace Dsp::Legendre
{
void PolynomialWorkspace::build (int n) noexcept
{
    const int k = (n - 1) / 2;

    weights.fill (0.0);
    weightedSum.fill (0.0);
    integrand.fill (0.0);
    l.fill (0.0);

    // Weights of the Legendre polynomials, chosen so that L(1) = 1.
    if ((n & 1) != 0)
    {
        for (int i = 0; i <= k; ++i)
            weights[(size_t) i] = (2 * i + 1) / ((k + 1) * 1.4142135623730951);
    }
    else
    {
        const double d = std::sqrt ((double) ((k + 1) * (k + 2)));

        for (int i = k % 2; i <= k; i += 2)
            weights[(size_t) i] = (2 * i + 1) / d;
    }

    // u (x) = sum of a_i P_i (x), the Legendre polynomials by their three-term recursion.
    weightedSum[0] = weights[0];
    weightedSum[1] = weights[1];

    older.fill (0.0);
    newer.fill (0.0);
    older[0] = 1.0;
    newer[1] = 1.0;

    for (int m = 2; m <= k; ++m)
    {
        legendre.fill (0.0);

        for (int j = 0; j <= m; ++j)
        {
            const double fromNewer = j > 0 ? (2 * m - 1) * newer[(size_t) j - 1] : 0.0;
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

    integrand[(size_t) (2 * k + 1)] = 0.0;

    if ((n & 1) == 0)
        for (int i = n; i >= 0; --i)
            integrand[(size_t) i + 1] += integrand[(size_t) i];

    // Its antiderivative V with V (0) = 0.
    for (int i = n + 1; i >= 0; --i)
        integrand[(size_t) i + 1] = integrand[(size_t) i] / (i + 1);

    integrand[0] = 0.0;

    // L (y) = V (2y - 1) - V (-1): the powers of (2y - 1) without their constant terms.
    auto& power = weightedSum;
    power.fill (0.0);
    power[0] = -1.0;
    power[1] = 2.0;

    for (int i = 1; i <= n; ++i)
    {
        if (i >= 2)
            for (int j = i + 1; j >= 0; --j)
                power[(size_t) j] = (j > 0 ? 2.0 * power[(size_t) j - 1] : 0.0) - power[(size_t) j];

        for (int j = i; j >= 1; --j)
            l[(size_t) j] += integrand[(size_t) i] * power[(size_t) j];
    }

    if ((n & 1) == 0)
        l[1] = 0.0;
}

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
}

void AnalogLowPass::design (int numPoles)
{
    if (numPoles == cachedOrder)
        return;

    // Valid again only once the solve has succeeded.
    cachedOrder = -1;
    reset();

    const int n = numPoles;
    PolynomialWorkspace polynomial;
    polynomial.build (n);

    // 1 + L (-s^2), constant term first.
    RootFinder<2 * maxOrder> workspace;
    auto* coefficients = workspace.coefficients();
    coefficients[0] = 1.0 + polynomial.l[0];

    for (int j = 1; j <= n; ++j)
        coefficients[2 * j] = ((j & 1) != 0 ? -1.0 : 1.0) * polynomial.l[(size_t) j];

    workspace.solve (2 * n);

    // The left half plane's roots, largest imaginary part first.
    std::array<std::complex<double>, 2 * maxOrder> stable;
    int numStable = 0;

    for (int i = 0; i < 2 * n; ++i)
        if (workspace.roots()[i].real() <= 0.0)
            stable[(size_t) numStable++] = workspace.roots()[i];

    for (int i = 1; i < numStable; ++i)
    {
        const auto x = stable[(size_t) i];
        int j = i - 1;

        for (; j >= 0 && stable[(size_t) j].imag() < x.imag(); --j)
            stable[(size_t) j + 1] = stable[(size_t) j];

        stable[(size_t) j + 1] = x;
    }

    for (int m = 0; m < n / 2; ++m)
        addConjugatePair (stable[(size_t) m], infinity());

    if ((n & 1) != 0)
        addSingle (stable[(size_t) n / 2].real(), infinity());

    cachedOrder = n;
}
} // namespace Dsp::Legendre
