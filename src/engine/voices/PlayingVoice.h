#pragma once

#include "engine/voices/AudioSampleBufferPlugin.h"
#include "engine/voices/SamplePlayItemAudioChain.h"
#include "engine/voices/VoiceRoutingMatrix.h"
#include "model/PlayPlanAction.h"
#include "model/Trigger.h"

#include <atomic>
#include <memory>

/** One sounding, waiting or silently kept instance of an item in the audio pool: the
    item's settings copied when it started, its processing chain (when it plays material),
    and the per-block state of its fades, ramps, pre-delay and click track.

    A voice without a chain ("Metronome", "Audio In Trough", or a file that is not open)
    makes no sound of its own; it lives until something asks for its removal.

    Click voices are made once by the pool and re-armed for every click (armClick), so a
    click starts on the audio thread without allocating.

    Threads: constructed on the message thread (or, for MIDI-started actions, wherever the
    action runs) before it joins the pool's voice list; from then on read and written only
    under the pool lock: rendered by the audio thread, edited by the message thread. None
    of the calls below allocates except the constructors.
*/
class PlayingVoice
{
public:
    enum class ClickSound
    {
        none,
        high,
        low
    };

    /** A voice for an action. The plug-in (may be null) becomes the start of the chain;
        without one the voice has no chain. Allocates. */
    PlayingVoice (juce::int64 startTime, const VxLib::Trigger& trigger,
                  std::unique_ptr<VxLib::PlaybackAudioPlugin> plugin,
                  const VxLib::PlayPlanAction& action, double sampleRate);

    /** A click voice playing one of the two clave sounds; routes to at most
        `maxOutputChannels` outputs. Idle until armClick. Allocates. */
    PlayingVoice (ClickSound sound, int maxOutputChannels);

    ~PlayingVoice();

    /** Turns an idle click voice into a new voice that plays its sound once: the given gain,
        routing (its first row), click low-pass and pre-delay in output samples. Real-time
        safe. */
    void armClick (float gain, double outputSampleRate, const VxLib::VoiceRoutingMatrix& clickRouting,
                   double clickLowPass, int preDelayInSamples) noexcept;

    //==============================================================================
    /** Renders `count` samples of the chain into the first getNumChannels() channels of the
        buffer from `start` on; starts the release where the end point falls (play once).
        Nothing without a chain. */
    void render (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    /** A ready voice (built ahead, never rendered) starts now: it takes the start time
        and a serial of its own. Real-time safe. */
    void renew (juce::int64 newStartTime) noexcept
    {
        startTime = newStartTime;
        serial = nextSerial();
    }

    /** With a chain: the gain stage's release (or silence at once without a release). */
    void startRelease() noexcept;

    /** A new release time; a running release continues at the same relative point. */
    void setReleaseTime (double seconds) noexcept;

    void setHighPass (double control) noexcept;
    void setLowPass (double control) noexcept;

    /** Limited to 0.01 .. 20; sets the resampling ratio of the chain. */
    void setPitch (double newPitch) noexcept;

    /** The end point as a fraction of the material, limited to 0..1. */
    void setEndPosition (double proportion) noexcept;

    /** The output runs at another rate (a device came back with another one): speed and
        pitch, the filters' corners, the fades, the rest of the pre-delay and the click
        grid of a voice without a chain keep their length in seconds from the next
        rendered sample on. A rate that is not positive is ignored. Real-time safe. */
    void setOutputSampleRate (double newRate) noexcept;

    /** The output rate the voice runs at: its chain's stages, fades and pre-delay are made
        for it. Changed only by setOutputSampleRate (and armClick), which keep them in step. */
    double getSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    bool hasChain() const noexcept { return chain != nullptr; }
    VxLib::SamplePlayItemAudioChain* getChain() const noexcept { return chain.get(); }
    int getNumChannels() const noexcept { return chain != nullptr ? chain->getNumChannels() : 0; }

    /** With a chain: the gain stage has finished. */
    bool isFinished() const noexcept;

    /** Still in its pre-delay. */
    bool isWaiting() const noexcept { return preDelayCounter < preDelaySamples; }

    /** With a chain: the played material has ended. */
    bool hasPlayedToEnd() const noexcept { return chain != nullptr && chain->hasPlayedToEnd(); }

    /** Where the click grid is read: the material sample being played (with a chain) or the
        output samples rendered so far (without). */
    juce::int64 getClickPosition() const noexcept;

    /** The rate of the click grid: the material's rate with a chain, else the output rate. */
    double getClickGridRate() const noexcept;

    ClickSound getClickSound() const noexcept { return clickSound; }

    static double limitPitch (double pitch) noexcept;

    /** The lowest pitch, as the single-precision value the item editor works with. */
    static constexpr double minimumPitch = (double) 0.01f;
    static constexpr double maximumPitch = 20.0;

    //==============================================================================
    std::unique_ptr<VxLib::SamplePlayItemAudioChain> chain;
    int loopMode = 1;
    int itemId = -1;
    juce::int64 startTime = 0;
    VxLib::Trigger trigger;
    double pitch = 1.0;
    double crossFadeTime = 0.0;
    double pan = 0.0;
    double previousPan = 0.0;
    bool panChanged = false;
    float gain = 1.0f;
    float previousGain = 1.0f;
    bool gainChanged = false;
    double highPass = 0.0;
    double lowPass = 1.0;
    double startPosition = 0.0;
    double endPosition = 1.0;
    int endSample = 0;
    int preDelaySamples = 0;
    int preDelayCounter = 0;
    double preDelay = 0.0;
    double releaseTime = 0.0;
    int muteGroup = VxLib::PlayPlanAction::noGroup;
    bool releasedByKey = false;
    VxLib::VoiceClickTrack metronome;
    VxLib::VoiceRoutingMatrix routing;
    juce::int64 serial = 0;
    juce::int64 clickCounter = 0;
    bool removeRequested = false;
    bool audioInput = false;

    enum LoopMode
    {
        playOnce = 1,
        looped = 2
    };

private:
    void applyResamplingRatio() noexcept;
    void renderWithEndPoint (juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    static juce::int64 nextSerial() noexcept;

    double sampleRate = 0.0;
    ClickSound clickSound = ClickSound::none;
    VxLib::AudioSampleBufferPlugin* clickPlugin = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PlayingVoice)
};
