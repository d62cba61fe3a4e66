#pragma once

#include "engine/voices/VoiceBiquad.h"

#include <atomic>
#include <vector>

namespace VxLib
{
/** Plays its input at another speed: linear interpolation between input samples, with a
    second-order low-pass on the input when it is read faster than the output (against
    aliasing) and on the output when it is read slower (against imaging). At a ratio of
    exactly 1 the input comes out unchanged, sample for sample.

    Unlike juce::ResamplingAudioSource its working buffer is allocated once, at
    construction, and never grows: any ratio and any block length are served by reading
    the input in pieces that fit. It also tells exactly how far it has read ahead of the
    output, so that the voice knows which input sample it is playing.

    Threads: getNextAudioBlock runs on the audio thread and neither allocates nor locks.
    The ratio is an atomic and may be set from any thread; the voice sets it under the
    pool lock. flushBuffers and prepareToPlay must not run during getNextAudioBlock (the
    pool lock serialises them). The input must outlive the resampler.
*/
class VoiceResampler : public juce::AudioSource
{
public:
    /** `bufferSamples` is the working buffer per channel, at least 8 samples; a larger
        buffer reads the input in fewer pieces when the ratio is high. */
    VoiceResampler (juce::AudioSource& input, int numChannels, int bufferSamples);

    /** Input samples per output sample; limited to what the working buffer can serve and
        to a small positive minimum. */
    void setResamplingRatio (double inputSamplesPerOutputSample) noexcept;
    double getResamplingRatio() const noexcept { return ratio.load (std::memory_order_relaxed); }

    /** The largest ratio the working buffer can serve. */
    double getMaximumRatio() const noexcept;

    /** Input samples read beyond the input position of the next output sample. */
    double getInputLookAhead() const noexcept { return (double) numBuffered - fraction; }

    /** Forgets the read-ahead and the filter states. */
    void flushBuffers() noexcept;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Sections that filter the output further (a voice's high- and low-pass), each with a
        state per channel of the resampler. */
    struct FollowingSections
    {
        const VoiceBiquad* sections[2] {};
        VoiceBiquad::State* states[2] {};
        int num = 0;
    };

    /** getNextAudioBlock followed by the given sections over the same range, in one pass
        over the samples where the processor allows (VoiceBiquad::interpolateAndProcess). */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info, const FollowingSections& following) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

private:
    /** Ratios so close to 1 that no filter runs. */
    static bool isUnityBand (double r) noexcept { return r >= 0.9999 && r <= 1.0001; }

    void designLowPass (double frequencyRatio) noexcept;
    void interpolate (juce::AudioBuffer<float>& out, int destStart, int outChannels, int count, double r) const noexcept;

    /** interpolate, the output low-pass when `filterOutput` and the following sections, in
        one pass; false when the processor cannot (nothing done then). */
    bool interpolateAndFilter (juce::AudioBuffer<float>& out, int destStart, int outChannels, int count, double r,
                               bool filterOutput, bool keepLastOutputs, const FollowingSections& following) noexcept;

    juce::AudioSource& input;
    const int numChannels;
    juce::AudioBuffer<float> work;
    std::vector<VoiceBiquad::State> filterStates;
    std::vector<double> lastOutputs;
    int numBuffered = 0;
    double fraction = 0.0;
    std::atomic<double> ratio { 1.0 };
    double designedRatio = 0.0;
    VoiceBiquad lowPass;

    JUCE_DECLARE_NON_COPYABLE (VoiceResampler)
};
} // namespace VxLib
