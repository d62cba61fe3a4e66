#pragma once

#include "engine/pool/AudioPool.h"
#include "model/ProjectAudioPool.h"

/** A project's audio pool: the engine's AudioPool with the settings every project uses
    (peak data of 200 samples, cache regulation, 500 MiB budget unless told otherwise,
    2 MiB keep size), seen through the operations the project model needs.

    Threads: as AudioPool; the project calls these on the message thread. The memory
    status must outlive the pool.
*/
class ProjectAudioPoolAdapter : public VxLib::ProjectAudioPool
{
public:
    static constexpr int samplesPerPeak = 200;

    explicit ProjectAudioPoolAdapter (PoolMemoryStatus& memoryStatus,
                                      juce::uint32 cacheBudgetBytes = VxLib::AudioPool::projectCacheBudget);
    ~ProjectAudioPoolAdapter() override = default;

    /** The factory to put into the application's ProjectServices. */
    static VxLib::ProjectAudioPoolFactory makeFactory (PoolMemoryStatus& memoryStatus,
                                                       juce::uint32 cacheBudgetBytes = VxLib::AudioPool::projectCacheBudget);

    /** The pool underneath, for the engine's own users (player, panels). */
    VxLib::AudioPool& getPool() noexcept { return pool; }

    /** The adapter of a project's pool, or null when the pool is another kind. */
    static VxLib::AudioPool* getEnginePool (VxLib::ProjectAudioPool& projectPool);

    VxLib::RestoreableObject& getPersistentState() override { return pool; }
    juce::ChangeBroadcaster& getChangeBroadcaster() override { return pool; }

    void setThreadEnabled (bool shouldBeEnabled) override { pool.setThreadEnabled (shouldBeEnabled); }
    void startPoolThread() override { pool.startPoolThread(); }
    void stopPoolThread() override { pool.stopPoolThread(); }

    void executePlayPlanAction (const VxLib::PlayPlanAction& action, const VxLib::Trigger& trigger, double sampleRate) override;
    void fadeOutQueueVoices (int queueId) override { pool.fadeOutQueueVoices (queueId); }
    void setKeyMapping (const VxLib::TriggerActionMapping* mapping) override { pool.setKeyMapping (mapping); }
    void releaseVoicesOfVanishedItems (const std::function<bool (const VxLib::Trigger&, int)>& itemStillExists,
                                       double fadeSeconds) override;
    void releaseAllVoicesAndBuffers() override { pool.releaseAllVoicesAndBuffers(); }

    void relocateMissingFiles (const juce::String& folder) override { pool.relocateMissingFiles (folder); }
    void updateRelativePaths (const juce::String& folder) override { pool.updateRelativePaths (folder); }
    void setRelativePathsInStoredTree (juce::ValueTree& poolTree, const juce::String& folder) const override;
    std::vector<VxLib::AudioFileIssue> getFileIssues() override;
    void setUnreadableFilesHandler (UnreadableFilesHandler handler) override;

    double getItemSampleRate (int poolItemId) override { return pool.getItemSampleRate (poolItemId); }
    int getItemLengthInSamples (int poolItemId) override { return pool.getItemLengthInSamples (poolItemId); }
    void setItemCuePositions (int poolItemId, const juce::Array<double>& positions) override;

    void removeUnusedItems (const juce::Array<int>& idsInUse) override { pool.removeUnusedItems (idsInUse); }

private:
    VxLib::AudioPool pool;

    JUCE_DECLARE_NON_COPYABLE (ProjectAudioPoolAdapter)
};
