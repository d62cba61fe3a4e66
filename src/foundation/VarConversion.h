#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** juce::var's conversion to int, except that a floating-point value outside the int range
    is limited to it (and NaN reads as 0) instead of being undefined. Use it on numbers
    read from stored state. */
inline int varToInt (const juce::var& value) noexcept
{
    if (! value.isDouble())
        return (int) value;

    const auto number = (double) value;

    if (std::isnan (number))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), number);
}
} // namespace VxLib
