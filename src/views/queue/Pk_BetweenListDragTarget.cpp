/*
 * Opens room in a queue for whatever is dropped between two entries. Both drop handlers run the
 * same course: check that the project, its queue and enough positions exist, open an undo step,
 * park the entries from the gap on, put them back further down, have the editor fill the room,
 * then update the queue's size and refresh the panels. The tree that parking returns is the input
 * of reinsertion, so the two calls belong together and in that order. The gap's trigger supplies
 * the queue and the first position for all of these steps.
 */
#include "views/queue/Pk_BetweenListDragTarget.h"

#include "model/ModelKeys.h"

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/XMLMessage.h"
#include "keyboard/KeyDragDescription.h"
#include "keyboard/Pk_keyb.h"
#include "model/Project.h"
#include "views/editor/MainEditor.h"

#include <algorithm>
#include <limits>

using VxLib::Trigger;

Pk_BetweenListDragTarget::Pk_BetweenListDragTarget (MainEditorServices* globalToUse, MainEditor* editorToUse)
    : global (globalToUse), editor (editorToUse)
{
}

Pk_BetweenListDragTarget::~Pk_BetweenListDragTarget() = default;

//==============================================================================
Project* Pk_BetweenListDragTarget::getProjectWithQueue() const
{
    // A non-null result also proves that the services exist, which itemDropped relies on when it
    // dereferences them without a check of its own.
    auto* project = global != nullptr ? global->getProject() : nullptr;

    if (project == nullptr || trigger.getType() != Trigger::QueueItemTrigger)
        return nullptr;

    // The lock covers the queue lookup, and only the project leaves this scope, never a pointer to
    // the queue.
    const juce::ScopedLock sl (project->getLock());
    return project->findQueue (trigger.getQueueId()) != nullptr ? project : nullptr;
}

bool Pk_BetweenListDragTarget::isTriggerSelected() const
{
    return global != nullptr && global->getSelection().contains (trigger.getTriggerId());
}

namespace
{
/** The positions from `first` on that hold an entry of the queue, ascending. */
juce::Array<int> entryPositionsFrom (Project& project, int queueId, int first)
{
    // A position is listed once even if several actions carry its trigger, so the array's size
    // counts occupied positions rather than actions.
    juce::Array<int> positions;

    for (const auto& entry : project.getKeyMapping().getAllActions())
    {
        const auto& t = entry->trigger;

        if (t.getType() == Trigger::QueueItemTrigger && t.getQueueId() == queueId && t.getQueuePosition() >= first)
            positions.addIfNotAlreadyThere (t.getQueuePosition());
    }

    positions.sort();
    return positions;
}

VxLib::AudioPool* enginePoolOf (Project& project)
{
    return ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
}

/** Has the editor act on a drop message now, inside the drop's undo step, rather than on
    a later turn of the message loop. */
void deliverNow (MainEditor* editor, const juce::String& message)
{
    if (editor != nullptr)
        static_cast<juce::ActionListener*> (editor)->actionListenerCallback (message);
}
} // namespace

int Pk_BetweenListDragTarget::countFollowingEntries() const
{
    auto* project = getProjectWithQueue();
    return project != nullptr ? entryPositionsFrom (*project, trigger.getQueueId(), trigger.getQueuePosition()).size() : 0;
}

bool Pk_BetweenListDragTarget::insertionFits (int count, const std::vector<Trigger>& leaving) const
{
    auto* project = getProjectWithQueue();

    if (project == nullptr)
        return false;

    // Counted in 64 bits so that the sum below cannot overflow an int. With 9999 as the last
    // position, a gap at 9990, a drop of 3 and 8 following entries of which one is dragged away
    // give 9990 + 3 + 7 - 1 = 9999, which still fits; one more staying entry would refuse the
    // drop.
    juce::int64 staying = 0;

    for (const int position : entryPositionsFrom (*project, trigger.getQueueId(), trigger.getQueuePosition()))
    {
        const auto entryTrigger = Trigger::forQueueItem (trigger.getQueueId(), position);
        staying += std::find (leaving.begin(), leaving.end(), entryTrigger) == leaving.end() ? 1 : 0;
    }

    // The inserted entries take position .. position + count - 1, the staying ones follow.
    return (juce::int64) trigger.getQueuePosition() + count + staying - 1 <= Trigger::maxQueuePosition;
}

//==============================================================================
juce::ValueTree Pk_BetweenListDragTarget::parkFollowingEntries()
{
    auto* project = getProjectWithQueue();

    if (project == nullptr)
        return {};

    auto& mapping = project->getKeyMapping();
    auto* pool = enginePoolOf (*project);
    const int queueId = trigger.getQueueId();
    // Read before the loop, because moving entries to their shift triggers changes what the
    // mapping reports for this queue.
    const int last = mapping.getHighestQueuePosition (queueId);
    juce::ValueTree parked (VxLib::ModelKeys::Array);

    for (int position = trigger.getQueuePosition(); position <= last; ++position)
    {
        const auto entryTrigger = Trigger::forQueueItem (queueId, position);
        const auto entry = mapping.findActionForTrigger (entryTrigger);

        if (entry == nullptr)
            continue;

        // Saved before the move below, so the tree still carries the queue trigger.
        // reinsertParkedEntries reads the old position from it to find the waiting voices.
        auto copy = *entry;
        parked.appendChild (copy.saveToValueTree (copy.getName()), nullptr);

        // The entry waits on its shift trigger, which keeps its file in the pool; its
        // voices go with it.
        const Trigger waiting (Trigger::QueueShiftTrigger, position);
        mapping.moveAction (entryTrigger, waiting);

        if (pool != nullptr)
            pool->changeVoiceTrigger (entryTrigger, waiting);
    }

    return parked;
}

// Empty positions are closed up, because the target follows from the child's index and not from
// its old position. With the gap at 5 and a shift of 2, entries parked from 5, 7 and 8 land on 7,
// 8 and 9. All of them must be parked first: moving 5 to 6 directly would overwrite an entry still
// standing on 6.
void Pk_BetweenListDragTarget::reinsertParkedEntries (const juce::ValueTree& parked, int shift)
{
    auto* project = getProjectWithQueue();

    if (project == nullptr)
        return;

    auto& mapping = project->getKeyMapping();
    auto* pool = enginePoolOf (*project);
    const int queueId = trigger.getQueueId();
    const int first = trigger.getQueuePosition();

    for (int i = 0; i < parked.getNumChildren(); ++i)
    {
        VxLib::TriggerAction entry;
        entry.restoreFromValueTree (parked.getChild (i));
        const int oldPosition = entry.trigger.getQueuePosition();

        // The sum is made in 64 bits and capped at the largest int, so a huge shift ends up past
        // the last position instead of wrapping round to a valid one.
        auto target = Trigger::forQueueItem (queueId, (int) juce::jmin ((juce::int64) first + i + shift, (juce::int64) std::numeric_limits<int>::max()));

        // A position past the last one has no trigger: such an entry stays where it was.
        if (target.getType() == Trigger::NoTrigger)
            target = Trigger::forQueueItem (queueId, oldPosition);

        // The copy on the shift trigger remains in the mapping meanwhile, so the entry's file
        // stays in use throughout.
        mapping.setActionForTrigger (target, entry.action, entry.colour);

        if (pool != nullptr)
            pool->changeVoiceTrigger ({ Trigger::QueueShiftTrigger, oldPosition }, target);
    }

    // One edit takes every waiting copy out and lets the pool drop what nobody uses.
    mapping.removeActionsOfTriggerType (Trigger::QueueShiftTrigger);
}

//==============================================================================
void Pk_BetweenListDragTarget::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colour (highlightArgb));
}

void Pk_BetweenListDragTarget::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    repaint();
}

// Accepts every drag; whether it brings anything is decided in itemDropped, where countDrop looks
// at the description.
bool Pk_BetweenListDragTarget::isInterestedInDragSource (const SourceDetails&) { return true; }
// The highlight appears only where a drop would be considered: with the entry below the gap
// selected, itemDropped returns early. The move handler asks again, so a selection that changes
// during the drag is followed.
void Pk_BetweenListDragTarget::itemDragEnter (const SourceDetails&) { setHighlighted (! isTriggerSelected()); }
void Pk_BetweenListDragTarget::itemDragMove (const SourceDetails&) { setHighlighted (! isTriggerSelected()); }
void Pk_BetweenListDragTarget::itemDragExit (const SourceDetails&) { setHighlighted (false); }
bool Pk_BetweenListDragTarget::shouldDrawDragImageWhenOver() { return true; }

bool Pk_BetweenListDragTarget::isInterestedInFileDrag (const juce::StringArray&) { return true; }
void Pk_BetweenListDragTarget::fileDragEnter (const juce::StringArray&, int, int) { setHighlighted (true); }
void Pk_BetweenListDragTarget::fileDragMove (const juce::StringArray&, int, int) { setHighlighted (true); }
void Pk_BetweenListDragTarget::fileDragExit (const juce::StringArray&) { setHighlighted (false); }

void Pk_BetweenListDragTarget::itemDropped (const SourceDetails& details)
{
    setHighlighted (false);

    // The entry right below the gap is one of the dragged, selected ones.
    if (isTriggerSelected())
        return;

    auto* project = getProjectWithQueue();
    const int count = Pk_keyb::countDrop (details, trigger, editor);

    // Returning before the undo step is opened means a drop that brings nothing leaves no step
    // behind.
    if (project == nullptr || count <= 0)
        return;

    // A description without readable triggers gives an empty list, so the fit check then treats
    // every following entry as staying.
    const auto dragged = KeyDragDescription::readTriggers (details.description.toString()).value_or (std::vector<Trigger> {});

    if (! insertionFits (count, dragged))
        return;

    // The editor's lists are rebuilt below, which may delete this gap: from here on only
    // copies are used.
    const auto target = trigger;
    auto* const services = global;
    auto* const owner = editor;
    juce::StringArray messages;

    const Project::ScopedUndo undo (*project, itemsMovedUndoText);
    // The fit check counted dragged entries as gone from the tail, so this call has to come before
    // the parking. Its messages are collected rather than sent: delivered now, a file would be
    // placed on positions whose entries have not moved yet.
    Pk_keyb::beginDrop (*services, [&messages] (const juce::String& m) { messages.add (m); }, target, details, owner);
    reinsertParkedEntries (parkFollowingEntries(), count);
    Pk_keyb::finishDrop (*services, target, details, owner);

    // Files and new elements fill the room inside this step.
    for (const auto& message : messages)
        deliverNow (owner, message);

    // Comes after the placing, so that the new entries count, and before the refresh, because a
    // queue panel takes its number of rows from the queue's size.
    project->updateQueueSize (target.getQueueId());

    if (owner != nullptr)
        owner->refreshQueuePanels();
}

void Pk_BetweenListDragTarget::filesDropped (const juce::StringArray& files, int, int)
{
    setHighlighted (false);
    auto* project = getProjectWithQueue();

    // Desktop files take nothing out of the queue, hence the empty list: all following entries
    // stay and need a position.
    if (project == nullptr || files.isEmpty() || ! insertionFits (files.size(), {}))
        return;

    const auto target = trigger;
    auto* const owner = editor;

    const Project::ScopedUndo undo (*project, filesDroppedUndoText);
    // Three files dropped at position 4 move the entry from 4 to 7 and leave 4 to 6 free for the
    // message that follows.
    reinsertParkedEntries (parkFollowingEntries(), files.size());
    deliverNow (owner, VxLib::XMLMessage (Pk_keyb::messageType, Pk_keyb::osFileDroppedVerb, Pk_keyb::triggerText (target),
                                           KeyDragDescription::encodeFileList (files), juce::String())
                           .toString());

    project->updateQueueSize (target.getQueueId());

    if (owner != nullptr)
        owner->refreshQueuePanels();
}
