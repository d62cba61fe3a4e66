#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/** One second-order section in direct form I, shared by every channel of a voice, each
    channel with its own state. Channels are filtered two at a time in the two lanes of one
    vector, and the recursion waits only for a multiply and a subtraction per sample; two
    sections in a row can run in one pass (processCascade), so that the second one's
    recursion overlaps the first one's. Where the processor has fused multiply-adds, they
    are used; the results then differ from the plain arithmetic only by rounding.

    Plain data and functions: no allocation, no locks; the owner serialises use.
*/
struct VoiceBiquad
{
    /** The last two inputs and outputs of one channel. */
    struct State
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    /** Normalised coefficients: numerator b0..b2, denominator 1, a1, a2. */
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    void setCoefficients (const juce::IIRCoefficients& designed) noexcept;

    /** The state of a channel whose input has long been `input`. */
    State steadyState (double input) const noexcept;

    /** Filters `num` samples from `start` on of the first `channels` channels, with
        states[0 .. channels - 1]. A decayed tail ends in zeros rather than denormals. */
    void process (juce::AudioBuffer<float>& buffer, int start, int channels, int num, State* states) const noexcept;

    /** The same as first.process followed by second.process, in one pass. */
    static void processCascade (const VoiceBiquad& first, const VoiceBiquad& second, juce::AudioBuffer<float>& buffer, int start,
                                int channels, int num, State* firstStates, State* secondStates) noexcept;

    /** Linear interpolation followed by up to three sections in a row, in one pass: output
        sample i of channel c is source[c][index[i]] + alpha[i] x (source[c][index[i] + 1] -
        source[c][index[i]]), run through sections[0 .. numSections - 1] with their states
        (states[k][c]) and written to dest[c][i]. When `lastInterpolated` is given, it
        receives each channel's last interpolated sample (before the sections).

        Returns false, doing nothing, where the processor has no fused multiply-adds or they
        are turned off: the caller then interpolates and filters stage by stage, which gives
        the same samples but for rounding. */
    static bool interpolateAndProcess (const float* const* source, const int* index, const float* alpha, int num,
                                       float* const* dest, int channels, const VoiceBiquad* const* sections, State* const* states,
                                       int numSections, double* lastInterpolated) noexcept;

    static constexpr int maxSectionsAfterInterpolation = 3;

    /** Whether the processor has fused multiply-add instructions; where it has, the filters
        use them (on x86 processors of the last decade: a section's recursion then waits for
        one instruction per sample instead of two). */
    static bool fusedMultiplyAddAvailable() noexcept;

    /** Tests: turns the use of fused multiply-adds off (or on again, where available). */
    static void setFusedMultiplyAddEnabled (bool shouldUse) noexcept;
};
} // namespace VxLib
