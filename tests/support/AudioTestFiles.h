#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace plakoris::test
{
/** Integer test signal: a fixed pseudo-random sample in the full range of `bits` bits for
    every (channel, index). Read back from a lossless file it must be exactly
    expectedFloat(bits, ...). */
int testSampleValue (int bits, int channel, int index);

/** The float a lossless reader must give for testSampleValue: value / 2^(bits - 1). */
float expectedFloat (int bits, int channel, int index);

/** Writes an audio file whose format follows the extension (.wav .bwf .aif .aiff .flac)
    holding testSampleValue samples. */
void writeIntegerTestFile (const juce::File& file, int numChannels, int numSamples, int bits = 16,
                           double sampleRate = 44100.0);

/** Writes a float signal (sample(channel, index)) into a file of any of the writable
    formats; Ogg Vorbis at its highest quality. */
void writeFloatTestFile (const juce::File& file, int numChannels, int numSamples, double sampleRate,
                         const std::function<float (int, int)>& sample);

} // namespace plakoris::test
