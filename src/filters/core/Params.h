#pragma once

#include <array>
#include <cstddef>

namespace Dsp
{
/** The identifiers of every parameter any design can have. A design that has a parameter of
    one of these meanings uses this identifier for it, so code that knows only identifiers
    (the equalizer's band update, the analyser) finds the position through
    Filter::paramIndex. The values are stored nowhere but index Filter::paramIndex; they
    must stay dense from 0. */
enum ParamID
{
    idSampleRate = 0,
    idFrequency,
    idQ,
    idBandwidth,
    idBandwidthHz,
    idGain,
    idSlope,
    idOrder,
    idRippleDb,
    idStopDb,
    idTransitionWidth,
    idPoleDistance,
    idPoleAngle,
    idZeroDistance,
    idZeroAngle,
    idPoleReal,
    idZeroReal,

    numParamIDs
};

/** The family a design reports. The band pass and band stop of the pole families report
    kindHighPass; only the biquad band designs report kindBandPass and kindBandStop. */
enum Kind
{
    kindLowPass = 0,
    kindHighPass,
    kindBandPass,
    kindBandStop,
    kindLowShelf,
    kindHighShelf,
    kindBandShelf,
    kindOther
};

/** A design's parameter values in native units (Hz, dB, plain numbers), position i holding
    the value of the design's descriptor i; position 0 is always the sample rate. Positions
    beyond the design's parameters are carried along unread. Always copied whole. */
struct Params
{
    static constexpr int maxParams = 8;

    double& operator[] (int index) noexcept { return value[(std::size_t) index]; }
    double operator[] (int index) const noexcept { return value[(std::size_t) index]; }

    bool operator== (const Params& other) const noexcept { return value == other.value; }
    bool operator!= (const Params& other) const noexcept { return ! operator== (other); }

    std::array<double, maxParams> value {};
};
} // namespace Dsp
