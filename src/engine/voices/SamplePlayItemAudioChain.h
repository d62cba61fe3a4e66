#pragma once

#include "engine/voices/AttackReleaseAudioPlugin.h"
#include "engine/voices/VoiceFilterSource.h"
#include "engine/voices/VoiceResampler.h"
#include "engine/voices/VxAudioPluginToAudioSourceWrapper.h"

#include <memory>

namespace VxLib
{
/** The processing chain of one voice: playback plug-in -> source wrapper -> resampler ->
    high-pass -> low-pass -> attack/release gain stage. The chain owns every stage; no stage
    owns its input.

    Every stage is built and sized at construction (message thread), so rendering allocates
    nothing, whatever the block length, pitch or channel count. The chain works on its own
    number of channels (the material's) and leaves further channels of a buffer untouched.

    Threads: render runs on the audio thread under the pool lock; the voice changes the
    stages' settings under the same lock.
*/
class SamplePlayItemAudioChain
{
public:
    /** `sampleRate` is the rate the chain runs at; `maximumPitch` sizes the resampler so
        that any pitch up to it is served in few reads. */
    SamplePlayItemAudioChain (std::unique_ptr<PlaybackAudioPlugin> plugin, double sampleRate, double maximumPitch,
                              int attackLength, int releaseLength);
    virtual ~SamplePlayItemAudioChain() = default;

    /** Renders the range through every stage into the first getNumChannels() channels. */
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    /** The material sample that the next output sample plays (fractional), for a plug-in
        that plays once. For a loop it is approximate around the loop seam. */
    double getMaterialPosition() const noexcept;

    /** Once-played material whose last sample has been rendered. */
    bool hasPlayedToEnd() const noexcept;

    PlaybackAudioPlugin& getPlugin() const noexcept { return *playbackPlugin; }
    AttackReleaseAudioPlugin& getGainStage() const noexcept { return *gainStage; }
    VoiceResampler& getResampler() const noexcept { return *resampler; }
    VoiceFilterSource& getHighPass() const noexcept { return *highPass; }
    VoiceFilterSource& getLowPass() const noexcept { return *lowPass; }

    /** Working samples per channel of the resampler for a chain at these rates. */
    static int resamplerBufferSize (double materialRate, double sampleRate, double maximumPitch) noexcept;

private:
    // Destroyed in reverse order: wrapper, plug-in, resampler, low-pass, high-pass, gain.
    std::unique_ptr<AttackReleaseAudioPlugin> gainStage;
    std::unique_ptr<VoiceFilterSource> highPass;
    std::unique_ptr<VoiceFilterSource> lowPass;
    std::unique_ptr<VoiceResampler> resampler;
    std::unique_ptr<PlaybackAudioPlugin> playbackPlugin;
    std::unique_ptr<VxAudioPluginToAudioSourceWrapper> sourceWrapper;
    int numChannels = 1;

    JUCE_DECLARE_NON_COPYABLE (SamplePlayItemAudioChain)
};
} // namespace VxLib
