#pragma once

#include "ConvolutionTestSupport.h"
#include "dsp/oversampling/OversamplingManager.h"

#include <cmath>
#include <memory>
#include <vector>

namespace plakoris::test
{
/** The settings a test asks an oversampler for. */
struct OversamplingSettings
{
    int algorithm = 1;
    int factor = 2;
    int kernelSize = 32;
    bool minimumPhase = false;
    bool filterUp = true;
    bool filterDown = false;
    bool partitioned = false;
    double cutOff = 1.0;
    int order = 4;
};

inline std::unique_ptr<VxLib::OverSamplingConfiguration> makeConfiguration (const OversamplingSettings& s)
{
    return std::make_unique<VxLib::OverSamplingConfiguration> (static_cast<VxLib::OverSamplingConfiguration::Algorithm> (s.algorithm),
                                                               s.filterUp, s.filterDown, s.partitioned, s.factor, s.cutOff,
                                                               s.kernelSize, s.minimumPhase, s.order, 3);
}

/** A manager of the configuration's family, prepared for the given conditions. */
template <typename T>
std::unique_ptr<VxLib::OversamplingManager<T>> makePreparedManager (const VxLib::OverSamplingConfiguration& config, int numChannels,
                                                                   int blockSize, double sampleRate)
{
    auto manager = VxLib::OversamplingManager<T>::create (config);
    manager->updateConfiguration (config, false, numChannels, blockSize, sampleRate);
    return manager;
}

/** What a run through upsample and downsample produced, per channel: the oversampled
    blocks joined, and the round trip (the caller's buffer after downsample) joined. */
struct OversamplingRun
{
    std::vector<std::vector<double>> up;
    std::vector<std::vector<double>> down;
};

/** Feeds the channels through the manager block by block, leaving the oversampled blocks
    unprocessed between upsample and downsample. */
template <typename T>
OversamplingRun runOversampler (VxLib::OversamplingManager<T>& manager, const std::vector<std::vector<double>>& input,
                                const std::vector<int>& blocks)
{
    const int numChannels = (int) input.size();
    OversamplingRun run;
    run.up.resize ((std::size_t) numChannels);
    run.down.resize ((std::size_t) numChannels);
    int position = 0;

    for (const int length : blocks)
    {
        juce::AudioBuffer<T> buffer (numChannels, length);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (T) input[(std::size_t) c][(std::size_t) (position + i)]);

        const auto block = manager.upsample (buffer, numChannels, length);
        for (int c = 0; c < (int) block.getNumChannels(); ++c)
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                run.up[(std::size_t) c].push_back ((double) block.getSample (c, (int) i));

        manager.downsample (buffer, (int) block.getNumChannels(), length);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                run.down[(std::size_t) c].push_back ((double) buffer.getSample (c, i));

        position += length;
    }

    return run;
}

/** A unit impulse at sample 0, then zeros. */
inline std::vector<double> impulse (std::size_t length, double height = 1.0)
{
    std::vector<double> x (length, 0.0);
    x[0] = height;
    return x;
}

inline std::vector<double> sine (std::size_t length, double cyclesPerSample, double phase = 0.0)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = std::sin (2.0 * 3.14159265358979323846 * cyclesPerSample * (double) i + phase);
    return x;
}

/** The FIR families' kernel, from its definition: factor x kernelSize taps of a sinc with its
    cut-off at cutOff / (2 factor) cycles per sample, Blackman-windowed, centred on a whole
    sample (an even length starts with a zero tap). */
inline std::vector<double> windowedSincKernel (int factor, int kernelSize, double cutOff)
{
    const double pi = 3.14159265358979323846;
    const int length = factor * kernelSize;
    const int offset = length % 2 == 0 ? 1 : 0;
    const int n = length - offset;
    const double fc = cutOff / (2.0 * factor);
    const double centre = (n - 1) / 2.0;
    std::vector<double> h ((std::size_t) length, 0.0);

    for (int i = 0; i < n; ++i)
    {
        const double t = i - centre;
        const double sinc = t == 0.0 ? 2.0 * fc : std::sin (2.0 * pi * fc * t) / (pi * t);
        const double x = (double) i / (n - 1);
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * x) + 0.08 * std::cos (4.0 * pi * x);
        h[(std::size_t) (i + offset)] = sinc * window;
    }

    return h;
}

/** |DFT| of x at f cycles per sample, directly from the definition. */
inline double magnitudeAt (const std::vector<double>& x, double cyclesPerSample)
{
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double angle = 2.0 * 3.14159265358979323846 * cyclesPerSample * (double) n;
        re += x[n] * std::cos (angle);
        im -= x[n] * std::sin (angle);
    }
    return std::hypot (re, im);
}

inline double rms (const std::vector<double>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace plakoris::test
