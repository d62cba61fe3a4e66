/*
 * Turns the user-facing values of each filter design into the six coefficients of one second-order
 * section. Every setup follows the same path: angleOf limits the frequency and yields the angle
 * with its sine and cosine, a bandwidth term alpha is derived from them, and the closed formula
 * fills the section. Coefficients are passed denominator first, then numerator. The parameter
 * tables and the setups are tied by position: entry i of a table describes p[i] in the setup of
 * each design that uses it.
 */
#include "filters/designs/RBJ.h"

#include "filters/core/DesignLimits.h"

#include <algorithm>
#include <cmath>

namespace Dsp::RBJ
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// Half of ln 2 turns a width in octaves into the sinh argument of the band shelf.
constexpr double halfLn2 = 0.34657359027997264;

// Widths and qualities at or below 0 turn alpha negative, which puts the poles outside the
// unit circle; far below every descriptor's range, so presets are unaffected.
constexpr double minimumWidth = 1e-6;

// The shelves' square root turns negative for a slope above 1 with a large gain. Its value
// is the reciprocal of the shelf's equivalent Q; limiting it to Q 16 (the largest resonance
// the designs offer) keeps the poles inside the unit circle.
constexpr double minimumShelfRootArgument = 1.0 / 256.0;

// The band shelf's sinh overflows near Fs / 2 with wide bands; beyond this argument the band
// is already wider than the spectrum.
constexpr double maximumSinhArgument = 25.0;

constexpr ParamInfo passParams[] = { StandardParams::sampleRate(),
                                     StandardParams::frequency (StandardParams::cutoffFrequencyName),
                                     StandardParams::q() };

constexpr ParamInfo bandParams[] = { StandardParams::sampleRate(),
                                     StandardParams::frequency (StandardParams::centerFrequencyName),
                                     StandardParams::bandwidthOctaves() };

// Gain sits at index 2 and slope at 3; reordering the entries would silently swap the values the
// shelf setups read.
constexpr ParamInfo shelfParams[] = { StandardParams::sampleRate(),
                                      StandardParams::frequency (StandardParams::cutoffFrequencyName),
                                      StandardParams::gain(),
                                      StandardParams::slope() };

constexpr ParamInfo bandShelfParams[] = { StandardParams::sampleRate(),
                                          StandardParams::frequency (StandardParams::centerFrequencyName),
                                          StandardParams::gain(),
                                          StandardParams::bandwidthOctaves() };

constexpr ParamInfo peakParams[] = { StandardParams::sampleRate(),
                                     StandardParams::frequency (StandardParams::centerFrequencyName),
                                     StandardParams::gain(),
                                     StandardParams::q() };

// The terms both shelves share: a is the square root of the linear gain, and beta is 2 sqrt(a)
// alpha, the only place where the slope enters their coefficients.
struct ShelfTerms
{
    double a, alpha, beta;
};

ShelfTerms shelfTermsOf (double sinW0, double gainDb, double slope) noexcept
{
    // Dividing by 40 rather than 20 gives the square root of the gain, since the formulas reach
    // the full gain as a * a: 12 dB gives a = 1.995 and a * a = 3.98.
    const double a = std::pow (10.0, gainDb / 40.0);
    // Slope 1 cancels the gain term and leaves 2. Slope 2 at 24 dB gives a = 3.98 and -0.5 * 4.23
    // + 2 = -0.12, which has no real root, so the limit of 1 / 256 takes over.
    const double rootArgument = DesignLimits::atLeast ((1.0 / slope - 1.0) * (1.0 / a + a) + 2.0, minimumShelfRootArgument);
    const double alpha = std::sqrt (rootArgument) * (sinW0 * 0.5);
    return { a, alpha, (2.0 * std::sqrt (a)) * alpha };
}
} // namespace

RBJBase::Angle RBJBase::angleOf (double sampleRate, double frequency) noexcept
{
    double w0 = frequency * twoPi / sampleRate;

    // Recomputes w0 only when the limit changes the frequency, so a value in range keeps the exact
    // result of the direct expression. At 48000 Hz, 1000 Hz passes unchanged with w0 = 0.1309,
    // while 30000 Hz (f = 0.625) is pulled below 0.5. This also keeps sin w0 above 0, which alpha
    // needs to be positive and the band shelf needs as a divisor.
    if (const double f = w0 / twoPi; f != DesignLimits::clampNormalisedFrequency (f))
        w0 = twoPi * DesignLimits::clampNormalisedFrequency (f);

    return { w0, std::sin (w0), std::cos (w0) };
}

// A larger p gives a smaller alpha and so poles nearer the unit circle: p = 0.5 gives alpha = sin
// w0, p = 5 a tenth of that.
double RBJBase::alphaOf (const Angle& angle, double p) noexcept
{
    const double width = DesignLimits::atLeast (p, minimumWidth);
    return angle.sinW0 / (width + width);
}

namespace Design
{
ParamInfo LowPass::getParamInfo (int index) { return paramInfoFromTable (passParams, index); }
ParamInfo HighPass::getParamInfo (int index) { return paramInfoFromTable (passParams, index); }
ParamInfo AllPass::getParamInfo (int index) { return paramInfoFromTable (passParams, index); }
ParamInfo BandPass1::getParamInfo (int index) { return paramInfoFromTable (bandParams, index); }
ParamInfo BandPass2::getParamInfo (int index) { return paramInfoFromTable (bandParams, index); }
ParamInfo BandStop::getParamInfo (int index) { return paramInfoFromTable (bandParams, index); }
ParamInfo LowShelf::getParamInfo (int index) { return paramInfoFromTable (shelfParams, index); }
ParamInfo HighShelf::getParamInfo (int index) { return paramInfoFromTable (shelfParams, index); }
ParamInfo BandShelf::getParamInfo (int index) { return paramInfoFromTable (bandShelfParams, index); }
ParamInfo PeakVX::getParamInfo (int index) { return paramInfoFromTable (peakParams, index); }

// The numerator 0.5 * b1 * (1, 2, 1) puts a double zero at Fs / 2. At 0 Hz both coefficient sums
// are 2 * (1 - cos w0), so the gain there is 1 whatever the Q.
void LowPass::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double alpha = alphaOf (angle, p[2]);
    const double b1 = 1.0 - angle.cosW0;
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, 0.5 * b1, b1, 0.5 * b1);
}

// Mirror image of the low pass: the signs (1, -2, 1) put the double zero at 0 Hz, and 1 + cos w0
// scales the gain at Fs / 2 to 1.
void HighPass::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double alpha = alphaOf (angle, p[2]);
    const double b1 = angle.cosW0 + 1.0;
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, 0.5 * b1, -b1, 0.5 * b1);
}

void BandPass1::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    // Limited here as well as in alphaOf because the width also scales the numerator. Both uses
    // must see the same value, so that alpha * width stays sin w0 / 2 for any width.
    const double width = DesignLimits::atLeast (p[2], minimumWidth);
    const double alpha = alphaOf (angle, width);
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, alpha * width, 0.0, (-width) * alpha);
}

// With alpha alone in the numerator, the gain at Fc is alpha / alpha = 1, independent of the
// width.
void BandPass2::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double alpha = alphaOf (angle, p[2]);
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, alpha, 0.0, -alpha);
}

void BandStop::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double alpha = alphaOf (angle, p[2]);
    // The numerator is the denominator with alpha set to 0, which moves its zeros onto the unit
    // circle at w0.
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, 1.0, -2.0 * angle.cosW0, 1.0);
}

void AllPass::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double alpha = alphaOf (angle, p[2]);
    // The numerator is the denominator in reverse order, which makes the magnitude 1 at every
    // frequency; changing one side alone would break that.
    setCoefficients (1.0 + alpha, -2.0 * angle.cosW0, 1.0 - alpha, 1.0 - alpha, -2.0 * angle.cosW0, 1.0 + alpha);
}

void LowShelf::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const auto [a, alpha, beta] = shelfTermsOf (angle.sinW0, p[2], p[3]);
    const double c = angle.cosW0;

    // At 0 Hz the sums are 4a²(1 - c) over 4(1 - c), so the gain is a²; at Fs / 2 they are equal
    // and the gain is 1. At 0 dB, a is 1 and numerator and denominator coincide.
    setCoefficients ((a + 1.0) + (a - 1.0) * c + beta,
                     -2.0 * ((a - 1.0) + (a + 1.0) * c),
                     (a + 1.0) + (a - 1.0) * c - beta,
                     a * ((a + 1.0) - (a - 1.0) * c + beta),
                     2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                     a * ((a + 1.0) - (a - 1.0) * c - beta));
}

void HighShelf::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const auto [a, alpha, beta] = shelfTermsOf (angle.sinW0, p[2], p[3]);
    const double c = angle.cosW0;

    // The low shelf with the sign of c and of both middle coefficients flipped, which swaps the
    // two ends of the spectrum.
    setCoefficients ((a + 1.0) - (a - 1.0) * c + beta,
                     2.0 * ((a - 1.0) - (a + 1.0) * c),
                     (a + 1.0) - (a - 1.0) * c - beta,
                     a * ((a + 1.0) + (a - 1.0) * c + beta),
                     -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                     a * ((a + 1.0) + (a - 1.0) * c - beta));
}

namespace
{
// Shared by both peaking designs, which differ only in how they derive alpha. At Fc the gain is
// (alpha * a) / (alpha / a) = a². Negating the decibels turns a into 1 / a and swaps numerator and
// denominator, so a cut exactly mirrors the boost.
void setPeak (Biquad& biquad, double cosW0, double a, double alpha) noexcept
{
    biquad.setCoefficients (1.0 + alpha / a, -2.0 * cosW0, 1.0 - alpha / a,
                            1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a);
    // Comes after the coefficients are set, since an extreme gain can drive a to infinity or 0 and
    // make alpha * a or alpha / a non-finite.
    biquad.keepOnlyIfFinite();
}
} // namespace

void BandShelf::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    const double a = std::pow (10.0, p[2] / 40.0);
    const double width = DesignLimits::atLeast (p[3], minimumWidth);
    // The factor w0 / sin w0 offsets the squeezing of the band towards Fs / 2. At low frequencies
    // it is near 1, so one octave gives sinh (0.3466) = 0.354, the same alpha as Q 1.414.
    const double sinhArgument = std::min (((width * halfLn2) * angle.w0) / angle.sinW0, maximumSinhArgument);
    setPeak (biquad, angle.cosW0, a, angle.sinW0 * std::sinh (sinhArgument));
}

void PeakVX::setup (const Params& p) noexcept
{
    const auto angle = angleOf (p[0], p[1]);
    setPeak (biquad, angle.cosW0, std::pow (10.0, p[2] / 40.0), alphaOf (angle, p[3]));
}
} // namespace Design
} // namespace Dsp::RBJ
