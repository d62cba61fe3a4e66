#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace VxLib
{
class RegularFileInputStream;

/** Where a WAV file keeps its sample frames and how they are stored, so that a loader can
    read a block of frames in one system call and convert them into floats in one pass,
    without the small reads, the copies and the integer stage of JUCE's reader.

    The conversion gives exactly the values that JUCE's reader followed by a fixed-point to
    float conversion at 2^-31 gives (VxLib::readFromReader): integer samples scaled by a
    power of two, float samples unchanged.

    Only the layouts JUCE's reader reads the same way are described: little-endian integer
    samples of 16, 24 or 32 bits and 32-bit float samples, interleaved, in a "data" chunk
    that follows the "fmt " chunk. For anything else find gives none, and the file is read
    through JUCE's reader.

    Plain data; used by one loading thread at a time.
*/
struct WavSampleLayout
{
    juce::int64 dataStart = 0;
    int numChannels = 0;
    int bytesPerSample = 0;
    int bytesPerFrame = 0;
    bool floatingPoint = false;

    /** Walks the chunks of the file behind `stream` and checks what it finds against the
        reader that JUCE opened on the same file; none unless both agree. Leaves the
        stream's position anywhere. */
    static std::optional<WavSampleLayout> find (RegularFileInputStream& stream, const juce::AudioFormatReader& reader);

    /** Converts `numFrames` frames from `frames` into the destination's first numChannels
        channels from `destStart` on. */
    void convert (const char* frames, int numFrames, juce::AudioBuffer<float>& destination, int destStart) const noexcept;
};
} // namespace VxLib
