#pragma once

#include "engine/voices/MetroNomeClick.h"
#include "engine/voices/VxAudioPlugin.h"

namespace VxLib
{
/** Plays one audio buffer that it does not own, once (the rest of the block silent after
    its end) or looped. A mono buffer fills every channel of the block; further block
    channels repeat the buffer's last channel.

    Threads: as every playback stage (audio thread under the pool lock; queries and
    restart under the same lock). Allocates nothing. The buffer outlives the plug-in.
*/
class AudioSampleBufferPlugin : public PlaybackAudioPlugin
{
public:
    AudioSampleBufferPlugin (const juce::AudioBuffer<float>& bufferToPlay, double bufferSampleRate, bool loop = false) noexcept;

    juce::Identifier getName() const override;
    void process (const VxAudioPluginProcessInfomation& info) override;

    float getPlayPositionProportion() const override;
    int getLengthInSamples() const override { return buffer->getNumSamples(); }
    double getSampleRate() const override { return sampleRate; }
    int getNumChannels() const override { return buffer->getNumChannels(); }

    /** Back to the first sample (a recycled click). */
    void rewind() noexcept
    {
        playPosition = 0;
        samplesBeyondEnd = 0;
    }

private:
    const juce::AudioBuffer<float>* buffer;
    double sampleRate;
};

/** The click on the first beat of a bar: plays the high clave. */
class MetroNomeClickPluginHigh : public AudioSampleBufferPlugin
{
public:
    MetroNomeClickPluginHigh();
    ~MetroNomeClickPluginHigh() override = default;
};

/** The click on the other beats: plays the low clave. */
class MetroNomeClickPluginLow : public AudioSampleBufferPlugin
{
public:
    MetroNomeClickPluginLow();
    ~MetroNomeClickPluginLow() override = default;
};
} // namespace VxLib
