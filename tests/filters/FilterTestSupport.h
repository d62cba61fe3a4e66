#pragma once

#include "support/AllocationCounter.h"

#include "filters/core/Filter.h"

#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace filtertest
{
constexpr double pi = 3.141592653589793;

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }
inline double fromDb (double db) { return std::pow (10.0, db / 20.0); }

inline Dsp::Params makeParams (std::initializer_list<double> values)
{
    Dsp::Params p;
    int i = 0;
    for (double v : values)
        p[i++] = v;
    return p;
}

/** Magnitude in dB of the filter at a frequency in Hz. */
inline double magnitudeDb (const Dsp::Filter& filter, double sampleRate, double frequency)
{
    return toDb (std::abs (filter.response (frequency / sampleRate)));
}

/** The first numSamples samples of the filter's impulse response on channel 0, in double. */
inline std::vector<double> impulseResponse (Dsp::Filter& filter, int numSamples)
{
    std::vector<double> buffer ((size_t) numSamples, 0.0);
    buffer[0] = 1.0;
    double* channel = buffer.data();
    filter.process (numSamples, 1, &channel);
    return buffer;
}

/** The response at normalised frequency f of an impulse response, by a direct DFT sum. */
inline std::complex<double> dftAt (const std::vector<double>& h, double f)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -2.0 * pi * f * (double) n);
    return sum;
}

/** A block split into random sizes from 1 to maxBlock, always the same for one seed. */
inline std::vector<int> randomBlockSizes (int total, int maxBlock, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (1, maxBlock);
    std::vector<int> sizes;
    for (int left = total; left > 0;)
    {
        const int n = std::min (left, size (random));
        sizes.push_back (n);
        left -= n;
    }
    return sizes;
}

inline std::vector<double> noise (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    std::vector<double> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = value (random);
    return samples;
}

using plakoris::test::ScopedAllocationCounter;
} // namespace filtertest
