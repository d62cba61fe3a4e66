#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace VxLib::AnalyzerLimits
{
/*  The ranges the analyser works in. Restored settings come from projects, shared preset
    files and the settings file: the analyser limits what it reads to the ranges the setup
    panel offers, so no stored value can overflow a transform size, size a buffer absurdly
    or leave a band without a filter. The stored values themselves stay as they are.
*/
constexpr int minFftOrder = 2;
constexpr int maxFftOrder = 15;
constexpr int minSteepness = 1;
constexpr int maxSteepness = 50;
constexpr int maxBandsPerOctave = 32;
constexpr int maxPeaks = 10;
/** Most channels one analyser takes: the widest band-filter instance. */
constexpr int maxChannels = 16;
constexpr int maxGapSize = 10;
constexpr int maxCombinerMode = 4;

inline int fftOrder (int order) noexcept { return juce::jlimit (minFftOrder, maxFftOrder, order); }
inline int steepness (int s) noexcept { return juce::jlimit (minSteepness, maxSteepness, s); }
/** Below 1 stays (no band-pass bands, only the final high-pass). */
inline int bandsPerOctave (int b) noexcept { return juce::jmin (b, maxBandsPerOctave); }
/** 1/n octave; below 1 means "as wide as the band spacing" and stays. */
inline int bandWidth (int w) noexcept { return juce::jmin (w, maxBandsPerOctave); }
inline int numPeaks (int n) noexcept { return juce::jlimit (0, maxPeaks, n); }
inline int divisor (int d) noexcept { return juce::jmax (1, d); }
inline int channels (int c) noexcept { return juce::jlimit (0, maxChannels, c); }
inline int gapSize (int g) noexcept { return juce::jlimit (0, maxGapSize, g); }
/** 1 separate channels, 2 average, 3 maximum, 4 minimum; anything else shows the channels separately. */
inline int combinerMode (int m) noexcept { return m >= 1 && m <= maxCombinerMode ? m : 1; }

/** Hold release in dB per second, RMS integration in dB per second and the level tilt in
    dB per octave: the setup panel's ranges. A tilt beyond them makes levels overflow. */
constexpr double minHoldSpeed = 0.1, maxHoldSpeed = 96.0;
constexpr double minRmsIntegration = 0.1, maxRmsIntegration = 160.0;
constexpr double maxTilt = 12.0;

inline float holdSpeed (float dbPerSecond) noexcept { return juce::jlimit ((float) minHoldSpeed, (float) maxHoldSpeed, dbPerSecond); }
inline float rmsIntegration (float dbPerSecond) noexcept
{
    return juce::jlimit ((float) minRmsIntegration, (float) maxRmsIntegration, dbPerSecond);
}
inline float tilt (float dbPerOctave) noexcept { return juce::jlimit ((float) -maxTilt, (float) maxTilt, dbPerOctave); }

/** A real setting, or its fallback when the stored value is not a finite number. */
inline float finite (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }
inline double finite (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

/** A sample count from a real value, limited to 0 .. limit; not-a-number reads 0. */
inline int samples (double value, int limit) noexcept
{
    if (! (value > 0.0))
        return 0;

    return value >= (double) limit ? limit : (int) value;
}
} // namespace VxLib::AnalyzerLimits
