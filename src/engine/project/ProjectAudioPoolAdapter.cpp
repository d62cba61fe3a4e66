/*
 * Passes the project's requests on to the AudioPool it owns. The methods here that do more than
 * forward translate the engine's file issues into the project's type, work out which triggers have
 * lost their items, or write relative paths into a stored tree without touching the live pool. The
 * factory and getEnginePool are the two ends of the same link: one creates the adapter behind the
 * project's interface, the other gets the engine pool back out of it.
 */
#include "engine/project/ProjectAudioPoolAdapter.h"

#include "foundation/RelativePath.h"

#include "engine/pool/PoolKeys.h"

ProjectAudioPoolAdapter::ProjectAudioPoolAdapter (PoolMemoryStatus& memoryStatus, juce::uint32 cacheBudgetBytes)
    : pool (memoryStatus, true, samplesPerPeak, true, cacheBudgetBytes, VxLib::AudioPool::projectKeepSize)
{
}

VxLib::ProjectAudioPoolFactory ProjectAudioPoolAdapter::makeFactory (PoolMemoryStatus& memoryStatus, juce::uint32 cacheBudgetBytes)
{
    // The status is captured by reference and the budget by value, so the status must outlive the
    // factory as well as the pools it makes.
    return [&memoryStatus, cacheBudgetBytes]() -> std::unique_ptr<VxLib::ProjectAudioPool>
    {
        return std::make_unique<ProjectAudioPoolAdapter> (memoryStatus, cacheBudgetBytes);
    };
}

VxLib::AudioPool* ProjectAudioPoolAdapter::getEnginePool (VxLib::ProjectAudioPool& projectPool)
{
    auto* adapter = dynamic_cast<ProjectAudioPoolAdapter*> (&projectPool);
    return adapter != nullptr ? &adapter->pool : nullptr;
}

void ProjectAudioPoolAdapter::executePlayPlanAction (const VxLib::PlayPlanAction& action, const VxLib::Trigger& trigger,
                                                     double sampleRate)
{
    pool.executePlayPlanAction (action, trigger, sampleRate);
}

void ProjectAudioPoolAdapter::releaseVoicesOfVanishedItems (const std::function<bool (const VxLib::Trigger&, int)>& itemStillExists,
                                                            double fadeSeconds)
{
    // Decided on a snapshot, with no pool lock held while the caller's test runs.
    juce::Array<juce::int64> vanished;

    // One voice with a vanished item is enough to list its trigger, and a trigger with several
    // such voices is listed once.
    for (const auto& voice : pool.getPlayingVoicesInfo())
        if (! itemStillExists (voice.trigger, voice.itemId))
            vanished.addIfNotAlreadyThere (voice.trigger.getTriggerId());

    for (const auto id : vanished)
    {
        const auto trigger = VxLib::Trigger::fromTriggerId (id);
        // The fade length is set before the stop, so that it is already in place when the voices
        // are told to end.
        pool.setVoiceRelease (trigger, fadeSeconds);
        pool.stopVoicesOfTrigger (trigger, false);
    }
}

void ProjectAudioPoolAdapter::setRelativePathsInStoredTree (juce::ValueTree& poolTree, const juce::String& folder) const
{
    // The same rule as AudioPool::updateRelativePaths, applied to stored items.
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return;

    const VxLib::RelativePathMaker relativePaths { juce::File (folder) };

    // A ValueTree is a handle on shared data, so setting a property on the copy changes poolTree
    // itself. A tree without the item list gives an invalid child, and the loop does not run.
    for (auto item : poolTree.getChildWithName (VxLib::PoolKeys::AudioPoolItemList))
    {
        const auto absolute = item[VxLib::PoolKeys::fileNameAbsolute].toString();

        // Items without an absolute path keep the relative path they have. The null argument means
        // the change is not recorded for undo.
        if (juce::File::isAbsolutePath (absolute))
            item.setProperty (VxLib::PoolKeys::fileNameRelative, relativePaths.relativePathOf (absolute), nullptr);
    }
}

namespace
{
std::vector<VxLib::AudioFileIssue> toProjectIssues (const std::vector<VxLib::AudioPool::FileIssue>& poolIssues)
{
    std::vector<VxLib::AudioFileIssue> issues;
    issues.reserve (poolIssues.size());

    // Braces fill the fields by position, so this order must match the declaration of
    // AudioFileIssue.
    for (const auto& issue : poolIssues)
        issues.push_back ({ issue.uniqueId, issue.fileNameAbsolute, issue.fileNameRelative, issue.openStatus });

    return issues;
}
} // namespace

std::vector<VxLib::AudioFileIssue> ProjectAudioPoolAdapter::getFileIssues()
{
    return toProjectIssues (pool.getFileIssues());
}

void ProjectAudioPoolAdapter::setUnreadableFilesHandler (UnreadableFilesHandler handler)
{
    // An empty handler clears the callback instead of being wrapped: the wrapper would look
    // callable, and calling the empty function inside it would throw.
    if (handler == nullptr)
        pool.onFilesUnreadable = nullptr;
    else
        pool.onFilesUnreadable = [handler = std::move (handler)] (const std::vector<VxLib::AudioPool::FileIssue>& unreadable)
        { handler (toProjectIssues (unreadable)); };
}

void ProjectAudioPoolAdapter::setItemCuePositions (int poolItemId, const juce::Array<double>& positions)
{
    pool.setItemCuePositions (poolItemId, positions);
}
