/*
 * Applies a linear fade-in and fade-out to a stream of blocks. process copies the input to the
 * output and scales it according to state, moving from attack to sustain and from release to
 * finished by itself; startRelease makes the step into the release. attackPosition and
 * releasePosition count samples across blocks, so a ramp goes on where the previous block left it.
 * Changing a length in mid-ramp therefore means adjusting its position too, as setReleaseLength
 * and rescaleLengths do.
 */
#include "engine/voices/AttackReleaseAudioPlugin.h"

#include <cmath>

namespace VxLib
{
AttackReleaseAudioPlugin::AttackReleaseAudioPlugin (int attackLengthInSamples, int releaseLengthInSamples, int maxChannels) noexcept
    : attackLength (juce::jmax (0, attackLengthInSamples)),
      releaseLength (juce::jmax (0, releaseLengthInSamples)),
      channelLimit (juce::jmax (0, maxChannels))
{
}

juce::Identifier AttackReleaseAudioPlugin::getName() const
{
    static const juce::Identifier name ("AttackReleaseAudioPlugin");
    return name;
}

void AttackReleaseAudioPlugin::process (const VxAudioPluginProcessInfomation& info)
{
    const int start = info.startSample;
    const int count = info.numSamples;
    auto* buffer = info.outputBuffer;

    int numChannels = 0;

    // Stays 0 when either buffer is missing. Output channels beyond the smallest of the three
    // counts are not touched.
    if (info.inputBuffer != nullptr && buffer != nullptr)
        numChannels = juce::jmin (info.inputBuffer->getNumChannels(), buffer->getNumChannels(), channelLimit);

    if (count <= 0)
        return;

    if (numChannels == 0)
    {
        // Nothing to shape: the stage starts over so that a later release runs in full.
        state = attack;
        releasePosition = -1;
        // The attack's clock runs on, so when channels appear the ramp resumes at the time elapsed
        // and not at zero.
        attackPosition += count;
        return;
    }

    const auto copyInput = [&]
    {
        // When input and output are the same buffer the samples are already in place.
        if (info.inputBuffer != buffer)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer->copyFrom (ch, start, *info.inputBuffer, ch, start, count);
    };

    const auto clearOutput = [&] (int offset)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (buffer->getWritePointer (ch, start + offset), count - offset);
    };

    switch (state)
    {
        case attack:
        {
            copyInput();

            if (attackLength > 0 && attackPosition < attackLength)
            {
                // With a length of 100, position 64 and a block of 64, the ramp covers 36 samples
                // with gains 0.64 to 0.99; the other 28 pass at full level and the state becomes
                // sustain.
                const int rampSamples = juce::jmin (count, attackLength - attackPosition);
                const float length = (float) attackLength;

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto* d = buffer->getWritePointer (ch, start);

                    for (int i = 0; i < rampSamples; ++i)
                        d[i] *= (float) (attackPosition + i) / length;
                }

                if (attackPosition + rampSamples >= attackLength)
                    state = sustain;
            }
            break;
        }

        case sustain:
            copyInput();
            break;

        case release:
        {
            copyInput();
            // -1, a release that has not begun to count, is taken as 0.
            const int position = juce::jmax (0, releasePosition);

            if (releaseLength > 0 && position < releaseLength)
            {
                // With a length of 100, position 64, start gain 0.5 and a block of 64, 36 samples
                // fall from 0.18 to 0.005, and the remaining 28 are cleared because the copied
                // input still stands there.
                const int rampSamples = juce::jmin (count, releaseLength - position);
                const float length = (float) releaseLength;

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto* d = buffer->getWritePointer (ch, start);

                    for (int i = 0; i < rampSamples; ++i)
                        d[i] *= (1.0f - (float) (position + i) / length) * releaseStartGain;
                }

                if (position + rampSamples >= releaseLength)
                {
                    if (rampSamples < count)
                        clearOutput (rampSamples);

                    state = finished;
                    releasePosition = releaseLength;
                }
                else
                {
                    releasePosition = position + count;
                }
            }
            else
            {
                // Reached when the release length was changed so that nothing of the ramp is left,
                // for example to 0.
                clearOutput (0);
                state = finished;
            }
            break;
        }

        case finished:
            clearOutput (0);
            break;

        default:
            copyInput();
            break;
    }

    // Counts in all states, though the level depends on it only during the attack.
    attackPosition += count;
}

// Takes effect from the next block on. Called at 25 of 100 attack samples, it makes the release
// fall from 0.25 to silence instead of jumping to full level first.
void AttackReleaseAudioPlugin::startRelease() noexcept
{
    if (isReleasingOrFinished())
        return;

    // The level reached at this very sample; taken once, so the release never rises.
    if (state == attack && attackLength > 0 && attackPosition < attackLength)
        releaseStartGain = (float) juce::jmax (0, attackPosition) / (float) attackLength;
    else
        releaseStartGain = 1.0f;

    // Without a release length there is no ramp to run, and the next process call clears its
    // output.
    state = releaseLength != 0 ? release : finished;
}

void AttackReleaseAudioPlugin::setReleaseLength (int newLength) noexcept
{
    newLength = juce::jmax (0, newLength);

    if (state == release && releasePosition > 0 && releaseLength > 0)
    {
        // Keeps the fraction already done, and with it the level: 50 of 200 becomes 25 of 100,
        // both at 0.75 of the start gain. The product is formed in 64 bits because two large ints
        // would overflow. The lower bound of 1 keeps the release marked as begun.
        const auto scaled = (juce::int64) releasePosition * (juce::int64) newLength / (juce::int64) releaseLength;
        releasePosition = scaled <= 0 ? 1 : (int) juce::jmin (scaled, (juce::int64) newLength);
    }

    releaseLength = newLength;
}

int AttackReleaseAudioPlugin::rescaleSamples (int samples, double factor) noexcept
{
    const double scaled = std::round ((double) samples * factor);

    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (! (scaled > 0.0) || ! std::isfinite (factor))
        return 0;

    // Converting a double beyond the int range is undefined, so it is capped first.
    return (int) juce::jmin (scaled, (double) std::numeric_limits<int>::max());
}

void AttackReleaseAudioPlugin::rescaleLengths (double factor) noexcept
{
    if (! (factor > 0.0) || ! std::isfinite (factor))
        return;

    const auto rescale = [factor] (int samples) { return rescaleSamples (samples, factor); };

    // Lengths and positions take the same factor, so a ramp stays at the same fraction: 480 of 960
    // becomes 960 of 1920 at factor 2. Small values can meet: length 3 and position 2 both become
    // 1 at factor 0.25.
    attackLength = rescale (attackLength);
    attackPosition = rescale (attackPosition);
    releaseLength = rescale (releaseLength);

    // -1 marks a release that has not begun to count.
    if (releasePosition > 0)
        releasePosition = rescale (releasePosition);

    // Rounding may close an attack that had a sample or so left.
    if (state == attack && attackLength > 0 && attackPosition >= attackLength)
        state = sustain;
}

void AttackReleaseAudioPlugin::restart() noexcept
{
    attackPosition = 0;
    releasePosition = 0;
    releaseStartGain = 1.0f;
    // Without an attack length the ramp is skipped and the first sample passes at full level.
    state = attackLength != 0 ? attack : sustain;
}

float AttackReleaseAudioPlugin::getAttackProgress() const noexcept
{
    // Capped because attackPosition can run past the length while the state is still attack, after
    // blocks without channels.
    if (state == attack && attackLength > 0)
        return juce::jmin (1.0f, (float) attackPosition / (float) attackLength);

    return 1.0f;
}

float AttackReleaseAudioPlugin::getReleaseProgress() const noexcept
{
    if (state == finished)
        return 1.0f;

    // Measures time, not level: a release begun in mid-attack also starts at 0.
    if (state == release && releaseLength > 0)
        return (float) juce::jmax (0, releasePosition) / (float) releaseLength;

    return 0.0f;
}
} // namespace VxLib
