#pragma once

#include "engine/pool/AudioPoolItem.h"
#include "engine/pool/PartBufferRecycler.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/voices/PlayingVoice.h"
#include "foundation/DeletionBroadcaster.h"
#include "foundation/RestoreableObject.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace VxLib
{
/** The project's register of audio files, their part caches and the thread that loads and
    frees the cached parts ("AudioPoolBackgroundThread").

    Each file is an AudioPoolItem named by a unique id that a counter hands out and never
    reuses. The pool is stored in the project as the child "AudioPool".

    Threads and locks:
    - The message thread runs the registry operations. Each holds the pool lock only for
      its work on the lists; opening files and reading headers happen with no pool lock
      held, the results are swapped in afterwards, so the audio thread, which takes the
      pool lock every block to render the voices, never waits for a disk.
    - Every operation that adds or removes items stops the pool thread first and starts
      it again afterwards while the thread is enabled, so the item list never changes
      while the thread runs and the thread's pointers stay valid.
    - The pool thread never takes the pool lock; it takes the item list lock for single
      accesses to the list only.
    - Stopping the thread waits until it has left its loop; loads are interrupted within
      one read block, so the thread is never killed.
    Lock order: pool lock, item list lock (or voice list lock), a buffer's lock, a part's lock.
*/
class AudioPool : public RestoreableObject,
                  public juce::ChangeBroadcaster,
                  public juce::Thread,
                  public DeletionBroadcaster
{
public:
    /** The cache settings a project uses: 500 MiB of loaded audio, 2 MiB keep size. */
    static constexpr juce::uint32 projectCacheBudget = 524288000;
    static constexpr juce::uint32 projectKeepSize = 2097152;

    /** After the memory for a part could not be obtained, the keep level does not rise
        again for this long. */
    static constexpr int keepLevelHoldAfterAllocationFailureMs = 10000;

    /** Evicted part buffers kept for the next loads. */
    static constexpr int recycledPartBuffers = 4;

    /** Most parts one item loads, and most cache steps, per item and pass. */
    static constexpr int maxPartsPerPass = 64;
    static constexpr int maxCacheStepsPerItem = 64;

    AudioPool (PoolMemoryStatus& memoryStatus, bool peakDataFlag, int samplesPerPeak,
               bool cacheRegulation, juce::uint32 cacheBudgetBytes, juce::uint32 keepSizeBytes);
    ~AudioPool() override;

    juce::Identifier getName() const override;

    //==============================================================================
    /** Set by the owner of the project before it starts the thread, cleared before it
        discards the pool; the pool restarts its thread after its own work only while set. */
    void setThreadEnabled (bool shouldBeEnabled) noexcept { threadEnabled.store (shouldBeEnabled); }
    bool isThreadEnabled() const noexcept { return threadEnabled.load(); }

    /** Starts the thread when it is enabled. */
    void startPoolThread();

    /** Asks the thread to stop and waits until it has: a load in progress ends within one
        read block. Never kills the thread. Not from the pool thread itself. */
    void stopPoolThread();

    //==============================================================================
    /** Adds a file; returns its unique id, or -1 when it does not open. `status` receives
        an AudioPoolItem::OpenStatus: 2 opened, 3 not found, 4 format not supported,
        5 already registered (the existing id is returned). Every call uses up an id. */
    int registerFile (const juce::String& path, int& status);

    /** Opens every item whose file is not open, at its absolute path or else relative to
        `folder`. */
    void relocateMissingFiles (const juce::String& folder);

    /** Stores every item's path relative to `folder`. */
    void updateRelativePaths (const juce::String& folder);

    /** Deletes every item whose id is not listed, with its voices. */
    void removeUnusedItems (const juce::Array<int>& idsInUse);

    struct FileIssue
    {
        int uniqueId = 0;
        juce::String fileNameAbsolute;
        juce::String fileNameRelative;
        int openStatus = 0;
    };

    /** One entry per item, in list order. */
    std::vector<FileIssue> getFileIssues();

    //==============================================================================
    /** The first item with the id, or null. The pointer stays valid until the item list
        next changes (message thread). */
    AudioPoolItem* getItem (int uniqueId);
    bool containsItem (int uniqueId);

    /** The file name without folder and extension; "not_found" for an unknown id. */
    juce::String getItemFileName (int uniqueId);
    int getItemNumChannels (int uniqueId);
    double getItemSampleRate (int uniqueId);
    int getItemLengthInSamples (int uniqueId);

    int getNumItems();

    /** The item at a list index, or null. Same validity as getItem. */
    AudioPoolItem* getItemAt (int index);

    struct ItemLoadingProgress
    {
        int uniqueId = 0;
        float fraction = 0.0f;
    };

    /** The items whose parts do not all hold peak data yet (or that have no parts). */
    std::vector<ItemLoadingProgress> getLoadingProgress();

    /** Keeps the parts at these cue positions (fractions 0..1) of the item in memory. */
    void setItemCuePositions (int uniqueId, const juce::Array<double>& positions);

    //==============================================================================
    /** Deletes every voice at once. */
    void deleteAllVoices();

    /** Adds a voice (the voice list takes ownership). */
    void addVoice (PlayingVoice* voice);
    int getNumVoices();

    /** Deletes every voice, then frees the loaded audio of every item; stamps, flags and
        peak data stay. Before a project is discarded or replaced. */
    void releaseAllVoicesAndBuffers();

    //==============================================================================
    /** One cache step: evicts the least recently used unneeded part while the loaded
        audio exceeds the budget, and requests the most recently stamped missing part.
        Returns the number of actions taken (0, 1 or 2). Pool thread. */
    int regulateCache();

    /** Moves the keep level one step towards keeping permanent parts between a quarter
        and three quarters of the budget, and re-marks the parts when it changed.
        Returns the new level. Pool thread. */
    int adaptKeepLevel();

    /** Scans every item for what its parts need and stores the item counts and the
        load state in the memory status. Pool thread. */
    void scanItems();

    /** The pool thread's loop. */
    void run() override;

    //==============================================================================
    const juce::CriticalSection& getPoolLock() const noexcept { return poolLock; }
    PoolMemoryStatus& getMemoryStatus() const noexcept { return memoryStatus; }
    bool isCacheRegulated() const noexcept { return cacheRegulation; }
    juce::uint32 getCacheBudget() const noexcept { return cacheBudget; }
    int getMaximumKeepLevel() const noexcept { return maximumKeepLevel; }
    int getUniqueIdCounter();
    juce::int64 getReferenceTime() const noexcept { return referenceTime; }

protected:
    void store() override;
    void restore() override;

private:
    AudioPoolItem* createItem (int uniqueId);
    void deleteVoicesOfItem (int uniqueId);
    bool runPass();
    void setKeepLevel (int newLevel);
    void handleAllocationFailure();
    bool allocationFailedRecently() const;

    PoolMemoryStatus& memoryStatus;
    PartBufferRecycler recycler { recycledPartBuffers };
    juce::CriticalSection poolLock;
    juce::OwnedArray<AudioPoolItem, juce::CriticalSection> items;
    juce::OwnedArray<PlayingVoice, juce::CriticalSection> voices;
    int uniqueIdCounter = 0;
    std::atomic<bool> threadEnabled { false };
    const bool peakDataFlag;
    const int samplesPerPeak;
    const bool cacheRegulation;
    const juce::uint32 cacheBudget;
    const int maximumKeepLevel;
    const juce::int64 referenceTime;
    std::atomic<juce::int64> lastAllocationFailureTime { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioPool)
};
} // namespace VxLib
