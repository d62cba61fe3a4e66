/*
 * Turns user-placed poles and zeros directly into the coefficients of one digital section, with no
 * analog prototype. Both setups read their parameters by position, convert the gain from dB, limit
 * the pole radius and scale only the numerator by the gain.
 */
#include "filters/designs/Custom.h"

#include "filters/core/DesignLimits.h"

#include <algorithm>
#include <cmath>

namespace Dsp::Custom::Design
{
namespace
{
// The order here fixes the positions setup reads: p[1] is the gain, p[2] the pole, p[3] the zero.
constexpr ParamInfo onePoleParams[] = { StandardParams::sampleRate(),
                                        StandardParams::gain(),
                                        StandardParams::poleReal(),
                                        StandardParams::zeroReal() };

constexpr ParamInfo twoPoleParams[] = { StandardParams::sampleRate(),
                                        StandardParams::gain(),
                                        StandardParams::poleDistance(),
                                        StandardParams::poleAngle(),
                                        StandardParams::zeroDistance(),
                                        StandardParams::zeroAngle() };

double linearGain (double gainDb) noexcept { return std::pow (10.0, gainDb / 20.0); }

// 1 - 2 d cos(angle) z^-1 + d^2 z^-2: a conjugate pair at distance d and the given angle.
void conjugatePairTerms (double distance, double angle, double& c1, double& c2) noexcept
{
    const double re = distance * std::cos (angle);
    const double im = distance * std::sin (angle);
    c1 = -2.0 * re;
    // Both branches give distance squared; distance 0.5 at a right angle gives c1 near 0 and c2 =
    // 0.25.
    c2 = im != 0.0 ? re * re + im * im : re * re;
}
} // namespace

ParamInfo OnePole::getParamInfo (int index) { return paramInfoFromTable (onePoleParams, index); }
ParamInfo TwoPole::getParamInfo (int index) { return paramInfoFromTable (twoPoleParams, index); }

void OnePole::setup (const Params& p) noexcept
{
    const double g = linearGain (p[1]);
    const double pole = DesignLimits::clampRealPole (p[2]);
    const double zero = p[3];
    // Denominator terms come first. The numerator is g (z^-1 - zero), so a zero value of 0.5 puts
    // the root at z = 2.
    setCoefficients (1.0, -pole, 0.0, -zero * g, g, 0.0);
}

void TwoPole::setup (const Params& p) noexcept
{
    const double g = linearGain (p[1]);

    double a1, a2, b1, b2;
    conjugatePairTerms (DesignLimits::clampPoleRadius (p[2]), p[3], a1, a2);
    // The zeros stay unlimited, since their distance cannot make the section unstable.
    conjugatePairTerms (p[4], p[5], b1, b2);
    setCoefficients (1.0, a1, a2, g, b1 * g, b2 * g);
}
} // namespace Dsp::Custom::Design
