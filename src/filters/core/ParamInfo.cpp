/*
 * Converts native parameter values to control values and back, and to display text. The
 * conversions come in pairs that undo each other on one scale, apart from the rounding in the
 * whole-number pair. Going to a control value divides by the span of the bounds, so min and max
 * must differ.
 */
#include "filters/core/ParamInfo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Dsp
{
namespace
{
constexpr double ln1_5 = 0.4054651081081644;
constexpr double ln2 = 0.6931471805599453;

double logBase1_5 (double value) { return std::log (value) / ln1_5; }

// Truncation toward zero as a 32-bit integer. Values a stored preset can hold but an
// int cannot (NaN, beyond the int range) saturate instead of being undefined.
std::int32_t truncateToInt32 (double value) noexcept
{
    // NaN fails both range comparisons below, so it must be caught before the cast.
    if (std::isnan (value))
        return 0;

    if (value >= (double) std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();

    if (value <= (double) std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();

    return (std::int32_t) value;
}

// Texts use a point and no grouping whatever the process locale says.
std::string fixed (double value, int decimals)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.setf (std::ios::fixed, std::ios::floatfield);
    stream.precision (decimals);
    stream << value;
    return stream.str();
}
} // namespace

void throwInvalidParamInfoUsage()
{
    throw std::logic_error ("invalid usage of ParamInfo");
}

double ParamInfo::realToControlValue (double nativeValue) const
{
    return (nativeValue - min) / (max - min);
}

double ParamInfo::realToNativeValue (double controlValue) const
{
    return min + controlValue * (max - min);
}

double ParamInfo::intToControlValue (double nativeValue) const
{
    return (nativeValue - min) / (max - min);
}

double ParamInfo::intToNativeValue (double controlValue) const
{
    // Adding 0.5 before floor rounds halves upwards: with bounds 1 and 50, control 0.5 gives 25.5
    // and then 26.
    return std::floor (min + controlValue * (max - min) + 0.5);
}

double ParamInfo::hzToControlValue (double nativeValue) const
{
    // Both bounds and the value must be above 0 for the logarithms to be finite.
    const double lowest = logBase1_5 (min);
    return (logBase1_5 (nativeValue) - lowest) / (logBase1_5 (max) - lowest);
}

double ParamInfo::hzToNativeValue (double controlValue) const
{
    const double lowest = logBase1_5 (min);
    // Equal control steps multiply the value by equal ratios: with bounds 10 and 22040, control
    // 0.5 gives their geometric mean, about 469.5.
    return std::pow (1.5, lowest + controlValue * (logBase1_5 (max) - lowest));
}

double ParamInfo::pow2ToControlValue (double nativeValue) const
{
    return (std::log (nativeValue) / ln2 - min) / (max - min);
}

double ParamInfo::pow2ToNativeValue (double controlValue) const
{
    // The bounds are already exponents, so no logarithm of them is taken: with -4 and 4, control
    // 0.75 gives exponent 2 and value 4.
    return std::exp2 (min + controlValue * (max - min));
}

std::string ParamInfo::hzToString (double nativeValue) const
{
    return std::to_string (truncateToInt32 (nativeValue)) + " Hz";
}

std::string ParamInfo::intToString (double nativeValue) const
{
    return std::to_string (truncateToInt32 (nativeValue));
}

std::string ParamInfo::realToString (double nativeValue) const
{
    return fixed (nativeValue, 3);
}

std::string ParamInfo::dbToString (double nativeValue) const
{
    const double magnitude = std::abs (nativeValue);
    // Decimals are chosen before rounding, so 9.996 prints as 10.00 dB while 10 prints as 10.0 dB.
    const int decimals = magnitude < 1.0 ? 3 : (magnitude < 10.0 ? 2 : 1);
    return fixed (nativeValue, decimals) + " dB";
}
} // namespace Dsp
