#pragma once

#include "filters/core/Params.h"

#include <cstddef>
#include <string>

namespace Dsp
{
/** Throws std::logic_error ("invalid usage of ParamInfo"): the end of every getParamInfo
    asked for a position the design does not have, and of a descriptor built without values. */
[[noreturn]] void throwInvalidParamInfoUsage();

/** Describes one parameter of a design: its identifier, label and name for display, its
    bounds and default, and the conversions between a native value, a 0..1 control value
    and display text.

    The conversions read nothing but the bounds, so the equalizer also calls them on
    descriptors of its own. Nothing is clamped: a control value outside 0..1 extrapolates.
    For the pow2 family the bounds are base-2 exponents of the native value, while the
    default (like every value in Params) is the native value itself.

    A plain value: copied freely, safe on any thread. */
class ParamInfo
{
public:
    using ToControlValue = double (ParamInfo::*) (double) const;
    using ToNativeValue = double (ParamInfo::*) (double) const;
    using ToString = std::string (ParamInfo::*) (double) const;

    /** A descriptor needs all its values: default construction throws. */
    [[noreturn]] ParamInfo() { throwInvalidParamInfoUsage(); }

    constexpr ParamInfo (ParamID idToUse, const char* labelText, const char* nameText,
                         double minValue, double maxValue, double defaultNativeValue,
                         ToControlValue toControl, ToNativeValue toNative, ToString toText) noexcept
        : id (idToUse), label (labelText), name (nameText), min (minValue), max (maxValue),
          defaultValue (defaultNativeValue), toControlValueFunction (toControl),
          toNativeValueFunction (toNative), toStringFunction (toText)
    {
    }

    ParamID getId() const noexcept { return id; }
    const char* getLabel() const noexcept { return label; }
    const char* getName() const noexcept { return name; }
    double getMin() const noexcept { return min; }
    double getMax() const noexcept { return max; }
    double getDefaultValue() const noexcept { return defaultValue; }

    /** The conversions this descriptor's family uses. */
    double toControlValue (double nativeValue) const { return (this->*toControlValueFunction) (nativeValue); }
    double toNativeValue (double controlValue) const { return (this->*toNativeValueFunction) (controlValue); }
    std::string toString (double nativeValue) const { return (this->*toStringFunction) (nativeValue); }

    // Linear scale between the bounds.
    double realToControlValue (double nativeValue) const;
    double realToNativeValue (double controlValue) const;

    // Linear scale, native values rounded to whole numbers.
    double intToControlValue (double nativeValue) const;
    double intToNativeValue (double controlValue) const;

    // Logarithmic (geometric) scale between the bounds, which are native values.
    double hzToControlValue (double nativeValue) const;
    double hzToNativeValue (double controlValue) const;

    // Logarithmic scale whose bounds are base-2 exponents of the native value.
    double pow2ToControlValue (double nativeValue) const;
    double pow2ToNativeValue (double controlValue) const;

    /** "2000 Hz": the whole part of the value. */
    std::string hzToString (double nativeValue) const;
    /** "2": the whole part of the value. */
    std::string intToString (double nativeValue) const;
    /** "0.250": three decimals. */
    std::string realToString (double nativeValue) const;
    /** "0.500 dB", "-6.00 dB", "-12.0 dB": fewer decimals the larger the value. */
    std::string dbToString (double nativeValue) const;

private:
    ParamID id;
    const char* label;
    const char* name;
    double min, max;
    double defaultValue;
    ToControlValue toControlValueFunction;
    ToNativeValue toNativeValueFunction;
    ToString toStringFunction;
};

/** The shared descriptor of each parameter identifier. Every design that has a parameter
    of one meaning describes it with the function here, so all designs agree on labels,
    ranges, defaults and conversions. */
namespace StandardParams
{
inline constexpr const char* cutoffFrequencyName = "Cutoff Frequency";
inline constexpr const char* centerFrequencyName = "Center Frequency";

constexpr ParamInfo sampleRate() noexcept
{
    return { idSampleRate, "Fs", "Sample Rate", 11025, 192000, 44100,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::hzToString };
}

/** nameText: cutoffFrequencyName (pass, shelf and all-pass designs) or centerFrequencyName
    (band and peak designs). */
constexpr ParamInfo frequency (const char* nameText) noexcept
{
    return { idFrequency, "Fc", nameText, 10, 22040, 2000,
             &ParamInfo::hzToControlValue, &ParamInfo::hzToNativeValue, &ParamInfo::hzToString };
}

constexpr ParamInfo q() noexcept
{
    return { idQ, "Q", "Resonance", -4, 4, 1,
             &ParamInfo::pow2ToControlValue, &ParamInfo::pow2ToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo bandwidthOctaves() noexcept
{
    return { idBandwidth, "BW", "Bandwidth (Octaves)", -4, 4, 1,
             &ParamInfo::pow2ToControlValue, &ParamInfo::pow2ToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo bandwidthHz() noexcept
{
    return { idBandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 1720,
             &ParamInfo::hzToControlValue, &ParamInfo::hzToNativeValue, &ParamInfo::hzToString };
}

constexpr ParamInfo gain() noexcept
{
    return { idGain, "Gain", "Gain", -48, 48, -6,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::dbToString };
}

constexpr ParamInfo slope() noexcept
{
    return { idSlope, "Slope", "Slope", -2, 2, 1,
             &ParamInfo::pow2ToControlValue, &ParamInfo::pow2ToNativeValue, &ParamInfo::realToString };
}

/** maxOrder: the design's order limit, 50 or 25. */
constexpr ParamInfo order (int maxOrder) noexcept
{
    return { idOrder, "Order", "Order", 1, (double) maxOrder, 2,
             &ParamInfo::intToControlValue, &ParamInfo::intToNativeValue, &ParamInfo::intToString };
}

constexpr ParamInfo rippleDb() noexcept
{
    return { idRippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::dbToString };
}

constexpr ParamInfo stopDb() noexcept
{
    return { idStopDb, "Stop", "Stopband dB", 3, 60, 48,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::dbToString };
}

constexpr ParamInfo transitionWidth() noexcept
{
    return { idTransitionWidth, "W", "Transition Width", -16, 4, 0,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo poleDistance() noexcept
{
    return { idPoleDistance, "Pd", "Pole Distance", 0, 1, 0.5,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo poleAngle() noexcept
{
    return { idPoleAngle, "Pa", "Pole Angle", 0, 3.141592653589793, 3.141592653589793 / 2,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

// The zero's label repeats the pole's: the texts users know.
constexpr ParamInfo zeroDistance() noexcept
{
    return { idZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo zeroAngle() noexcept
{
    return { idZeroAngle, "Pa", "Zero Angle", 0, 3.141592653589793, 3.141592653589793 / 2,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo poleReal() noexcept
{
    return { idPoleReal, "A1", "Pole Real", -1, 1, 0.25,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}

constexpr ParamInfo zeroReal() noexcept
{
    return { idZeroReal, "B1", "Zero Real", -1, 1, -0.25,
             &ParamInfo::realToControlValue, &ParamInfo::realToNativeValue, &ParamInfo::realToString };
}
} // namespace StandardParams

/** The getParamInfo of a design from its table of descriptors: any position outside the
    table, negative ones included, throws through throwInvalidParamInfoUsage. */
template <std::size_t N>
ParamInfo paramInfoFromTable (const ParamInfo (&table)[N], int index)
{
    static_assert (N <= (std::size_t) Params::maxParams, "a design has at most Params::maxParams parameters");

    if ((unsigned int) index >= (unsigned int) N)
        throwInvalidParamInfoUsage();

    return table[index];
}
} // namespace Dsp
