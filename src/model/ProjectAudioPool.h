#pragma once

#include "model/AudioPoolItemRemover.h"
#include "model/PlayPlanAction.h"
#include "model/Trigger.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
class TriggerActionMapping;

/** One pool file as the audio-file issues dialog lists it. */
struct AudioFileIssue
{
    /** The open result of an item whose file opened. */
    static constexpr int fileOpened = 2;

    /** The status of a file that opened but whose audio cannot be read now. */
    static constexpr int fileUnreadable = 7;

    int uniqueId = 0;
    juce::String fileNameAbsolute;
    juce::String fileNameRelative;
    int openStatus = 0;

    bool isProblem() const noexcept { return openStatus != fileOpened; }
};

/** What a project needs of its audio pool: persistence under the role "AudioPool", the
    pool thread, executing items and releasing their voices, the project's files and cue
    positions. The engine implements it around its AudioPool; the project gets one from
    the factory in its ProjectServices, so the model never depends on the engine.

    Threads: message thread, except executePlayPlanAction, which the player also calls on
    the audio thread for MIDI notes (the engine's pool allows that). Lock order as the project uses it: project mutex, key-mapping lock, then the
    pool's locks taken inside these calls. The implementation never calls back into the
    project.
*/
class ProjectAudioPool : public AudioPoolItemRemover
{
public:
    ~ProjectAudioPool() override = default;

    /** The object stored as the project's "AudioPool" child. */
    virtual RestoreableObject& getPersistentState() = 0;

    /** The pool's change broadcasts (files added, removed, relocated). */
    virtual juce::ChangeBroadcaster& getChangeBroadcaster() = 0;

    //==============================================================================
    /** The pool restarts its own thread after its work only while enabled. */
    virtual void setThreadEnabled (bool shouldBeEnabled) = 0;
    virtual void startPoolThread() = 0;

    /** Returns once the thread has left its loop. */
    virtual void stopPoolThread() = 0;

    //==============================================================================
    /** Applies the item's action (play, stop, fade out ...) for the trigger that fired it. */
    virtual void executePlayPlanAction (const PlayPlanAction& action, const Trigger& trigger, double sampleRate) = 0;

    /** The mapping whose entries the pool keeps ready voices for (so that starts need not
        build them); null before the mapping goes. */
    virtual void setKeyMapping (const TriggerActionMapping* mapping) { juce::ignoreUnused (mapping); }

    /** Releases every voice started by an entry of the queue. */
    virtual void fadeOutQueueVoices (int queueId) = 0;

    /** Releases, with a fade of the given length, every voice for which `itemStillExists`
        (its trigger, its pool item id or -1) is false; the others play on. */
    virtual void releaseVoicesOfVanishedItems (const std::function<bool (const Trigger&, int poolItemId)>& itemStillExists,
                                               double fadeSeconds) = 0;

    /** Deletes every voice, then frees all loaded audio; before the project goes. */
    virtual void releaseAllVoicesAndBuffers() = 0;

    //==============================================================================
    /** Opens the files not open yet, at their absolute path or relative to `folder`. */
    virtual void relocateMissingFiles (const juce::String& folder) = 0;

    /** Stores every item's path relative to `folder`. */
    virtual void updateRelativePaths (const juce::String& folder) = 0;

    /** Does to a stored "AudioPool" tree what updateRelativePaths does to the pool, so a
        copy can be written before the pool itself changes. */
    virtual void setRelativePathsInStoredTree (juce::ValueTree& poolTree, const juce::String& folder) const = 0;

    /** One entry per pool file, in pool order. */
    virtual std::vector<AudioFileIssue> getFileIssues() = 0;

    /** Called on the message thread soon after a file that opened could not be read where
        its audio was needed, with every file unreadable now (status fileUnreadable). */
    using UnreadableFilesHandler = std::function<void (const std::vector<AudioFileIssue>& unreadable)>;
    virtual void setUnreadableFilesHandler (UnreadableFilesHandler handler) { juce::ignoreUnused (handler); }

    //==============================================================================
    /** 44100 for an unknown id. */
    virtual double getItemSampleRate (int poolItemId) = 0;

    /** 0 for an unknown id. */
    virtual int getItemLengthInSamples (int poolItemId) = 0;

    /** The positions (fractions 0..1) of the file whose parts stay loaded. */
    virtual void setItemCuePositions (int poolItemId, const juce::Array<double>& positions) = 0;
};

using ProjectAudioPoolFactory = std::function<std::unique_ptr<ProjectAudioPool>()>;
} // namespace VxLib
