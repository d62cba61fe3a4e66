/*
 * Owns the audio pool, the key mapping, the plugin host and the queues, and saves and loads them
 * as one state tree. projectMutex guards the queue list, counters, name and master volume; it is
 * re-entrant, so methods holding it may call each other. A queue step reaches triggerQueue()
 * directly or, from the audio thread, through a fifo that runPendingQueueSteps() empties.
 * triggerQueue() then runs the entry at the queue's position and moves the queue on. Cue positions
 * are worked out from the mapping entries and handed to the pool.
 */
#include "model/Project.h"
#include "foundation/RealtimeContext.h"

#include "foundation/IdentifierKeys.h"
#include "model/ProjectKeys.h"
#include "model/StoredValue.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace Keys = VxLib::ProjectKeys;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
constexpr int queueStepPumpIntervalMs = 10;

// The silence flag wins over the number: 0 dB gives 1 and -6 dB about 0.5, but a silent volume
// gives 0 at any level.
float gainFor (double decibels, bool silent) noexcept
{
    return silent ? 0.0f : (float) std::pow (10.0, decibels / 20.0);
}
} // namespace

// keyMapping receives the pool's raw pointer, so the class must declare audioPool before
// keyMapping; the order written in this list does not decide which is built first.
Project::Project (ProjectServices& projectServices, juce::Component* meter, bool createDefaultGraph)
    : services (projectServices),
      audioPool (services.createAudioPool()),
      keyMapping (audioPool.get()),
      pluginHost (services.hostEnvironment, services.deviceManager, createDefaultGraph),
      hostWindowState (Keys::data)
{
    jassert (audioPool != nullptr);

    if (meter != nullptr && services.meterFeed != nullptr)
        pluginHost.setMeter (meter, services.meterFeed);

    documentName = defaultDocumentName;
    audioPool->setKeyMapping (&keyMapping);
    addDefaultMappingEntries();
    // Passing the fields to their own setter fills masterGain, which is derived from them.
    setMasterVolume (masterVolume, masterVolumeSilent);
    queueStepPump.startTimer (queueStepPumpIntervalMs);
}

Project::~Project()
{
    // Listeners are told first, while every member still exists. The timers stop next, and the
    // pool loses its pointer to the key mapping before that member is destroyed.
    notifyDeletionListeners();
    queueStepPump.stopTimer();
    stopTimer();
    audioPool->setKeyMapping (nullptr);

    // Newest step first, as the history grew. The snapshots hold the whole mapping: they
    // are taken apart leaves first.
    while (! undoSteps.empty())
    {
        // Moving the snapshot out keeps pop_back() from destroying the tree itself, so
        // releaseTree() receives it whole.
        auto snapshot = std::move (undoSteps.back().snapshot);
        undoSteps.pop_back();
        releaseTree (snapshot);
    }

    releaseTree (undoBefore);
    releaseTree (undoAfter);
}

juce::Identifier Project::getName() const
{
    return Keys::projectRoot;
}

void Project::addDefaultMappingEntries()
{
    for (const auto code : defaultStopKeyCodes)
    {
        PlayPlanAction stop (PlayPlanAction::StopAllFadeOutAction);
        stop.releaseTime = defaultStopReleaseSeconds;
        keyMapping.setActionForTrigger (Trigger (Trigger::KeyTrigger, code), stop, juce::Colour (defaultItemArgb));
    }
}

//==============================================================================
Project::MasterVolume Project::getMasterVolume() const
{
    // Level and flag are read under one lock, so a caller cannot get the number of one setting
    // with the flag of another.
    const juce::ScopedLock sl (projectMutex);
    return { masterVolume, masterVolumeSilent };
}

void Project::setMasterVolume (double decibels, bool silent)
{
    const juce::ScopedLock sl (projectMutex);
    masterVolume = decibels;
    masterVolumeSilent = silent;
    // The gain is worked out once per change and kept in an atomic, so reading it needs neither
    // projectMutex nor a power calculation.
    masterGain.store (gainFor (decibels, silent), std::memory_order_relaxed);
}

juce::String Project::getDocumentName() const
{
    const juce::ScopedLock sl (projectMutex);
    return documentName;
}

void Project::setDocumentName (const juce::String& name)
{
    const juce::ScopedLock sl (projectMutex);
    documentName = name;
}

int Project::getQueueUniqueIdCounter() const
{
    const juce::ScopedLock sl (projectMutex);
    return queueUniqueIdCounter;
}

int Project::getColourRotator() const
{
    const juce::ScopedLock sl (projectMutex);
    return colourRotator;
}

juce::Colour Project::takeNextItemColour()
{
    const juce::ScopedLock sl (projectMutex);
    // Moves the hue on by 60 thousandths and wraps by 1000: 880 becomes 940, 950 becomes 10 and
    // 1000 becomes 60.
    colourRotator = colourRotator >= 941 ? colourRotator - 940 : colourRotator + 60;
    return juce::Colour::fromHSV ((float) colourRotator / 1000.0f, 1.0f, 1.0f, 1.0f);
}

//==============================================================================
Queue* Project::findQueue (int queueId) const
{
    // The lock ends with this call but the pointer does not. A caller that goes on to use the
    // queue must hold projectMutex itself, as triggerQueue() does, or deleteQueue() on another
    // thread could free it.
    const juce::ScopedLock sl (projectMutex);

    for (auto* queue : queues)
        if (queue->getListId() == queueId)
            return queue;

    return nullptr;
}

int Project::createQueue (const juce::String& name)
{
    // Asked before the undo step is opened, so running out of ids does not begin one.
    if (getQueueUniqueIdCounter() > maxQueueId)
        return -1;

    // Declared before the lock and so destroyed after it: the undo step ends when this method has
    // already released projectMutex. deleteQueue() and editQueue() keep the same order.
    const ScopedUndo undoStep (*this, createQueueUndoPrefix + name);
    const juce::ScopedLock sl (projectMutex);

    // The first check held the lock only while reading, so another thread may have taken the last
    // id since.
    if (queueUniqueIdCounter > maxQueueId)
        return -1;

    auto queue = std::make_unique<Queue>();
    // Taking the id and moving the counter under one lock keeps two threads from getting the same
    // id. After maxQueueId the counter stands one past it, which both checks treat as used up.
    const auto id = queueUniqueIdCounter++;
    queue->initialise (id, name);
    queues.add (queue.release());
    return id;
}

void Project::deleteQueue (int queueId)
{
    const ScopedUndo undoStep (*this, deleteQueueUndoText);
    const juce::ScopedLock sl (projectMutex);

    auto* queue = findQueue (queueId);

    if (queue == nullptr)
        return;

    // Removes the entries and then the pool files that neither entries nor undo steps use.
    keyMapping.removeActionsOfQueue (queueId);
    // This deletes the object, so it comes last and queue must not be used afterwards.
    queues.removeObject (queue);
}

bool Project::editQueue (int queueId, const juce::String& undoDescription, const std::function<void (Queue&)>& edit)
{
    const ScopedUndo undoStep (*this, undoDescription);
    const juce::ScopedLock sl (projectMutex);

    auto* queue = findQueue (queueId);

    if (queue == nullptr || edit == nullptr)
        return false;

    // The function runs with projectMutex held and must not keep the reference, because the queue
    // may be deleted once the lock is free.
    edit (*queue);
    queue->sendChangeMessage();
    return true;
}

void Project::triggerQueue (int queueId, double sampleRate)
{
    const juce::ScopedLock sl (projectMutex);
    auto* queue = findQueue (queueId);

    if (queue == nullptr)
        return;

    // The fade comes before the next item starts, so that it applies to the voices already
    // sounding and not to the new one.
    if (queue->isSoloPlay())
        audioPool->fadeOutQueueVoices (queueId);

    // Queue items are ordinary mapping entries, found by a trigger made of queue id and position.
    // It is built before advance(), which moves the queue on.
    const auto trigger = Trigger::forQueueItem (queueId, queue->getCurrentPosition());
    const auto entry = keyMapping.getActionForTrigger (trigger);
    audioPool->executePlayPlanAction (entry.action, entry.trigger, sampleRate);

    queue->advance (keyMapping);
}

// Leaves the step for runPendingQueueSteps() without taking a lock. The fifo supports one writing
// thread only; when it is full, the step is not stored and the result is false.
bool Project::requestQueueStepFromAudioThread (int queueId, double sampleRate) noexcept PLAKORIS_NONBLOCKING
{
    const auto scope = queueStepFifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    // The one free slot is in the first or second block, depending on where the ring wraps. The
    // reader sees it when scope is destroyed, which is after the step has been written.
    queueStepBuffer[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { queueId, sampleRate };
    return true;
}

void Project::runPendingQueueSteps()
{
    for (;;)
    {
        QueueStep step;

        {
            // The inner block ends the read before triggerQueue() runs, so the slot is free again
            // during the step. That is why the step is copied out: the writer may reuse the slot
            // at once.
            const auto scope = queueStepFifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;

            step = queueStepBuffer[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }

        triggerQueue (step.queueId, step.sampleRate);
    }
}

void Project::updateQueueSize (int queueId)
{
    const juce::ScopedLock sl (projectMutex);

    for (auto* queue : queues)
        if (queue->getListId() == queueId)
            queue->updateSize (keyMapping);
}

void Project::applyQueueAutoResets()
{
    const juce::ScopedLock sl (projectMutex);
    // One clock reading serves all queues, on the same scale as the change times IntelligentVar
    // records.
    const auto now = VxLib::IntelligentVar<int>::currentTimeMs();

    for (auto* queue : queues)
        queue->applyAutoReset (now);
}

//==============================================================================
namespace
{
/** Adds the positions of one entry's item that must stay cached: its start and, for a
    looping item with a cross-fade, where the fade begins. */
void addCuePositions (const PlayPlanAction& action, double sampleRate, int length, juce::Array<double>& positions)
{
    positions.addIfNotAlreadyThere (action.startPosition);

    if (PlayPlanAction::isLoopMode (action.playMode) && action.xFadeTime > 0.0 && length > 0)
    {
        // The fade length as a fraction of the file: 0.5 s at 48000 Hz in 480000 samples is 0.05.
        // The length check above keeps this from dividing by zero.
        const auto crossFade = action.xFadeTime * sampleRate / length;
        // The fade can reach back neither past the file's start nor further than the played range
        // is long. With start 0.2, end 0.9 and a fade of 0.05 the added position is 0.15; an end
        // before the start makes reach negative, which the next line turns into 0.
        const auto reach = juce::jmin (crossFade, action.startPosition, action.endPosition - action.startPosition);
        positions.addIfNotAlreadyThere (juce::jmax (0.0, action.startPosition - juce::jmax (0.0, reach)));
    }
}

bool playsPoolItem (const VxLib::TriggerAction& entry, int poolItemId) noexcept
{
    return entry.action.atype == PlayPlanAction::PlaySampleAction && entry.action.codeNum == poolItemId;
}
} // namespace

void Project::updateCuePositionsOfPoolItem (int poolItemId, double extraPosition)
{
    const juce::ScopedLock sl (projectMutex);
    const auto sampleRate = audioPool->getItemSampleRate (poolItemId);
    const auto length = audioPool->getItemLengthInSamples (poolItemId);
    juce::Array<double> positions;

    for (const auto& entry : keyMapping.getAllActions())
        if (playsPoolItem (*entry, poolItemId))
            addCuePositions (entry->action, sampleRate, length, positions);

    // A negative value means no extra position; one above 1 is moved to the end of the file.
    if (extraPosition >= 0.0)
        positions.add (juce::jmin (1.0, extraPosition));

    audioPool->setItemCuePositions (poolItemId, positions);
}

void Project::updateCuePositionsOfUsedPoolItems()
{
    const juce::ScopedLock sl (projectMutex);
    // Has to stay alive until the last loop is done, because actionsByItem keeps raw pointers to
    // the items reached through these entries.
    const auto entries = keyMapping.getAllActions();

    // One pass over the entries for all files: a load has thousands of both.
    std::map<int, std::vector<const PlayPlanAction*>> actionsByItem;

    for (const auto& entry : entries)
        if (entry->action.atype == PlayPlanAction::PlaySampleAction)
            actionsByItem[entry->action.codeNum].push_back (&entry->action);

    // Files that no sample item plays are not in the map, so this pass leaves their cue positions
    // alone.
    for (const auto& [poolItemId, actions] : actionsByItem)
    {
        const auto sampleRate = audioPool->getItemSampleRate (poolItemId);
        const auto length = audioPool->getItemLengthInSamples (poolItemId);
        juce::Array<double> positions;

        for (const auto* action : actions)
            addCuePositions (*action, sampleRate, length, positions);

        audioPool->setItemCuePositions (poolItemId, positions);
    }
}

//==============================================================================
void Project::store()
{
    const juce::ScopedLock sl (projectMutex);
    auto& tree = *state;

    tree.setProperty (Keys::documentName, documentName, nullptr);
    tree.setProperty (Keys::colourrotator, colourRotator, nullptr);
    tree.setProperty (Keys::masterVolume, VxLib::StoredVolume { masterVolume, masterVolumeSilent }.toText(), nullptr);
    tree.setProperty (Keys::queueUniqueIdCounter, queueUniqueIdCounter, nullptr);

    addChildState (Keys::AudioPool, audioPool->getPersistentState());
    addChildState (Keys::KeyMapping, keyMapping);

    for (auto* queue : queues)
        addChildToList (Keys::QueueArray, *queue);

    storeChildTree (hostWindowState);
    addChildState (VxLib::Keys::PluginHost, pluginHost);
}

void Project::restore()
{
    using namespace VxLib::StoredValue;
    const juce::ScopedLock sl (projectMutex);
    const auto& tree = *state;

    // The current name is the default, so a tree without one leaves it unchanged; colourRotator
    // below works the same way.
    documentName = getText (tree, Keys::documentName, documentName);
    restoreChild (Keys::AudioPool, audioPool->getPersistentState());
    restoreChild (Keys::KeyMapping, keyMapping);
    colourRotator = getInt (tree, Keys::colourrotator, colourRotator);

    // Without the property the project plays at unity gain: a file that never stored a
    // volume must not come back louder than it was made.
    const auto volume = tree.hasProperty (Keys::masterVolume)
                            ? VxLib::StoredVolume::fromText (tree[Keys::masterVolume].toString())
                            : VxLib::StoredVolume {};
    // Going through the setter updates masterGain along with the restored level.
    setMasterVolume (volume.decibels, volume.minusInfinity);

    // Only ids up to maxQueueId address entries; one past it means "all used".
    constexpr auto maxCounter = maxQueueId + 1;
    queueUniqueIdCounter = juce::jlimit (0, maxCounter, getInt (tree, Keys::queueUniqueIdCounter, 0));
    // The queues must be loaded before the loop below compares their ids with the counter: a
    // stored counter of 3 and a queue with id 5 give 6.
    restoreQueuesFrom (tree, Keys::QueueArray);

    // Ids are never handed out twice: a damaged counter must not give a new queue the
    // entries of an existing one.
    for (auto* queue : queues)
        if (queue->getListId() >= queueUniqueIdCounter && queue->getListId() < maxCounter)
            queueUniqueIdCounter = queue->getListId() + 1;
    restoreChildTree (hostWindowState);
    restoreChild (VxLib::Keys::PluginHost, pluginHost);
}

// Replaces the whole list, so queue pointers obtained earlier become invalid. It takes no lock
// itself: the caller must hold projectMutex, as restore() does.
void Project::restoreQueuesFrom (const juce::ValueTree& listParent, const juce::Identifier& listType)
{
    for (int i = queues.size(); --i >= 0;)
        queues.remove (i);

    // A missing list node yields an invalid tree with 0 children, which leaves the project without
    // queues.
    const auto numQueues = listParent.getChildWithName (listType).getNumChildren();

    for (int i = 0; i < numQueues; ++i)
    {
        auto queue = std::make_unique<Queue>();
        restoreChildFromList (listParent, listType, i, *queue);
        queues.add (queue.release());
    }
}
