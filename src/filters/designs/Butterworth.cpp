/*
 * Places the poles and zeros of maximally flat analog low-pass and low-shelf prototypes, and turns
 * an order parameter into a usable integer. Each design returns at once for unchanged inputs;
 * otherwise it resets the layout and adds the conjugate pairs, then an odd order's real root. The
 * gain reference is set in the constructors alone.
 */
#include "filters/designs/Butterworth.h"

#include <cmath>

namespace Dsp::Butterworth
{
namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
    setNormal (0.0, 1.0);
}

void AnalogLowPass::design (int numPoles) noexcept
{
    if (numPoles == cachedOrder)
        return;

    cachedOrder = numPoles;
    reset();

    for (int k = 0; k < numPoles / 2; ++k)
    {
        // Order 4 gives 112.5 and 157.5 degrees.
        const double theta = (double) (2 * k + 1) * pi / (double) (2 * numPoles) + pi / 2.0;
        addConjugatePair (std::polar (1.0, theta), infinity());
    }

    if ((numPoles & 1) != 0)
        addSingle (-1.0, infinity());
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
    setNormal (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb) noexcept
{
    if (numPoles == cachedOrder && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedGainDb = gainDb;
    reset();

    // The n zero-to-pole ratios of r^2 multiply to the linear gain at DC.
    const double r = std::pow (std::pow (10.0, gainDb / 20.0), 1.0 / (2.0 * numPoles));

    for (int k = 0; k < numPoles / 2; ++k)
    {
        // Order 2 gives 45 degrees; the minus signs below turn it into the left half plane.
        const double phi = (0.5 - (double) (2 * k + 1) / (2.0 * numPoles)) * pi;
        const std::complex<double> direction (std::cos (phi), std::sin (phi));
        addConjugatePair (-(1.0 / r) * direction, -r * direction);
    }

    if ((numPoles & 1) != 0)
        addSingle (-1.0 / r, -r);
}

namespace detail
{
int orderOf (double value, int maxOrder) noexcept
{
    // The negated test also sends NaN to 1, so it never reaches the cast.
    if (! (value >= 1.0))
        return 1;

    if (value >= (double) maxOrder)
        return maxOrder;

    return (int) value;
}
} // namespace detail
} // namespace Dsp::Butterworth
