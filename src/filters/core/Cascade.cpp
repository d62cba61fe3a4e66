#include "filters/core/Cascade.h"

#include <cmath>

namespace Dsp
{
void Cascade::setLayout (const PoleZeroLayout& digital, bool newFirstOrderNumerator) noexcept
{
    numStages = digital.getNumPairs();

    for (int i = 0; i < numStages; ++i)
    {
        const PoleZeroPair& pair = digital[i];

        if (pair.isSinglePole())
        {
            const double pole = pair.poles.first.real();
            const double zero = pair.zeros.first.real();

            if (newFirstOrderNumerator)
                stages[i].setCoefficients (1.0, -pole, 0.0, 1.0, -zero, 0.0);
            else
                stages[i].setCoefficients (1.0, -pole, 0.0, -zero, 1.0, 0.0);
        }
        else
        {
            // A conjugate pair is described by its first member; two real values by both.
            const auto secondOrder = [] (const PoleZeroPair::Pair& p, double& c1, double& c2)
            {
                if (p.first.imag() != 0.0 || std::isnan (p.first.imag()))
                {
                    c1 = -2.0 * p.first.real();
                    c2 = std::norm (p.first);
                    if (std::isinf (p.first.real()) || std::isinf (p.first.imag()))
                        c2 = std::numeric_limits<double>::infinity();
                }
                else
                {
                    c1 = -(p.first.real() + p.second.real());
                    c2 = p.first.real() * p.second.real();
                }
            };

            double a1, a2, b1, b2;
            secondOrder (pair.poles, a1, a2);
            secondOrder (pair.zeros, b1, b2);
            stages[i].setCoefficients (1.0, a1, a2, 1.0, b1, b2);
        }
    }

    if (numStages > 0)
    {
        const double magnitude = std::abs (response (digital.getNormalW() / (2.0 * 3.141592653589793)));
        stages[0].scaleNumerator (digital.getNormalGain() / magnitude);
    }

    for (int i = 0; i < numStages; ++i)
        stages[i].keepOnlyIfFinite();
}

std::complex<double> Cascade::response (double normalizedFrequency) const noexcept
{
    using Complex = std::complex<double>;

    // The stored coefficients are the raw ones divided by a0: each stage's ratio is read
    // from them as they are.
    if (normalizedFrequency == 0.0)
    {
        // At DC, where every low pass is normalised, 1/z is 1: real sums, no sines, and the
        // same values the complex arithmetic gives there.
        double numerator = 1.0, denominator = 1.0;

        for (int i = 0; i < numStages; ++i)
        {
            const Biquad& s = stages[i];
            numerator *= s.b0 + s.b1 + s.b2;
            denominator *= 1.0 + s.a1 + s.a2;
        }

        if (const double result = numerator / denominator; ! std::isnan (result))
            return result;

        double product = 1.0;

        for (int i = 0; i < numStages; ++i)
        {
            const Biquad& s = stages[i];
            product *= (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
        }

        return product;
    }

    const double w = 2.0 * 3.141592653589793 * normalizedFrequency;
    const Complex z1 (std::cos (w), -std::sin (w));
    const Complex z2 (std::cos (-2.0 * w), std::sin (-2.0 * w));

    Complex numerator (1.0), denominator (1.0);

    for (int i = 0; i < numStages; ++i)
    {
        const Biquad& s = stages[i];
        numerator *= s.b0 + s.b1 * z1 + s.b2 * z2;
        denominator *= 1.0 + s.a1 * z1 + s.a2 * z2;
    }

    const Complex result = numerator / denominator;

    if (! std::isnan (result.real()) && ! std::isnan (result.imag()))
        return result;

    // Next to a zero of the response the products of up to 50 stages can both underflow to
    // 0 / 0; the stages' own ratios multiplied together stay in range.
    Complex product (1.0);

    for (int i = 0; i < numStages; ++i)
    {
        const Biquad& s = stages[i];
        product *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }

    return product;
}
} // namespace Dsp
