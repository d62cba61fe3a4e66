#pragma once

#include "engine/pool/AudioPoolItem.h"
#include "engine/pool/PartBufferRecycler.h"
#include "engine/pool/PartWarmer.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/voices/PlayingVoice.h"
#include "foundation/DeletionBroadcaster.h"
#include "foundation/RestoreableObject.h"
#include "model/AudioPoolItemRemover.h"
#include "model/TriggerActionList.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
class TriggerActionMapping;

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
    - A part that playback has to play and finds missing (a start or a jump to a position
      not in memory, a voice waiting for its first part) wakes the pool thread at once
      through a semaphore the audio thread posts without a lock; the thread loads such
      parts before any look-ahead or peak work, on up to maxReaderThreads reader threads
      (PoolReaderThreads) when several files wait, then goes on with its passes. The cue
      parts of many files are loaded on the reader threads too. A reader thread loads one
      file at a time and touches no other item's buffer; the pool thread waits for all of
      them before it goes on, so no reader outlives a pass.
    - The part warmer (PartWarmer) runs and stops with the pool thread unless the whole
      process is locked in memory: it keeps the pages of the parts that voices read next,
      and of the cue parts where keys start, warm.
    - The pool thread, its reader threads and their file workers run below the audio
      thread's priority even when the audio server has no realtime scheduling
      (PoolReaderThreads::loadingNiceness).
    - Stopping the thread waits until it has left its loop, which it does at once: file
      access runs on a worker of the loading pass and is waited for in short slices, so a
      read that hangs (a dead network share) is abandoned, its result discarded when it
      returns, and the user told once (onFileAccessAbandoned). The thread is never killed.
    - The message thread only swaps pointers under the pool lock: voices, lists, matrices,
      snapshots and texts are built before it takes the lock and freed after it leaves.
    Lock order: pool lock, item list lock, a buffer's lock, a part's lock.

    Voices (the playing instances of items):
    - The pool lock guards the voice list and every voice. The audio thread holds it for
      its whole rendering pass (renderVoices, captureAudioInput, mixAudioInput); the
      message thread holds it only for short walks over the list and to append or take
      out voices, so the audio thread waits at most for such a walk.
    - Voices are built off the audio thread: for every entry of the key mapping that the
      audio thread can start (a MIDI note fires it, or it belongs to the trigger group of
      an entry a note fires) the pool keeps ready voices (readyVoicesPerEntry, built for
      the last output rate), which a start arms without allocating; the message thread
      refills them (refillReadyVoices, also on a timer) and rebuilds them when the mapping
      or the rate changes. Other entries have none, so an entry costs no voice unless it
      answers a note: a show's queues of thousands of entries open, and follow a device
      to another rate, without building voices for them. A start on the message thread
      (keys, queue steps) builds its voice with no lock held and appends it under the
      lock. A start on the audio thread without a ready voice is kept and runs in the
      first block after the next refill (counted).
    - The rendering pass allocates nothing and frees nothing: finished voices go to a
      retired list whose room the message thread keeps large enough, and the message
      thread frees them later (at its next voice operation or snapshot); clicks play on
      click voices that the pool makes at construction and recycles (when all are busy a
      click is dropped and counted).
    - Actions may also run on the audio thread (MIDI notes, executeEntryFromAudioThread,
      stopVoicesOfTriggerFromAudioThread): starting, stopping, muting, toggling and fading
      out allocate nothing there.
    - The audio thread takes the pool lock only through AudioThreadLock, the message thread
      only through the pool's own calls (its sections are told to the lock observer); no
      other code takes it.
    - Voices are freed before any item they read from, the retired ones included.
*/
class AudioPool : public RestoreableObject,
                  public juce::ChangeBroadcaster,
                  public juce::Thread,
                  public DeletionBroadcaster,
                  public AudioPoolItemRemover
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

    /** Most files read at the same time (the pool thread and its reader threads). */
    static constexpr int maxReaderThreads = 4;

    /** The pool thread's pause between passes, and per item while nothing needs loading. */
    static constexpr int passIntervalMs = 150;

    /** Tests: a longer pause, so that only a wake can get the thread going in time. */
    void setPassIntervalForTesting (int milliseconds) noexcept { passInterval.store (milliseconds); }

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

    /** Asks the thread to stop and waits until it has, within stopWaitBoundMs: a file
        access in progress is abandoned (see the class comment). Never kills the thread.
        Not from the pool thread itself. */
    void stopPoolThread();

    /** The warmer that runs with the pool thread (its counters, for the status and tests). */
    const PartWarmer& getPartWarmer() const noexcept { return partWarmer; }

    /** The longest wait of stopPoolThread. */
    static constexpr int stopWaitBoundMs = 2000;

    /** Called once per pool, on the message thread, after a file access that did not
        return was abandoned; gets a message for the user. Set on the message thread. */
    std::function<void (const juce::String& message)> onFileAccessAbandoned;

    /** File accesses abandoned so far (pool thread stopped during a hanging read). */
    int getAbandonedFileAccessCount() const noexcept { return abandonedFileAccesses.load(); }

    //==============================================================================
    /** Adds a file; returns its unique id, or -1 when it does not open. `status` receives
        an AudioPoolItem::OpenStatus: 2 opened, 3 not found, 4 format not supported,
        5 already registered (the existing id is returned). Every call uses up an id,
        except one refused with 6: a name that is not UTF-8, which the project file could
        not store (refused before anything else). */
    int registerFile (const juce::String& path, int& status);

    /** Opens every item whose file is not open, at its absolute path or else relative to
        `folder`. */
    void relocateMissingFiles (const juce::String& folder);

    /** Stores every item's path relative to `folder`. */
    void updateRelativePaths (const juce::String& folder);

    /** Deletes every item whose id is not listed. An item that a voice still plays stays
        until its voices have ended: the refill timer then removes it, asking the key
        mapping again which items are in use. Stops the pool thread and frees the files
        with no pool lock held; the key mapping calls it without holding the lock its
        audio-thread lookups take. */
    void removeUnusedItems (const juce::Array<int>& idsInUse) override;

    /** The items that removeUnusedItems kept only because voices still play them. */
    const juce::Array<int>& getItemsKeptForVoices() const noexcept { return itemsKeptForVoices; }

    struct FileIssue
    {
        int uniqueId = 0;
        juce::String fileNameAbsolute;
        juce::String fileNameRelative;
        int openStatus = 0;
    };

    /** One entry per item, in list order. */
    std::vector<FileIssue> getFileIssues();

    /** Called on the message thread soon after a file became unreadable (a part of it
        could not be read where it was needed), with every file that is unreadable now
        (status AudioPoolItem::fileUnreadable). Set on the message thread. */
    std::function<void (const std::vector<FileIssue>& unreadable)> onFilesUnreadable;

    /** The files whose last read failed, in list order (status AudioPoolItem::fileUnreadable). */
    std::vector<FileIssue> getUnreadableFiles();

    //==============================================================================
    /** The first item with the id, or null. The pointer stays valid until the item list
        next changes (message thread). */
    AudioPoolItem* getItem (int uniqueId);
    bool containsItem (int uniqueId);

    /** The file name without folder and extension; "not_found" for an unknown id. */
    juce::String getItemFileName (int uniqueId);

    /** The item's absolute path; empty for an unknown id. */
    juce::String getItemAbsolutePath (int uniqueId);

    /** Points the item at another file: `absolutePath` becomes its absolute path and its
        relative path is cleared; relocateMissingFiles opens it. False for an unknown id. */
    bool redirectItem (int uniqueId, const juce::String& absolutePath);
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
    // Executing actions (message thread; also the audio thread for MIDI notes).

    /** Applies an item's action: "Play sample", "Audio In Trough" and "Metronome" start,
        toggle or mute voices by the play mode and mute group; "Stop all now" deletes every
        voice; "Stop all fade-out" releases every voice over the action's release time.
        Other types do nothing ("Trigger Queue" is the caller's). */
    void executePlayPlanAction (const PlayPlanAction& action, const Trigger& trigger, double outputSampleRate);

    /** Executes a key-mapping entry; when its item belongs to a trigger group, every entry
        of that group instead (each with its own item and trigger). `groupList` receives the
        entries executed, so the caller can step the queues of "Trigger Queue" entries,
        which this leaves alone; give it room for the mapping's entries. */
    void executeWithTriggerGroup (const TriggerActionMapping& mapping, const TriggerAction& entry,
                                  double outputSampleRate, TriggerActionList& groupList);

    /** Creates one voice for the action and appends it (a ready voice of the action when
        there is one). Message thread. */
    void startVoice (juce::int64 startTime, const Trigger& trigger, const PlayPlanAction& action, double outputSampleRate);

    /** Executes a key-mapping entry as executePlayPlanAction does; a start arms one of the
        entry's ready voices when it has one. Message thread. */
    void executeEntry (const TriggerActionPtr& entry, double outputSampleRate);

    /** The same on the audio thread (MIDI notes), allocating nothing: without a ready
        voice the start is kept for the block after the next refill. */
    void executeEntryFromAudioThread (const TriggerActionPtr& entry, double outputSampleRate) noexcept;

    /** The pool lock as the audio thread takes it: blocking, as the message thread holds it
        only for short sections that neither allocate, free, read files nor wait (the class
        comment). Recursive: an action run inside a held section takes it again. A
        rendering section tells the audio section observer once it has released the lock.
        The constructor is never inlined, so that every stack through the lock shows it
        (the RealtimeSanitizer run allows the lock by that frame). */
    class AudioThreadLock
    {
    public:
        enum class Section { actions, rendering };

        explicit AudioThreadLock (AudioPool& pool, Section section = Section::actions) noexcept;

        ~AudioThreadLock()
        {
            owner.poolLock.exit();

            if (tellsObserver)
                if (auto* observer = owner.audioObserver.load())
                    observer->audioSectionLeft();
        }

    private:
        AudioPool& owner;
        const bool tellsObserver;
        JUCE_DECLARE_NON_COPYABLE (AudioThreadLock)
    };

    //==============================================================================
    // Ready voices (message thread unless noted).

    /** The key mapping whose entries the audio thread can start get ready voices; null
        for none. The mapping must outlive the pool or be unset before it goes. Starts the
        refill timer. */
    void setKeyMapping (const TriggerActionMapping* mapping);

    /** Builds the ready voices that are missing: all of them when the mapping or the last
        output rate changed, else those that starts used; sizes the note lookup list to
        the mapping. Builds and frees with no pool lock held. */
    void refillReadyVoices();

    /** The output rate the ready voices are built for; set by the audio thread's calls,
        or here before any block ran. */
    void setReadyVoiceSampleRate (double outputSampleRate) noexcept { lastOutputRate.store (outputSampleRate); }

    /** The rate the player was last prepared for; pools made later build their ready
        voices for it until a block tells them the real one. Any thread. */
    static void setExpectedOutputRate (double outputSampleRate) noexcept;

    static constexpr int readyVoicesPerEntry = 2;
    static constexpr int maxKeptStarts = 256;

    int getNumReadyVoices();

    /** Starts that found no ready voice and were kept for a later block; starts that
        found the kept list full too and were dropped. */
    int getKeptStartCount() const noexcept { return keptStartCount.load(); }
    int getDroppedStartCount() const noexcept { return droppedStartCount.load(); }

    /** A list for the player's note lookups, with room for every entry of the mapping.
        Audio thread, with the pool lock held for as long as the list is used. */
    TriggerActionList& getNoteLookupList() noexcept { return noteLookupList; }

    /** Tests: told whenever the message thread enters and leaves the pool lock. */
    struct LockSectionObserver
    {
        virtual ~LockSectionObserver() = default;
        virtual void lockEntered() = 0;
        virtual void lockLeft() = 0;
    };

    void setLockSectionObserver (LockSectionObserver* observer) noexcept { lockObserver.store (observer); }

    /** Tests: told on the audio thread each time a rendering pass (renderVoices, the input
        passes) has released the pool lock; lets a test run its changes exactly between two
        of the audio thread's sections. */
    struct AudioSectionObserver
    {
        virtual ~AudioSectionObserver() = default;
        virtual void audioSectionLeft() = 0;
    };

    void setAudioSectionObserver (AudioSectionObserver* observer) noexcept { audioObserver.store (observer); }

    /** Releases every voice of the trigger; `keep` leaves the silent voice in the list
        (restartable with retriggerReleasingVoices). */
    void stopVoicesOfTrigger (const Trigger& trigger, bool keep);

    /** The same on the audio thread (MIDI note-offs). */
    void stopVoicesOfTriggerFromAudioThread (const Trigger& trigger, bool keep) noexcept;

    /** Releases every voice over `releaseSeconds`; voices still in their pre-delay go at once. */
    void fadeOutAllVoices (double releaseSeconds);

    /** Deletes every voice at once. */
    void deleteAllVoices();

    int getNumVoices();

    /** Deletes every voice, then frees the loaded audio of every item; stamps, flags and
        peak data stay. Before a project is discarded or replaced. */
    void releaseAllVoicesAndBuffers();

    /** Frees the voices that the audio thread has taken out of the list. Message thread;
        the voice operations and getPlayingVoicesInfo do it as well. */
    void freeRetiredVoices();

    //==============================================================================
    // Rendering (audio thread; real-time safe).

    /** Renders every voice into the block and mixes it through its routing, pan and gain;
        schedules click tracks; removes finished voices. Does nothing at a rate of 0.
        Voices started at another rate are moved to this one first. */
    void renderVoices (juce::AudioBuffer<float>& output, double outputSampleRate);

    /** Copies the input channels that audio-input voices use; before the block is cleared.
        Channels no voice uses are left cleared. */
    void captureAudioInput (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer);

    /** Mixes the captured input through the audio-input voices; after the block is cleared. */
    void mixAudioInput (const juce::AudioBuffer<float>& audioInputBuffer, juce::AudioBuffer<float>& output);

    /** The player's pass of the audio input in one locked section: captures the input
        from the block, clears the block and mixes the captured input back through the
        audio-input voices. Voices started or re-routed meanwhile wait for the whole pass,
        so only channels captured in this block are ever mixed. */
    void passAudioInput (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer);

    /** Clicks that found no free click voice. */
    int getDroppedClickCount() const noexcept { return droppedClickCount.load(); }

    /** The pan law: a linear balance on the first two outputs a voice reaches. */
    static float panFactor (double pan, int reachedIndex) noexcept;

    //==============================================================================
    // Live edits of the voices of a trigger (message thread).

    void setVoiceVolume (const Trigger& trigger, float linearGain);
    void setVoicePan (const Trigger& trigger, double pan);
    void setVoicePitch (const Trigger& trigger, double pitch);
    void setVoiceHighPass (const Trigger& trigger, const double& control);
    void setVoiceLowPass (const Trigger& trigger, const double& control);
    void setVoiceAttack (const Trigger& trigger, double seconds);

    /** Stores the release time in every voice of the trigger and rescales running releases;
        it stops nothing. */
    void setVoiceRelease (const Trigger& trigger, double seconds);
    void setVoiceStartPosition (const Trigger& trigger, double proportion);
    void setVoiceEndPosition (const Trigger& trigger, double proportion);
    void setVoiceCrossFadeTime (const Trigger& trigger, double seconds);
    void setVoiceCrossFadeConstantPower (const Trigger& trigger, bool constantPower);
    void setVoiceChannelMatrix (const Trigger& trigger, const ChannelMixerArray<float>& matrix);
    void setVoiceClickVolume (const Trigger& trigger, double decibels, bool minusInfinity);
    void setVoiceClickBpm (const Trigger& trigger, double bpm);
    void setVoiceClickOn (const Trigger& trigger, bool on);
    void setVoiceClickOffset (const Trigger& trigger, double seconds);
    void setVoiceClickBeat (const Trigger& trigger, int beat);
    void setVoiceClickBar (const Trigger& trigger, int bar);
    void setVoiceClickLowPass (const Trigger& trigger, const double& control);
    void setVoiceClickChannelMatrix (const Trigger& trigger, const ChannelMixerArray<float>& matrix);

    /** Removes and deletes every voice of the trigger at once, without a fade. */
    void removeVoicesOfTrigger (const Trigger& trigger);

    /** Restarts the voices of the trigger that a key released and kept. */
    void retriggerReleasingVoices (const Trigger& trigger);

    /** Whether a voice of the trigger sits silently in the list, released and kept. */
    bool hasKeptVoice (const Trigger& trigger);

    /** Moves the play position (0..1) of the voice with the serial. */
    void setVoicePlayPosition (juce::int64 serial, double proportion);

    /** Releases the voices of every entry of the queue. */
    void fadeOutQueueVoices (int queueId);

    /** Gives the voices of `oldTrigger` the new trigger. */
    void changeVoiceTrigger (const Trigger& oldTrigger, const Trigger& newTrigger);

    //==============================================================================
    /** One voice as the status display shows it. */
    struct PlayingVoiceInfo
    {
        int itemId = -1;
        float progress = 0.0f;
        double startPosition = 0.0;
        double endPosition = 1.0;
        Trigger trigger;
        float lengthSeconds = 1.0f;
        bool releasedByKey = false;
        bool looping = false;  ///< the voice repeats its section
        float attackProgress = 1.0f;
        float releaseProgress = 0.0f;
        juce::int64 serial = 0;
        bool sourceMissing = false; ///< the voice plays none of its file now (it cannot be read): silent
    };

    /** One entry per voice, in list order. Message thread. */
    std::vector<PlayingVoiceInfo> getPlayingVoicesInfo();

    /** Samples of each voice rendered per chain pass; blocks are rendered in such pieces. */
    static constexpr int renderChunkSamples = 512;

    /** Click voices made at construction, for each of the two sounds. */
    static constexpr int clickVoicesPerSound = 32;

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
    using VoicePtr = std::unique_ptr<PlayingVoice>;
    using VoiceList = std::vector<VoicePtr>;

    /** The pool lock, taken by message-thread code (tells the lock observer). */
    class MessageThreadLock
    {
    public:
        explicit MessageThreadLock (AudioPool& pool);
        ~MessageThreadLock();

    private:
        AudioPool& owner;
        LockSectionObserver* const observer;
        JUCE_DECLARE_NON_COPYABLE (MessageThreadLock)
    };

    struct ReadyVoice
    {
        TriggerActionPtr entry;
        double sampleRate = 0.0;
        VoicePtr voice;
    };

    struct KeptStart
    {
        TriggerActionPtr entry;
        double sampleRate = 0.0;
        bool started = false;
    };

    class RefillTimer : public juce::Timer
    {
    public:
        explicit RefillTimer (AudioPool& p) : pool (p) {}
        void timerCallback() override;

    private:
        AudioPool& pool;
    };

    /** `Lock` is the lock type of the calling thread (MessageThreadLock or AudioThreadLock). */
    template <typename Lock, typename StartVoice>
    void executeAction (const PlayPlanAction& action, const Trigger& trigger, StartVoice&& startVoiceFor);

    // Pool lock held; no allocation.
    bool armReadyVoice (const void* actionIdentity, const Trigger& trigger, double outputSampleRate) noexcept;
    void keepStart (const TriggerActionPtr& entry, double outputSampleRate) noexcept;
    void startKeptStarts() noexcept;

    /** Grows the voice lists and the scratch buffer so that `extraVoices` more voices of up
        to `channels` channels fit without allocation; allocates with no lock held. */
    void ensureVoiceRoom (size_t extraVoices, int channels);
    size_t countReadyVoicesLocked() const noexcept;
    void retireReadyVoicesLocked() noexcept;
    void rebuildReadyVoices (double rate);
    void noteAbandonedFileAccess (const juce::String& path);
    void tellAbandonedFileAccess();

    AudioPoolItem* createItem (int uniqueId);
    void retireVoicesOfItem (int uniqueId);

    /** The item ids the voices play, the ready ones not counted. */
    juce::Array<int> collectSoundingItemIds();

    /** Removes the items kept for their voices once one of those voices has ended. */
    void removeItemsWhoseVoicesEnded();

    // Voice list helpers; pool lock held.
    void retireVoiceAt (size_t index) noexcept;
    void retireAllVoices() noexcept;
    void makeRoomForOneVoice();
    void appendVoice (VoicePtr voice);
    VoicePtr buildVoice (juce::int64 startTime, const Trigger& trigger, const PlayPlanAction& action, double outputSampleRate);
    void releaseVoice (PlayingVoice& voice, bool keep) noexcept;
    void releaseVoicesOfTriggerLocked (const Trigger& trigger, bool keep) noexcept;
    void fadeOutAllVoicesLocked (double releaseSeconds) noexcept;
    bool hasVoiceOfTrigger (const Trigger& trigger) const noexcept;

    template <typename Edit>
    void editVoicesOfTrigger (const Trigger& trigger, Edit&& edit);

    template <typename MatrixOf>
    void swapInMatrixCopies (const Trigger& trigger, const ChannelMixerArray<float>& matrix, MatrixOf&& matrixOf);

    // Rendering; pool lock held, audio thread.
    void renderAndMixVoice (PlayingVoice& voice, juce::AudioBuffer<float>& output, int& materialStartOffset) noexcept;
    void mixChunk (PlayingVoice& voice, juce::AudioBuffer<float>& output, int chunkStart, int chunkLength, int blockLength) noexcept;
    void scheduleClicks (PlayingVoice& voice, juce::int64 positionBefore, juce::int64 positionAfter,
                         double outputSampleRate, int materialStartOffset) noexcept;
    void startClick (bool high, float gain, const PlayingVoice& parent, double outputSampleRate, int delaySamples) noexcept;
    bool hasRoomForOneMoreVoice() const noexcept;
    void removeFinishedVoices() noexcept;
    void captureAudioInputLocked (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& audioInputBuffer) noexcept;
    void mixAudioInputLocked (const juce::AudioBuffer<float>& audioInputBuffer, juce::AudioBuffer<float>& output) noexcept;

    static bool isMessageThread() noexcept;

    // Pool thread.
    struct BatchResult
    {
        bool yielded = false;
    };

    bool runPass();
    void pauseServingRequests (int milliseconds);
    void serveNeededNowParts();
    bool loadCueStarts();
    BatchResult loadItemsTogether (const std::vector<AudioPoolItem*>& batch, int minPriority,
                                   CachedAudioBuffer::PartSelection selection, bool yieldToRequests);
    bool evictLeastRecentlyUsed (juce::int64& evictedStamp);
    bool isAudioNeeded() const;
    bool loadOneItem (AudioPoolItem& item, int maxParts, int minPriority, CachedAudioBuffer::PartSelection selection);
    void takeLoadResult (const CachedAudioBuffer::LoadResult& result, const juce::String& path);
    void setKeepLevel (int newLevel);
    void handleAllocationFailure();
    bool allocationFailedRecently() const;

    PoolMemoryStatus& memoryStatus;
    PoolWakeSignal wakeSignal;  // before the items: their buffers post it
    PartBufferRecycler recycler { recycledPartBuffers };
    juce::CriticalSection poolLock;
    juce::OwnedArray<AudioPoolItem, juce::CriticalSection> items;

    // Runs and stops with the pool thread, so the parts it visits stay valid; after the
    // items, so it has stopped before they go.
    PartWarmer partWarmer { [this] (const PartWarmer::PartVisitor& visit) { visitLoadedParts (visit); } };
    void visitLoadedParts (const PartWarmer::PartVisitor& visit);

    // Pool lock. The room of `voices` always covers the voices plus every idle click voice,
    // and the room of `retiredVoices` every voice that is not a click voice, so the audio
    // thread can move voices between the lists without allocating.
    VoiceList voices;
    VoiceList retiredVoices;
    VoiceList idleHighClicks, idleLowClicks;
    juce::AudioBuffer<float> voiceScratch;
    std::atomic<int> droppedClickCount { 0 };

    int uniqueIdCounter = 0;
    std::atomic<bool> threadEnabled { false };
    const bool peakDataFlag;
    const int samplesPerPeak;
    const bool cacheRegulation;
    const juce::uint32 cacheBudget;
    const int maximumKeepLevel;
    const juce::int64 referenceTime;
    std::atomic<juce::int64> lastAllocationFailureTime { 0 };
    bool passLoadedParts = false; // pool thread
    bool neededNowUnserved = false; // pool thread: flagged parts may wait without a post
    std::atomic<int> passInterval { passIntervalMs };

    // Ready voices (pool lock; the message thread changes the list, the audio thread only
    // moves voices out of it). The voice lists' room also covers every ready voice.
    std::vector<ReadyVoice> readyVoices;
    std::vector<KeptStart> keptStarts;
    TriggerActionList noteLookupList { 0 };
    std::atomic<double> lastOutputRate { 0.0 };
    std::atomic<int> keptStartCount { 0 }, droppedStartCount { 0 };
    std::atomic<bool> readyVoicesNeedRefill { false };

    // Message thread.
    const TriggerActionMapping* keyMapping = nullptr;
    juce::uint64 readyMappingVersion = 0;
    double readyRate = 0.0;
    bool readyVoicesValid = false;
    juce::Array<int> itemsKeptForVoices;
    RefillTimer refillTimer { *this };

    std::atomic<LockSectionObserver*> lockObserver { nullptr };
    std::atomic<AudioSectionObserver*> audioObserver { nullptr };

    // File accesses abandoned by the pool thread; told once on the message thread.
    std::atomic<int> abandonedFileAccesses { 0 };
    juce::SpinLock abandonedPathLock;
    juce::String abandonedPath;
    bool abandonedAccessTold = false;

    // Files found unreadable by the pool thread; told on the message thread.
    struct UnreadableFilesNotice : public juce::AsyncUpdater
    {
        explicit UnreadableFilesNotice (AudioPool& p) : pool (p) {}
        ~UnreadableFilesNotice() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { pool.tellUnreadableFiles(); }
        AudioPool& pool;
    };

    void tellUnreadableFiles();
    UnreadableFilesNotice unreadableFilesNotice { *this };

    JUCE_DECLARE_NON_COPYABLE (AudioPool)
};
} // namespace VxLib
