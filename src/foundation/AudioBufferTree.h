#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace VxLib
{
/** Most channels a stored buffer may have: a channel costs a pointer even without samples. */
constexpr int maxStoredBufferChannels = 1024;

/** Rebuilds a buffer from a tree with "NumChannels", "NumSamples" and "SampleData" (native
    32-bit floats, channel after channel). Returns null for an invalid tree, missing or
    non-binary data, counts that are negative, not whole numbers or beyond 32 bits, more
    than maxStoredBufferChannels channels, or data whose size is not exactly
    channels x samples x 4 bytes. Never throws. Any thread but the audio thread. */
std::unique_ptr<juce::AudioBuffer<float>> restoreAudioBufferFromValueTree (const juce::ValueTree& tree);
} // namespace VxLib
