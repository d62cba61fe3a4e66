#include "filters/core/Biquad.h"

#include <cmath>

namespace Dsp
{
void Biquad::setCoefficients (double newA0, double newA1, double newA2, double newB0, double newB1, double newB2) noexcept
{
    a0 = newA0;
    a1 = newA1 / newA0;
    a2 = newA2 / newA0;
    b0 = newB0 / newA0;
    b1 = newB1 / newA0;
    b2 = newB2 / newA0;
}

void Biquad::setIdentity() noexcept
{
    a0 = 1.0;
    a1 = a2 = b1 = b2 = 0.0;
    b0 = 1.0;
}

bool Biquad::isFinite() const noexcept
{
    return std::isfinite (a0) && std::isfinite (a1) && std::isfinite (a2)
        && std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2);
}

bool Biquad::keepOnlyIfFinite() noexcept
{
    if (isFinite() && a0 != 0.0)
        return true;

    setIdentity();
    return false;
}

std::complex<double> Biquad::response (double normalizedFrequency) const noexcept
{
    using Complex = std::complex<double>;

    const double w = 2.0 * 3.141592653589793 * normalizedFrequency;
    const Complex z1 (std::cos (w), -std::sin (w));
    const Complex z2 (std::cos (-2.0 * w), std::sin (-2.0 * w));

    const Complex numerator = getB0() / a0 + getB1() / a0 * z1 + getB2() / a0 * z2;
    const Complex denominator = 1.0 + getA1() / a0 * z1 + getA2() / a0 * z2;
    return numerator / denominator;
}

std::vector<PoleZeroPair> Biquad::getPoleZeros() const
{
    using Complex = std::complex<double>;

    const double rawA0 = getA0(), rawA1 = getA1(), rawA2 = getA2();
    const double rawB0 = getB0(), rawB1 = getB1(), rawB2 = getB2();

    PoleZeroPair pair;

    if (rawA2 == 0.0 && rawB2 == 0.0)
    {
        // The first-order numerator is read as b0 = -z, b1 = 1, the form the cascades write.
        pair.poles.first = -rawA1;
        pair.zeros.first = -rawB0 / rawB1;
    }
    else
    {
        const Complex r = std::sqrt (Complex (rawA1 * rawA1 - 4.0 * rawA0 * rawA2));
        pair.poles.first = -(rawA1 + r) / (2.0 * rawA0);
        pair.poles.second = (r - rawA1) / (2.0 * rawA0);

        const Complex s = std::sqrt (Complex (rawB1 * rawB1 - 4.0 * rawB0 * rawB2));
        pair.zeros.first = -(rawB1 + s) / (2.0 * rawB0);
        pair.zeros.second = (s - rawB1) / (2.0 * rawB0);
    }

    return { pair };
}
} // namespace Dsp
