#pragma once

#include "engine/pool/CachedAudioPart.h"
#include "engine/pool/HeldAudioFile.h"
#include "engine/pool/PartBufferRecycler.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/pool/PoolWakeSignal.h"
#include "foundation/DeletionBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace VxLib
{
/** The part cache of one audio file: the file cut into parts of 262144 samples, each
    loaded only while needed. Playback reads the parts in memory and stamps every part it
    touches; the pool thread turns the stamps into loads and evictions.

    Threads:
    - message thread: open, markPermanentParts (through the pool), releaseLoadedAudio,
      destruction;
    - pool thread: loadParts, the priority scans, markPermanentParts after a keep level
      change, eviction and requests;
    - audio thread: readSamples (real-time safe: no allocation, no file access, no lock;
      it never waits for a part's writer, it reads the audio published before or after
      the writer's swap).
    The buffer lock guards the file's values and the part list while they change; it is
    held briefly by open (to swap the parts in), the scans, eviction and the getters.
    Files are never read with it held. Lock order: buffer lock, then a part's lock.
    The part list, the length and the channel count are fixed from a successful open
    until the buffer goes, and stamps and flags are atomics, so readSamples takes no lock.
    The buffer belongs to its pool item and lives exactly as long; parts are created by
    open and destroyed with the buffer, while the pool thread is stopped.
*/
class CachedAudioBuffer : public juce::ChangeBroadcaster,
                          public DeletionBroadcaster
{
public:
    /** Results of open. */
    enum OpenResult
    {
        opened = 2,
        fileNotFound = 3,
        formatNotSupported = 4,
        alreadyOpen = 5
    };

    static constexpr int defaultPartSize = 262144;
    static constexpr int openBlockSize = 32768;
    static constexpr int loadBlockSize = 65536;

    /** Delay before a part whose load failed is tried again. */
    static constexpr int defaultLoadRetryDelayMs = 2000;

    using ExitCheck = std::function<bool()>;

    CachedAudioBuffer (PoolMemoryStatus& memoryStatus, juce::int64 referenceTimeMs, int uniqueId,
                       bool peakDataFlag, int samplesPerPeak, bool allPermanent);
    ~CachedAudioBuffer() override;

    /** Opens the file: reads its header only and creates the parts. Returns an OpenResult.
        Only regular files are opened; a path that names a folder, FIFO or device, an empty
        or relative path and a missing file give fileNotFound. The file opened is held (see
        HeldAudioFile): every part is read from it, whatever happens to its name, for as
        long as the buffer is open. Message thread. */
    int open (const juce::String& path);

    /** Result of one loading pass. */
    struct LoadResult
    {
        bool fileOpened = false;
        int partsLoaded = 0;
        int readFailures = 0;
        bool allocationFailed = false;
        bool interrupted = false;
        bool accessAbandoned = false; ///< stopped while a file access had not returned
        bool yielded = false;         ///< stopped between two parts for more urgent work
        bool becameUnreadable = false; ///< the pass found the file unreadable, after it was readable
    };

    /** Which parts a loading pass considers. */
    enum class PartSelection
    {
        all,
        cueStartsOnly, ///< only the parts in which a cue position lies
        neededNowOnly  ///< only the parts playback found missing where it had to play them
    };

    /** Loads the parts whose load priority is at least `minPriority`, at most `maxParts`
        of them (-1: no limit), in one synchronous pass on the calling thread. The exit
        check (may be null) is asked before every part and every block; the yield check
        (may be null) before every part but the first, and ends the pass when more urgent
        work waits. Pool thread (or one of its reader threads, one buffer per thread). */
    LoadResult loadParts (const ExitCheck& shouldExit, int maxParts, int minPriority,
                          PartSelection selection = PartSelection::all, const ExitCheck& shouldYield = nullptr);

    /** Marks the parts that stay in memory: each cue position (a fraction 0..1 of the
        file) keeps the part that contains it and the following keepLevel - 1 parts. */
    void markPermanentParts (const juce::Array<double>& cuePositions, int keepLevel);

    /** Copies (replace) or adds samples [sourceStart, sourceStart + numSamples) of one file
        channel into the destination. Parts that are not loaded give silence, count a cache
        miss and are asked for at once (flagged as needed now, the wake signal posted).
        Every part read and the `keepAhead` parts after the last one are stamped. Audio
        thread; real-time safe; only for a buffer that is open. */
    void readSamples (int sourceChannel, int sourceStart, int numSamples,
                      juce::AudioBuffer<float>& destination, int destChannel, int destStart,
                      bool replace, int keepAhead) noexcept;

    /** Whether the last pass that tried to read the file failed (the file cannot be read
        any more: a medium gone, an I/O error, a file shortened in place); cleared by the
        next pass that reads a part. Any thread. */
    bool isUnreadable() const noexcept { return unreadable.load(); }

    /** True the first time it is asked after the file became unreadable, false after
        that: a file's trouble is logged once. Message thread. */
    bool takeFirstUnreadableNotice() noexcept { return unreadable.load() && ! unreadableNoticed.exchange (true); }

    /** Frees the loaded audio of every part; stamps, flags and peak data stay. */
    void releaseLoadedAudio();

    //==============================================================================
    int getLengthInSamples() const;
    int getNumChannels() const;
    double getSampleRate() const;
    juce::String getFilePath() const;

    /** Open: a file path and at least one part. */
    bool isOpen() const;

    int getNumParts() const;
    int getPartSize() const noexcept { return partSize; }
    int getNumFullParts() const;
    int getRemainder() const;
    int getNumPartsWithPeakData() const;

    /** A part; parts exist from open until the buffer is destroyed. */
    CachedAudioPart* getPart (int index) const;

    /** The highest load priority of the selected parts now. Takes the buffer lock. */
    int getHighestLoadPriority (PartSelection selection = PartSelection::all) const;

    /** Whether the part holding the file sample is in memory; false outside the file.
        Audio thread; real-time safe; only for a buffer that is open. */
    bool isSampleLoaded (int sample) const noexcept;

    /** Stamps the part holding the file sample as wanted now and, when it is not in
        memory, counts a cache miss and asks for it as readSamples does; for a voice that
        waits for its first part. Audio thread; real-time safe; only for a buffer that is open. */
    void noteWaitingRead (int sample) noexcept;

    int getUniqueId() const noexcept { return uniqueId.load(); }
    void setUniqueId (int newId) noexcept { uniqueId.store (newId); }

    /** Milliseconds since the pool's reference time, never 0 (0 marks "never used"). */
    juce::int64 getNow() const noexcept;

    void setLoadRetryDelay (int milliseconds) noexcept { loadRetryDelay.store (juce::jmax (0, milliseconds)); }

    /** Evicted buffers go there and loads take from there; null (the default) frees them.
        The recycler must outlive the buffer. Set before the pool thread runs. */
    void setRecycler (PartBufferRecycler* newRecycler) noexcept { recycler = newRecycler; }

    /** Posted whenever playback finds a part missing where it has to play it, so that the
        pool thread loads it at once; null (the default) posts nothing. Must outlive the
        buffer. Set before any voice reads the buffer. */
    void setWakeSignal (PoolWakeSignal* signal) noexcept { wakeSignal = signal; }

    const juce::CriticalSection& getLock() const noexcept { return bufferLock; }

    //==============================================================================
    /** Frees the part's audio when it is still loaded and neither permanent nor wanted;
        resets its stamp. Returns whether it did. A part that may not go is left without
        taking a lock. Pool thread (cache step). */
    bool evictPart (CachedAudioPart& part);

    /** Loaded, neither permanent nor wanted: what a cache step may evict. Any thread. */
    static bool mayEvict (const CachedAudioPart& part) noexcept;

    /** Asks for the part's audio when it is still not loaded and not wanted. */
    bool requestPart (CachedAudioPart& part);

    /** The current wall-clock-independent millisecond clock of the pool. */
    static juce::int64 currentTimeMs() noexcept;

private:
    void countPartsWithPeakData();
    static bool isSelected (const CachedAudioPart& part, PartSelection selection) noexcept;

    /** Audio thread: the part was missing where playback had to play it. */
    void askForMissingPart (CachedAudioPart& part) noexcept;

    PoolMemoryStatus& memoryStatus;
    const juce::int64 referenceTime;
    juce::CriticalSection bufferLock;

    int length = 0;
    int numChannels = 0;
    double sampleRate = 1.0;
    const int partSize = defaultPartSize;
    int numFullParts = 0;
    int remainder = 0;
    int numPartsWithPeakData = 0;
    std::atomic<int> uniqueId;
    juce::OwnedArray<CachedAudioPart> parts;
    juce::String filePath;
    std::shared_ptr<const HeldAudioFile> heldFile;
    std::atomic<bool> unreadable { false };
    std::atomic<bool> unreadableNoticed { false };
    const bool peakDataFlag;
    const int samplesPerPeak;
    const bool allPermanent;
    std::atomic<int> loadRetryDelay { defaultLoadRetryDelayMs };
    PartBufferRecycler* recycler = nullptr;
    PoolWakeSignal* wakeSignal = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CachedAudioBuffer)
};
} // namespace VxLib
