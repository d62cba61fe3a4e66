// Executing actions: starting, stopping, muting, toggling and fading out voices, the ready
// voices that starts arm, and the voice list's bookkeeping.

#include "engine/pool/AudioPool.h"
#include "foundation/RealtimeContext.h"

#include "engine/voices/CachedAudioBufferPlugin.h"
#include "model/TriggerActionMapping.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace VxLib
{
namespace
{
/** Entries whose execution starts a voice; parked ones never play. */
bool startsVoices (const TriggerAction& entry) noexcept
{
    if (entry.trigger.getType() == Trigger::ClipboardTrigger)
        return false;

    switch (entry.action.atype)
    {
        case PlayPlanAction::PlaySampleAction:
        case PlayPlanAction::AudioInAction:
        case PlayPlanAction::MetronomeAction:
            return true;

        default:
            return false;
    }
}

/** Whether a note-on fires the item: MidiNote::matches for some channel and note a MIDI
    message can carry. */
bool answersSomeNote (const MidiNote& note) noexcept
{
    return note.on && note.noteNumber >= 0 && note.noteNumber <= 127
           && (note.channelNumber == MidiNote::anyChannel || (note.channelNumber >= 1 && note.channelNumber <= 16));
}

/** The entries the audio thread can start, which alone get ready voices: those a MIDI note
    fires, and the members of their trigger groups, which the player brings in with the
    note. Keys, queue steps and every other start run on the message thread, which builds
    the voice as it starts it; a ready voice for each of those entries would cost every
    entry of a show's queues a voice with its buffers, and serve no start. */
std::vector<TriggerActionPtr> entriesStartedFromAudioThread (const TriggerActionMapping& mapping)
{
    const auto all = mapping.getAllActions();
    std::vector<int> noteGroups;

    for (const auto& entry : all)
        if (entry->trigger.getType() != Trigger::ClipboardTrigger && answersSomeNote (entry->action.midiNote)
            && entry->action.hasTriggerGroup())
            noteGroups.push_back (entry->action.triggerGroup);

    std::sort (noteGroups.begin(), noteGroups.end());
    noteGroups.erase (std::unique (noteGroups.begin(), noteGroups.end()), noteGroups.end());

    std::vector<TriggerActionPtr> started;

    for (const auto& entry : all)
        if (startsVoices (*entry)
            && (answersSomeNote (entry->action.midiNote)
                || std::binary_search (noteGroups.begin(), noteGroups.end(), entry->action.triggerGroup)))
            started.push_back (entry);

    return started;
}

constexpr int refillIntervalMs = 20;
} // namespace

bool AudioPool::isMessageThread() noexcept
{
    // A program without a message manager (a benchmark, a command-line tool) has no
    // message thread to leave the work to: its one thread does it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

AudioPool::MessageThreadLock::MessageThreadLock (AudioPool& pool)
    : owner (pool), observer (pool.lockObserver.load())
{
    owner.poolLock.enter();

    if (observer != nullptr)
        observer->lockEntered();
}

AudioPool::MessageThreadLock::~MessageThreadLock()
{
    if (observer != nullptr)
        observer->lockLeft();

    owner.poolLock.exit();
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

size_t AudioPool::countReadyVoicesLocked() const noexcept
{
    return (size_t) std::count_if (readyVoices.begin(), readyVoices.end(), [] (const ReadyVoice& r) { return r.voice != nullptr; });
}

void AudioPool::retireReadyVoicesLocked() noexcept
{
    // The retired list's room covers every ready voice.
    for (auto& ready : readyVoices)
        if (ready.voice != nullptr)
            retiredVoices.push_back (std::move (ready.voice));
}

bool AudioPool::hasRoomForOneMoreVoice() const noexcept
{
    return voices.size() < voices.capacity() && retiredVoices.size() < retiredVoices.capacity();
}

void AudioPool::ensureVoiceRoom (size_t extraVoices, int channels)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        size_t wantedVoices = 0, wantedRetired = 0;
        bool scratchTooSmall = false;

        {
            const MessageThreadLock sl (*this);
            const size_t idleClicks = idleHighClicks.size() + idleLowClicks.size();
            const size_t busyClicks = 2 * (size_t) clickVoicesPerSound - idleClicks;
            const size_t ordinaryVoices = voices.size() - busyClicks;
            const size_t ready = countReadyVoicesLocked();
            wantedVoices = voices.size() + idleClicks + ready + extraVoices;
            wantedRetired = retiredVoices.size() + ordinaryVoices + ready + extraVoices;
            scratchTooSmall = channels > voiceScratch.getNumChannels();

            if (voices.capacity() >= wantedVoices && retiredVoices.capacity() >= wantedRetired && ! scratchTooSmall)
                return;
        }

        // Built here, swapped in under the lock, the old storage freed after it.
        VoiceList newVoices, newRetired;
        newVoices.reserve (2 * wantedVoices);
        newRetired.reserve (2 * wantedRetired);
        juce::AudioBuffer<float> newScratch;

        if (scratchTooSmall)
            newScratch.setSize (channels, renderChunkSamples);

        {
            const MessageThreadLock sl (*this);

            if (newVoices.capacity() > voices.capacity() && newVoices.capacity() >= voices.size())
            {
                for (auto& v : voices)
                    newVoices.push_back (std::move (v));

                voices.swap (newVoices);
            }

            if (newRetired.capacity() > retiredVoices.capacity() && newRetired.capacity() >= retiredVoices.size())
            {
                for (auto& v : retiredVoices)
                    newRetired.push_back (std::move (v));

                retiredVoices.swap (newRetired);
            }

            if (scratchTooSmall && newScratch.getNumChannels() > voiceScratch.getNumChannels())
                std::swap (voiceScratch, newScratch);
        }
    }
}

void AudioPool::appendVoice (VoicePtr voice)
{
    ensureVoiceRoom (1, voice->getNumChannels());

    const MessageThreadLock sl (*this);

    // The room was made above; only this thread adds voices that need it.
    if (voice->getNumChannels() <= voiceScratch.getNumChannels() && hasRoomForOneMoreVoice())
        voices.push_back (std::move (voice));
    else
        retiredVoices.push_back (std::move (voice));
}

void AudioPool::makeRoomForOneVoice()
{
    ensureVoiceRoom (1, 1);
}

void AudioPool::freeRetiredVoices()
{
    // The retired list keeps its room: it swaps with an empty list of the same room, and
    // the voices are freed after the lock is released.
    for (;;)
    {
        size_t room = 0;

        {
            const MessageThreadLock sl (*this);

            if (retiredVoices.empty())
                return;

            room = retiredVoices.capacity();
        }

        VoiceList toFree;
        toFree.reserve (room);

        {
            const MessageThreadLock sl (*this);

            if (toFree.capacity() >= retiredVoices.capacity())
                toFree.swap (retiredVoices);
        }
    }
}

int AudioPool::getNumVoices()
{
    const MessageThreadLock sl (*this);
    return (int) voices.size();
}

void AudioPool::deleteAllVoices()
{
    {
        const MessageThreadLock sl (*this);
        retireAllVoices();
    }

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

bool AudioPool::armReadyVoice (const void* actionIdentity, const Trigger& trigger, double outputSampleRate) noexcept
{
    for (auto& ready : readyVoices)
    {
        if (ready.voice == nullptr || &ready.entry->action != actionIdentity || ready.sampleRate != outputSampleRate
            || ! (ready.entry->trigger == trigger))
            continue;

        // The room of the voice list covers every ready voice.
        if (voices.size() >= voices.capacity())
            return false;

        ready.voice->renew ((juce::int64) juce::Time::getMillisecondCounter());
        voices.push_back (std::move (ready.voice));
        readyVoicesNeedRefill.store (true);
        return true;
    }

    return false;
}

void AudioPool::keepStart (const TriggerActionPtr& entry, double outputSampleRate) noexcept
{
    readyVoicesNeedRefill.store (true);

    if (keptStarts.size() >= keptStarts.capacity())
    {
        droppedStartCount.fetch_add (1);
        return;
    }

    // Copying the pointer only counts a reference; the message thread lets go of it.
    keptStarts.push_back ({ entry, outputSampleRate, false });
    keptStartCount.fetch_add (1);
}

void AudioPool::startKeptStarts() noexcept
{
    for (auto& kept : keptStarts)
        if (! kept.started)
            kept.started = armReadyVoice (&kept.entry->action, kept.entry->trigger, kept.sampleRate);
}

void AudioPool::startVoice (juce::int64 startTime, const Trigger& trigger, const PlayPlanAction& action, double outputSampleRate)
{
    freeRetiredVoices();

    {
        const MessageThreadLock sl (*this);

        if (armReadyVoice (&action, trigger, outputSampleRate))
            return;
    }

    // Items change only on this thread, so the item found stays while the voice is built
    // with no lock held; only the finished voice is appended under the lock.
    appendVoice (buildVoice (startTime, trigger, action, outputSampleRate));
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

void AudioPool::releaseVoicesOfTriggerLocked (const Trigger& trigger, bool keep) noexcept
{
    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->trigger == trigger)
            releaseVoice (*voices[i], keep);
}

void AudioPool::stopVoicesOfTrigger (const Trigger& trigger, bool keep)
{
    const MessageThreadLock sl (*this);
    releaseVoicesOfTriggerLocked (trigger, keep);
}

void AudioPool::stopVoicesOfTriggerFromAudioThread (const Trigger& trigger, bool keep) noexcept PLAKORIS_NONBLOCKING
{
    const AudioThreadLock sl (*this);
    releaseVoicesOfTriggerLocked (trigger, keep);
}

void AudioPool::fadeOutAllVoices (double releaseSeconds)
{
    const MessageThreadLock sl (*this);
    fadeOutAllVoicesLocked (releaseSeconds);
}

void AudioPool::fadeOutAllVoicesLocked (double releaseSeconds) noexcept
{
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
template <typename Lock, typename StartVoice>
void AudioPool::executeAction (const PlayPlanAction& action, const Trigger& trigger, StartVoice&& startVoiceFor)
{
    switch (action.atype)
    {
        case PlayPlanAction::StopAllNowAction:
        {
            {
                const Lock sl (*this);
                retireAllVoices();
            }

            // Only the message thread frees voices.
            if constexpr (std::is_same_v<Lock, MessageThreadLock>)
                freeRetiredVoices();

            return;
        }

        case PlayPlanAction::StopAllFadeOutAction:
        {
            const Lock sl (*this);
            fadeOutAllVoicesLocked (action.releaseTime);
            return;
        }

        case PlayPlanAction::PlaySampleAction:
        case PlayPlanAction::AudioInAction:
        case PlayPlanAction::MetronomeAction:
            break;

        default:
            return;
    }

    if (action.hasMuteGroup())
    {
        const Lock sl (*this);

        for (size_t i = voices.size(); i-- > 0;)
            if (voices[i]->muteGroup == action.muteGroup)
                releaseVoice (*voices[i], false);
    }

    switch (action.playMode)
    {
        case PlayPlanAction::PlayOnce:
        case PlayPlanAction::PlayOnceWhileHeld:
        case PlayPlanAction::LoopWhileHeld:
            startVoiceFor();
            break;

        case PlayPlanAction::LoopToggle:
        case PlayPlanAction::PlayOnceToggle:
        {
            bool found = false;

            {
                const Lock sl (*this);
                found = hasVoiceOfTrigger (trigger);

                if (found)
                    releaseVoicesOfTriggerLocked (trigger, false);
            }

            if (! found)
                startVoiceFor();
            break;
        }

        default:
            break;
    }
}

void AudioPool::executePlayPlanAction (const PlayPlanAction& action, const Trigger& trigger, double outputSampleRate)
{
    if (! isMessageThread())
    {
        // Elsewhere only a ready voice of this very action can start: nothing is built.
        executeAction<AudioThreadLock> (action, trigger, [&]
        {
            const AudioThreadLock sl (*this);

            if (! armReadyVoice (&action, trigger, outputSampleRate))
                droppedStartCount.fetch_add (1);
        });
        return;
    }

    const auto now = (juce::int64) juce::Time::getMillisecondCounter();
    executeAction<MessageThreadLock> (action, trigger, [&] { startVoice (now, trigger, action, outputSampleRate); });
}

void AudioPool::executeEntry (const TriggerActionPtr& entry, double outputSampleRate)
{
    if (entry != nullptr)
        executePlayPlanAction (entry->action, entry->trigger, outputSampleRate);
}

void AudioPool::executeEntryFromAudioThread (const TriggerActionPtr& entry, double outputSampleRate) noexcept PLAKORIS_NONBLOCKING
{
    if (entry == nullptr)
        return;

    lastOutputRate.store (outputSampleRate);

    executeAction<AudioThreadLock> (entry->action, entry->trigger, [&]
    {
        const AudioThreadLock sl (*this);

        if (! armReadyVoice (&entry->action, entry->trigger, outputSampleRate))
            keepStart (entry, outputSampleRate);
    });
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

//==============================================================================
void AudioPool::setKeyMapping (const TriggerActionMapping* mapping)
{
    if (keyMapping != nullptr)
        keyMapping->setEntriesChangedCallback (nullptr);

    keyMapping = mapping;
    readyVoicesValid = false;

    // Each edit of the mapping brings the ready voices up to date at once.
    if (mapping != nullptr)
        mapping->setEntriesChangedCallback ([this] { refillReadyVoices(); });

    if (mapping != nullptr)
        refillTimer.startTimer (refillIntervalMs);
    else
        refillTimer.stopTimer();

    if (mapping == nullptr)
    {
        {
            const MessageThreadLock sl (*this);
            retireReadyVoicesLocked();
        }

        std::vector<ReadyVoice> old;

        {
            const MessageThreadLock sl (*this);
            old.swap (readyVoices);
        }

        freeRetiredVoices();
    }
}

void AudioPool::RefillTimer::timerCallback()
{
    pool.tellAbandonedFileAccess();
    pool.removeItemsWhoseVoicesEnded();

    if (pool.readyVoicesNeedRefill.load() || ! pool.readyVoicesValid
        || (pool.keyMapping != nullptr && pool.keyMapping->getVersion() != pool.readyMappingVersion)
        || pool.lastOutputRate.load() != pool.readyRate)
        pool.refillReadyVoices();
}

int AudioPool::getNumReadyVoices()
{
    const MessageThreadLock sl (*this);
    return (int) countReadyVoicesLocked();
}

void AudioPool::rebuildReadyVoices (double rate)
{
    // Every entry that the audio thread can start, and the kept starts of entries the
    // mapping no longer has (their action is in the entry they hold).
    std::vector<TriggerActionPtr> wanted;

    if (keyMapping != nullptr)
        wanted = entriesStartedFromAudioThread (*keyMapping);

    std::vector<TriggerActionPtr> kept;
    kept.reserve ((size_t) maxKeptStarts);

    {
        const MessageThreadLock sl (*this);

        for (const auto& k : keptStarts)
            if (! k.started && kept.size() < kept.capacity())
                kept.push_back (k.entry);
    }

    for (auto& entry : kept)
        if (std::find (wanted.begin(), wanted.end(), entry) == wanted.end())
            wanted.push_back (entry);

    // Entries are never changed in place: a slot of the same entry at the same rate keeps
    // its voice, so an edit builds voices only for the entries it made. The list's entries
    // and rates change only on this thread, so they are read here without the lock.
    std::vector<ReadyVoice> fresh;
    std::vector<size_t> reuse;
    fresh.reserve (wanted.size() * (size_t) readyVoicesPerEntry);
    reuse.reserve (fresh.capacity());
    int maxChannels = 1;
    size_t built = 0;
    constexpr auto none = std::numeric_limits<size_t>::max();

    std::unordered_multimap<const TriggerAction*, size_t> oldSlots;
    oldSlots.reserve (readyVoices.size());

    for (size_t j = 0; j < readyVoices.size(); ++j)
        if (readyVoices[j].sampleRate == rate)
            oldSlots.emplace (readyVoices[j].entry.get(), j);

    for (auto& entry : wanted)
    {
        for (int i = 0; i < readyVoicesPerEntry; ++i)
        {
            size_t found = none;

            if (auto slot = oldSlots.find (entry.get()); slot != oldSlots.end())
            {
                found = slot->second;
                oldSlots.erase (slot);
                fresh.push_back ({ entry, rate, nullptr });
            }
            else
            {
                auto voice = buildVoice (0, entry->trigger, entry->action, rate);
                maxChannels = juce::jmax (maxChannels, voice->getNumChannels());
                fresh.push_back ({ entry, rate, std::move (voice) });
                ++built;
            }

            reuse.push_back (found);
        }
    }

    ensureVoiceRoom (built, maxChannels);

    {
        const MessageThreadLock sl (*this);

        for (size_t i = 0; i < fresh.size(); ++i)
        {
            if (reuse[i] != none)
            {
                fresh[i].voice = std::move (readyVoices[reuse[i]].voice);

                if (fresh[i].voice == nullptr)
                    readyVoicesNeedRefill.store (true); // a start took it meanwhile
            }
        }

        retireReadyVoicesLocked();
        readyVoices.swap (fresh);
    }

    // The old ready list goes here (its remaining voices went to the retired list and are
    // freed with it), outside the lock.
    fresh.clear();
    freeRetiredVoices();
}

void AudioPool::refillReadyVoices()
{
    freeRetiredVoices();
    readyVoicesNeedRefill.store (false);

    const double rate = lastOutputRate.load();
    const auto version = keyMapping != nullptr ? keyMapping->getVersion() : 0;

    // The note lookups need room for every entry of the mapping.
    if (keyMapping != nullptr)
    {
        const int needed = keyMapping->getNumEntries();

        if (noteLookupList.getCapacity() < needed)
        {
            TriggerActionList bigger (2 * needed);

            {
                const MessageThreadLock sl (*this);
                std::swap (noteLookupList, bigger);
            }
        }
    }

    if (! (rate > 0.0))
        return;

    if (! readyVoicesValid || version != readyMappingVersion || rate != readyRate)
    {
        readyVoicesValid = true;
        readyMappingVersion = version;
        readyRate = rate;
        rebuildReadyVoices (rate);
    }

    // Then the voices that starts took (or that a change of the items retired), slot by slot.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<size_t> emptySlots;
        std::vector<TriggerActionPtr> slotEntries;
        std::vector<double> slotRates;
        bool keptWithoutSlot = false;

        // The list's length changes only on this thread.
        emptySlots.reserve (readyVoices.size());
        slotEntries.reserve (readyVoices.size());
        slotRates.reserve (readyVoices.size());

        {
            const MessageThreadLock sl (*this);

            for (size_t i = 0; i < readyVoices.size() && slotEntries.size() < slotEntries.capacity(); ++i)
            {
                if (readyVoices[i].voice == nullptr)
                {
                    emptySlots.push_back (i);
                    slotEntries.push_back (readyVoices[i].entry);
                    slotRates.push_back (readyVoices[i].sampleRate);
                }
            }

            for (const auto& k : keptStarts)
                if (! k.started && std::none_of (readyVoices.begin(), readyVoices.end(),
                                                 [&k] (const ReadyVoice& r) { return r.entry == k.entry; }))
                    keptWithoutSlot = true;
        }

        if (keptWithoutSlot && round == 0)
        {
            rebuildReadyVoices (rate);
            continue;
        }

        if (emptySlots.empty())
            break;

        VoiceList built;
        built.reserve (emptySlots.size());
        int maxChannels = 1;

        for (size_t i = 0; i < emptySlots.size(); ++i)
        {
            built.push_back (buildVoice (0, slotEntries[i]->trigger, slotEntries[i]->action, slotRates[i]));
            maxChannels = juce::jmax (maxChannels, built.back()->getNumChannels());
        }

        ensureVoiceRoom (built.size(), maxChannels);

        {
            const MessageThreadLock sl (*this);

            for (size_t i = 0; i < emptySlots.size(); ++i)
            {
                if (emptySlots[i] >= readyVoices.size())
                    continue;

                auto& slot = readyVoices[emptySlots[i]];

                if (slot.voice == nullptr && slot.entry == slotEntries[i])
                    slot.voice = std::move (built[i]);
            }
        }

        break;
    }

    // Starts that have run let go of their entries here, on this thread.
    std::vector<KeptStart> done;
    done.reserve ((size_t) maxKeptStarts);

    {
        const MessageThreadLock sl (*this);

        if (keptStarts.capacity() < (size_t) maxKeptStarts)
            return; // sized at construction; never here

        for (auto& k : keptStarts)
            if (k.started && done.size() < done.capacity())
                done.push_back (std::move (k));

        keptStarts.erase (std::remove_if (keptStarts.begin(), keptStarts.end(), [] (const KeptStart& k) { return k.started; }),
                          keptStarts.end());
    }
}
} // namespace VxLib
