#pragma once

#include "engine/pool/AudioSampleBufferVx.h"
#include "engine/pool/PartPeakData.h"
#include "engine/pool/PartReadWriteLock.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/pool/PublishedPartAudio.h"
#include "foundation/DeletionBroadcaster.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace VxLib
{
/** What a part still needs, ordered: the pool thread loads the parts of the highest
    priority first and builds peak data only while no part needs its audio. */
enum LoadPriority
{
    nothingNeeded = 0,
    peaksWanted = 1,
    audioNeeded = 2
};

/** One part of a cached audio file: up to 262144 samples of every channel, loaded into
    memory only while needed, with its waveform summary, which stays once built.

    Threads and locks:
    - The part lock (getLock) guards the audio and the summary. Readers: the priority
      scans, the loader's checks and the views. Writers: installing loaded audio, eviction
      and freeing; they hold it only for the swap, never while a file is read.
    - Playback reads the audio through getPlaybackAudio without the lock (real-time safe:
      no allocation, never waits): it sees the audio before or after a writer's swap,
      whatever the writer's state. A writer returns from its swap only once no playback
      read can hold the earlier audio, which it may then free or hand on for reuse.
    - Flags, stamps and the loaded/peak mirrors are atomics: the cache step searches all
      parts without taking their locks and then acts under the locks.
    - Permanent marking is serialised by the owning buffer's lock.
    The part is created and destroyed with its buffer (message thread, pool thread stopped).
*/
class CachedAudioPart : public juce::ChangeBroadcaster,
                        public DeletionBroadcaster
{
public:
    CachedAudioPart (PoolMemoryStatus& memoryStatus, int startSample, int numChannels, int numSamples,
                     double sampleRate, bool peakDataFlag, int samplesPerPeak);
    ~CachedAudioPart() override;

    const PartReadWriteLock& getLock() const noexcept { return partLock; }

    /** The memory record the part counts its audio and summaries in. */
    PoolMemoryStatus& getMemoryStatus() const noexcept { return memoryStatus; }

    const int startSample;
    const int numChannels;
    const int numSamples;
    const double sampleRate;
    const bool peakDataFlag;
    const int samplesPerPeak;

    /** Bytes of the part's audio when loaded: channels x samples x 4. */
    juce::int64 getBytes() const noexcept { return (juce::int64) numChannels * numSamples * (juce::int64) sizeof (float); }

    //==============================================================================
    /** What the part needs at time `now` (milliseconds since the pool's reference time).
        A part whose last load failed needs nothing until its retry time. Hold the lock. */
    LoadPriority getLoadPriority (juce::int64 now) const noexcept;

    /** The loaded audio or null. Hold the lock for reading while using it. */
    const AudioSampleBufferVx* getData() const noexcept { return data.get(); }

    /** The loaded audio as playback reads it: without the lock, through a
        PublishedPartAudio::Reading held while the samples are used. */
    const PublishedPartAudio& getPlaybackAudio() const noexcept { return playbackAudio; }

    /** The waveform summary or null. Hold the lock for reading while using it. */
    const PartPeakData* getPeakData() const noexcept { return peakData.get(); }

    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }
    bool hasPeakData() const noexcept { return peaksPresent.load (std::memory_order_acquire); }
    bool isWanted() const noexcept { return wanted.load (std::memory_order_acquire); }
    bool isPermanent() const noexcept { return permanent.load (std::memory_order_acquire); }

    /** Asks the loader for this part's audio (cache step, under the buffer lock). */
    void setWanted (bool shouldBeWanted) noexcept { wanted.store (shouldBeWanted, std::memory_order_release); }

    /** Sets the permanent flag and keeps the permanent counters of the memory status
        in step. Serialised by the owning buffer's lock. */
    void setPermanent (bool shouldBePermanent) noexcept;

    /** A cue position lies in this part: its audio is loaded before other parts'. Set by
        the permanent marking (serialised by the owning buffer's lock). */
    bool isCueStart() const noexcept { return cueStart.load (std::memory_order_acquire); }
    void setCueStart (bool isStart) noexcept { cueStart.store (isStart, std::memory_order_release); }

    /** Playback found this part missing where it had to play it (not merely looking ahead):
        the pool thread loads it before anything else. Set by the audio thread; cleared when
        the part's audio is installed. markNeededNow returns whether the flag was newly set. */
    bool isNeededNow() const noexcept { return neededNow.load (std::memory_order_acquire); }
    bool markNeededNow() noexcept { return ! neededNow.exchange (true, std::memory_order_acq_rel); }
    void clearNeededNow() noexcept { neededNow.store (false, std::memory_order_release); }

    /** Milliseconds since the reference time of the last read that touched or looked
        ahead to this part; 0 = not requested since built or evicted. */
    juce::int64 getLastUseStamp() const noexcept { return lastUseStamp.load (std::memory_order_relaxed); }
    void setLastUseStamp (juce::int64 stamp) noexcept { lastUseStamp.store (stamp, std::memory_order_relaxed); }

    //==============================================================================
    /** Installs loaded audio with its summary (either may replace an earlier one), counts
        new audio in loadedBytes and clears the wanted flag and any load failure. The
        earlier audio and summary are handed back so the caller frees them outside the
        lock; no playback read holds that audio any more. Hold the lock for writing. */
    struct Replaced
    {
        std::unique_ptr<AudioSampleBufferVx> data;
        std::unique_ptr<PartPeakData> peakData;
    };

    Replaced install (std::unique_ptr<AudioSampleBufferVx> newData, std::unique_ptr<PartPeakData> newPeakData) noexcept;

    /** Takes the audio out (eviction, freeing all audio) and takes its bytes off
        loadedBytes; the summary stays. No playback read holds the audio taken out. Hold
        the lock for writing; free the result outside. */
    std::unique_ptr<AudioSampleBufferVx> takeData() noexcept;

    /** Records a failed load: the part stays unloaded and needs nothing until `retryTime`
        (milliseconds since the reference time). Hold the lock for writing. */
    void markLoadFailed (juce::int64 retryTime) noexcept;

    int getNumFailedLoads() const noexcept { return failedLoads.load (std::memory_order_relaxed); }
    juce::int64 getRetryTime() const noexcept { return retryNotBefore.load (std::memory_order_relaxed); }

private:
    PoolMemoryStatus& memoryStatus;
    PartReadWriteLock partLock;

    std::unique_ptr<AudioSampleBufferVx> data;
    std::unique_ptr<PartPeakData> peakData;
    PublishedPartAudio playbackAudio;

    std::atomic<bool> loaded { false };
    std::atomic<bool> peaksPresent { false };
    std::atomic<bool> wanted { false };
    std::atomic<bool> permanent { false };
    std::atomic<bool> cueStart { false };
    std::atomic<bool> neededNow { false };
    std::atomic<juce::int64> lastUseStamp { 0 };
    std::atomic<juce::int64> retryNotBefore { 0 };
    std::atomic<int> failedLoads { 0 };

    JUCE_DECLARE_NON_COPYABLE (CachedAudioPart)
};
} // namespace VxLib
