#pragma once

#include "foundation/DeletionBroadcaster.h"
#include "foundation/RestoreableObject.h"
#include "hosting/PluginHostDocument.h"
#include "model/ProjectAudioPool.h"
#include "model/ProjectServices.h"
#include "model/Queue.h"
#include "model/TriggerActionMapping.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The root of the document: the audio pool, the key mapping, the queues, the plug-in
    host document with the project's graph, the master volume, a little window state and
    the undo history, persisted as one "projectRoot" tree.

    Threads and locks:
    - The project mutex (getLock, recursive) guards every member and is taken by every
      operation. Only the message thread takes it; the audio thread never does. MIDI
      notes that step a queue go through requestQueueStepFromAudioThread, which hands the
      step to the message thread without waiting or allocating.
    - The audio thread, while it holds the services' project lock (try-lock only), may
      call getMasterGain (an atomic read), requestQueueStepFromAudioThread (one audio
      thread at a time) and the accessors getKeyMapping and getAudioPool for the
      real-time-safe calls of those objects. The project is never deleted while the
      audio thread holds that lock: its container takes the lock to delete it.
    - Lock order: the services' project lock, the project mutex, the key mapping's
      locks, the audio pool's locks.
    - store() holds the mutex only while it builds the tree; nothing here sleeps or
      writes files (saving writes the copy outside, ProjectContainer).
    - The change messages of the project, its mapping and its pool arrive on the
      message thread.
    Lifetime: the services outlive the project; the owner stops the pool's thread and
    detaches its listeners before deleting the project.
*/
class Project : public VxLib::RestoreableObject,
                public juce::ChangeBroadcaster,
                public VxLib::DeletionBroadcaster,
                private juce::Timer
{
public:
    /** An undo scope: a snapshot when made, one undo step with the description when
        destroyed (none when nothing covered by undo changed). A scope made while another
        one of the same project is open joins it: the outermost scope takes the snapshot
        and files the one step under its own description, so one user action that runs
        several edits (a drop that makes room and then places files) stays one step. */
    class ScopedUndo
    {
    public:
        ScopedUndo (Project& project, const juce::String& description);
        virtual ~ScopedUndo();

    private:
        Project& project;
        const juce::String description;

        JUCE_DECLARE_NON_COPYABLE (ScopedUndo)
    };

    /** Undo descriptions of the queue commands and panels. */
    static constexpr const char* createQueueUndoPrefix = "create new queue: ";
    static constexpr const char* deleteQueueUndoText = "delete playlist";
    static constexpr const char* queueSizeUndoText = "change size queue";
    static constexpr const char* queueNameUndoText = "change playlist name";
    static constexpr const char* soloPlayUndoText = "change solo-play queue";
    static constexpr const char* repeatAllUndoText = "change repeat-all queue";
    static constexpr const char* autoResetUndoText = "change auto-reset queue";

    static constexpr int maxUndoSteps = 10;
    static constexpr int deferredUndoDelayMs = 1000;

    /** Voices whose items an undo removes fade out over this time. */
    static constexpr double undoReleaseFadeSeconds = 0.02;

    static constexpr int defaultColourRotator = 500;
    static constexpr const char* defaultDocumentName = "NewProject";

    /** Release time of the two default "Stop all fade-out" entries, and their keys. */
    static constexpr double defaultStopReleaseSeconds = 0.25;
    static constexpr int defaultStopKeyCodes[] = { 176, 156 };
    static constexpr juce::uint32 defaultItemArgb = 0xffccc59c;

    /** Queue steps from MIDI waiting for the message thread. */
    static constexpr int queueStepCapacity = 256;

    /** createDefaultGraph: a new project's graph (device nodes and the player) rather
        than an empty one that a restore fills. `meter` is handed to the device wrapper
        when the services have a meter feed. */
    Project (ProjectServices& services, juce::Component* meter, bool createDefaultGraph);
    ~Project() override;

    juce::Identifier getName() const override;

    const juce::CriticalSection& getLock() const noexcept { return projectMutex; }

    //==============================================================================
    struct MasterVolume
    {
        double decibels = 0.0;
        bool silent = false;
    };

    MasterVolume getMasterVolume() const;
    void setMasterVolume (double decibels, bool silent);

    /** 10^(dB / 20), or 0 when silent. Real-time safe: any thread, no lock. */
    float getMasterGain() const noexcept { return masterGain.load (std::memory_order_relaxed); }

    juce::String getDocumentName() const;
    void setDocumentName (const juce::String& name);

    //==============================================================================
    VxLib::ProjectAudioPool& getAudioPool() noexcept { return *audioPool; }
    VxLib::TriggerActionMapping& getKeyMapping() noexcept { return keyMapping; }
    VxLib::PluginHostDocument& getPluginHostDocument() noexcept { return pluginHost; }
    ProjectServices& getServices() noexcept { return services; }

    /** The queues in panel order; read under getLock(). */
    const juce::OwnedArray<Queue>& getQueues() const noexcept { return queues; }

    /** The first queue with the id, or null; the pointer is valid under getLock() until
        the queues change. */
    Queue* findQueue (int queueId) const;

    /** Holds "HostWindowOpen"; message thread. */
    juce::ValueTree& getHostWindowState() noexcept { return hostWindowState; }

    int getQueueUniqueIdCounter() const;

    /** Advances the colour rotator as a dropped file's new item needs it and returns that
        item's colour (hue = rotator / 1000, full saturation and brightness). */
    juce::Colour takeNextItemColour();
    int getColourRotator() const;

    //==============================================================================
    // Queues (message thread).

    /** Appends a queue with the next id inside the undo step "create new queue: " + name;
        returns the id. Only ids 0..maxQueueId can address entries: once the counter has
        passed them, no queue is created, nothing is filed and the result is -1 (the
        caller shows noQueueIdLeftMessage). */
    int createQueue (const juce::String& name);

    /** The highest queue id whose entries have trigger codes (queue id x 10000 + position). */
    static constexpr int maxQueueId = VxLib::Trigger::queueIdFactor - 1;
    static constexpr const char* noQueueIdLeftMessage =
        "No more queues can be created in this project: all 10000 queue numbers have been used.";

    /** Inside the undo step "delete playlist": removes the queue's entries from the key
        mapping, the pool files nobody uses any more, and the queue. */
    void deleteQueue (int queueId);

    /** Runs `edit` on the queue inside an undo step with the description; false when
        there is no such queue. For the panels' settings and names. */
    bool editQueue (int queueId, const juce::String& undoDescription, const std::function<void (Queue&)>& edit);

    /** Plays the queue's current entry and advances its position: with solo play the
        voices of the queue's entries are released first. Nothing for an unknown id. */
    void triggerQueue (int queueId, double sampleRate);

    /** The audio thread's way to step a queue (MIDI notes): the step is queued and run by
        triggerQueue on the message thread shortly after. Real-time safe: no lock, no
        allocation. False when the queue of waiting steps is full (the step is lost). */
    bool requestQueueStepFromAudioThread (int queueId, double sampleRate) noexcept;

    /** Runs the queue steps the audio thread handed over; a timer does this as well. */
    void runPendingQueueSteps();

    /** Brings the queue's size to its highest entry + 10. */
    void updateQueueSize (int queueId);

    /** The auto-reset rule for every queue; the editor's 100 ms timer calls it. */
    void applyQueueAutoResets();

    //==============================================================================
    /** Tells the pool which positions of the file must stay loaded: every start of a
        "Play sample" entry on it, the start of each loop cross-fade and, when not
        negative, an extra position (capped at 1). */
    void updateCuePositionsOfPoolItem (int poolItemId, double extraPosition = -1.0);

    /** The same for every pool item an entry plays (after a load). */
    void updateCuePositionsOfUsedPoolItems();

    //==============================================================================
    // Undo (message thread).

    /** The key mapping and all queues as one "undoStep" tree. */
    juce::ValueTree makeUndoSnapshot();

    /** Files a pending deferred step, then takes the "before" snapshot. */
    void beginUndoStep();

    /** Files the "before" snapshot under the description when the state differs from
        it (or always with force); keeps at most maxUndoSteps. */
    void pushUndoStep (const juce::String& description, bool force);

    /** Files the state just restored from `restoredTree` (the project tree of a loaded
        file) as a step without description, the first step of a loaded project: as
        beginUndoStep and a forced pushUndoStep, but with one snapshot for both: the tree
        itself, whose mapping and queues restoring again gives the same entries and queues,
        instead of storing the project's once more. The step keeps the tree (given an empty
        queue list where it has none); undo reads only its mapping and queue list. */
    void fileBaselineUndoStep (juce::ValueTree& restoredTree);

    /** A continuous edit (item editor): joins the edits of one second into one step. */
    void addDeferredUndoEdit (const juce::String& description);
    bool isDeferredUndoStepPending() const { return isTimerRunning(); }

    /** Puts the newest step back and drops it. Voices of items that still exist play
        on; voices whose items are gone fade out quickly. */
    void undo();

    /** Redo is offered but does nothing. */
    void redo() {}

    /** The description of the step undo would restore; empty without steps. */
    juce::String getUndoDescription() const;
    int getNumUndoSteps() const;

protected:
    /** The "projectRoot" tree: properties, then "AudioPool", "KeyMapping", "QueueArray"
        (with queues only), "data" and "PluginHost". */
    void store() override;

    /** Missing properties and children keep or default as the file format says; a file
        without "masterVolume" plays at 0 dB. */
    void restore() override;

private:
    struct UndoStep
    {
        juce::String description;
        juce::ValueTree snapshot;
        juce::Array<int> poolItemIds;
    };

    struct QueueStep
    {
        int queueId = 0;
        double sampleRate = 0.0;
    };

    /** Runs the pending queue steps on the message thread. */
    class QueueStepPump : public juce::Timer
    {
    public:
        explicit QueueStepPump (Project& p) : project (p) {}
        void timerCallback() override { project.runPendingQueueSteps(); }

    private:
        Project& project;
    };

    /** The deferred undo step ends here. */
    void timerCallback() override;

    void addDefaultMappingEntries();
    void restoreQueuesFrom (const juce::ValueTree& listParent, const juce::Identifier& listType);
    void releaseVoicesOfVanishedItems();
    juce::Array<int> poolItemIdsOfSteps() const;

    ProjectServices& services;
    juce::CriticalSection projectMutex;

    double masterVolume = 0.0;
    bool masterVolumeSilent = false;
    std::atomic<float> masterGain { 1.0f };
    juce::String documentName;

    // Destroyed in the reverse order: the mapping before the pool it knows.
    juce::OwnedArray<Queue> queues;
    int queueUniqueIdCounter = 0;
    std::unique_ptr<VxLib::ProjectAudioPool> audioPool;
    VxLib::TriggerActionMapping keyMapping;
    VxLib::PluginHostDocument pluginHost;
    juce::ValueTree hostWindowState;
    int colourRotator = defaultColourRotator;

    juce::StringArray deferredUndoDescriptions;
    int undoPosition = 0;
    int openUndoScopes = 0;
    /** beginUndoStep with the given "before" snapshot. */
    void beginUndoStepWith (const juce::ValueTree& snapshot);

    /** Files undoBefore against undoAfter, as pushUndoStep describes. */
    void fileUndoStep (const juce::String& description, bool force);

    juce::ValueTree undoBefore, undoAfter;
    juce::Array<int> undoBeforePoolItemIds;
    std::vector<UndoStep> undoSteps;

    // One slot more than the capacity: the fifo keeps one free.
    juce::AbstractFifo queueStepFifo { queueStepCapacity + 1 };
    std::array<QueueStep, (size_t) queueStepCapacity + 1> queueStepBuffer;
    QueueStepPump queueStepPump { *this };

    JUCE_DECLARE_NON_COPYABLE (Project)
};
