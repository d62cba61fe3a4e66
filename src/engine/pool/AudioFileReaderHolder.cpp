/*
 * Opens one audio file with the first format that accepts it and hands out its samples in blocks.
 * Both constructors lead to openReader, each with its own source of streams; it sets `opened` only
 * after the header has passed its checks. From then on readBlock chooses per call between
 * readFrames, which converts the file's bytes itself, and the format's reader. nextReadPosition
 * links the calls, telling a continued read from a jump.
 */
#include "engine/pool/AudioFileReaderHolder.h"

#include "engine/pool/AudioBufferUtilities.h"
#include "engine/pool/HeldAudioFile.h"
#include "engine/pool/RegularFileInputStream.h"

#include <cmath>

namespace
{
const char* const systemDecoderFormatName = "CoreAudio supported file";

// The system decoder's place in the format list. Linux has no system decoder, so JUCE's own
// MP3 decoder stands in for it under the system decoder's name.
class SystemDecoderAudioFormat : public juce::AudioFormat
{
public:
    SystemDecoderAudioFormat() : juce::AudioFormat (systemDecoderFormatName, ".mp3") {}

    juce::Array<int> getPossibleSampleRates() override { return decoder.getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return decoder.getPossibleBitDepths(); }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        return decoder.createReaderFor (stream, deleteStreamIfOpeningFails);
    }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    juce::MP3AudioFormat decoder;
};

void addFormats (juce::OwnedArray<juce::AudioFormat>& formats)
{
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::OggVorbisAudioFormat());
    formats.add (new SystemDecoderAudioFormat());
}

bool isUncompressedFormat (const juce::String& name)
{
    return name == "WAV file" || name == "AIFF file";
}
} // namespace

AudioFileReaderHolder::AudioFileReaderHolder (const juce::String& filePath, int readBlockSize)
    : path (filePath), blockSize (juce::jmax (1, readBlockSize))
{
    // A relative path would be resolved against whatever the working folder happens to be.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    openReader ([file = juce::File (path)] { return VxLib::RegularFileInputStream::open (file); });
}

AudioFileReaderHolder::AudioFileReaderHolder (const VxLib::HeldAudioFile& file, int readBlockSize)
    : path (file.getPath()), blockSize (juce::jmax (1, readBlockSize))
{
    // Capturing by reference holds because openReader calls the opener only before it returns.
    openReader ([&file] { return file.openStream(); });
}

void AudioFileReaderHolder::openReader (const StreamOpener& openStream)
{
    const juce::File file (path);
    juce::OwnedArray<juce::AudioFormat> formats;
    addFormats (formats);

    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;

        // Each attempt needs a fresh stream: createReaderFor takes ownership and deletes it when
        // the format refuses the file.
        auto stream = openStream();

        if (stream == nullptr)
            continue;

        // Noted before release(), since the reader owns the stream afterwards and offers it only
        // by its base type.
        auto* rawStream = stream.get();
        reader.reset (format->createReaderFor (stream.release(), true));

        if (reader != nullptr)
        {
            formatName = format->getFormatName();
            fileStream = rawStream;
            break;
        }
    }

    if (reader == nullptr)
        return;

    const bool usable = reader->lengthInSamples >= 0
                        && reader->numChannels >= 1 && (int) reader->numChannels <= maxChannels
                        && std::isfinite (reader->sampleRate) && reader->sampleRate > 0.0;

    if (! usable)
    {
        // This deletes the stream too, so fileStream must not outlive it.
        reader.reset();
        fileStream = nullptr;
        formatName = {};
        return;
    }

    length = (int) juce::jmin (reader->lengthInSamples, maxLength);
    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;
    uncompressed = isUncompressedFormat (formatName);
    opened = true;

    if (formatName == "WAV file")
        wavLayout = VxLib::WavSampleLayout::find (*fileStream, *reader);

    // Short reads while the file was being opened must not count against the first block.
    fileStream->clearShortRead();
}

AudioFileReaderHolder::~AudioFileReaderHolder()
{
    preRollBuffer.reset();
    reader.reset();
}

bool AudioFileReaderHolder::needsPreRoll (const juce::String& name, int position, int nextPosition, int fileLength)
{
    const bool systemDecoder = name == "QuickTime file" || name == systemDecoderFormatName || name == "Windows Media";
    // Position 4097 is the first that qualifies, so the priming read starts at sample 1 or later.
    return systemDecoder && position != nextPosition && position >= preRollSamples + 1 && position < fileLength;
}

bool AudioFileReaderHolder::readBlock (juce::AudioBuffer<float>& destination, int destStart, int numSamples, int filePosition)
{
    if (! opened || reader == nullptr)
        return false;

    if (needsPreRoll (formatName, filePosition, nextReadPosition, length))
    {
        if (preRollBuffer == nullptr)
            preRollBuffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, preRollSamples);

        // A jump to 10000 decodes samples 5904 to 9999 and drops them. The result is ignored: the
        // read of the block itself decides success.
        VxLib::readFromReader (*preRollBuffer, *reader, 0, preRollSamples, filePosition - preRollSamples);
        ++preRollCount;
    }

    // Only a range wholly inside the file with matching channels goes the direct way; zeros
    // outside the file and repeated channels are the reader's work. The sum is 64-bit because
    // filePosition + numSamples could overflow an int.
    if (wavLayout.has_value() && destination.getNumChannels() == numChannels && filePosition >= 0
        && (juce::int64) filePosition + numSamples <= reader->lengthInSamples)
    {
        const bool ok = readFrames (destination, destStart, numSamples, filePosition);
        // Moves on after a failure too, so the next block in sequence is not taken for a jump.
        nextReadPosition = filePosition + juce::jmax (0, numSamples);
        return ok;
    }

    // Without this, a short read of an earlier block could fail this one.
    fileStream->clearShortRead();
    bool ok = VxLib::readFromReader (destination, *reader, destStart, numSamples, filePosition);

    if (ok && uncompressed && fileStream->hadShortRead())
    {
        // The reader filled the missing bytes with silence and called it a success.
        for (int ch = 0; ch < destination.getNumChannels(); ++ch)
            destination.clear (ch, destStart, numSamples);

        ok = false;
    }

    nextReadPosition = filePosition + juce::jmax (0, numSamples);
    return ok;
}

bool AudioFileReaderHolder::readFrames (juce::AudioBuffer<float>& destination, int destStart, int numSamples, int filePosition)
{
    // readBlock has already checked that wavLayout is set, the channel counts match and the frames
    // lie within the length the header gives.
    const auto& layout = *wavLayout;

    if (numSamples <= 0 || destStart < 0 || numSamples > destination.getNumSamples() - destStart)
        return numSamples <= 0;

    // Reads as large as the loader's blocks: one system call each, no read-ahead copy.
    const int framesPerRead = juce::jmax (1, juce::jmin (blockSize, numSamples));
    const size_t bytesPerRead = (size_t) framesPerRead * (size_t) layout.bytesPerFrame;

    if (frameBufferBytes < bytesPerRead)
    {
        frameBuffer.malloc (bytesPerRead);
        frameBufferBytes = bytesPerRead;
    }

    // With blockSize 4096, 10000 frames are read as 4096, 4096 and 1808.
    for (int done = 0; done < numSamples;)
    {
        const int frames = juce::jmin (framesPerRead, numSamples - done);
        const int bytes = frames * layout.bytesPerFrame;
        // With dataStart 44, 4 bytes per frame, filePosition 1000 and done 4096, the read starts
        // at byte 44 + 5096 * 4 = 20428. The product is 64-bit because offsets in long files
        // exceed an int.
        const auto from = layout.dataStart + ((juce::int64) filePosition + done) * layout.bytesPerFrame;

        // A short read clears the whole range, including frames converted in earlier passes, so no
        // partial block remains.
        if (fileStream->readAt (frameBuffer.get(), bytes, from) != bytes)
        {
            // The file is shorter than its header says.
            for (int ch = 0; ch < destination.getNumChannels(); ++ch)
                destination.clear (ch, destStart, numSamples);

            return false;
        }

        layout.convert (frameBuffer.get(), frames, destination, destStart + done);
        done += frames;
    }

    return true;
}
