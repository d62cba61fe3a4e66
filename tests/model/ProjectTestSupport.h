/*
 * Supplies project tests with a player plug-in, a plug-in host and an audio pool that make no
 * sound but can be inspected afterwards. RecordingProjectServices ties them together: it builds
 * the environment, then gives ProjectServices a factory that creates numbered RecordingAudioPool
 * objects, all writing to the one PoolLog it holds. A test drives a Project and reads that log, or
 * reaches the pool through poolOf to plant voices, issues or item data first. The services must
 * outlive every Project built on them, because the pools keep a reference to the log.
 */
#pragma once

// Shared by the model's and the engine's project tests, so everything here is inline.

#include "hosting/BuiltInPlugins.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace plakoris::test
{
/** A two-channel stand-in for the player node ("ProjectTestPlayer" format). */
class ProjectTestPlayer : public VxLib::SimplePluginInstance
{
public:
    static constexpr int numChannels = 2;

    ProjectTestPlayer()
        : VxLib::SimplePluginInstance (BusesProperties()
                                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    // pluginFormatName has to equal ProjectTestPlayerFormat::getName(), since JUCE matches a
    // description to its format by that name.
    static juce::PluginDescription makeDescription()
    {
        juce::PluginDescription description;
        description.name = "Project Test Player";
        description.pluginFormatName = "ProjectTestPlayer";
        description.fileOrIdentifier = "ProjectTestPlayer";
        description.numInputChannels = numChannels;
        description.numOutputChannels = numChannels;
        return description;
    }

    const juce::String getName() const override { return "Project Test Player"; }
    // The buffer is left as it came; JUCE processes in place, so the input samples are also the
    // output.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    bool acceptsMidi() const override { return true; }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = makeDescription(); }
};

class ProjectTestPlayerFormat : public VxLib::BuiltInPluginFormat
{
public:
    juce::String getName() const override { return "ProjectTestPlayer"; }

private:
    // Description, sample rate and block size are ignored, and the callback runs before this
    // returns, with an empty error string. No message loop is needed for the creation itself.
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (std::make_unique<ProjectTestPlayer>(), {});
    }
};

// With withPlayer false the format is still registered, but no description is set as the player.
inline std::unique_ptr<VxLib::PluginHostEnvironment> makeProjectTestEnvironment (bool withPlayer)
{
    auto environment = std::make_unique<VxLib::PluginHostEnvironment> (nullptr, nullptr, nullptr);
    environment->addFormat (std::make_unique<ProjectTestPlayerFormat>());

    if (withPlayer)
        environment->setPlayerDescription (ProjectTestPlayer::makeDescription());

    return environment;
}

// Counts deliveries, not sends: JUCE merges change messages that are still waiting, so several
// sends before the message loop runs can add just 1.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

//==============================================================================
/** What a RecordingAudioPool saw, shared by every pool one factory makes, in order. */
struct PoolLog
{
    struct Execution
    {
        int actionType;
        VxLib::Trigger trigger;
        int codeNum;
    };

    std::vector<juce::String> events;      // "start 1", "stop 1", "release 1" ... per pool serial
    std::vector<Execution> executions;
    std::vector<int> fadedOutQueues;
    std::vector<juce::Array<int>> removeRequests;
    std::vector<VxLib::Trigger> releasedVoiceTriggers;
    // Stays at -1 until releaseVoicesOfVanishedItems is called, so a fade of 0 can be told from no
    // call.
    double lastFadeSeconds = -1.0;
    int relativePathUpdates = 0;
};

/** A pool that plays nothing: it records what the project asks of it, keeps a list of
    pretend voices for the undo's release, and stores a small "AudioPool" tree. */
class RecordingAudioPool : public VxLib::ProjectAudioPool
{
public:
    struct Voice
    {
        VxLib::Trigger trigger;
        int poolItemId;
    };

    RecordingAudioPool (PoolLog& logToUse, int serialNumber) : log (logToUse), serial (serialNumber) {}

    VxLib::RestoreableObject& getPersistentState() override { return state; }
    juce::ChangeBroadcaster& getChangeBroadcaster() override { return broadcaster; }

    void setThreadEnabled (bool shouldBeEnabled) override { threadEnabled = shouldBeEnabled; }
    // A start is noted only while the thread is enabled, whereas stopPoolThread notes every call.
    // The log can therefore hold "stop 1" with no "start 1" before it.
    void startPoolThread() override
    {
        if (threadEnabled)
        {
            threadRunning = true;
            note ("start");
        }
    }
    void stopPoolThread() override { threadRunning = false; note ("stop"); }

    // Adds nothing to voices; a test that needs voices to release fills that list itself.
    void executePlayPlanAction (const VxLib::PlayPlanAction& action, const VxLib::Trigger& trigger, double) override
    {
        log.executions.push_back ({ action.atype, trigger, action.codeNum });
    }

    void fadeOutQueueVoices (int queueId) override { log.fadedOutQueues.push_back (queueId); }

    // Walks the list once, keeping the voices whose item still exists. The iterator moves on by
    // hand only for a kept voice, because erase already returns the next one: with A, B, C and B
    // vanished, A is stepped over, B is logged and erased, and the loop goes on at C.
    void releaseVoicesOfVanishedItems (const std::function<bool (const VxLib::Trigger&, int)>& stillExists, double fade) override
    {
        log.lastFadeSeconds = fade;

        for (auto it = voices.begin(); it != voices.end();)
        {
            if (stillExists (it->trigger, it->poolItemId))
            {
                ++it;
                continue;
            }

            // Logged before the erase, which invalidates the iterator.
            log.releasedVoiceTriggers.push_back (it->trigger);
            it = voices.erase (it);
        }
    }

    // Leaves releasedVoiceTriggers alone, so that list holds only voices dropped by the selective
    // release above.
    void releaseAllVoicesAndBuffers() override { voices.clear(); note ("release"); }

    void relocateMissingFiles (const juce::String&) override {}
    void updateRelativePaths (const juce::String&) override { ++log.relativePathUpdates; }
    void setRelativePathsInStoredTree (juce::ValueTree&, const juce::String&) const override {}
    std::vector<VxLib::AudioFileIssue> getFileIssues() override { return issues; }

    // The id is ignored: every item reports the same rate, and below the same length.
    double getItemSampleRate (int) override { return itemSampleRate; }
    int getItemLengthInSamples (int) override { return itemLength; }
    void setItemCuePositions (int id, const juce::Array<double>& positions) override { cuePositions[id] = positions; }

    // Deletes nothing. The ids are those to keep, so a test can look up which items the project
    // still claims.
    void removeUnusedItems (const juce::Array<int>& idsInUse) override { log.removeRequests.push_back (idsInUse); }

    bool isThreadRunning() const noexcept { return threadRunning; }

    /** Stored as ("AudioPool", "uniqueIdCounter"), like the real pool's counter. */
    struct State : public VxLib::RestoreableObject
    {
        juce::Identifier getName() const override { return "AudioPool"; }
        // Here state is the tree inherited from RestoreableObject, not the pool's member of the
        // same name.
        void store() override { state->setProperty ("uniqueIdCounter", counter, nullptr); }
        // A tree without the property resets the counter to 0 rather than keeping its old value.
        void restore() override { counter = (int) state->getProperty ("uniqueIdCounter", 0); }
        int counter = 0;
    };

    State state;
    juce::ChangeBroadcaster broadcaster;
    std::vector<Voice> voices;
    std::vector<VxLib::AudioFileIssue> issues;
    std::map<int, juce::Array<double>> cuePositions;
    double itemSampleRate = 44100.0;
    int itemLength = 0;

private:
    void note (const char* what) { log.events.push_back (juce::String (what) + " " + juce::String (serial)); }

    PoolLog& log;
    const int serial;
    bool threadEnabled = false;
    bool threadRunning = false;
};

/** Services with recording pools (numbered from 1 in creation order) and an environment
    whose player is the two-channel test player. */
struct RecordingProjectServices
{
    explicit RecordingProjectServices (bool withPlayer = true)
        : environment (makeProjectTestEnvironment (withPlayer)),
          services (*environment, [this]
          {
              auto pool = std::make_unique<RecordingAudioPool> (log, ++poolsMade);
              // Taken before ownership passes to the caller. The pointer is valid only while that
              // pool lives, and the next pool made replaces it.
              lastPool = pool.get();
              return pool;
          })
    {
    }

    // The cast is unchecked, so the project must have been built with these services.
    static RecordingAudioPool& poolOf (Project& project) { return static_cast<RecordingAudioPool&> (project.getAudioPool()); }

    // The order of these members matters: services is built from *environment and its factory uses
    // log and poolsMade, so all three must be declared before it. They are also destroyed after
    // it.
    PoolLog log;
    int poolsMade = 0;
    RecordingAudioPool* lastPool = nullptr;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment;
    ProjectServices services;
};

/** An entry that plays a pool file. */
inline VxLib::PlayPlanAction makeSampleAction (int poolItemId, int playMode = VxLib::PlayPlanAction::PlayOnce)
{
    // The pool item id travels in codeNum, which is what PoolLog::Execution keeps for a test to
    // compare.
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = poolItemId;
    action.playMode = playMode;
    return action;
}
} // namespace plakoris::test
