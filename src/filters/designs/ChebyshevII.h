#pragma once

#include "filters/designs/ChebyshevI.h"

namespace Dsp::ChebyshevII
{
/** The normalised analog Chebyshev type II (inverse Chebyshev) low pass of order n: a
    monotonic pass band with gain 1 at DC, and an equiripple stop band that begins at
    1 rad/s and stays stopBandDb below the pass band. Zeros on the imaginary axis (and at
    infinity for the real pole of an odd order). Cached on its inputs. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. capacity. */
    void design (int numPoles, double stopBandDb) noexcept;

    int cachedOrder = -1;
    double cachedStopBandDb = 0.0;
};

/** The Chebyshev II shelves compute the Chebyshev shelf with the stop-band value in the
    place of the ripple. */
using AnalogLowShelf = ChebyshevI::AnalogLowShelf;

struct Family : ChebyshevI::ChebyshevFamily<AnalogLowPass>
{
    static ParamInfo ownParamInfo (int) { return StandardParams::stopDb(); }

    static constexpr const char* nameOf (PoleFamily::Shape s) noexcept
    {
        constexpr const char* names[] = { "Chebyshev II Low Pass", "Chebyshev II High Pass", "Chebyshev II Band Pass",
                                          "Chebyshev II Band Stop", "Chebyshev II Low Shelf", "Chebyshev II High Shelf",
                                          "Chebyshev II Band Shelf" };
        return names[(int) s];
    }
};

/** The Chebyshev II designs over their order limit (50 in use). Parameters: Fs, Order, Fc,
    [BW in Hz,] [Gain,] Stop. The stop band begins at Fc (at the band edges Fc -+ BW / 2 of
    the band designs). */
namespace Design
{
using PoleFamily::Shape;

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
} // namespace Dsp::ChebyshevII
