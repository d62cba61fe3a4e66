/*
 * Finds the roots one at a time, each search starting from 0 on a working copy of the polynomial
 * that shrinks by one degree per root. The original coefficients stay untouched, because a second
 * pass refines each root against them before the sort. The throwing functions only wrap the try
 * versions, which report failure by their result.
 */
#include "filters/designs/RootFinder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Dsp
{
namespace
{
// Tied to stepFractions: iteration 80 reads index 8, its last entry, so a higher limit needs a
// longer table.
constexpr int maxLaguerreIterations = 80;

// Every tenth step is shortened by one of these fractions to break limit cycles.
constexpr double stepFractions[] = { 0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0 };

double magnitude (const RootFinderBase::Complex& z) noexcept
{
    return std::hypot (z.real(), z.imag());
}

[[noreturn]] void throwLaguerreFailed()
{
    throw std::logic_error ("laguerre failed");
}
} // namespace

void RootFinderBase::laguerre (int degree, const Complex* a, Complex& x, int& iterations)
{
    if (! tryLaguerre (degree, a, x, iterations))
        throwLaguerreFailed();
}

bool RootFinderBase::tryLaguerre (int degree, const Complex* a, Complex& x, int& iterations) noexcept
{
    constexpr double eps = 2.220446049250313e-16;
    const double m = degree;

    for (int i = 1; i <= maxLaguerreIterations; ++i)
    {
        iterations = i;

        // Horner for the value, the first derivative and half the second, with a running
        // bound of the rounding error of the value.
        Complex b = a[degree];
        double err = magnitude (b);
        Complex d = 0.0;
        Complex f = 0.0;
        const double abx = magnitude (x);

        for (int j = degree - 1; j >= 0; --j)
        {
            f = x * f + d;
            d = x * d + b;
            b = x * b + a[j];
            err = magnitude (b) + abx * err;
        }

        // The value is now within its own rounding error. This also catches b = 0 before the
        // divisions by b below.
        if (magnitude (b) <= err * eps)
            return true;

        const Complex g = d / b;
        const Complex g2 = g * g;
        // f holds half the second derivative, hence the factor 2.
        const Complex h = g2 - 2.0 * f / b;
        const Complex sq = std::sqrt ((m - 1.0) * (m * h - g2));
        Complex gp = g + sq;
        const Complex gm = g - sq;
        const double abp = magnitude (gp);
        const double abm = magnitude (gm);

        // The larger denominator gives the shorter step and avoids cancellation. For degree 1 the
        // root term is 0 and the step b / d lands on the root at once.
        if (abp < abm)
            gp = gm;

        // With no usable direction, step a length of 1 + |x| at an angle of i radians.
        const Complex dx = std::max (abp, abm) > 0.0 ? m / gp
                                                       : (1.0 + abx) * Complex (std::cos (i), std::sin (i));
        const Complex x1 = x - dx;

        if (x1 == x)
            return true;

        if (i % 10 != 0)
            x = x1;
        else
            x -= stepFractions[i / 10] * dx;
    }

    return false;
}

void RootFinderBase::solve (int degree)
{
    // Checked before trySolve, whose plain false would otherwise be reported as a failed
    // iteration.
    if (degree > maxDegree)
        throw std::logic_error ("polynomial degree exceeds the root finder's capacity");

    if (! trySolve (degree))
        throwLaguerreFailed();
}

bool RootFinderBase::trySolve (int degree) noexcept
{
    if (degree < 0)
        return true;

    if (degree > maxDegree)
        return false;

    std::copy (coefficientData, coefficientData + degree + 1, deflated);

    if (degree < 1)
        return true;

    int iterations = 0;

    for (int j = degree; j >= 1; --j)
    {
        // Starting at 0 tends to find small roots first, which keeps the error of the repeated
        // division low.
        Complex x = 0.0;

        if (! tryLaguerre (j, deflated, x, iterations))
            return false;

        if (std::abs (x.imag()) <= 2.0e-30 * std::abs (x.real()))
            x.imag (0.0);

        rootData[j - 1] = x;

        // Divide out (variable - x); the remainder is dropped.
        Complex b = deflated[j];

        // Synthetic division in place: for 2 - 3x + x² and root 1, deflated[0..1] becomes -2, 1,
        // that is x - 2, with remainder 0.
        for (int k = j - 1; k >= 0; --k)
        {
            const Complex t = deflated[k];
            deflated[k] = b;
            b = x * b + t;
        }
    }

    // Removes the error that the divisions passed on to the later roots.
    for (int i = 0; i < degree; ++i)
        if (! tryLaguerre (degree, coefficientData, rootData[i], iterations))
            return false;

    // Stable insertion sort, largest imaginary part first.
    for (int k = 1; k < degree; ++k)
    {
        const Complex x = rootData[k];
        int i = k - 1;

        // Stops at equal imaginary parts, so 0, 1, 0 becomes 1, 0, 0 with the two real roots in
        // their former order.
        for (; i >= 0 && rootData[i].imag() < x.imag(); --i)
            rootData[i + 1] = rootData[i];

        rootData[i + 1] = x;
    }

    return true;
}

} // namespace Dsp
