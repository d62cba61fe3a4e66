#include "filters/designs/ChebyshevI.h"

#include <algorithm>
#include <cmath>

namespace Dsp::ChebyshevI
{
namespace
{
constexpr double pi = 3.141592653589793;

double inverseHyperbolicSine (double x) noexcept
{
    return std::log (x + std::sqrt (x * x + 1.0));
}

// The maximally flat shelf of the same order: poles on the circle of radius 1 / r, zeros on
// radius r, r = 10^(gain / (40 n)); gain at DC, half of it at 1 rad/s, unity towards infinity.
void addFlatShelf (PoleZeroLayout& layout, int n, double gainDb) noexcept
{
    const double r = std::pow (10.0, gainDb / (40.0 * n));

    for (int k = 0; k < n / 2; ++k)
    {
        const double phi = (0.5 - (double) (2 * k + 1) / (2.0 * n)) * pi;
        const std::complex<double> direction (std::cos (phi), std::sin (phi));
        layout.addConjugatePair (-direction / r, -r * direction);
    }

    if ((n & 1) != 0)
        layout.addSingle (-1.0 / r, -r);
}
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
}

void AnalogLowPass::design (int numPoles, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    reset();

    const int n = numPoles;
    const double eps = std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);
    const double mu = inverseHyperbolicSine (1.0 / eps) / n;
    const double sinhMu = std::sinh (mu);
    const double coshMu = std::cosh (mu);

    for (int i = 0; i < n / 2; ++i)
    {
        const double t = (double) (2 * i + 1 - n) * pi / (2.0 * n);
        addConjugatePair ({ -sinhMu * std::cos (t), coshMu * std::sin (t) }, infinity());
    }

    if ((n & 1) != 0)
    {
        addSingle (-sinhMu, infinity());
        setNormal (0.0, 1.0);
    }
    else
    {
        setNormal (0.0, std::pow (10.0, -rippleDb / 20.0));
    }
}

AnalogLowShelf::AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
    setNormal (pi, 1.0);
}

void AnalogLowShelf::design (int numPoles, double gainDb, double rippleDb) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb && gainDb == cachedGainDb)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    cachedGainDb = gainDb;
    reset();

    const int n = numPoles;

    // The ripple band lies between the gain and 0 dB, so it is at most as deep as the gain.
    double ripple = std::min (rippleDb, std::abs (gainDb));

    if (gainDb > 0.0)
        ripple = -ripple;

    const double g = std::pow (10.0, -gainDb / 20.0);
    const double gb = std::pow (10.0, (-gainDb - ripple) / 20.0);
    const double eps = gb != 1.0 ? std::sqrt ((g * g - gb * gb) / (gb * gb - 1.0)) : 0.0;

    // A ripple band edge at 0 dB has no Chebyshev shelf: its poles would sit on the
    // imaginary axis, and a gain of 0 dB divides by zero.
    if (! (eps > 0.0 && std::isfinite (eps)))
    {
        addFlatShelf (*this, n, gainDb);
        return;
    }

    const double s = std::sqrt (1.0 + 1.0 / (eps * eps));
    const double u = std::log (std::pow (g / eps + gb * s, 1.0 / n));
    const double v = std::log (std::pow (1.0 / eps + s, 1.0 / n));
    const double sinhU = std::sinh (u), coshU = std::cosh (u);
    const double sinhV = std::sinh (v), coshV = std::cosh (v);

    for (int i = 1; i <= n / 2; ++i)
    {
        const double a = (double) (2 * i - 1) * pi / (2.0 * n);
        const double sinA = std::sin (a), cosA = std::cos (a);
        addConjugatePair ({ -sinA * sinhU, cosA * coshU }, { -sinA * sinhV, cosA * coshV });
    }

    if ((n & 1) != 0)
        addSingle (-sinhU, -sinhV);
}
} // namespace Dsp::ChebyshevI
