/*
 * Runs one sounding voice: it holds the voice's settings, passes them on to its audio chain and
 * decides where a once-played voice starts its release. Pool and input voices are built from a
 * play plan action, while click voices are built idle and made ready by armClick for each click.
 * The setters store the value and then update the chain, so setOutputSampleRate can apply the
 * stored values again at a new rate. render leaves looping to the playback plug-in and sends
 * once-played voices through renderWithEndPoint. A voice without a plug-in has no chain, which the
 * methods shared with such voices check first.
 */
#include "engine/voices/PlayingVoice.h"
#include "foundation/RealtimeContext.h"

#include <cmath>
#include <limits>

namespace
{
/** trunc (seconds x rate) as a sample count, 0 for anything that is not a sensible time. */
int secondsToSamples (double seconds, double sampleRate) noexcept
{
    const double samples = std::trunc (seconds * sampleRate);

    if (! std::isfinite (samples) || samples <= 0.0)
        return 0;

    // Limited as a double, because casting a value beyond int's range is undefined.
    return (int) juce::jmin (samples, (double) std::numeric_limits<int>::max());
}

// Lowest output rate at which a click voice still reads its sound in few pieces.
constexpr double lowestExpectedOutputRate = 8000.0;
} // namespace

PlayingVoice::PlayingVoice (juce::int64 start, const VxLib::Trigger& firedBy,
                            std::unique_ptr<VxLib::PlaybackAudioPlugin> plugin,
                            const VxLib::PlayPlanAction& action, double rate)
    : loopMode (VxLib::PlayPlanAction::isLoopMode (action.playMode) ? looped : playOnce),
      itemId (action.atype == VxLib::PlayPlanAction::PlaySampleAction ? action.codeNum : -1),
      startTime (start),
      trigger (firedBy),
      pitch (action.pitch),
      crossFadeTime (action.xFadeTime),
      pan (action.pan),
      previousPan (action.pan),
      gain ((float) action.getGain()),
      previousGain (gain),
      highPass (action.highPassFrequency),
      lowPass (action.lowPassFrequency),
      startPosition (action.startPosition),
      endPosition (action.endPosition),
      preDelaySamples (secondsToSamples (action.preDelay, rate)),
      preDelay (action.preDelay),
      releaseTime (action.releaseTime),
      muteGroup (action.muteGroup),
      metronome (action.metronome),
      routing (action.routing),
      serial (nextSerial()),
      audioInput (action.atype == VxLib::PlayPlanAction::AudioInAction),
      sampleRate (rate)
{
    // Such a voice keeps its settings, but render leaves the buffer untouched and isFinished stays
    // false.
    if (plugin == nullptr)
        return;

    // The chain is built with maximumPitch, so the pitch has to be within its limits before the
    // resampling ratio is set.
    pitch = limitPitch (pitch);
    chain = std::make_unique<VxLib::SamplePlayItemAudioChain> (std::move (plugin), sampleRate, maximumPitch,
                                                                secondsToSamples (action.attackTime, sampleRate),
                                                                secondsToSamples (action.releaseTime, sampleRate));
    applyResamplingRatio();
    setHighPass (highPass);
    setLowPass (lowPass);

    const int length = chain->getPlugin().getLengthInSamples();
    // An end position that is not finite means the whole material. The result is a sample of the
    // material, not of the output.
    endSample = (int) juce::jlimit (0.0, (double) juce::jmax (0, length),
                                    std::isfinite (endPosition) ? std::trunc ((double) length * endPosition) : (double) length);
}

PlayingVoice::PlayingVoice (ClickSound sound, int maxOutputChannels)
    : clickSound (sound)
{
    std::unique_ptr<VxLib::AudioSampleBufferPlugin> plugin;

    if (sound == ClickSound::high)
        plugin = std::make_unique<VxLib::MetroNomeClickPluginHigh>();
    else
        plugin = std::make_unique<VxLib::MetroNomeClickPluginLow>();

    // Taken before the move below. The chain owns the plug-in, and this pointer lets armClick
    // rewind it.
    clickPlugin = plugin.get();
    chain = std::make_unique<VxLib::SamplePlayItemAudioChain> (std::move (plugin), lowestExpectedOutputRate, 1.0, 0, 0);
    routing.reserve (1, juce::jmax (1, maxOutputChannels));
    // The idle state of a click voice; armClick clears the flag.
    removeRequested = true;
}

PlayingVoice::~PlayingVoice()
{
    if (chain != nullptr)
        chain->getResampler().releaseResources();
}

juce::int64 PlayingVoice::nextSerial() noexcept
{
    // Counted up before it is returned, so the first serial is 1. The atomic counter gives each
    // caller its own number, whichever thread asks.
    static std::atomic<juce::int64> counter { 0 };
    return ++counter;
}

double PlayingVoice::limitPitch (double value) noexcept
{
    // Infinite values also become normal speed, rather than the nearest limit.
    if (! std::isfinite (value))
        return 1.0;

    return juce::jlimit (minimumPitch, maximumPitch, value);
}

//==============================================================================
void PlayingVoice::armClick (float clickGain, double outputSampleRate, const VxLib::VoiceRoutingMatrix& clickRouting,
                             double clickLowPass, int preDelayInSamples) noexcept
{
    // Precondition: the voice was built by the click constructor. A voice made from an action has
    // no click plug-in to rewind.
    jassert (clickPlugin != nullptr);

    loopMode = playOnce;
    itemId = -1;
    startTime = 0;
    trigger = VxLib::Trigger();
    sampleRate = outputSampleRate;
    pitch = 1.0;
    crossFadeTime = 0.0;
    pan = previousPan = 0.0;
    panChanged = false;
    gain = previousGain = clickGain;
    gainChanged = false;
    highPass = 0.0;
    startPosition = 0.0;
    endPosition = 1.0;
    preDelaySamples = juce::jmax (0, preDelayInSamples);
    // Worked out from the clamped sample count, so that both forms of the pre-delay agree.
    preDelay = outputSampleRate > 0.0 ? preDelaySamples / outputSampleRate : 0.0;
    preDelayCounter = 0;
    releaseTime = 0.0;
    muteGroup = VxLib::PlayPlanAction::noGroup;
    releasedByKey = false;
    metronome.on = false;
    routing.copyFrom (clickRouting, 1);
    // A reused voice gets a new serial, so its new click can be told apart from the one before.
    serial = nextSerial();
    clickCounter = 0;
    removeRequested = false;
    audioInput = false;

    // Removes what the previous click left behind: the play position, the samples in the resampler
    // and the filters' memory. Otherwise its tail could sound at the start of this click.
    clickPlugin->rewind();
    chain->getResampler().flushBuffers();
    chain->getHighPass().reset();
    chain->getLowPass().reset();
    // Needs the sample rate and pitch set above, as the filter calls after it need the rate.
    applyResamplingRatio();
    setHighPass (0.0);
    setLowPass (clickLowPass);

    // The lengths are set before restart, which chooses the stage by them and goes straight to
    // sustain without an attack. The state is then put back to attack. With no release length, the
    // release at the end point finishes the voice at once.
    auto& stage = chain->getGainStage();
    stage.attackLength = 0;
    stage.releaseLength = 0;
    stage.restart();
    stage.state = VxLib::AttackReleaseAudioPlugin::attack;

    // The sound is silent after 90 ms: the voice ends there and goes back to the idle
    // clicks, rather than playing the silent rest of its buffer.
    endSample = juce::jmin (clickPlugin->getLengthInSamples(), VxLib::MetroNomeClick::soundingSamples);
}

//==============================================================================
void PlayingVoice::applyResamplingRatio() noexcept
{
    if (chain == nullptr)
        return;

    const double materialRate = chain->getPlugin().getSampleRate();

    // The ratio is material samples per output sample: a click at 22050 Hz in a 44100 Hz output
    // gives 0.5 at pitch 1. With an unusable rate the resampler keeps its old ratio.
    if (materialRate != 0.0 && sampleRate > 0.0)
        chain->getResampler().setResamplingRatio (materialRate / sampleRate * pitch);
}

void PlayingVoice::setPitch (double newPitch) noexcept
{
    pitch = limitPitch (newPitch);
    applyResamplingRatio();
}

void PlayingVoice::setHighPass (double control) noexcept
{
    // Kept even without a chain, and read again when the output rate changes, since the filter's
    // setting depends on both.
    highPass = control;

    if (chain != nullptr)
        chain->getHighPass().setControlValue (control, sampleRate);
}

void PlayingVoice::setLowPass (double control) noexcept
{
    lowPass = control;

    if (chain != nullptr)
        chain->getLowPass().setControlValue (control, sampleRate);
}

void PlayingVoice::setEndPosition (double proportion) noexcept
{
    endPosition = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 1.0;

    if (chain == nullptr)
        return;

    auto& plugin = chain->getPlugin();
    const int length = juce::jmax (0, plugin.getLengthInSamples());
    // The end point is kept in two places: endSample serves once-played voices in
    // renderWithEndPoint, and the plug-in's own end point closes the loop. Both have to change
    // together.
    endSample = (int) juce::jlimit (0.0, (double) length, std::trunc ((double) length * endPosition));
    plugin.setEndProportion (endPosition);
}

void PlayingVoice::setOutputSampleRate (double newRate) noexcept
{
    // Written as a negated comparison so that NaN is turned away too.
    if (! (newRate > 0.0) || ! std::isfinite (newRate) || newRate == sampleRate)
        return;

    // Taken before sampleRate is overwritten; the calls further down then read the new rate. From
    // 44100 to 48000 Hz the factor is about 1.088, so a pre-delay of 4410 samples becomes 4800.
    const double factor = sampleRate > 0.0 ? newRate / sampleRate : 1.0;
    sampleRate = newRate;

    // Both counts scale alike, so a voice that has waited its pre-delay stays started.
    preDelaySamples = VxLib::AttackReleaseAudioPlugin::rescaleSamples (preDelaySamples, factor);
    preDelayCounter = VxLib::AttackReleaseAudioPlugin::rescaleSamples (preDelayCounter, factor);
    clickCounter = (juce::int64) std::llround ((double) clickCounter * factor);

    if (chain == nullptr)
        return;

    applyResamplingRatio();
    setHighPass (highPass);
    setLowPass (lowPass);
    chain->getGainStage().rescaleLengths (factor);
}

void PlayingVoice::startRelease() noexcept
{
    if (chain != nullptr)
        chain->getGainStage().startRelease();
}

void PlayingVoice::setReleaseTime (double seconds) noexcept
{
    releaseTime = seconds;

    if (chain != nullptr)
        chain->getGainStage().setReleaseLength (secondsToSamples (seconds, sampleRate));
}

bool PlayingVoice::isFinished() const noexcept
{
    return chain != nullptr && chain->getGainStage().state == VxLib::AttackReleaseAudioPlugin::finished;
}

juce::int64 PlayingVoice::getClickPosition() const noexcept
{
    // Without a chain the position counts output samples, otherwise samples of the material.
    // getClickGridRate makes the same choice, so position divided by that rate is a time in
    // seconds in both cases.
    if (chain == nullptr)
        return clickCounter;

    return (juce::int64) juce::jmax (0.0, std::floor (chain->getMaterialPosition()));
}

double PlayingVoice::getClickGridRate() const noexcept
{
    return chain != nullptr ? chain->getPlugin().getSampleRate() : sampleRate;
}

//==============================================================================
void PlayingVoice::render (juce::AudioBuffer<float>& buffer, int start, int count) noexcept PLAKORIS_NONBLOCKING
{
    if (chain == nullptr || count <= 0)
        return;

    // A looped voice has no release at its end point; the plug-in wraps there.
    if (loopMode == looped)
    {
        chain->render (buffer, start, count);
        return;
    }

    // A mode that is neither looped nor played once gives silence.
    if (loopMode != playOnce)
    {
        for (int ch = 0; ch < getNumChannels(); ++ch)
            buffer.clear (ch, start, count);

        return;
    }

    renderWithEndPoint (buffer, start, count);
}

// Splits the block at the output sample where the material reaches the end point, so that the
// release starts there and not at a block boundary.
void PlayingVoice::renderWithEndPoint (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    const double end = (double) endSample;
    const double position = chain->getMaterialPosition();
    const double ratio = chain->getResampler().getResamplingRatio();
    bool rendered = false;

    if (end >= position)
    {
        // The output sample at which the material reaches the end point, at this speed.
        const double untilEnd = std::ceil ((end - position) / ratio);

        // With the end at 1984, the position at 1900 and a ratio of 0.5, the end is 168 output
        // samples away. A block of 512 is rendered as 168 samples, then the release starts, then
        // the other 344 follow.
        if (untilEnd < (double) count)
        {
            const int k = (int) juce::jmax (0.0, untilEnd);
            chain->render (buffer, start, k);
            // Has to stand between the two render calls: the gain stage applies the release from
            // the next sample it processes. A release that is already running is not restarted.
            startRelease();
            chain->render (buffer, start + k, count - k);
            rendered = true;
        }
    }

    if (! rendered)
        chain->render (buffer, start, count);

    // An end point passed over without a release (a jump of the play position).
    auto& stage = chain->getGainStage();

    // Read after rendering, so the position is that of the block's end. An end point at the
    // material's full length is left out, as no material follows it that would need fading.
    if (endSample != chain->getPlugin().getLengthInSamples() && ! stage.isReleasingOrFinished()
        && chain->getMaterialPosition() >= end)
        startRelease();
}
