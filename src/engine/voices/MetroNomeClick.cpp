/*
 * Computes each click once as a decaying cosine and hands out the result as a shared, constant
 * instance.
 */
#include "engine/voices/MetroNomeClick.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr double taperSeconds = 0.01;
} // namespace

std::vector<float> MetroNomeClick::synthesise (const Shape& shape)
{
    std::vector<float> result ((size_t) numSamples, 0.0f);
    const int sounding = soundingSamples;
    // 0.01 s at 22050 Hz is 220 whole samples, so the taper covers samples 1764 to 1983.
    const int taperStart = sounding - (int) (taperSeconds * soundSampleRate);

    for (int i = 0; i < sounding; ++i)
    {
        const double t = i / soundSampleRate;

        // A cosine starts at its peak: the strike is heard on the very first sample.
        double value = shape.level * std::exp (-t / shape.decaySeconds)
                       * std::cos (juce::MathConstants<double>::twoPi * shape.frequency * t);

        // The factor is 1 at sample 1764 and would reach 0 at 1984, where the zeros of the vector
        // begin, so the sound ends without a step.
        if (i >= taperStart)
            value *= 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (i - taperStart) / (sounding - taperStart)));

        result[(size_t) i] = (float) value;
    }

    return result;
}

MetroNomeClick::MetroNomeClick (const Shape& shape)
    : samples (synthesise (shape))
{
    // The buffer refers to the vector's memory instead of copying it, so the vector has to be
    // filled first and must not be resized afterwards.
    float* channels[] = { samples.data() };
    buffer.setDataToReferTo (channels, 1, numSamples);
}

ClaveHighClick::ClaveHighClick() : MetroNomeClick ({ 2500.0, 0.012, 0.9f }) {}
ClaveLowClick::ClaveLowClick() : MetroNomeClick ({ 2000.0, 0.015, 0.9f }) {}

const ClaveHighClick& ClaveHighClick::getInstance()
{
    static const ClaveHighClick instance;
    return instance;
}

const ClaveLowClick& ClaveLowClick::getInstance()
{
    static const ClaveLowClick instance;
    return instance;
}
} // namespace VxLib
