#pragma once

#include "filters/designs/PoleFamily.h"

namespace Dsp::ChebyshevI
{
/** The normalised analog Chebyshev type I low pass of order n: equal ripple of rippleDb in
    the pass band, which ends at 1 rad/s; all zeros at infinity. Gain at DC 1 for odd orders
    and 10^(-ripple / 20) for even ones (a ripple trough). Cached on its inputs. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. capacity. */
    void design (int numPoles, double rippleDb) noexcept;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
};

/** The analog Chebyshev low shelf of order n: gain (dB) towards DC with a ripple band of
    rippleDb on the side of 0 dB (even orders reach DC at the ripple's inner edge), 0 dB
    towards infinity. The Chebyshev II shelves use it with their stop-band value as ripple.

    A ripple as large as the gain leaves no room for a ripple band (and a gain of 0 dB none
    for a shelf): the shelf is then the maximally flat one of the same order, with exactly
    the gain at DC, half of it at 1 rad/s and an identity response at 0 dB.
    Cached on its inputs. */
class AnalogLowShelf : public PoleZeroLayout
{
public:
    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. capacity. */
    void design (int numPoles, double gainDb, double rippleDb) noexcept;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
    double cachedGainDb = 0.0;
};

/** What the Chebyshev I and II families share: one parameter of their own after the gain
    (the ripple, or the stop band), and the shelf prototype above. */
template <typename LowPassPrototype>
struct ChebyshevFamily
{
    using AnalogLowPass = LowPassPrototype;
    using AnalogLowShelf = ChebyshevI::AnalogLowShelf;

    static constexpr int numOwnParams = 1;
    static constexpr bool shelfUsesBandStorage = false;

    static void designLowPass (AnalogLowPass& prototype, int order, const double* own) noexcept
    {
        prototype.design (order, own[0]);
    }

    static void designLowShelf (AnalogLowShelf& prototype, int order, double gainDb, const double* own) noexcept
    {
        prototype.design (order, gainDb, own[0]);
    }
};

struct Family : ChebyshevFamily<AnalogLowPass>
{
    static ParamInfo ownParamInfo (int) { return StandardParams::rippleDb(); }

    static constexpr const char* nameOf (PoleFamily::Shape s) noexcept
    {
        constexpr const char* names[] = { "Chebyshev I Low Pass", "Chebyshev I High Pass", "Chebyshev I Band Pass",
                                          "Chebyshev I Band Stop", "Chebyshev I Low Shelf", "Chebyshev I High Shelf",
                                          "Chebyshev I Band Shelf" };
        return names[(int) s];
    }
};

/** The Chebyshev I designs over their order limit (50 in use). Parameters: Fs, Order, Fc,
    [BW in Hz,] [Gain,] Ripple. */
namespace Design
{
using PoleFamily::Shape;

/** Ripple in the pass band (0 .. Fc), DC at 0 dB (odd) or -ripple (even). */
template <int MaxOrder>
using LowPass = PoleFamily::Design<Family, Shape::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = PoleFamily::Design<Family, Shape::highPass, MaxOrder, true>;
template <int MaxOrder>
using BandPass = PoleFamily::Design<Family, Shape::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = PoleFamily::Design<Family, Shape::bandStop, MaxOrder>;
/** The shelves take the minimum-phase numerator for an odd order's first-order stage, so
    that a shelf at 0 dB passes the signal unchanged rather than through an all-pass. */
template <int MaxOrder>
using LowShelf = PoleFamily::Design<Family, Shape::lowShelf, MaxOrder, true>;
template <int MaxOrder>
using HighShelf = PoleFamily::Design<Family, Shape::highShelf, MaxOrder, true>;
template <int MaxOrder>
using BandShelf = PoleFamily::Design<Family, Shape::bandShelf, MaxOrder>;
} // namespace Design
} // namespace Dsp::ChebyshevI
