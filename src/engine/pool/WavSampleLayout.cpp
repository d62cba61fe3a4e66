/*
 * Finds the sample frames in a WAV file and turns blocks of them into float channels. find walks
 * the chunks with readAt, takes the format from "fmt ", stops at "data" and returns a layout only
 * when it matches what JUCE's reader reports. convert then chooses a conversion from the layout's
 * fields: convert16 for common 16-bit files, convertChannels with a small per-sample function for
 * the rest. It checks none of those fields again, so a layout should come from find.
 */
#include "engine/pool/WavSampleLayout.h"

#include "engine/pool/RegularFileInputStream.h"

#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace VxLib
{
namespace
{
juce::uint32 littleEndian32 (const unsigned char* p) noexcept
{
    // Built byte by byte, so the result depends neither on the host's byte order nor on the
    // alignment of p. Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

int littleEndian16 (const unsigned char* p) noexcept
{
    return (int) p[0] | ((int) p[1] << 8);
}

bool hasId (const unsigned char* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;

/** 16-bit samples of a mono or stereo file, the most common layouts, with the frame size
    known to the compiler so that it converts several frames at a time. */
template <int Channels>
void convert16 (const char* frames, int numFrames, juce::AudioBuffer<float>& destination, int destStart) noexcept
{
    float* d[Channels];

    for (int ch = 0; ch < Channels; ++ch)
        d[ch] = destination.getWritePointer (ch, destStart);

    int i = 0;

#if JUCE_USE_SSE_INTRINSICS
    // Eight frames at a time: each 16-bit sample widened to 32 bits, converted and scaled
    // in the lanes of a vector, a stereo pair's samples then sorted into their channels.
    const __m128 scale = _mm_set1_ps (1.0f / 32768.0f);
    const auto toFloats = [scale] (__m128i samples, bool upper)
    {
        // Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the
        // arithmetic shift brings it down with its sign: 0x8000 becomes 0x80008000, then -32768,
        // and scales to -1.0.
        const __m128i doubled = upper ? _mm_unpackhi_epi16 (samples, samples) : _mm_unpacklo_epi16 (samples, samples);
        return _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (doubled, 16)), scale);
    };

    for (; i + 8 <= numFrames; i += 8)
    {
        // Eight frames fill one 16-byte vector in mono and two in stereo. The loads are the
        // unaligned kind, as frames may start at any address.
        const auto* block = reinterpret_cast<const __m128i*> (frames + (size_t) i * Channels * sizeof (juce::int16));

        for (int k = 0; k < Channels; ++k)
        {
            const __m128i samples = _mm_loadu_si128 (block + k);
            const __m128 first = toFloats (samples, false), second = toFloats (samples, true);

            if constexpr (Channels == 1)
            {
                _mm_storeu_ps (d[0] + i, first);
                _mm_storeu_ps (d[0] + i + 4, second);
            }
            else
            {
                // Vector k holds frames 4k to 4k + 3 as left and right in turn. first is L0 R0 L1
                // R1 and second L2 R2 L3 R3; lanes 0 and 2 of both give the left channel, lanes 1
                // and 3 the right.
                _mm_storeu_ps (d[0] + i + 4 * k, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (d[1] + i + 4 * k, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        }
    }
#endif

    // Takes the frames left over, at most seven after the vector loop or the whole block without
    // SSE, with the same scale so that both loops give equal values.
    for (; i < numFrames; ++i)
    {
        juce::int16 frame[Channels];
        std::memcpy (frame, frames + (size_t) i * sizeof (frame), sizeof (frame));

        for (int ch = 0; ch < Channels; ++ch)
            d[ch][i] = (float) frame[ch] * (1.0f / 32768.0f);
    }
}

template <typename SampleToFloat>
void convertChannels (const WavSampleLayout& layout, const char* frames, int numFrames, juce::AudioBuffer<float>& destination,
                      int destStart, SampleToFloat&& toFloat) noexcept
{
    // File channels beyond the destination's are skipped, and destination channels beyond the
    // file's are left as they were.
    const int channels = juce::jmin (layout.numChannels, destination.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel is a pass of its own: p starts at the channel's first sample and steps over
        // whole frames.
        const auto* p = reinterpret_cast<const unsigned char*> (frames) + ch * layout.bytesPerSample;
        float* d = destination.getWritePointer (ch, destStart);

        for (int i = 0; i < numFrames; ++i, p += layout.bytesPerFrame)
            d[i] = toFloat (p);
    }
}
} // namespace

std::optional<WavSampleLayout> WavSampleLayout::find (RegularFileInputStream& stream, const juce::AudioFormatReader& reader)
{
    const juce::int64 fileLength = stream.getTotalLength();
    unsigned char header[12] {};

    // The size field in bytes 4 to 7 is not used; the walk is bounded by the real file length
    // instead.
    if (stream.readAt (reinterpret_cast<char*> (header), 12, 0) != 12
        || ! (hasId (header, "RIFF") || hasId (header, "RF64")) || ! hasId (header + 8, "WAVE"))
        return {};

    WavSampleLayout layout;
    int formatTag = 0, bitsPerSample = 0;
    bool formatFound = false;
    juce::int64 position = 12;

    for (;;)
    {
        unsigned char chunk[8] {};

        if (position + 8 > fileLength || stream.readAt (reinterpret_cast<char*> (chunk), 8, position) != 8)
            return {};

        // Unsigned 32 bits held in 64, so position cannot go backwards and the walk ends at the
        // latest at the file's end. A chunk of 5 bytes moves position on by 8 + 5 + 1 = 14.
        const juce::int64 size = littleEndian32 (chunk + 4);

        if (hasId (chunk, "data"))
        {
            // Without a format the frames cannot be described, so "data" before "fmt " gives no
            // layout.
            if (! formatFound)
                return {};

            // The chunk's own size is not consulted; the check against the file's end below uses
            // the reader's length.
            layout.dataStart = position + 8;
            break;
        }

        if (hasId (chunk, "fmt "))
        {
            unsigned char format[40] {};
            // Sixteen bytes hold the fields read below; up to 40 are fetched to reach the
            // sub-format, and a longer chunk is cut there.
            const int wanted = (int) juce::jmin ((juce::int64) sizeof (format), size);

            if (wanted < 16 || stream.readAt (reinterpret_cast<char*> (format), wanted, position + 8) != wanted)
                return {};

            formatTag = littleEndian16 (format);
            layout.numChannels = littleEndian16 (format + 2);
            layout.bytesPerFrame = littleEndian16 (format + 12);
            bitsPerSample = littleEndian16 (format + 14);

            // The extensible format names the real one in the first two bytes of its sub-format.
            if (formatTag == formatExtensible)
                formatTag = wanted >= 26 ? littleEndian16 (format + 24) : 0;

            formatFound = true;
        }

        // Chunks of odd size are followed by a pad byte.
        position += 8 + size + (size & 1);
    }

    layout.floatingPoint = formatTag == formatFloat;
    layout.bytesPerSample = bitsPerSample / 8;

    const bool supported = (formatTag == formatPcm && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32))
                           || (formatTag == formatFloat && bitsPerSample == 32);
    // The frame size must be exactly channels times sample bytes, which rules out padded samples:
    // 24-bit stereo in 8-byte frames fails, as 2 * 3 is 6. The last term refuses a file too short
    // for the frames the reader promises.
    const bool agrees = layout.numChannels == (int) reader.numChannels && bitsPerSample == (int) reader.bitsPerSample
                        && layout.floatingPoint == reader.usesFloatingPointData
                        && layout.bytesPerFrame == layout.numChannels * layout.bytesPerSample
                        && layout.dataStart + reader.lengthInSamples * layout.bytesPerFrame <= juce::jmax (fileLength, layout.dataStart);

    if (! supported || ! agrees || layout.numChannels <= 0)
        return {};

    return layout;
}

// frames must hold numFrames * bytesPerFrame bytes, and the destination must have room for
// numFrames samples from destStart on.
void WavSampleLayout::convert (const char* frames, int numFrames, juce::AudioBuffer<float>& destination, int destStart) const noexcept
{
    if (numFrames <= 0)
        return;

    if (floatingPoint)
    {
        convertChannels (*this, frames, numFrames, destination, destStart, [] (const unsigned char* p)
        {
            const auto bits = littleEndian32 (p);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        });
    }
#if JUCE_LITTLE_ENDIAN
    else if (bytesPerSample == 2 && numChannels == 2 && destination.getNumChannels() >= 2)
    {
        // Writes both channels without asking, hence the test for two in the destination; a stereo
        // file going into one channel takes the general 16-bit branch below.
        convert16<2> (frames, numFrames, destination, destStart);
    }
    else if (bytesPerSample == 2 && numChannels == 1)
    {
        convert16<1> (frames, numFrames, destination, destStart);
    }
#endif
    else if (bytesPerSample == 2)
    {
        // The cast to 16 bits restores the sign: 0xC000 is read as 49152, becomes -16384 and
        // scales to -0.5.
        convertChannels (*this, frames, numFrames, destination, destStart,
                         [] (const unsigned char* p) { return (float) (juce::int16) littleEndian16 (p) * (1.0f / 32768.0f); });
    }
    else if (bytesPerSample == 3)
    {
        convertChannels (*this, frames, numFrames, destination, destStart, [] (const unsigned char* p)
        {
            // The three bytes go into the top of the word so that their sign lands in bit 31; the
            // shift down by 8 then extends it. FF FF FF becomes 0xFFFFFF00, then -1.
            const auto value = (juce::int32) (((juce::uint32) p[0] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 24));
            return (float) (value >> 8) * (1.0f / 8388608.0f);
        });
    }
    else
    {
        convertChannels (*this, frames, numFrames, destination, destStart,
                         [] (const unsigned char* p) { return (float) (juce::int32) littleEndian32 (p) * (1.0f / 2147483648.0f); });
    }

    // With the clear mark still set, later JUCE calls could treat the new samples as silence.
    destination.setNotClear();
}
} // namespace VxLib
