#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "foundation/AudioBufferTree.h"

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
} // namespace VxLib
