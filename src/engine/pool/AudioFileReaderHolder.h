#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/pool/WavSampleLayout.h"

#include <functional>
#include <memory>
#include <optional>

namespace VxLib
{
class HeldAudioFile;
}

/** An open reader on one audio file: tries the registered formats in a fixed order, keeps
    the first reader that accepts the file, and remembers where the last read ended so that
    readers of the system decoder can be primed after a jump.

    Formats, in the order tried: "WAV file" (.wav .bwf), "AIFF file" (.aiff .aif),
    "FLAC file" (.flac), "Ogg-Vorbis file" (.ogg), and "CoreAudio supported file" for what
    the system's decoder reads (here: .mp3 through JUCE's MP3 decoder). A format is tried
    only when the file's extension is one of its own (letter case does not matter).

    Only regular files are opened (see VxLib::RegularFileInputStream). A file whose header
    gives no channel, more than maxChannels channels, or no usable sample rate is refused
    as unreadable: a part of it would need absurd memory or could not be played.

    Owned by one thread at a time: the cache's open (message thread) or one loading pass
    (pool thread). Never on the audio thread.
*/
class AudioFileReaderHolder
{
public:
    /** Most channels of a file the pool accepts: a part of 262144 samples costs 1 MiB per channel. */
    static constexpr int maxChannels = 256;

    /** Longest file in samples; longer files are read up to this length. */
    static constexpr juce::int64 maxLength = 2147483646;

    /** Samples decoded and discarded before a jump with the system decoder. */
    static constexpr int preRollSamples = 4096;

    AudioFileReaderHolder (const juce::String& path, int blockSize);

    /** A reader on a file the pool holds: the very file that was opened, whatever became
        of its name since (see VxLib::HeldAudioFile); not opened when that file cannot be
        read any more. */
    AudioFileReaderHolder (const VxLib::HeldAudioFile& file, int blockSize);
    ~AudioFileReaderHolder();

    /** Reads `numSamples` samples from file position `filePosition` into `destination`
        from `destStart` on (PCM and float WAV files straight from their bytes, in reads of
        at most the block size given at construction), priming the system decoder first when the read does not
        continue where the last one ended. Returns false when the reader failed or, for an
        uncompressed format, the file ended before the samples its header promises; the
        range then holds zeros. */
    bool readBlock (juce::AudioBuffer<float>& destination, int destStart, int numSamples, int filePosition);

    /** Whether a read at `position` needs the system decoder primed first: only for the
        system decoder's formats, only after a jump, and only beyond the first 4096 samples. */
    static bool needsPreRoll (const juce::String& formatName, int position, int nextReadPosition, int fileLength);

    const juce::String path;
    bool opened = false;
    int length = 0;
    int numChannels = 0;
    double sampleRate = 0.0;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioBuffer<float>> preRollBuffer;
    const int blockSize;
    int nextReadPosition = 0;

    /** Whether blocks are read straight from the file's bytes (a WAV file of a layout that
        WavSampleLayout describes) rather than through the reader. */
    bool readsFramesDirectly() const noexcept { return wavLayout.has_value(); }

    /** Name of the registered format that opened the file; empty when none did. */
    juce::String formatName;

    /** How often the system decoder was primed before a jump. */
    int preRollCount = 0;

private:
    using StreamOpener = std::function<std::unique_ptr<VxLib::RegularFileInputStream>()>;

    /** Tries the formats that claim the file's name, each on a stream of its own. */
    void openReader (const StreamOpener& openStream);

    /** readBlock for a WAV file whose layout is known: one read of the frames, one
        conversion. Returns false on a short read, with the range cleared. */
    bool readFrames (juce::AudioBuffer<float>& destination, int destStart, int numSamples, int filePosition);

    VxLib::RegularFileInputStream* fileStream = nullptr; // owned by the reader
    bool uncompressed = false;
    std::optional<VxLib::WavSampleLayout> wavLayout;
    juce::HeapBlock<char> frameBuffer;
    size_t frameBufferBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReaderHolder)
};
