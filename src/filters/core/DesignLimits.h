#pragma once

namespace Dsp
{
/** Limits every design applies to the values its formulas cannot take. Parameters come from
    presets and from descriptor ranges that do not follow the sample rate (a corner of
    22040 Hz is allowed at 11025 Hz), so a design limits rather than trusts them: a corner at
    or above half the sample rate would put poles on or outside the unit circle. */
namespace DesignLimits
{
/** Normalised frequencies (frequency / sample rate) a corner or centre is kept within:
    just below half the sample rate, and above 0. */
inline constexpr double minNormalisedFrequency = 1e-6;
inline constexpr double maxNormalisedFrequency = 0.4999;

/** f kept within minNormalisedFrequency .. maxNormalisedFrequency; NaN gives the minimum. */
constexpr double clampNormalisedFrequency (double f) noexcept
{
    if (! (f > minNormalisedFrequency))
        return minNormalisedFrequency;

    if (! (f < maxNormalisedFrequency))
        return maxNormalisedFrequency;

    return f;
}

/** The largest distance from the origin a pole placed by hand may have: a pole on the unit
    circle (an integrator, an undamped resonator) would let the state grow or ring for ever. */
inline constexpr double maxPoleRadius = 1.0 - 1e-6;

/** A real pole kept within -maxPoleRadius .. maxPoleRadius; NaN gives 0. */
constexpr double clampRealPole (double pole) noexcept
{
    if (! (pole >= -maxPoleRadius))
        return pole != pole ? 0.0 : -maxPoleRadius;

    return pole > maxPoleRadius ? maxPoleRadius : pole;
}

/** A pole distance kept within -maxPoleRadius .. maxPoleRadius; NaN gives 0. */
constexpr double clampPoleRadius (double distance) noexcept { return clampRealPole (distance); }

/** A strictly positive width or quality: values at or below minimum (and NaN) give minimum. */
constexpr double atLeast (double value, double minimum) noexcept
{
    return value > minimum ? value : minimum;
}
} // namespace DesignLimits
} // namespace Dsp
