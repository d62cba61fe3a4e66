/*
 * Finds the poles of the Bessel low-pass and low-shelf prototypes numerically, as roots of the
 * reverse Bessel polynomial, and the shelf's zeros as roots of the same polynomial with a changed
 * constant term. A design call returns at once for the inputs it last solved; otherwise it drops
 * the cache, empties the layout and fills it only after solving has succeeded. mapLowShelf then
 * makes the shelf digital without assuming that its zeros are conjugates.
 */
#include "filters/designs/Bessel.h"

#include "filters/designs/RootFinder.h"

#include <array>
#include <cmath>
#include <limits>

namespace Dsp::Bessel
{
namespace
{
// Works in double because order 25 needs 50!, far beyond a 64-bit integer.
double factorial (int n) noexcept
{
    double result = 1.0;

    for (int i = 2; i <= n; ++i)
        result *= i;

    return result;
}

void writeReverseBessel (int n, RootFinderBase& workspace) noexcept
{
    for (int k = 0; k <= n; ++k)
        workspace.coefficients()[k] = reverseBesselCoefficient (n, k);
}

// The upper members of the conjugate pairs come first in the solver's order, then the real
// root of an odd order (its real part: polishing may leave a rounding-size imaginary part).
void addPoles (PoleZeroLayout& layout, int n, const RootFinderBase& poles) noexcept
{
    for (int i = 0; i < n / 2; ++i)
        layout.addConjugatePair (poles.roots()[i], PoleZeroLayout::infinity());

    if ((n & 1) != 0)
        layout.addSingle (poles.roots()[n / 2].real(), PoleZeroLayout::infinity());
}

// The shelf's numerator has real roots as well as conjugate pairs once the gain is a cut
// (from -2.5 dB down at order 2): each stage takes either a conjugate pair or two real zeros, and
// an odd order's first-order stage the last real one.
void addShelfPolesAndZeros (PoleZeroLayout& layout, int n, const RootFinderBase& poles, const RootFinderBase& zeros) noexcept
{
    constexpr double realTolerance = 1e-9;
    std::array<std::complex<double>, AnalogLowShelf::maxOrder> upper;
    std::array<double, AnalogLowShelf::maxOrder> reals;
    int numUpper = 0, numReals = 0;

    // The lower member of a conjugate pair matches neither branch and is dropped, as the upper one
    // stands for both. The tolerance scales with the root's size, so a rounding-size imaginary
    // part still counts as real.
    for (int i = 0; i < n; ++i)
    {
        const auto z = zeros.roots()[i];
        const double tolerance = realTolerance * std::abs (z);

        if (z.imag() > tolerance)
            upper[(size_t) numUpper++] = z;
        else if (z.imag() >= -tolerance)
            reals[(size_t) numReals++] = z.real();
    }

    int nextUpper = 0, nextReal = 0;

    // Conjugate pairs are used up first, then reals two at a time. Order 5 with one conjugate pair
    // and three reals gives stage 0 the pair, stage 1 two reals and the single pole the third.
    for (int i = 0; i < n / 2; ++i)
    {
        const auto pole = poles.roots()[i];
        PoleZeroPair::Pair zeroPair;

        if (nextUpper < numUpper)
        {
            const auto z = upper[(size_t) nextUpper++];
            zeroPair = { z, std::conj (z) };
        }
        else if (nextReal + 1 < numReals)
        {
            zeroPair = { reals[(size_t) nextReal], reals[(size_t) nextReal + 1] };
            nextReal += 2;
        }
        else
        {
            // Reached when the sorted roots do not fill every stage; root i then stands in, so the
            // pole still gets a zero pair.
            zeroPair = { zeros.roots()[i], std::conj (zeros.roots()[i]) };
        }

        layout.addPair ({ pole, std::conj (pole) }, zeroPair);
    }

    if ((n & 1) != 0)
        layout.addSingle (poles.roots()[n / 2].real(),
                          nextReal < numReals ? reals[(size_t) nextReal] : zeros.roots()[n / 2].real());
}
} // namespace

double reverseBesselCoefficient (int n, int k) noexcept
{
    // Needs 0 <= k <= n. For n = 2 the values are 3, 3, 1, the polynomial s^2 + 3s + 3.
    return factorial (2 * n - k) / (std::ldexp (1.0, n - k) * factorial (n - k) * factorial (k));
}

void mapLowShelf (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept
{
    const double f = std::tan (3.141592653589793 * fc);
    const auto map = [f] (std::complex<double> s)
    {
        if (s.real() == std::numeric_limits<double>::infinity() && s.imag() == 0.0)
            return std::complex<double> (-1.0);

        return (1.0 + f * s) / (1.0 - f * s);
    };

    digital.reset();
    const int numPoles = analog.getNumPoles();

    for (int k = 0; k < numPoles / 2; ++k)
    {
        const auto& pair = analog[k];
        // Both members are mapped because two real zeros, such as -0.63 and -2.37 at order 2 with
        // g = 0.5, cannot be derived from each other.
        digital.addPair ({ map (pair.poles.first), map (pair.poles.second) }, { map (pair.zeros.first), map (pair.zeros.second) });
    }

    if ((numPoles & 1) != 0)
        digital.addSingle (map (analog[numPoles / 2].poles.first), map (analog[numPoles / 2].zeros.first));

    digital.setNormal (analog.getNormalW(), analog.getNormalGain());
}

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

    RootFinder<maxOrder> workspace;
    writeReverseBessel (numPoles, workspace);

    if (! workspace.trySolve (numPoles))
        return false;

    addPoles (*this, numPoles, workspace);
    cachedOrder = numPoles;
    return true;
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
    // Angle pi stands for infinite s, where the shelf's gain is 1 whatever its setting; at DC the
    // reference would change with the gain.
    setNormal (3.141592653589793, 1.0);
}

bool AnalogLowShelf::design (int numPoles, double gainDb) noexcept
{
    if (numPoles == cachedOrder && gainDb == cachedGainDb)
        return true;

    // cachedGainDb may stay stale, since no valid order equals -1 and the cache cannot match until
    // both solves succeed.
    cachedOrder = -1;
    reset();

    const int n = numPoles;

    RootFinder<maxOrder> poles;
    writeReverseBessel (n, poles);

    if (! poles.trySolve (n))
        return false;

    RootFinder<maxOrder> zeros;
    writeReverseBessel (n, zeros);
    // At order 2 and +20 dB the constant term becomes 3 + 9 * 3 = 30, so the gain at DC is 30 / 3
    // = 10, while the unchanged leading term keeps it at 1 towards infinity.
    zeros.coefficients()[0] += (std::pow (10.0, gainDb / 20.0) - 1.0) * reverseBesselCoefficient (n, 0);

    if (! zeros.trySolve (n))
        return false;

    addShelfPolesAndZeros (*this, n, poles, zeros);
    cachedOrder = n;
    cachedGainDb = gainDb;
    return true;
}
} // namespace Dsp::Bessel
