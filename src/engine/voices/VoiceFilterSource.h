#pragma once

#include "engine/voices/VoiceResampler.h"

#include <vector>

namespace VxLib
{
/** A voice's high-pass or low-pass: a second-order section per channel of the voice, all
    with the same coefficients (juce::IIRCoefficients' Butterworth designs), each with its
    own state.

    The corner is set from a control value 0..1 that maps exponentially onto
    1/120 Hz .. 192 kHz (getCornerFrequency); 0 switches a high-pass off, 1 a low-pass.

    Unlike juce::IIRFilterAudioSource the states for every channel exist from construction,
    so processing never allocates, and channels are filtered in pairs, which halves the
    time the recursion waits for itself. Threads: getNextAudioBlock on the audio thread;
    the setters from the message thread; both under the pool lock, which serialises them.
    The input must outlive the filter.
*/
class VoiceFilterSource : public juce::AudioSource
{
public:
    enum class Kind
    {
        highPass,
        lowPass
    };

    VoiceFilterSource (juce::AudioSource& input, int numChannels, Kind kind);

    /** Off for the control value at its open end, else a second-order Butterworth filter
        at the mapped corner. */
    void setControlValue (double control, double sampleRate) noexcept;

    bool isActive() const noexcept { return active; }

    /** Forgets the filter states. */
    void reset() noexcept;

    /** The corner for a control value: 192000.99166666667^x - 1 + 1/120 Hz, at most
        sampleRate / 2.001. */
    static double getCornerFrequency (double control, double sampleRate) noexcept;

    /** Filters the block in place without pulling the input (the caller has). */
    void filterInPlace (const juce::AudioSourceChannelInfo& info) noexcept;

    /** Adds this filter to the sections that follow a resampler when it is active (an
        inactive filter passes the signal unchanged and costs nothing). */
    void appendTo (VoiceResampler::FollowingSections& following) noexcept;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    juce::AudioSource& input;
    const int numChannels;
    const Kind kind;
    std::vector<VoiceBiquad::State> states;
    VoiceBiquad biquad;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (VoiceFilterSource)
};
} // namespace VxLib
