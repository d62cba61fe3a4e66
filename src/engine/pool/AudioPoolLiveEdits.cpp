// Edits of playing voices and the snapshot of the voices for the status display. Each edit
// holds the pool lock for one walk over the voice list; the next rendered block sees the
// whole edit.

#include "engine/pool/AudioPool.h"

#include <cmath>

namespace VxLib
{
namespace
{
// NaN fails both comparisons inside jlimit and would come out unchanged, so it is caught first.
// Infinity gives 0 as well, not the nearer bound, while 1.7 becomes 1.0 and -0.2 becomes 0.0.
double limitProportion (double value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
}

/** A value that the next block ramps to. Two edits before that block make one ramp from
    the value before the first edit to the second. */
template <typename Value>
void rampTo (Value& value, Value& previous, bool& changed, Value newValue) noexcept
{
    // The flag stays set until finishRamps clears it after rendering. With the gain at 1.0, edits
    // to 0.5 and then 0.2 before the next block leave `previous` at 1.0, so that block ramps from
    // 1.0 to 0.2. Taking 0.5 as the start would make the level jump.
    if (! changed)
        previous = value;

    changed = true;
    value = newValue;
}
} // namespace

// Calls `edit` with the pool lock held, once for each voice of the trigger. The audio thread needs
// the same lock to render, so `edit` has to be brief. A trigger without voices changes nothing.
template <typename Edit>
void AudioPool::editVoicesOfTrigger (const Trigger& trigger, Edit&& edit)
{
    const MessageThreadLock sl (*this);

    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->trigger == trigger)
            edit (*voices[i]);
}

//==============================================================================
void AudioPool::setVoiceVolume (const Trigger& trigger, float linearGain)
{
    // Voices without a chain are included, because audio-input voices are mixed with the same gain
    // and pan ramps.
    editVoicesOfTrigger (trigger, [linearGain] (PlayingVoice& voice) { rampTo (voice.gain, voice.previousGain, voice.gainChanged, linearGain); });
}

void AudioPool::setVoicePan (const Trigger& trigger, double pan)
{
    // A value that is not finite becomes the centre. At 0.5, panFactor halves the first output
    // reached and leaves the second at full level.
    const double limited = std::isfinite (pan) ? juce::jlimit (-1.0, 1.0, pan) : 0.0;
    editVoicesOfTrigger (trigger, [limited] (PlayingVoice& voice) { rampTo (voice.pan, voice.previousPan, voice.panChanged, limited); });
}

void AudioPool::setVoicePitch (const Trigger& trigger, double pitch)
{
    editVoicesOfTrigger (trigger, [pitch] (PlayingVoice& voice)
    {
        if (voice.hasChain())
            voice.setPitch (pitch);
    });
}

void AudioPool::setVoiceHighPass (const Trigger& trigger, const double& control)
{
    // Read once before the walk, so all voices of the trigger get the same value even if the
    // referenced one changes meanwhile.
    const double value = control;
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice)
    {
        if (voice.hasChain())
            voice.setHighPass (value);
    });
}

void AudioPool::setVoiceLowPass (const Trigger& trigger, const double& control)
{
    const double value = control;
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice)
    {
        if (voice.hasChain())
            voice.setLowPass (value);
    });
}

void AudioPool::setVoiceAttack (const Trigger& trigger, double seconds)
{
    editVoicesOfTrigger (trigger, [seconds] (PlayingVoice& voice)
    {
        // The attack length lives in the chain's gain stage, so a voice without a chain has
        // nowhere to keep it.
        if (! voice.hasChain())
            return;

        // Whole samples at the voice's own rate: 0.01001 s at 44100 Hz is 441.441, stored as 441.
        // Negative, NaN and infinite results give 0, and a huge finite one is capped before the
        // cast, which is undefined for a double outside the range of int.
        const double samples = std::trunc (voice.getSampleRate() * seconds);
        voice.getChain()->getGainStage().attackLength = std::isfinite (samples) && samples > 0.0
                                                            ? (int) juce::jmin (samples, (double) std::numeric_limits<int>::max())
                                                            : 0;
    });
}

void AudioPool::setVoiceRelease (const Trigger& trigger, double seconds)
{
    editVoicesOfTrigger (trigger, [seconds] (PlayingVoice& voice) { voice.setReleaseTime (seconds); });
}

void AudioPool::setVoiceStartPosition (const Trigger& trigger, double proportion)
{
    const double value = limitProportion (proportion);
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice)
    {
        if (! voice.hasChain())
            return;

        // Kept in the voice as well as in the plugin, because getPlayingVoicesInfo reports the
        // voice's copy.
        voice.startPosition = value;
        voice.getChain()->getPlugin().setStartProportion (value);
    });
}

void AudioPool::setVoiceEndPosition (const Trigger& trigger, double proportion)
{
    // The fallback is 1.0 here, not the 0.0 of limitProportion, so a value that is not finite
    // means the end of the file and not an empty range at its start.
    const double value = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 1.0;
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice)
    {
        if (voice.hasChain())
            voice.setEndPosition (value);
    });
}

void AudioPool::setVoiceCrossFadeTime (const Trigger& trigger, double seconds)
{
    const double value = std::isfinite (seconds) ? juce::jmax (0.0, seconds) : 0.0;
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice)
    {
        if (! voice.hasChain())
            return;

        voice.crossFadeTime = value;
        voice.getChain()->getPlugin().setCrossFadeTime (value);
    });
}

void AudioPool::setVoiceCrossFadeConstantPower (const Trigger& trigger, bool constantPower)
{
    editVoicesOfTrigger (trigger, [constantPower] (PlayingVoice& voice)
    {
        if (voice.hasChain())
            voice.getChain()->getPlugin().setConstantPowerCrossFade (constantPower);
    });
}

void AudioPool::setVoiceChannelMatrix (const Trigger& trigger, const ChannelMixerArray<float>& matrix)
{
    swapInMatrixCopies (trigger, matrix, [] (PlayingVoice& voice) -> VoiceRoutingMatrix& { return voice.routing; });
}

// `matrixOf` returns a reference to the matrix to replace, which lets the voice routing and the
// click routing share this procedure.
template <typename MatrixOf>
void AudioPool::swapInMatrixCopies (const Trigger& trigger, const ChannelMixerArray<float>& matrix, MatrixOf&& matrixOf)
{
    // One copy per voice is made with no lock held and swapped in under it; the voices'
    // old matrices are freed after it. Voices started meanwhile are caught by another round.
    const VoiceRoutingMatrix prepared (matrix);

    // If two voices are counted and a third joins before the second walk, two are swapped and the
    // third finds no copy left. The next round counts three and swaps all of them again, which
    // does no harm as the copies are equal. There are at most eight rounds.
    for (int round = 0; round < 8; ++round)
    {
        size_t count = 0;

        {
            const MessageThreadLock sl (*this);

            for (const auto& voice : voices)
                if (voice->trigger == trigger)
                    ++count;
        }

        // Declared outside the locked block below, so the old matrices swapped into it are
        // destroyed only after the lock is released. If voices have gone since the count, the
        // spare copies are freed unused.
        std::vector<VoiceRoutingMatrix> copies (count, prepared);
        bool complete = true;

        {
            const MessageThreadLock sl (*this);
            size_t next = 0;

            for (size_t i = voices.size(); i-- > 0;)
            {
                if (! (voices[i]->trigger == trigger))
                    continue;

                if (next == copies.size())
                {
                    complete = false;
                    break;
                }

                std::swap (matrixOf (*voices[i]), copies[next++]);
            }
        }

        if (complete)
            return;
    }
}

void AudioPool::setVoiceClickVolume (const Trigger& trigger, double decibels, bool minusInfinity)
{
    editVoicesOfTrigger (trigger, [decibels, minusInfinity] (PlayingVoice& voice)
    {
        voice.metronome.volume = decibels;
        voice.metronome.volumeIsMinusInfinity = minusInfinity;
    });
}

void AudioPool::setVoiceClickBpm (const Trigger& trigger, double bpm)
{
    // Stored as given. scheduleClicks starts no clicks while hasValidGrid rejects the settings,
    // and the status snapshot copes with a tempo of 0.
    editVoicesOfTrigger (trigger, [bpm] (PlayingVoice& voice) { voice.metronome.bpm = bpm; });
}

void AudioPool::setVoiceClickOn (const Trigger& trigger, bool on)
{
    // A voice without a chain goes on counting samples while its clicks are off, so turning them
    // on joins the running grid and does not begin a new one.
    editVoicesOfTrigger (trigger, [on] (PlayingVoice& voice) { voice.metronome.on = on; });
}

void AudioPool::setVoiceClickOffset (const Trigger& trigger, double seconds)
{
    editVoicesOfTrigger (trigger, [seconds] (PlayingVoice& voice) { voice.metronome.offset = seconds; });
}

void AudioPool::setVoiceClickBeat (const Trigger& trigger, int beat)
{
    // Divides the tempo's quarter notes: at 120 bpm, 4 gives a click every 0.5 s and 8 one every
    // 0.25 s.
    editVoicesOfTrigger (trigger, [beat] (PlayingVoice& voice) { voice.metronome.beat = beat; });
}

void AudioPool::setVoiceClickBar (const Trigger& trigger, int bar)
{
    // Counted in clicks, not in seconds: with 4, the clicks numbered 0, 4, 8 and so on are high
    // and those between are low and quieter.
    editVoicesOfTrigger (trigger, [bar] (PlayingVoice& voice) { voice.metronome.bar = bar; });
}

void AudioPool::setVoiceClickLowPass (const Trigger& trigger, const double& control)
{
    const double value = control;
    editVoicesOfTrigger (trigger, [value] (PlayingVoice& voice) { voice.metronome.lowPassFrequency = value; });
}

void AudioPool::setVoiceClickChannelMatrix (const Trigger& trigger, const ChannelMixerArray<float>& matrix)
{
    swapInMatrixCopies (trigger, matrix, [] (PlayingVoice& voice) -> VoiceRoutingMatrix& { return voice.metronome.mixConfig; });
}

//==============================================================================
void AudioPool::removeVoicesOfTrigger (const Trigger& trigger)
{
    {
        const MessageThreadLock sl (*this);

        // Walking from the end keeps the indexes still to be visited valid when a voice is taken
        // out.
        for (size_t i = voices.size(); i-- > 0;)
            if (voices[i]->trigger == trigger)
                retireVoiceAt (i);
    }

    // Freeing waits until the lock is released and is left to the message thread. Voices retired
    // from another thread stay until a later call of freeRetiredVoices, such as the one in
    // getPlayingVoicesInfo.
    if (isMessageThread())
        freeRetiredVoices();
}

void AudioPool::retriggerReleasingVoices (const Trigger& trigger)
{
    editVoicesOfTrigger (trigger, [] (PlayingVoice& voice)
    {
        if (! voice.releasedByKey)
            return;

        if (voice.hasChain())
            voice.getChain()->getGainStage().restart();

        // Has to happen under the same lock as the restart: removeFinishedVoices retires a
        // finished voice as soon as this flag is false.
        voice.releasedByKey = false;
    });
}

bool AudioPool::hasKeptVoice (const Trigger& trigger)
{
    const MessageThreadLock sl (*this);

    for (size_t i = voices.size(); i-- > 0;)
    {
        const auto& voice = *voices[i];

        // These are the voices that removeFinishedVoices spares for a retrigger: faded out and
        // silent, but still in the list because a key released them.
        if (voice.trigger == trigger && voice.hasChain() && voice.releasedByKey && voice.isFinished())
            return true;
    }

    return false;
}

// Moves a single voice, named by the serial that getPlayingVoicesInfo reports, where a trigger
// could match several. A proportion that is not finite moves it to the start.
void AudioPool::setVoicePlayPosition (juce::int64 serial, double proportion)
{
    const double value = limitProportion (proportion);
    const MessageThreadLock sl (*this);

    for (size_t i = voices.size(); i-- > 0;)
    {
        auto& voice = *voices[i];

        if (voice.serial != serial || ! voice.hasChain())
            continue;

        voice.getChain()->getPlugin().setPlayPositionProportion (value);

        // What the resampler had read ahead belongs to the old place.
        voice.getChain()->getResampler().flushBuffers();
    }
}

void AudioPool::fadeOutQueueVoices (int queueId)
{
    const MessageThreadLock sl (*this);

    for (size_t i = voices.size(); i-- > 0;)
    {
        auto& voice = *voices[i];

        if (voice.trigger.getType() != Trigger::QueueItemTrigger || voice.trigger.getQueueId() != queueId)
            continue;

        // Without a chain there is nothing to fade, so the voice is only marked, and
        // removeFinishedVoices retires it at the end of the next rendered block.
        if (voice.hasChain())
            voice.startRelease();
        else
            voice.removeRequested = true;
    }
}

void AudioPool::changeVoiceTrigger (const Trigger& oldTrigger, const Trigger& newTrigger)
{
    // Copied before the lock is taken, so the matching voices all get the value that newTrigger
    // had when the call began.
    const Trigger target (newTrigger);
    editVoicesOfTrigger (oldTrigger, [&target] (PlayingVoice& voice) { voice.trigger = target; });
}

//==============================================================================
std::vector<AudioPool::PlayingVoiceInfo> AudioPool::getPlayingVoicesInfo()
{
    freeRetiredVoices();

    std::vector<PlayingVoiceInfo> result;
    // Reserved before locking, so that push_back never has to grow the vector while the audio
    // thread may be waiting. With 10 voices there is room for 18 plus twice clickVoicesPerSound,
    // one share each for high and low clicks.
    result.reserve ((size_t) getNumVoices() + 2 * (size_t) clickVoicesPerSound + 8);

    // Clicks may join while the lock is not held; they are at most all the click voices.
    const MessageThreadLock sl (*this);

    for (const auto& voicePtr : voices)
    {
        // Stops at the reserved size; voices beyond it are left out of this snapshot.
        if (result.size() == result.capacity())
            break;

        const auto& voice = *voicePtr;
        PlayingVoiceInfo info;
        info.itemId = voice.itemId;
        info.startPosition = voice.startPosition;
        info.endPosition = voice.endPosition;
        info.trigger = voice.trigger;
        info.releasedByKey = voice.releasedByKey;
        info.looping = voice.loopMode == PlayingVoice::looped;
        info.serial = voice.serial;

        if (auto* chain = voice.getChain())
        {
            const auto& plugin = chain->getPlugin();
            info.progress = plugin.getPlayPositionProportion();

            if (voice.getSampleRate() != 0.0 && plugin.getSampleRate() > 0.0)
                info.lengthSeconds = (float) (plugin.getLengthInSamples() / plugin.getSampleRate());

            // A voice whose file cannot be had where it plays is shown as silent as it is.
            const auto sourceLevel = plugin.getSourceLevel();
            info.sourceMissing = sourceLevel <= 0.0f;
            info.attackProgress = chain->getGainStage().getAttackProgress() * sourceLevel;
            info.releaseProgress = chain->getGainStage().getReleaseProgress();
        }
        else
        {
            // Progress within one quarter note, counted in output samples. At 48000 Hz and 120 bpm
            // the period is 24000, so a counter of 30000 leaves 6000 and shows 0.25. A tempo of 0
            // gives no finite period, and the display then stays at 0.5.
            const double period = voice.getSampleRate() * 60.0 / voice.metronome.bpm;
            info.progress = period > 0.0 && std::isfinite (period)
                                ? (float) (std::fmod ((double) voice.clickCounter, period) / period)
                                : 0.5f;
        }

        result.push_back (info);
    }

    return result;
}
} // namespace VxLib
