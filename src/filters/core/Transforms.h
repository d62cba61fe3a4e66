#pragma once

#include "filters/core/Cascade.h"

namespace Dsp
{
/** Bilinear frequency transforms from a normalised analog prototype (poles and zeros in
    the s-plane, cut-off at 1 rad/s) to a digital layout. Each one resets the digital
    layout, adds the mapped poles and zeros and sets the layout's normalisation point, so
    every family shares Cascade::setLayout for its stages and gain.

    Frequencies are normalised: fc and fw are frequencies divided by the sample rate. An
    analog value counts as infinite when its real part is +infinity and its imaginary part
    is 0 (PoleZeroLayout::infinity()).

    The digital layout needs the analog pole count as capacity for the low-pass and
    high-pass transforms and twice that for the band transforms. Nothing here allocates:
    the gliding filters run a transform once per sample on the audio thread. */

/** Maps the prototype's cut-off to fc; normal point taken over from the prototype. */
class LowPassTransform
{
public:
    LowPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept;

private:
    std::complex<double> transform (std::complex<double> s) const noexcept;
    double f;
};

/** Maps the prototype's cut-off to fc and DC to half the sample rate; normal point pi minus
    the prototype's. */
class HighPassTransform
{
public:
    HighPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept;

private:
    std::complex<double> transform (std::complex<double> s) const noexcept;
    double f;
};

/** Maps the prototype's pass band to the band of width fw around fc (edges fc -+ fw / 2,
    each clamped into 1e-8 .. pi - 1e-8 radians). Every analog pole and zero gives two
    digital ones; normal point at the band's centre 2 atan(sqrt(tan(w1/2) tan(w2/2))). */
class BandPassTransform
{
public:
    BandPassTransform (double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept;

private:
    PoleZeroPair::Pair transform (std::complex<double> s) const noexcept;
    double wc, wc2, a, b, a2, b2, ab, ab_2;
};

/** Maps the prototype's stop band to the band of width fw around fc (edges clamped as for
    the band pass). Normal point at half the sample rate for fc < 0.25, else at DC. */
class BandStopTransform
{
public:
    BandStopTransform (double fc, double fw, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept;

private:
    PoleZeroPair::Pair transform (std::complex<double> s) const noexcept;
    double wc, wc2, a, b, a2, b2;
};
} // namespace Dsp
