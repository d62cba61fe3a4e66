/*
 * Maps between a band slot's own unit and the host's 0..1 value in two switches that mirror each
 * other case by case. Frequency runs on a logarithmic scale, Q, bandwidth and slope on powers of
 * two, gain, ripple, stop and transition width on straight lines, and the whole-number slots round
 * to the nearest step. A changed range or scale must go into both switches, or a value no longer
 * survives the round trip.
 */
#include "equalizer/BandParameterScale.h"

#include <cmath>

namespace VxLib::BandSlot
{
namespace
{
double clampUnit (double value) noexcept
{
    // A NaN (no logarithm) reads as the bottom of the range.
    return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
}

// The geometric scales store base-2 exponents: Q and bandwidth -4..4, slope -2..2.
double pow2ToHost (double x, double lowExponent, double highExponent) noexcept
{
    // For Q, x = 2 gives (1 + 4) / 8 = 0.625; x = 0 gives minus infinity, which the caller's
    // clampUnit turns into 0.
    return (std::log2 (x) - lowExponent) / (highExponent - lowExponent);
}

double hostToPow2 (double v, double lowExponent, double highExponent) noexcept
{
    return std::exp2 (lowExponent + v * (highExponent - lowExponent));
}

double realToHost (double x, double low, double high) noexcept { return (x - low) / (high - low); }
double hostToReal (double v, double low, double high) noexcept { return low + v * (high - low); }

// Computed once at start-up, so a frequency conversion costs a single log or exp.
const double logMinFrequency = std::log (minFrequency);
const double logMaxFrequency = std::log (maxFrequency);
} // namespace

double hostValueFromPlain (int slot, double x) noexcept
{
    switch (slot)
    {
        case filterType:      return clampUnit (x / 200.0);
        case frequency:
            // The ends return exactly 0 and 1, free of rounding; zero and negative input stops
            // here, before the logarithm.
            if (x <= minFrequency)
                return 0.0;
            if (x >= maxFrequency)
                return 1.0;
            return clampUnit ((std::log (x) - logMinFrequency) / (logMaxFrequency - logMinFrequency));
        case q:               return clampUnit (pow2ToHost (x, -4.0, 4.0));
        case gain:            return clampUnit (realToHost (x, -48.0, 48.0));
        case bandwidth:       return clampUnit (pow2ToHost (x, -4.0, 4.0));
        case slope:           return clampUnit (pow2ToHost (x, -2.0, 2.0));
        // Orders 0 and 1 both give 0, so order 0 comes back as 1. Order 26 gives 25 / 49.
        case order:           return x <= 0.0 ? 0.0 : clampUnit ((x - 1.0) / (double) (maxOrder - 1));
        case rippleDb:        return clampUnit (realToHost (x, 0.001, 12.0));
        case stopDb:          return clampUnit (realToHost (x, 3.0, 60.0));
        case transitionWidth: return clampUnit (realToHost (x, -16.0, 4.0));
        case msMode:          return clampUnit (x / (double) maxMsMode);
        case bypass:          return x != 0.0 ? 1.0 : 0.0;
        default:              return 0.0;
    }
}

double plainFromHostValue (int slot, double v) noexcept
{
    // A damaged host value must not reach an int conversion undefined.
    v = std::isnan (v) ? 0.0 : (v < -1.0e6 ? -1.0e6 : (v > 1.0e6 ? 1.0e6 : v));

    switch (slot)
    {
        case filterType:      return std::trunc (v * 200.0 + 0.5);
        case frequency:
        {
            // v = 0.5 gives the geometric middle, sqrt (10 * 48000), about 693 Hz.
            const auto hz = std::exp (logMinFrequency + v * (logMaxFrequency - logMinFrequency));
            return hz > minFrequency ? (hz < maxFrequency ? hz : maxFrequency) : minFrequency;
        }
        case q:               return hostToPow2 (v, -4.0, 4.0);
        case gain:            return hostToReal (v, -48.0, 48.0);
        case bandwidth:       return hostToPow2 (v, -4.0, 4.0);
        case slope:           return hostToPow2 (v, -2.0, 2.0);
        case order:
        {
            // v = 0.5 gives 24.5 + 0.5 = 25, hence order 26; v = 1 gives 49, hence 50.
            const auto o = std::trunc (v * (double) (maxOrder - 1) + 0.5);
            return o < 0.0 ? 1.0 : (o < (double) maxOrder ? o + 1.0 : (double) maxOrder);
        }
        case rippleDb:        return hostToReal (v, 0.001, 12.0);
        case stopDb:          return hostToReal (v, 3.0, 60.0);
        case transitionWidth: return hostToReal (v, -16.0, 4.0);
        case msMode:
        {
            const auto mode = std::trunc (v * (double) maxMsMode + 0.5);
            return mode > 0.0 ? (mode < (double) maxMsMode ? mode : (double) maxMsMode) : 0.0;
        }
        case bypass:          return v >= 0.5 ? 1.0 : 0.0;
        default:              return 0.0;
    }
}
} // namespace VxLib::BandSlot
