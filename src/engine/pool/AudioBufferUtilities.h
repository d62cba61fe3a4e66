#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace VxLib
{
/** Reads `numSamples` samples from the reader, starting at `readerStartSample`, into every
    channel of `destination` from `destStartSample` on. Channels beyond the reader's repeat
    its last channel; a negative reader position reads zeros until position 0; integer data
    becomes float by the factor 1 / 2147483648. The destination is marked as not all-zero.

    Returns false when the reader reports a failed read or the range does not fit the
    destination; the destination range then holds zeros, never what the memory held before.
    Any thread but the audio thread: readers do file I/O. */
bool readFromReader (juce::AudioBuffer<float>& destination, juce::AudioFormatReader& reader,
                     int destStartSample, int numSamples, juce::int64 readerStartSample);

/** Most channels a stored buffer may have: a channel costs a pointer even without samples. */
constexpr int maxStoredBufferChannels = 1024;

/** Rebuilds a buffer from a tree with "NumChannels", "NumSamples" and "SampleData" (native
    32-bit floats, channel after channel). Returns null for an invalid tree, missing or
    non-binary data, counts that are negative, not whole numbers or beyond 32 bits, more
    than maxStoredBufferChannels channels, or data whose size is not exactly
    channels x samples x 4 bytes. Never throws. Any thread but the audio thread. */
std::unique_ptr<juce::AudioBuffer<float>> restoreAudioBufferFromValueTree (const juce::ValueTree& tree);
} // namespace VxLib
