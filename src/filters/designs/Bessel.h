#pragma once

#include "filters/designs/PoleFamily.h"

#include <algorithm>
#include <cmath>

namespace Dsp::Bessel
{
/** Coefficient of s^k of the reverse Bessel polynomial of order n:
    (2n - k)! / (2^(n - k) (n - k)! k!). */
double reverseBesselCoefficient (int n, int k) noexcept;

/** The analog Bessel low pass of order n (1 .. 25): its poles are the roots of the reverse
    Bessel polynomial, not rescaled, so the group delay at DC is 1 s and the gain at 1 rad/s
    depends on the order. Gain 1 at DC. Cached on the order; a root solve that does not
    converge leaves no poles and no cache behind. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    static constexpr int maxOrder = 25;

    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. min (capacity, maxOrder). False when the root solve did
        not converge; never throws, never allocates. */
    bool design (int numPoles) noexcept;

    /** The order whose poles the layout holds; -1 when none. */
    int cachedOrder = -1;
};

/** The analog Bessel low shelf: H(s) = (B(s) + (g - 1) B(0)) / B(s) with B the reverse
    Bessel polynomial and g = 10^(gain / 20): gain g at DC, 1 towards infinity, flat at
    0 dB. Its zeros are the roots of the numerator. Cached on order and gain; a failed root
    solve leaves no cache behind. */
class AnalogLowShelf : public PoleZeroLayout
{
public:
    static constexpr int maxOrder = 25;

    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. min (capacity, maxOrder). False when a root solve did
        not converge; never throws, never allocates. */
    bool design (int numPoles, double gainDb) noexcept;

    int cachedOrder = -1;
    double cachedGainDb = 0.0;
};

struct Family
{
    using AnalogLowPass = Bessel::AnalogLowPass;
    using AnalogLowShelf = Bessel::AnalogLowShelf;

    static constexpr int numOwnParams = 0;
    static constexpr bool shelfUsesBandStorage = true;

    static ParamInfo ownParamInfo (int) { throwInvalidParamInfoUsage(); }

    static constexpr const char* nameOf (PoleFamily::Shape s) noexcept
    {
        constexpr const char* names[] = { "Bessel Low Pass", "Bessel High Pass", "Bessel Band Pass", "Bessel Band Stop",
                                          "Bessel Low Shelf" };
        return names[(int) s];
    }

    static bool designLowPass (AnalogLowPass& prototype, int order, const double*) noexcept { return prototype.design (order); }

    /** The gain is kept within the Gain descriptor's range, where every order solves; a gain
        that is not a number (a damaged preset) designs the flat shelf rather than asking the
        root finder to solve a polynomial of NaN. */
    static bool designLowShelf (AnalogLowShelf& prototype, int order, double gainDb, const double*) noexcept
    {
        constexpr auto range = StandardParams::gain();
        const double usable = std::isfinite (gainDb) ? std::clamp (gainDb, range.getMin(), range.getMax()) : 0.0;
        return prototype.design (order, usable);
    }
};

/** The low-pass transform (LowPassTransform) of a prototype whose pairs may hold two real
    zeros instead of a conjugate pair: every pole and zero is mapped on its own. */
void mapLowShelf (double fc, PoleZeroLayout& digital, const PoleZeroLayout& analog) noexcept;

/** The Bessel designs over their order limit (25 in use). Parameters: Fs, Order, Fc,
    [BW in Hz | Gain]. Fc scales the prototype (unit delay at 1 rad/s); the response at Fc
    depends on the order (-3.01 dB for order 1, -1.597 dB for order 2, ...). */
namespace Design
{
using PoleFamily::Shape;

template <int MaxOrder>
using LowPass = PoleFamily::Design<Family, Shape::lowPass, MaxOrder>;
/** The older form: odd orders invert the polarity. */
template <int MaxOrder>
using HighPass_deprecated = PoleFamily::Design<Family, Shape::highPass, MaxOrder, false>;
template <int MaxOrder>
using HighPass_new = PoleFamily::Design<Family, Shape::highPass, MaxOrder, true>;
template <int MaxOrder>
using BandPass = PoleFamily::Design<Family, Shape::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = PoleFamily::Design<Family, Shape::bandStop, MaxOrder>;
/** Gain at DC, 0 dB at half the sample rate. */
template <int MaxOrder>
class LowShelf : public PoleFamily::Design<Family, Shape::lowShelf, MaxOrder>
{
public:
    /** A prototype that cannot be solved keeps the stages of the last design. */
    void setup (const Params& p) noexcept
    {
        namespace limits = Butterworth::detail;

        if (! Family::designLowShelf (this->prototype, limits::orderOf (p[1], MaxOrder), p[3], nullptr))
            return;

        mapLowShelf (limits::normalisedFrequencyOf (p, 2), this->digital, this->prototype);
        this->cascade.setLayout (this->digital, false);
    }
};
} // namespace Design
} // namespace Dsp::Bessel
