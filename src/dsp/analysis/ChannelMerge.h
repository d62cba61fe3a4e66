#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/*  Channel merges: each reduces the source's channels to destination channel 0, over the
    source's samples (as many as the destination holds). Nothing else in the destination
    changes. A source without channels, or a destination without one, leaves everything as
    it is. Real-time safe: no allocation, no lock; any thread, one call per buffer pair.
*/

/** Per-sample maximum of the channels. NaN never wins; where every channel is NaN the
    result is 0. */
void mixChannelsMax (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

/** Per-sample minimum of the channels, with the same NaN rule as mixChannelsMax. */
void mixChannelsMin (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

/** Mean of the channels. Honours the buffers' cleared flags: a source marked clear adds
    nothing, and a result of silence stays marked clear. */
void mixChannelsAverage (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);
} // namespace VxLib
