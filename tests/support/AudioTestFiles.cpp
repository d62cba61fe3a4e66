/*
 * Writes audio files for tests, choosing the JUCE format by file extension and sending the samples
 * in blocks of up to 65536 frames. The integer signal depends only on bit depth, channel and
 * index, so a test can recompute any expected sample instead of storing the data. A failed ASSERT
 * returns from the writing function alone, so the calling test carries on unless it checks for the
 * failure.
 */
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace plakoris::test
{
namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();

    if (ext == ".wav" || ext == ".bwf")
        return std::make_unique<juce::WavAudioFormat>();
    if (ext == ".aif" || ext == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();

    return {};
}

// Returns null for an unknown extension, a file that cannot be opened, or settings the format
// refuses.
std::unique_ptr<juce::AudioFormatWriter> makeWriter (const juce::File& file, int numChannels, int bits, double sampleRate)
{
    auto format = formatFor (file);

    if (format == nullptr)
        return {};

    // FileOutputStream appends to an existing file, so old contents would otherwise stay in front
    // of the new ones.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return {};

    // Takes the last entry of the format's quality list, or 0 when it has none: 11 options give
    // index 10.
    const int quality = format->getQualityOptions().size() > 0 ? format->getQualityOptions().size() - 1 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                              bits, {}, quality));
    // The writer owns the stream only once it was created; on failure the unique_ptr still deletes
    // it.
    if (writer != nullptr)
        stream.release();

    return writer;
}
} // namespace

int testSampleValue (int bits, int channel, int index)
{
    // Unsigned arithmetic, so the products may wrap around without undefined behaviour.
    auto h = (juce::uint32) index * 2654435761u ^ ((juce::uint32) channel * 40503u + 0x9e3779b9u);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The signed shift keeps the top bits and the sign: 16 bits shift by 16 and give -32768 to
    // 32767.
    return (int) (juce::int32) h >> (32 - bits);
}

float expectedFloat (int bits, int channel, int index)
{
    // For 16 bits the divisor is 32768, so -32768 gives -1.0 and 16384 gives 0.5.
    return (float) testSampleValue (bits, channel, index) / (float) (1 << (bits - 1));
}

void writeIntegerTestFile (const juce::File& file, int numChannels, int numSamples, int bits, double sampleRate)
{
    auto writer = makeWriter (file, numChannels, bits, sampleRate);
    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    constexpr int block = 65536;
    std::vector<std::vector<int>> data ((size_t) numChannels, std::vector<int> (block));
    // One entry more than there are channels, because the writer expects a null pointer to end the
    // list.
    std::vector<const int*> pointers ((size_t) numChannels + 1, nullptr);

    for (int start = 0; start < numSamples; start += block)
    {
        const int n = juce::jmin (block, numSamples - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The writer takes samples left-aligned in 32 bits, so a 16-bit 1 becomes 65536. The
            // cast avoids shifting a negative number.
            for (int i = 0; i < n; ++i)
                data[(size_t) ch][(size_t) i] = (int) ((juce::uint32) testSampleValue (bits, ch, start + i) << (32 - bits));

            pointers[(size_t) ch] = data[(size_t) ch].data();
        }

        ASSERT_TRUE (writer->write (pointers.data(), n));
    }
}

void writeFloatTestFile (const juce::File& file, int numChannels, int numSamples, double sampleRate,
                         const std::function<float (int, int)>& sample)
{
    const bool isFloatFormat = file.hasFileExtension (".ogg");
    auto writer = makeWriter (file, numChannels, isFloatFormat ? 32 : 24, sampleRate);

    // Only Ogg gets a second attempt, with 16 bits, if 32 were refused.
    if (writer == nullptr && isFloatFormat)
        writer = makeWriter (file, numChannels, 16, sampleRate);

    ASSERT_NE (writer, nullptr) << file.getFullPathName();

    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer (numChannels, block);

    for (int start = 0; start < numSamples; start += block)
    {
        // The last block may be short: 100000 samples go out as 65536 and 34464.
        const int n = juce::jmin (block, numSamples - start);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, sample (ch, start + i));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, n));
    }
}
} // namespace plakoris::test
