#include "model/Project.h"

#include "model/ModelKeys.h"
#include "model/ProjectKeys.h"

#include <utility>
#include <vector>

namespace Keys = VxLib::ProjectKeys;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

Project::ScopedUndo::ScopedUndo (Project& p, const juce::String& text)
    : project (p), description (text)
{
    if (project.openUndoScopes++ == 0)
        project.beginUndoStep();
}

Project::ScopedUndo::~ScopedUndo()
{
    if (--project.openUndoScopes == 0)
        project.pushUndoStep (description, false);
}

//==============================================================================
juce::ValueTree Project::makeUndoSnapshot()
{
    const juce::ScopedLock sl (projectMutex);
    juce::ValueTree snapshot (Keys::undoStep);
    snapshot.appendChild (keyMapping.saveToValueTree (VxLib::ModelKeys::TriggerActionMapping), nullptr);

    juce::ValueTree queueTrees (Keys::Queues);

    for (auto* queue : queues)
        queueTrees.appendChild (queue->saveToValueTree (queue->getName()), nullptr);

    snapshot.appendChild (queueTrees, nullptr);
    return snapshot;
}

void Project::beginUndoStep()
{
    const juce::ScopedLock sl (projectMutex);

    if (isTimerRunning())
        timerCallback();

    beginUndoStepWith (makeUndoSnapshot());
}

void Project::beginUndoStepWith (const juce::ValueTree& snapshot)
{
    undoBefore = snapshot;

    // The edit may remove entries and ask the pool to drop their files: the files the
    // snapshot refers to must survive that, or undoing the step brings back entries
    // without audio.
    undoBeforePoolItemIds = keyMapping.collectUsedPoolItemIds (false);
    auto ids = poolItemIdsOfSteps();
    ids.addArray (undoBeforePoolItemIds);
    keyMapping.setUndoPoolItemIds (ids);
}

juce::Array<int> Project::poolItemIdsOfSteps() const
{
    juce::Array<int> ids;

    for (const auto& step : undoSteps)
        ids.addArray (step.poolItemIds);

    return ids;
}

void Project::pushUndoStep (const juce::String& description, bool force)
{
    const juce::ScopedLock sl (projectMutex);
    undoAfter = makeUndoSnapshot();
    fileUndoStep (description, force);
}

namespace
{
/** The types under which a snapshot holds the mapping and the queue list: an edit's
    snapshot is made for undo, the first step of a loaded project is the file's tree. */
std::pair<juce::Identifier, juce::Identifier> snapshotKeysOf (const juce::ValueTree& snapshot)
{
    if (snapshot.hasType (Keys::projectRoot))
        return { Keys::KeyMapping, Keys::QueueArray };

    return { VxLib::ModelKeys::TriggerActionMapping, Keys::Queues };
}
} // namespace

void Project::fileBaselineUndoStep (juce::ValueTree& restoredTree)
{
    const juce::ScopedLock sl (projectMutex);

    if (isTimerRunning())
        timerCallback();

    // Without a mapping in the tree, restore() left the mapping as it was: that one is stored.
    const auto mapping = restoredTree.getChildWithName (Keys::KeyMapping);

    if (! mapping.isValid())
    {
        beginUndoStepWith (makeUndoSnapshot());
    }
    else
    {
        // The very tree restore() read (its first mapping, every entry of its queue list):
        // nothing else reads it again. Moving a mapping into a snapshot of its own would
        // visit every node of every entry twice (the toolkit tells each node of its new
        // parent). A file without queues gets its empty list, as undoing to it removes
        // the queues made since.
        if (! restoredTree.getChildWithName (Keys::QueueArray).isValid())
            restoredTree.appendChild (juce::ValueTree (Keys::QueueArray), nullptr);

        beginUndoStepWith (restoredTree);
    }

    // Nothing changed since the "before" snapshot: it is the "after" one as well (snapshots
    // are never changed once taken).
    undoAfter = undoBefore;
    fileUndoStep ({}, true);
}

void Project::fileUndoStep (const juce::String& description, bool force)
{
    // A step without a snapshot to go back to would empty the mapping when undone.
    if (! undoBefore.isValid())
        return;

    if (! force && (undoBefore == undoAfter || undoBefore.isEquivalentTo (undoAfter)))
        return;

    // The files of the state the step restores, and of the state it was filed in.
    auto stepIds = undoBeforePoolItemIds;

    for (const auto id : keyMapping.collectUsedPoolItemIds (false))
        stepIds.addIfNotAlreadyThere (id);

    undoSteps.push_back ({ description, undoBefore, stepIds });

    // Every step's files stay in the pool while the step may bring their entries back;
    // the list is rewritten before the oldest step goes, so its ids still count once more.
    keyMapping.setUndoPoolItemIds (poolItemIdsOfSteps());
    ++undoPosition;

    if ((int) undoSteps.size() > maxUndoSteps)
    {
        undoSteps.erase (undoSteps.begin());
        --undoPosition;
    }

    services.undoStepFiled.sendChangeMessage();
}

void Project::addDeferredUndoEdit (const juce::String& description)
{
    const juce::ScopedLock sl (projectMutex);
    deferredUndoDescriptions.addIfNotAlreadyThere (description);

    if (! isTimerRunning())
        beginUndoStep();

    startTimer (deferredUndoDelayMs);
}

void Project::timerCallback()
{
    const juce::ScopedLock sl (projectMutex);
    stopTimer();
    const auto description = deferredUndoDescriptions.joinIntoString (", ");
    pushUndoStep (description, false);
    deferredUndoDescriptions.clear();
}

void Project::undo()
{
    const juce::ScopedLock sl (projectMutex);

    // A pending deferred step (a drag that just ended) is the newest edit: it is filed
    // first, so that this undo takes back that edit and nothing is filed after it.
    if (isTimerRunning())
        timerCallback();

    if (undoSteps.empty())
        return;

    undoPosition = juce::jlimit (0, (int) undoSteps.size() - 1, undoPosition - 1);
    const auto snapshot = undoSteps[(size_t) undoPosition].snapshot;
    undoAfter = {};

    const auto [mappingKey, queuesKey] = snapshotKeysOf (snapshot);

    if (const auto mappingTree = snapshot.getChildWithName (mappingKey); mappingTree.isValid())
        keyMapping.restoreFromValueTree (mappingTree);

    if (snapshot.getChildWithName (queuesKey).isValid())
        restoreQueuesFrom (snapshot, queuesKey);

    releaseVoicesOfVanishedItems();
    services.updateForNewProject.sendChangeMessage();
    undoSteps.pop_back();
}

void Project::releaseVoicesOfVanishedItems()
{
    const auto stillExists = [this] (const Trigger& trigger, int poolItemId)
    {
        // Voices that no entry started (click voices) are not the mapping's business.
        if (trigger.getType() == Trigger::NoTrigger)
            return true;

        const auto entry = keyMapping.findActionForTrigger (trigger);

        if (entry == nullptr)
            return false;

        return poolItemId < 0
            || (entry->action.atype == PlayPlanAction::PlaySampleAction && entry->action.codeNum == poolItemId);
    };

    audioPool->releaseVoicesOfVanishedItems (stillExists, undoReleaseFadeSeconds);
}

juce::String Project::getUndoDescription() const
{
    const juce::ScopedLock sl (projectMutex);

    if (undoSteps.empty())
        return {};

    return undoSteps[(size_t) juce::jmin (undoPosition, (int) undoSteps.size() - 1)].description;
}

int Project::getNumUndoSteps() const
{
    const juce::ScopedLock sl (projectMutex);
    return (int) undoSteps.size();
}
