#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <exception>

namespace VxLib
{
/** The audio of one loaded part: channel count x sample count floats with the file's sample
    rate. Owned by its part; built by the loader on the pool thread and read by the audio
    thread under the part's read lock once installed. */
class AudioSampleBufferVx : public juce::AudioBuffer<float>
{
public:
    AudioSampleBufferVx (int numChannels, int numSamples, double fileSampleRate)
        : juce::AudioBuffer<float> (numChannels, numSamples), sampleRate (fileSampleRate)
    {
    }

    virtual ~AudioSampleBufferVx() = default;

    juce::String name;
    double sampleRate = 0.0;
    int tag = -1;
};

/** The memory for a part's audio could not be obtained. */
class MemoryException : public std::exception
{
public:
    const char* what() const noexcept override { return "part memory could not be obtained"; }
};
} // namespace VxLib
