#include "filters/designs/ChebyshevII.h"

#include <cmath>

namespace Dsp::ChebyshevII
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double ln10 = 2.302585092994046;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
}

void AnalogLowPass::design (int numPoles, double stopBandDb) noexcept
{
    if (numPoles == cachedOrder && stopBandDb == cachedStopBandDb)
        return;

    cachedOrder = numPoles;
    cachedStopBandDb = stopBandDb;
    reset();

    const int n = numPoles;
    // For 20 dB, 10^2 - 1 = 99, so eps is about 0.1005.
    const double eps = std::sqrt (1.0 / (std::exp (stopBandDb * 0.1 * ln10) - 1.0));
    const double x = 1.0 / eps;
    const double nu = std::log (std::sqrt (x * x + 1.0) + x) / n;
    const double sinhNu = std::sinh (nu);
    const double coshNu = std::cosh (nu);

    // k takes odd values, one per pair: 1 and 3 for order 5.
    for (int k = 1; k < 2 * (n / 2); k += 2)
    {
        const double t = (double) (k - n) * pi / (2.0 * n);
        const double a = -sinhNu * std::cos (t);
        const double b = coshNu * std::sin (t);
        // Dividing by the squared magnitude inverts the pole; the sign of b is free because the
        // conjugate is added too.
        const double d = a * a + b * b;
        addConjugatePair ({ a / d, b / d }, { 0.0, 1.0 / std::cos ((double) k * pi / (2.0 * n)) });
    }

    if ((n & 1) != 0)
        addSingle (-1.0 / sinhNu, infinity());
}
} // namespace Dsp::ChebyshevII
