/*
 * Runs a voice's signal through one second-order section, either pulling the input itself
 * (getNextAudioBlock), working on a block already filled (filterInPlace), or lending section and
 * states to a resampler (appendTo). All three paths advance the same states, so a stretch of
 * signal must take just one of them. Until setControlValue has chosen a corner, the signal passes
 * unchanged.
 */
#include "engine/voices/VoiceFilterSource.h"

#include <cmath>
#include <iterator>

namespace VxLib
{
VoiceFilterSource::VoiceFilterSource (juce::AudioSource& source, int channels, Kind filterKind)
    : input (source),
      numChannels (juce::jmax (1, channels)),
      kind (filterKind),
      states ((size_t) juce::jmax (1, channels))
{
}

double VoiceFilterSource::getCornerFrequency (double control, double sampleRate) noexcept
{
    // Control 0.5 gives 438.18 - 1 + 0.0083, about 437.2 Hz. Control 1 gives 192 kHz, which a 48
    // kHz rate limits to about 23988 Hz, just below Nyquist, where the design's tangent has its
    // pole.
    const double f = std::pow (192000.99166666667, control) - 1.0 + 1.0 / 120.0;
    return juce::jmin (f, sampleRate / 2.001);
}

void VoiceFilterSource::setControlValue (double control, double sampleRate) noexcept
{
    // Written as a negated comparison so that a NaN sample rate also switches the filter off.
    const bool off = ! std::isfinite (control) || ! (sampleRate > 0.0)
                     || (kind == Kind::highPass ? control <= 0.0 : control >= 1.0);

    if (off)
    {
        active = false;
        return;
    }

    const double frequency = getCornerFrequency (control, sampleRate);
    const auto designed = kind == Kind::highPass ? juce::IIRCoefficients::makeHighPass (sampleRate, frequency)
                                                 : juce::IIRCoefficients::makeLowPass (sampleRate, frequency);

    biquad.setCoefficients (designed);
    active = true;
}

void VoiceFilterSource::reset() noexcept
{
    for (auto& state : states)
        state = {};
}

void VoiceFilterSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    input.prepareToPlay (samplesPerBlockExpected, sampleRate);
    reset();
}

void VoiceFilterSource::releaseResources()
{
    input.releaseResources();
}

void VoiceFilterSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    input.getNextAudioBlock (info);
    filterInPlace (info);
}

void VoiceFilterSource::filterInPlace (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (! active)
        return;

    const int channels = juce::jmin (numChannels, info.buffer->getNumChannels());
    biquad.process (*info.buffer, info.startSample, channels, info.numSamples, states.data());
}

void VoiceFilterSource::appendTo (VoiceResampler::FollowingSections& following) noexcept
{
    if (! active || following.num >= (int) std::size (following.sections))
        return;

    // Pointers into this object, not copies: the list must not outlive the filter. Sections run in
    // the order in which they were appended.
    following.sections[following.num] = &biquad;
    following.states[following.num] = states.data();
    ++following.num;
}
} // namespace VxLib
