/*
 * Reads the input into a fixed working buffer in pieces, interpolates output samples from it and
 * carries the unconsumed tail over to the next piece. numBuffered counts the valid samples at the
 * front of that buffer, and fraction is the next output's position after its first sample; the two
 * must change together. Each piece first tries interpolation and filtering in a single pass, and
 * falls back to separate stages when that is refused. One low-pass with one set of states serves
 * either the input or the output side, depending on the ratio.
 */
#include "engine/voices/VoiceResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VxLib
{
namespace
{
// Keeps the ratio above zero, because getNextAudioBlock divides by it.
constexpr double minimumRatio = 1.0e-6;

// Input samples the interpolation keeps beyond the last one it passed: the pair it
// interpolates between.
constexpr int interpolationHold = 2;

// Channels served in one pass; voices with more go stage by stage.
constexpr int maxSinglePassChannels = 32;

/** Calls piece (base, count, index, alpha) for the output samples in pieces of at most 256,
    with each output sample's input sample before it (index) and the distance to that
    (alpha), worked out once for all channels. Stops at the first piece that returns false. */
template <typename Piece>
bool forEachPiece (double fraction, double r, int count, Piece&& piece) noexcept
{
    constexpr int step = 256;
    int index[step];
    float alpha[step];

    for (int base = 0; base < count; base += step)
    {
        const int m = juce::jmin (step, count - base);

        for (int i = 0; i < m; ++i)
        {
            // Multiplied out from the start of the run rather than accumulated, so rounding does
            // not build up. With fraction 0.25 and r 1.5 the positions 0.25, 1.75, 3.25 give
            // indices 0, 1, 3 and alphas 0.25, 0.75, 0.25. Positions are not negative, so the cast
            // rounds down.
            const double position = fraction + (double) (base + i) * r;
            index[i] = (int) position;
            alpha[i] = (float) (position - (double) index[i]);
        }

        if (! piece (base, m, index, alpha))
            return false;
    }

    return true;
}
} // namespace

VoiceResampler::VoiceResampler (juce::AudioSource& source, int channels, int bufferSamples)
    : input (source),
      numChannels (juce::jmax (1, channels)),
      work (juce::jmax (1, channels), juce::jmax (8, bufferSamples)),
      filterStates ((size_t) juce::jmax (1, channels)),
      lastOutputs ((size_t) juce::jmax (1, channels), 0.0)
{
    work.clear();
    // Designed for ratio 1, which lies in the unity band, so the first ratio outside it is treated
    // as a filter starting up.
    designLowPass (1.0);
    designedRatio = 1.0;
}

double VoiceResampler::getMaximumRatio() const noexcept
{
    // Leaves room for the held pair and for a fraction just below 1, so at least one output sample
    // fits. A buffer of 8 allows a ratio of 5: (8 - 2 - fraction) / 5 is still above 1.
    return (double) (work.getNumSamples() - interpolationHold - 1);
}

void VoiceResampler::setResamplingRatio (double newRatio) noexcept
{
    if (! std::isfinite (newRatio))
        newRatio = 1.0;

    ratio.store (juce::jlimit (minimumRatio, getMaximumRatio(), newRatio), std::memory_order_relaxed);
}

void VoiceResampler::flushBuffers() noexcept
{
    work.clear();
    // With nothing buffered, the next block reads the input afresh to the front of the buffer. The
    // ratio and the filter design stay.
    numBuffered = 0;
    fraction = 0.0;

    for (auto& state : filterStates)
        state = {};

    std::fill (lastOutputs.begin(), lastOutputs.end(), 0.0);
}

void VoiceResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const double r = getResamplingRatio();
    // The input runs at its own speed: at ratio 0.5, a 48 kHz output with blocks of 512 prepares
    // it for 24 kHz and 256.
    input.prepareToPlay (juce::roundToInt (samplesPerBlockExpected * r), sampleRate * r);
    flushBuffers();
}

void VoiceResampler::releaseResources()
{
    input.releaseResources();
}

void VoiceResampler::designLowPass (double frequencyRatio) noexcept
{
    // Second-order Butterworth at the lower of the two Nyquist frequencies.
    const double proportionalRate = frequencyRatio > 1.0 ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;
    // The proportion is relative to the rate the filter runs at: the input's above ratio 1, the
    // output's below. Ratios 2 and 0.5 both give 0.25, hence n = 1. The floor of 0.001 takes
    // effect above ratio 500 or below 0.002 and keeps n from growing without bound.
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    lowPass.b0 = c1;
    lowPass.b1 = c1 * 2.0;
    lowPass.b2 = c1;
    lowPass.a1 = c1 * 2.0 * (1.0 - nSquared);
    lowPass.a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

void VoiceResampler::interpolate (juce::AudioBuffer<float>& out, int destStart, int outChannels, int count, double r) const noexcept
{
    // Both conditions are needed: back at ratio 1 with a fraction of 0.3 left over, each output
    // still lies between two input samples and has to be interpolated.
    if (r == 1.0 && fraction == 0.0)
    {
        for (int ch = 0; ch < outChannels; ++ch)
            juce::FloatVectorOperations::copy (out.getWritePointer (ch, destStart), work.getReadPointer (ch), count);

        return;
    }

    forEachPiece (fraction, r, count, [&] (int base, int m, const int* index, const float* alpha)
    {
        for (int ch = 0; ch < outChannels; ++ch)
        {
            const float* src = work.getReadPointer (ch);
            float* dest = out.getWritePointer (ch, destStart + base);

            for (int i = 0; i < m; ++i)
            {
                const float a = src[index[i]], b = src[index[i] + 1];
                dest[i] = a + alpha[i] * (b - a);
            }
        }

        return true;
    });
}

bool VoiceResampler::interpolateAndFilter (juce::AudioBuffer<float>& out, int destStart, int outChannels, int count, double r,
                                           bool filterOutput, bool keepLastOutputs, const FollowingSections& following) noexcept
{
    // A plain copy is left to interpolate, and the pointer arrays below hold only
    // maxSinglePassChannels entries.
    if ((r == 1.0 && fraction == 0.0) || outChannels > maxSinglePassChannels)
        return false;

    // Room for the output low-pass and the two following sections. The low-pass goes first, the
    // same order as in the staged path.
    const VoiceBiquad* sections[VoiceBiquad::maxSectionsAfterInterpolation] {};
    VoiceBiquad::State* states[VoiceBiquad::maxSectionsAfterInterpolation] {};
    int numSections = 0;

    if (filterOutput)
    {
        sections[numSections] = &lowPass;
        states[numSections++] = filterStates.data();
    }

    for (int k = 0; k < following.num; ++k)
    {
        sections[numSections] = following.sections[k];
        states[numSections++] = following.states[k];
    }

    const float* source[maxSinglePassChannels];
    float* dest[maxSinglePassChannels];

    // The processor's abilities do not change within a call: a refusal comes for the first piece.
    return forEachPiece (fraction, r, count, [&] (int base, int m, const int* index, const float* alpha)
    {
        for (int ch = 0; ch < outChannels; ++ch)
        {
            source[ch] = work.getReadPointer (ch);
            dest[ch] = out.getWritePointer (ch, destStart + base);
        }

        // Every piece overwrites lastOutputs, so the values of the final piece remain.
        return VoiceBiquad::interpolateAndProcess (source, index, alpha, m, dest, outChannels, sections, states, numSections,
                                                   keepLastOutputs ? lastOutputs.data() : nullptr);
    });
}

void VoiceResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    getNextAudioBlock (info, FollowingSections {});
}

void VoiceResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info, const FollowingSections& following) noexcept
{
    const int total = info.numSamples;

    if (total <= 0)
        return;

    // Loaded once, so that a ratio set from another thread during the block takes effect only in
    // the next one.
    const double r = getResamplingRatio();

    if (r != designedRatio)
    {
        // Has to be asked before designedRatio is overwritten. Between two ratios outside the
        // unity band the states are kept, and the filter runs on with new coefficients.
        const bool wasUnfiltered = isUnityBand (designedRatio);
        designLowPass (r);
        designedRatio = r;

        // A filter that starts now starts as if the latest output had been steady, not from
        // silence.
        if (wasUnfiltered)
            for (size_t ch = 0; ch < filterStates.size(); ++ch)
                filterStates[ch] = lowPass.steadyState (lastOutputs[ch]);
    }

    // At most one of these is true, which is why a single set of states is enough; in the unity
    // band neither is.
    const bool filterInput = r > 1.0 && ! isUnityBand (r);
    const bool filterOutput = r < 1.0 && ! isUnityBand (r);
    const int capacity = work.getNumSamples();
    const int outChannels = juce::jmin (numChannels, info.buffer->getNumChannels());
    int done = 0;

    while (done < total)
    {
        // Output samples whose input, up to the pair after the last one, fits the buffer.
        const int fitting = (int) std::floor ((capacity - interpolationHold - fraction) / r);
        // With capacity 8, fraction 0 and r 2, fitting is 3, consumed 6 and needed 8, which fills
        // the buffer exactly.
        const int count = juce::jlimit (1, total - done, fitting);
        const int consumed = (int) std::floor (fraction + count * r);
        const int needed = consumed + interpolationHold;

        if (needed > numBuffered)
        {
            const int toRead = needed - numBuffered;
            input.getNextAudioBlock (juce::AudioSourceChannelInfo (&work, numBuffered, toRead));

            // Only the new samples are filtered, since those carried over already were. All
            // channels run, even those the output lacks, so that their states keep up with the
            // buffer.
            if (filterInput)
                lowPass.process (work, numBuffered, numChannels, toRead, filterStates.data());

            numBuffered = needed;
        }

        const bool singlePass = interpolateAndFilter (*info.buffer, info.startSample + done, outChannels, count, r, filterOutput,
                                                      ! filterInput && ! filterOutput, following);

        if (! singlePass)
            interpolate (*info.buffer, info.startSample + done, outChannels, count, r);

        // Drop the input samples passed; keep the pair the next output starts between.
        fraction = fraction + count * r - (double) consumed;
        // Exactly two samples remain after every round, since numBuffered equals consumed +
        // interpolationHold here. From fraction 0.25, three outputs at r 1.5 reach 4.75: 4 samples
        // are dropped and the fraction becomes 0.75.
        const int remaining = numBuffered - consumed;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = work.getWritePointer (ch);
            // Source and destination overlap when fewer samples are dropped than kept, which
            // memcpy does not allow.
            std::memmove (data, data + consumed, sizeof (float) * (size_t) remaining);
        }

        numBuffered = remaining;

        if (! singlePass)
        {
            if (filterOutput)
            {
                lowPass.process (*info.buffer, info.startSample + done, outChannels, count, filterStates.data());
            }
            else if (! filterInput)
            {
                // Taken before the following sections run, because these values prime the
                // resampler's own low-pass, which sits ahead of them.
                for (int ch = 0; ch < outChannels; ++ch)
                    lastOutputs[(size_t) ch] = info.buffer->getSample (ch, info.startSample + done + count - 1);
            }

            if (following.num == 2)
                VoiceBiquad::processCascade (*following.sections[0], *following.sections[1], *info.buffer, info.startSample + done,
                                             outChannels, count, following.states[0], following.states[1]);
            else if (following.num == 1)
                following.sections[0]->process (*info.buffer, info.startSample + done, outChannels, count, following.states[0]);
        }

        done += count;
    }
}
} // namespace VxLib
