// Executing actions: starting, stopping, muting, toggling and fading out voices, and the
// voice list's bookkeeping.

#include "engine/pool/AudioPool.h"

#include "engine/voices/CachedAudioBufferPlugin.h"
#include "model/TriggerActionMapping.h"

namespace VxLib
{
bool AudioPool::isMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

//==============================================================================
void AudioPool::retireVoiceAt (size_t index) noexcept
{
    jassert (index < voices.size());
    VoicePtr voice = std::move (voices[index]);
    voices.erase (voices.begin() + (std::ptrdiff_t) index);

    switch (voice->getClickSound())
    {
        case PlayingVoice::ClickSound::high: idleHighClicks.push_back (std::move (voice)); break;
        case PlayingVoice::ClickSound::low:  idleLowClicks.push_back (std::move (voice)); break;
        case PlayingVoice::ClickSound::none: retiredVoices.push_back (std::move (voice)); break;
    }
}

void AudioPool::retireAllVoices() noexcept
{
    for (size_t i = voices.size(); i-- > 0;)
        retireVoiceAt (i);
}

void AudioPool::makeRoomForOneVoice()
{
    const size_t idleClicks = idleHighClicks.size() + idleLowClicks.size();
    const size_t busyClicks = 2 * (size_t) clickVoicesPerSound - idleClicks;
    const size_t ordinaryVoices = voices.size() - busyClicks;

    // Both lists grow by doubling; a few pointers, so the audio thread waits only briefly.
    if (voices.capacity() < voices.size() + idleClicks + 1)
        voices.reserve (2 * (voices.size() + idleClicks + 1));

    if (retiredVoices.capacity() < retiredVoices.size() + ordinaryVoices + 1)
        retiredVoices.reserve (2 * (retiredVoices.size() + ordinaryVoices + 1));
}

void AudioPool::appendVoice (VoicePtr voice)
{
    makeRoomForOneVoice();

    if (voice->getNumChannels() > voiceScratch.getNumChannels())
        voiceScratch.setSize (voice->getNumChannels(), renderChunkSamples);

    voices.push_back (std::move (voice));
}

void AudioPool::freeRetiredVoices()
{
    size_t room = 0;

    {
        const juce::ScopedLock sl (poolLock);

        if (retiredVoices.empty())
            return;

        room = retiredVoices.capacity();
    }

    // The retired list keeps its room: it swaps with an empty list of the same room, and
    // the voices are freed after the lock is released.
    VoiceList toFree;
    toFree.reserve (room);

    {
        const juce::ScopedLock sl (poolLock);

        if (toFree.capacity() < retiredVoices.capacity())
            return;

        toFree.swap (retiredVoices);
    }
}

int AudioPool::getNumVoices()
{
    const juce::ScopedLock sl (poolLock);
    return (int) voices.size();
}

void AudioPool::deleteAllVoices()
{
    {
        const juce::ScopedLock sl (poolLock);
        retireAllVoices();
    }

    if (isMessageThread())
        freeRetiredVoices();
}

//==============================================================================
AudioPool::VoicePtr AudioPool::buildVoice (juce::int64 startTime, const Trigger& trigger,
                                          const PlayPlanAction& action, double outputSampleRate)
{
    std::unique_ptr<PlaybackAudioPlugin> plugin;

    if (action.atype == PlayPlanAction::PlaySampleAction)
    {
        if (auto* item = getItem (action.codeNum); item != nullptr && item->getBuffer().isOpen())
            plugin = std::make_unique<CachedAudioBufferPlugin> (item->getBuffer(), memoryStatus,
                                                                PlayPlanAction::isLoopMode (action.playMode),
                                                                action.startPosition, action.endPosition,
                                                                action.xFadeTime, action.xFadeConstantPower);
    }

    return std::make_unique<PlayingVoice> (startTime, trigger, std::move (plugin), action, outputSampleRate);
}

void AudioPool::startVoice (juce::int64 startTime, const Trigger& trigger, const PlayPlanAction& action, double outputSampleRate)
{
    if (! isMessageThread())
    {
        // Elsewhere an item could be removed while its voice is built: build under the lock.
        const juce::ScopedLock sl (poolLock);
        appendVoice (buildVoice (startTime, trigger, action, outputSampleRate));
        return;
    }

    freeRetiredVoices();

    // Items change only on this thread, so the item found stays while the voice is built
    // with no lock held; only the finished voice is appended under the lock.
    auto voice = buildVoice (startTime, trigger, action, outputSampleRate);

    const juce::ScopedLock sl (poolLock);
    appendVoice (std::move (voice));
}

void AudioPool::releaseVoice (PlayingVoice& voice, bool keep) noexcept
{
    if (voice.hasChain())
    {
        voice.startRelease();
        voice.releasedByKey = keep;
    }
    else
    {
        voice.removeRequested = true;
    }
}

bool AudioPool::hasVoiceOfTrigger (const Trigger& trigger) const noexcept
{
    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->trigger == trigger)
            return true;

    return false;
}

void AudioPool::stopVoicesOfTrigger (const Trigger& trigger, bool keep)
{
    const juce::ScopedLock sl (poolLock);

    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->trigger == trigger)
            releaseVoice (*voices[i], keep);
}

void AudioPool::fadeOutAllVoices (double releaseSeconds)
{
    const juce::ScopedLock sl (poolLock);

    for (size_t i = voices.size(); i-- > 0;)
    {
        auto& voice = *voices[i];

        if (voice.hasChain())
            voice.setReleaseTime (releaseSeconds);
        else
            voice.removeRequested = true;
    }

    for (size_t i = voices.size(); i-- > 0;)
    {
        auto& voice = *voices[i];

        if (voice.hasChain() && voice.isWaiting())
            retireVoiceAt (i);
        else
            releaseVoice (voice, false);
    }
}

//==============================================================================
void AudioPool::executePlayPlanAction (const PlayPlanAction& action, const Trigger& trigger, double outputSampleRate)
{
    switch (action.atype)
    {
        case PlayPlanAction::StopAllNowAction:
            deleteAllVoices();
            return;

        case PlayPlanAction::StopAllFadeOutAction:
            fadeOutAllVoices (action.releaseTime);
            return;

        case PlayPlanAction::PlaySampleAction:
        case PlayPlanAction::AudioInAction:
        case PlayPlanAction::MetronomeAction:
            break;

        default:
            return;
    }

    if (action.hasMuteGroup())
    {
        const juce::ScopedLock sl (poolLock);

        for (size_t i = voices.size(); i-- > 0;)
            if (voices[i]->muteGroup == action.muteGroup)
                releaseVoice (*voices[i], false);
    }

    const auto now = (juce::int64) juce::Time::getMillisecondCounter();

    switch (action.playMode)
    {
        case PlayPlanAction::PlayOnce:
        case PlayPlanAction::PlayOnceWhileHeld:
        case PlayPlanAction::LoopWhileHeld:
            startVoice (now, trigger, action, outputSampleRate);
            break;

        case PlayPlanAction::LoopToggle:
        case PlayPlanAction::PlayOnceToggle:
        {
            bool found = false;

            {
                const juce::ScopedLock sl (poolLock);
                found = hasVoiceOfTrigger (trigger);

                if (found)
                    stopVoicesOfTrigger (trigger, false);
            }

            if (! found)
                startVoice (now, trigger, action, outputSampleRate);
            break;
        }

        default:
            break;
    }
}

void AudioPool::executeWithTriggerGroup (const TriggerActionMapping& mapping, const TriggerAction& entry,
                                         double outputSampleRate, TriggerActionList& groupList)
{
    groupList.clear();

    if (! entry.action.hasTriggerGroup())
    {
        if (entry.action.atype != PlayPlanAction::TriggerQueueAction)
            executePlayPlanAction (entry.action, entry.trigger, outputSampleRate);

        return;
    }

    mapping.addActionsOfTriggerGroup (groupList, entry.action.triggerGroup);

    for (const auto& member : groupList)
        if (member->action.atype != PlayPlanAction::TriggerQueueAction)
            executePlayPlanAction (member->action, member->trigger, outputSampleRate);
}
} // namespace VxLib
