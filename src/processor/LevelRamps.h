#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace VxLib
{
/** The linear level fade that surrounds every switch of a processor: a fade from the
    level at its start to a target over a number of samples, then a steady level.

    Audio-thread state: start() is called by fade jobs, which run with the processor's
    callback lock held; apply() by the audio path. Real-time safe.
*/
class LevelFade
{
public:
    /** Starts a fade towards target over numSamples (at least 1). A fade towards the
        target already being approached is not restarted; a running fade continues from
        the level it has reached. */
    void start (float newTarget, int numSamples) noexcept
    {
        if (newTarget == target)
            return;

        if (remaining > 0)
            level = getCurrentLevel();

        length = remaining = juce::jmax (1, numSamples);
        target = newTarget;
    }

    /** The level of the next sample. */
    float getCurrentLevel() const noexcept
    {
        if (remaining <= 0)
            return level;

        return level + (target - level) * (float) (length - remaining) / (float) length;
    }

    float getTarget() const noexcept { return target; }
    int getRemainingSamples() const noexcept { return remaining; }

    /** Applies the fade to every channel of the buffer and advances it by the buffer's length. */
    template <typename T>
    void apply (juce::AudioBuffer<T>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        if (remaining <= 0)
        {
            applySteadyLevel (buffer, 0, numSamples, true);
            return;
        }

        const auto count = juce::jmin (remaining, numSamples);
        const auto len = juce::jmax (1, length);
        const auto fadeStart = len - remaining;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < count; ++i)
                samples[i] *= (T) (level + (target - level) * (float) (fadeStart + i) / (float) len);
        }

        remaining -= count;

        if (remaining == 0)
        {
            level = target;

            if (count < numSamples)
                applySteadyLevel (buffer, count, numSamples - count, false);
        }
    }

private:
    template <typename T>
    void applySteadyLevel (juce::AudioBuffer<T>& buffer, int start, int numSamples, bool markCleared) noexcept
    {
        if (level == 1.0f || numSamples <= 0)
            return;

        if (level == 0.0f)
        {
            if (buffer.hasBeenCleared())
                return;

            if (markCleared)
                buffer.clear();
            else
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, start), numSamples);

            return;
        }

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel, start), (T) level, numSamples);
    }

    int remaining = 0;
    int length = 1;
    float level = 1.0f;
    float target = 1.0f;
};

/** The gain ramp of the bypass path: a geometric ramp from the current level to a target
    over a fixed number of steps. Audio thread only; real-time safe. */
class ProcessingGainRamp
{
public:
    void setRampLength (int steps) noexcept { rampLength = steps; }
    int getRampLength() const noexcept { return rampLength; }
    double getCurrentLevel() const noexcept { return currentLevel; }
    double getTargetLevel() const noexcept { return targetLevel; }

    /** Ends any ramp at its target. */
    void jumpToTarget() noexcept
    {
        currentLevel = targetLevel;
        remainingSteps = 0;
    }

    void setTarget (double newTarget) noexcept
    {
        if (newTarget == targetLevel)
            return;

        targetLevel = newTarget;

        // A geometric ramp cannot start or end at zero: such a change takes effect at once.
        if (rampLength < 1 || newTarget <= 0.0 || currentLevel <= 0.0)
        {
            jumpToTarget();
            return;
        }

        remainingSteps = rampLength;
        stepFactor = std::exp ((std::log (std::abs (newTarget)) - std::log (std::abs (currentLevel))) / rampLength);
    }

    /** Multiplies the first numChannels channels of the buffer by the ramp. */
    template <typename T>
    void apply (juce::AudioBuffer<T>& buffer, int numChannels) noexcept
    {
        numChannels = juce::jmin (numChannels, buffer.getNumChannels());
        const auto numSamples = buffer.getNumSamples();

        if (remainingSteps <= 0)
        {
            if (targetLevel != 1.0)
                for (int channel = 0; channel < numChannels; ++channel)
                    juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), (T) targetLevel, numSamples);

            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if (remainingSteps > 0)
                currentLevel = --remainingSteps == 0 ? targetLevel : currentLevel * stepFactor;

            for (int channel = 0; channel < numChannels; ++channel)
                buffer.getWritePointer (channel)[i] *= (T) currentLevel;
        }
    }

private:
    double currentLevel = 1.0;
    double targetLevel = 1.0;
    int remainingSteps = 0;
    double stepFactor = 0.0;
    int rampLength = 0;
};
} // namespace VxLib
