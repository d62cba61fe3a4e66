/*
 * Computes window curves sample by sample and writes the curve, its complement or its product with
 * the signal into a buffer's channels. The cosine windows differ just in getValue; the buffer
 * operations of AbstractWindow reach it through forEachSample, which supplies the position and its
 * scale. The rectangular window bypasses that path with plain fills, and getAudioWindow hands out
 * the shared instances by number.
 */
#include "dsp/analysis/AudioWindow.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float fourPi = 12.566371f;
constexpr float sixPi = 18.849556f;

float positionFactor (int numSamples) noexcept
{
    // A one-sample window has no spread: every position reads as the centre.
    return numSamples > 1 ? 1.0f / (float) (numSamples - 1) : 0.0f;
}

template <typename Operation>
void forEachSample (juce::AudioBuffer<float>& buffer, Operation operation)
{
    // The position restarts at 0 for each channel, so all channels get the same curve.
    const int numSamples = buffer.getNumSamples();
    const float r = positionFactor (numSamples);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);

        for (int n = 0; n < numSamples; ++n)
            samples[n] = operation (samples[n], (float) n, r);
    }
}
} // namespace

void RectangularWindow::fill (juce::AudioBuffer<float>& buffer) const
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, buffer.getNumSamples());
}

void RectangularWindow::fillComplement (juce::AudioBuffer<float>& buffer) const
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
}

void AbstractWindow::applyTo (juce::AudioBuffer<float>& buffer) const
{
    forEachSample (buffer, [this] (float x, float n, float r) { return getValue (x, n, r); });
}

void AbstractWindow::fill (juce::AudioBuffer<float>& buffer) const
{
    // Passing 1 in place of the sample yields the bare window value, so the buffer's old contents
    // have no effect.
    forEachSample (buffer, [this] (float, float n, float r) { return getValue (1.0f, n, r); });
}

void AbstractWindow::fillComplement (juce::AudioBuffer<float>& buffer) const
{
    forEachSample (buffer, [this] (float, float n, float r) { return 1.0f - getValue (1.0f, n, r); });
}

float HannWindow::getValue (float x, float n, float r) const
{
    // With five samples r is 0.25 and the factors are 0, 0.5, 1, 0.5, 0.
    return x * (0.5f * (1.0f - std::cos (twoPi * n * r)));
}

float HammingWindow::getValue (float x, float n, float r) const
{
    // The ends keep 0.54 - 0.46 = 0.08 of the sample, the centre 0.54 + 0.46 = 1.
    return x * (0.54f - 0.46f * std::cos (twoPi * n * r));
}

float BlackmanWindow2::getValue (float x, float n, float r) const
{
    // At the ends the terms cancel, 0.42 - 0.5 + 0.08 = 0; at the centre both cosine terms add,
    // giving 1.
    return x * (0.42f - 0.5f * std::cos (twoPi * n * r) + 0.08f * std::cos (fourPi * n * r));
}

float BlackmanHarrisWindow::getValue (float x, float n, float r) const
{
    return x * (0.35875f - 0.48829f * std::cos (twoPi * n * r) + 0.14128f * std::cos (fourPi * n * r)
                - 0.01168f * std::cos (sixPi * n * r));
}

const AudioWindow& getAudioWindow (int choiceNumber)
{
    // Function-local statics are built on the first call, under the language's own guard against
    // concurrent initialisation.
    static const BlackmanWindow2 blackman;
    static const BlackmanHarrisWindow blackmanHarris;
    static const HannWindow hann;
    static const HammingWindow hamming;
    static const RectangularWindow rectangular;

    switch (choiceNumber)
    {
        case WindowChoice::blackmanHarris: return blackmanHarris;
        case WindowChoice::hann: return hann;
        case WindowChoice::hamming: return hamming;
        case WindowChoice::rectangular: return rectangular;
        // Choice 1 has no case of its own and arrives here too.
        default: return blackman;
    }
}
} // namespace VxLib
