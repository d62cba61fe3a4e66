/*
 * Turns the poles and zeros of an analog prototype into digital ones. Each constructor does the
 * whole job: it computes its warping constants, empties the digital layout, maps the analog pairs
 * in turn and sets the point where the gain is normalised. The low-pass and high-pass maps keep
 * the number of poles, while the two band maps solve a quadratic per value and double it. An odd
 * prototype has its real pole in the last pair, handled apart from the conjugate ones.
 */
#include "filters/core/Transforms.h"

#include <cmath>

namespace Dsp
{
namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;
constexpr double bandEdgeMargin = 1e-8;

bool isInfinite (Complex s) noexcept
{
    return s.real() == std::numeric_limits<double>::infinity() && s.imag() == 0.0;
}

// The mapped values of each analog pair as conjugate pairs, then the odd pole on its own.
template <typename Transform>
void mapPassShape (PoleZeroLayout& digital, const PoleZeroLayout& analog, const Transform& transform) noexcept
{
    digital.reset();

    const int numPoles = analog.getNumPoles();

    // Mapping the first member is enough, since the map has real coefficients and conjugate inputs
    // give conjugate outputs. Five poles use pairs 0 and 1 here and the single pole of pair 2
    // below.
    for (int k = 0; k < numPoles / 2; ++k)
        digital.addConjugatePair (transform (analog[k].poles.first), transform (analog[k].zeros.first));

    if ((numPoles & 1) != 0)
        digital.addSingle (transform (analog[numPoles / 2].poles.first), transform (analog[numPoles / 2].zeros.first));
}

struct BandEdges
{
    double upper, lower;
};

/** (1 + s) / (1 - s), the bilinear map of a finite s, written out: the library's general
    complex division, with its scaling and its recovery of infinite and NaN results, costs
    more than the rest of a pole's mapping, and a glide maps every pole at every control
    step. The real part is formed as (1 + re)(1 - re) - im^2, which keeps its precision
    where |s| is near 1. */
Complex bilinear (Complex s) noexcept
{
    const double re = s.real(), im = s.imag();
    const double below = 1.0 - re;
    const double scale = 1.0 / (below * below + im * im);
    return { ((1.0 + re) * below - im * im) * scale, 2.0 * im * scale };
}

BandEdges clampedBandEdges (double fc, double fw) noexcept
{
    const double ww = 2.0 * pi * fw;
    double lower = 2.0 * pi * fc - ww / 2.0;
    // Taken from the unclamped lower edge, so clamping one side does not shift the other: fc = 0.1
    // and fw = 0.3 give -0.1 pi and 0.5 pi, and only the lower is clamped.
    double upper = lower + ww;

    if (lower < bandEdgeMargin)
        lower = bandEdgeMargin;

    if (upper > pi - bandEdgeMargin)
        upper = pi - bandEdgeMargin;

    return { upper, lower };
}
} // namespace

//==============================================================================
LowPassTransform::LowPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept
    : f (std::tan (pi * fc))
{
    mapPassShape (digital, analog, [this] (Complex s) { return transform (s); });
    digital.setNormal (analog.getNormalW(), analog.getNormalGain());
}

Complex LowPassTransform::transform (Complex s) const noexcept
{
    // Infinity has to be caught first, as the bilinear formula would give NaN; its limit is z =
    // -1, half the sample rate.
    if (isInfinite (s))
        return -1.0;

    return bilinear (f * s);
}

//==============================================================================
HighPassTransform::HighPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept
    : f (1.0 / std::tan (pi * fc))
{
    mapPassShape (digital, analog, [this] (Complex s) { return transform (s); });
    digital.setNormal (pi - analog.getNormalW(), analog.getNormalGain());
}

Complex HighPassTransform::transform (Complex s) const noexcept
{
    if (isInfinite (s))
        return 1.0;

    // -bilinear(x) equals bilinear(1 / x), so the sign together with f = 1 / tan(pi fc) performs
    // the low-pass to high-pass inversion.
    return -bilinear (f * s);
}

//==============================================================================
BandPassTransform::BandPassTransform (double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept
{
    const auto edges = clampedBandEdges (fc, fw);
    wc = edges.upper;
    wc2 = edges.lower;

    a = std::cos ((wc + wc2) * 0.5) / std::cos ((wc - wc2) * 0.5);
    b = 1.0 / std::tan ((wc - wc2) * 0.5);
    a2 = a * a;
    b2 = b * b;
    ab = a * b;
    ab_2 = 2.0 * ab;

    digital.reset();

    const int numPoles = analog.getNumPoles();

    for (int k = 0; k < numPoles / 2; ++k)
    {
        const auto p = transform (analog[k].poles.first);
        const auto z = transform (analog[k].zeros.first);
        digital.addConjugatePair (p.first, z.first);
        digital.addConjugatePair (p.second, z.second);
    }

    // A real pole gives two roots that are either real or conjugates of each other, so together
    // they fill one pair.
    if ((numPoles & 1) != 0)
        digital.addPair (transform (analog[numPoles / 2].poles.first), transform (analog[numPoles / 2].zeros.first));

    const double wn = analog.getNormalW();
    digital.setNormal (2.0 * std::atan (std::sqrt (std::tan ((wc + wn) * 0.5) * std::tan ((wc2 + wn) * 0.5))),
                       analog.getNormalGain());
}

PoleZeroPair::Pair BandPassTransform::transform (Complex s) const noexcept
{
    // The same result as z = -1 in the formula below, where the discriminant is 16 and the roots
    // are -4 / 4 and 4 / 4.
    if (isInfinite (s))
        return { -1.0, 1.0 };

    // The prototype is first mapped with its cut-off at a quarter of the sample rate; the two
    // digital values are then the roots of a quadratic whose coefficients contain z. v starts as
    // the square root of the discriminant, then u and v become the two numerators over the shared
    // denominator d.
    const Complex z = (1.0 + s) / (1.0 - s);
    const double c = b2 * (a2 - 1.0);

    Complex v = (4.0 * (c + 1.0) * z + 8.0 * (c - 1.0)) * z + 4.0 * (c + 1.0);
    v = std::sqrt (v);

    const Complex u = -v + ab_2 * z + ab_2;
    v = v + ab_2 * z + ab_2;

    const Complex d = 2.0 * (b - 1.0) * z + 2.0 * (1.0 + b);
    return { u / d, v / d };
}

//==============================================================================
BandStopTransform::BandStopTransform (double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept
{
    const auto edges = clampedBandEdges (fc, fw);
    wc = edges.upper;
    wc2 = edges.lower;

    a = std::cos ((wc + wc2) * 0.5) / std::cos ((wc - wc2) * 0.5);
    b = std::tan ((wc - wc2) * 0.5);
    a2 = a * a;
    b2 = b * b;

    digital.reset();

    const int numPoles = analog.getNumPoles();

    for (int k = 0; k < numPoles / 2; ++k)
    {
        const auto p = transform (analog[k].poles.first);
        auto z = transform (analog[k].zeros.first);

        if (z.second == z.first)
            z.second = std::conj (z.first);

        digital.addConjugatePair (p.first, z.first);
        digital.addConjugatePair (p.second, z.second);
    }

    if ((numPoles & 1) != 0)
        digital.addPair (transform (analog[numPoles / 2].poles.first), transform (analog[numPoles / 2].zeros.first));

    // The prototype's DC lands on both DC and half the sample rate, so either can carry its gain.
    // With fc = 0.1 the point is pi, the end farther from the stop band.
    digital.setNormal (fc < 0.25 ? pi : 0.0, analog.getNormalGain());
}

PoleZeroPair::Pair BandStopTransform::transform (Complex s) const noexcept
{
    // Infinity becomes z = -1 and still runs through the formula, ending at a +- i sqrt(1 - a2):
    // zeros on the unit circle, inside the stop band.
    const Complex z = isInfinite (s) ? Complex (-1.0) : (1.0 + s) / (1.0 - s);

    Complex u = (4.0 * (b2 + a2 - 1.0) * z + 8.0 * (b2 - a2 + 1.0)) * z + 4.0 * (a2 + b2 - 1.0);
    u = std::sqrt (u);

    const Complex v = -u * 0.5 + a - a * z;
    u = u * 0.5 + a - a * z;

    const Complex d = (b + 1.0) + (b - 1.0) * z;
    return { u / d, v / d };
}
} // namespace Dsp
