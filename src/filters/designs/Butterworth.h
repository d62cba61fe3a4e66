#pragma once

#include "filters/core/DesignLimits.h"
#include "filters/core/ParamInfo.h"
#include "filters/core/PoleFilter.h"
#include "filters/core/Transforms.h"

#include <type_traits>

namespace Dsp::Butterworth
{
/** The normalised analog Butterworth low pass of order n: n poles on the left half of the
    unit circle, all zeros at infinity; pair 0 holds the poles nearest the imaginary axis and
    an odd order ends with the real pole -1. Gain 1 at DC. Cached on the order. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** n must lie within 1 .. capacity. */
    void design (int numPoles) noexcept;

private:
    int cachedOrder = -1;
};

/** The analog Butterworth low shelf of order n: gain (dB) at DC, 0 dB towards infinity,
    half the gain (dB) at 1 rad/s; poles on the circle of radius 1 / r, zeros on radius r,
    r = 10^(gain / (40 n)). Cached on order and gain. */
class AnalogLowShelf : public PoleZeroLayout
{
public:
    AnalogLowShelf (PoleZeroPair* storage, int maxPoles) noexcept;

    /** n must lie within 1 .. capacity. */
    void design (int numPoles, double gainDb) noexcept;

private:
    int cachedOrder = -1;
    double cachedGainDb = 0.0;
};

namespace detail
{
/** The order a design uses: the whole part of the value, kept within 1 .. maxOrder so a
    damaged preset cannot write beyond the design's storage. */
int orderOf (double value, int maxOrder) noexcept;

/** fc = Fc / Fs kept just inside 0 .. 0.5. */
inline double normalisedFrequencyOf (const Params& p, int frequencyPosition) noexcept
{
    return DesignLimits::clampNormalisedFrequency (p[frequencyPosition] / p[0]);
}

/** fw = BW / Fs, kept above 0 so the band edges never cross. */
inline double normalisedWidthOf (const Params& p, int widthPosition) noexcept
{
    return DesignLimits::atLeast (p[widthPosition] / p[0], DesignLimits::minNormalisedFrequency);
}

template <int MaxOrder>
ParamInfo passParamInfo (int index)
{
    static constexpr ParamInfo table[] = { StandardParams::sampleRate(), StandardParams::order (MaxOrder),
                                           StandardParams::frequency (StandardParams::cutoffFrequencyName) };
    return paramInfoFromTable (table, index);
}

template <int MaxOrder>
ParamInfo bandParamInfo (int index)
{
    static constexpr ParamInfo table[] = { StandardParams::sampleRate(), StandardParams::order (MaxOrder),
                                           StandardParams::frequency (StandardParams::centerFrequencyName),
                                           StandardParams::bandwidthHz() };
    return paramInfoFromTable (table, index);
}

template <int MaxOrder>
ParamInfo shelfParamInfo (int index)
{
    static constexpr ParamInfo table[] = { StandardParams::sampleRate(), StandardParams::order (MaxOrder),
                                           StandardParams::frequency (StandardParams::cutoffFrequencyName),
                                           StandardParams::gain() };
    return paramInfoFromTable (table, index);
}

template <int MaxOrder>
ParamInfo bandShelfParamInfo (int index)
{
    static constexpr ParamInfo table[] = { StandardParams::sampleRate(), StandardParams::order (MaxOrder),
                                           StandardParams::frequency (StandardParams::centerFrequencyName),
                                           StandardParams::bandwidthHz(), StandardParams::gain() };
    return paramInfoFromTable (table, index);
}

inline void designPrototype (AnalogLowPass& prototype, const Params& p, int maxOrder) noexcept
{
    prototype.design (orderOf (p[1], maxOrder));
}

/** The shelf's gain is the last parameter: position 3, or 4 in the band shelf. */
inline void designPrototype (AnalogLowShelf& prototype, const Params& p, int maxOrder, int gainPosition = 3) noexcept
{
    prototype.design (orderOf (p[1], maxOrder), p[gainPosition]);
}

struct LowPassShape
{
    static constexpr Kind kind = kindLowPass;
    static constexpr const char* name = "Butterworth Low Pass";
    using Prototype = AnalogLowPass;
    using Transform = LowPassTransform;
};

struct HighPassShape
{
    static constexpr Kind kind = kindHighPass;
    static constexpr const char* name = "Butterworth High Pass";
    using Prototype = AnalogLowPass;
    using Transform = HighPassTransform;
};

struct LowShelfShape
{
    static constexpr Kind kind = kindLowShelf;
    static constexpr const char* name = "Butterworth Low Shelf";
    using Prototype = AnalogLowShelf;
    using Transform = LowPassTransform;
};

struct HighShelfShape
{
    static constexpr Kind kind = kindHighShelf;
    static constexpr const char* name = "Butterworth High Shelf";
    using Prototype = AnalogLowShelf;
    using Transform = HighPassTransform;
};

/** The low-pass, high-pass and shelving designs: the prototype of the Shape mapped at Fc by
    its transform. NewNumerator chooses the first-order stage's numerator for odd orders
    (Cascade::setLayout): the older form inverts the high pass and puts a shelf's zero outside
    the unit circle (same magnitude), which presets rely on. */
template <int MaxOrder, typename Shape, bool NewNumerator>
class PassDesign : public PoleFilter<typename Shape::Prototype, MaxOrder, MaxOrder>
{
public:
    static constexpr bool isShelf = std::is_same_v<typename Shape::Prototype, AnalogLowShelf>;
    static constexpr Kind kind = Shape::kind;
    static constexpr const char* name = Shape::name;
    static constexpr int numParams = isShelf ? 4 : 3;

    static ParamInfo getParamInfo (int index)
    {
        return isShelf ? shelfParamInfo<MaxOrder> (index) : passParamInfo<MaxOrder> (index);
    }

    void setup (const Params& p) noexcept
    {
        designPrototype (this->prototype, p, MaxOrder);
        typename Shape::Transform (normalisedFrequencyOf (p, 2), this->digital, this->prototype);
        this->cascade.setLayout (this->digital, NewNumerator);
    }
};

struct BandPassShape
{
    static constexpr Kind kind = kindHighPass;
    static constexpr const char* name = "Butterworth Band Pass";
    using Prototype = AnalogLowPass;
    using Transform = BandPassTransform;
};

struct BandStopShape
{
    static constexpr Kind kind = kindHighPass;
    static constexpr const char* name = "Butterworth Band Stop";
    using Prototype = AnalogLowPass;
    using Transform = BandStopTransform;
};

/** The band pass and band stop: the low-pass prototype mapped onto the band Fc -+ BW / 2. */
template <int MaxOrder, typename Shape>
class BandDesign : public PoleFilter<AnalogLowPass, MaxOrder, 2 * MaxOrder>
{
public:
    static constexpr Kind kind = Shape::kind;
    static constexpr const char* name = Shape::name;
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index) { return bandParamInfo<MaxOrder> (index); }

    void setup (const Params& p) noexcept
    {
        designPrototype (this->prototype, p, MaxOrder);
        typename Shape::Transform (normalisedFrequencyOf (p, 2), normalisedWidthOf (p, 3), this->digital, this->prototype);
        this->cascade.setLayout (this->digital, false);
    }
};
} // namespace detail

/** The Butterworth designs, each over its order limit (50 in use). Parameters: Fs, Order,
    Fc (and BW in Hz, Gain as listed). Positions are read directly; the order is the whole
    part of its value. */
namespace Design
{
/** -3.01 dB at Fc, 0 dB at DC. */
template <int MaxOrder>
using LowPass = detail::PassDesign<MaxOrder, detail::LowPassShape, false>;

/** -3.01 dB at Fc, 0 dB at half the sample rate. The older form: odd orders invert the polarity. */
template <int MaxOrder>
using HighPass_deprecated = detail::PassDesign<MaxOrder, detail::HighPassShape, false>;

template <int MaxOrder>
using HighPass_new = detail::PassDesign<MaxOrder, detail::HighPassShape, true>;

/** -3.01 dB at both edges Fc -+ BW / 2. Reports kindHighPass, as the pole families do. */
template <int MaxOrder>
using BandPass = detail::BandDesign<MaxOrder, detail::BandPassShape>;

/** -3.01 dB at both edges, a null at the centre, 0 dB at DC and half the sample rate. */
template <int MaxOrder>
using BandStop = detail::BandDesign<MaxOrder, detail::BandStopShape>;

/** Gain at DC, half of it at Fc, 0 dB at half the sample rate. The older form. */
template <int MaxOrder>
using LowShelf_deprecated = detail::PassDesign<MaxOrder, detail::LowShelfShape, false>;

template <int MaxOrder>
using LowShelf_new = detail::PassDesign<MaxOrder, detail::LowShelfShape, true>;

/** Gain at half the sample rate, half of it at Fc, 0 dB at DC. The older form. */
template <int MaxOrder>
using HighShelf_deprecated = detail::PassDesign<MaxOrder, detail::HighShelfShape, false>;

template <int MaxOrder>
using HighShelf_new = detail::PassDesign<MaxOrder, detail::HighShelfShape, true>;

/** Gain at the band centre, half of it at both edges, 0 dB at DC and half the sample rate. */
template <int MaxOrder>
class BandShelf : public PoleFilter<AnalogLowShelf, MaxOrder, 2 * MaxOrder>
{
public:
    static constexpr Kind kind = kindBandShelf;
    static constexpr const char* name = "Butterworth Band Shelf";
    static constexpr int numParams = 5;
    static ParamInfo getParamInfo (int index) { return detail::bandShelfParamInfo<MaxOrder> (index); }

    void setup (const Params& p) noexcept
    {
        const double fc = detail::normalisedFrequencyOf (p, 2);
        detail::designPrototype (this->prototype, p, MaxOrder, 4);
        BandPassTransform (fc, detail::normalisedWidthOf (p, 3), this->digital, this->prototype);
        this->digital.setNormal (fc < 0.25 ? 3.141592653589793 : 0.0, 1.0);
        this->cascade.setLayout (this->digital, false);
    }
};
} // namespace Design
} // namespace Dsp::Butterworth
