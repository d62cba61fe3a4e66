#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/** One second-order section in transposed direct form, shared by every channel of a
    voice, each channel with its own state. Channels are filtered two at a time, so that
    each waits less for its own previous sample.

    Plain data and functions: no allocation, no locks; the owner serialises use.
*/
struct VoiceBiquad
{
    struct State
    {
        double s1 = 0, s2 = 0;
    };

    /** Normalised coefficients: numerator b0..b2, denominator 1, a1, a2. */
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    void setCoefficients (const juce::IIRCoefficients& designed) noexcept;

    /** Filters `num` samples from `start` on of the first `channels` channels, with
        states[0 .. channels - 1]. A decayed tail ends in zeros rather than denormals. */
    void process (juce::AudioBuffer<float>& buffer, int start, int channels, int num, State* states) const noexcept;
};
} // namespace VxLib
