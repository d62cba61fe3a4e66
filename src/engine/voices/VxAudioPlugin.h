#pragma once

#include "foundation/RestoreableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/** The range of a block that one call of VxAudioPlugin::process works on. Every caller in
    the engine passes the same buffer as input and output: the stages work in place. */
struct VxAudioPluginProcessInfomation
{
    VxAudioPluginProcessInfomation() = default;
    VxAudioPluginProcessInfomation (int start, int count, juce::AudioBuffer<float>* in, juce::AudioBuffer<float>* out) noexcept
        : startSample (start), numSamples (count), inputBuffer (in), outputBuffer (out)
    {
    }

    virtual ~VxAudioPluginProcessInfomation() = default;

    int startSample = 0;
    int numSamples = 0;
    juce::AudioBuffer<float>* inputBuffer = nullptr;
    juce::AudioBuffer<float>* outputBuffer = nullptr;
};

/** A light-weight processing stage of a voice.

    Threads: process, prepareToPlay and releaseResources run on the audio thread inside the
    pool's rendering pass, which holds the pool lock; whoever changes a stage's settings
    from the message thread holds the same lock. process must not allocate or block.
    The stages of the engine keep no settings of their own in the state tree.
*/
class VxAudioPlugin : public RestoreableObject
{
public:
    ~VxAudioPlugin() override = default;

    /** Renders or transforms the described range. Real-time safe. */
    virtual void process (const VxAudioPluginProcessInfomation& info) = 0;

    virtual void prepareToPlay (int samplesPerBlock, double sampleRate) {}
    virtual void releaseResources() {}

protected:
    void store() override {}
    void restore() override {}
};

/** A stage that produces audio from stored material and ignores what the block held.

    The play position counts samples from the material's first sample. The queries and the
    setters run under the pool lock (message thread for edits and snapshots, audio thread
    while rendering); they allocate nothing.
*/
class PlaybackAudioPlugin : public VxAudioPlugin
{
public:
    /** Play position / length; exactly 1 once the position has reached the length. */
    virtual float getPlayPositionProportion() const = 0;
    virtual int getLengthInSamples() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int getNumChannels() const = 0;
    virtual int getPlayPosition() const { return playPosition; }

    virtual void setEndProportion (double) {}
    virtual void setStartProportion (double) {}
    virtual void setPlayPositionProportion (double) {}
    virtual void setCrossFadeTime (double) {}
    virtual void setConstantPowerCrossFade (bool) {}

    bool isLooping() const noexcept { return loop; }

    /** How much of its material the stage lets through now, 0..1: below 1 while it fades
        around audio it cannot have (a file that cannot be read), 0 while it plays none. */
    virtual float getSourceLevel() const { return 1.0f; }

    /** Silent samples produced since a once-played material ended: with the play position
        they give how far the reader of this stage has read. */
    juce::int64 getSamplesBeyondEnd() const noexcept { return samplesBeyondEnd; }

protected:
    bool loop = false;
    int playPosition = 0;
    juce::int64 samplesBeyondEnd = 0;
};
} // namespace VxLib
