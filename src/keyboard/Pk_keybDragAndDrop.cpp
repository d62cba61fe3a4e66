/*
 * Turns a drag that begins on a key into a text description of the selected triggers, and carries
 * out what is dropped on one. Each half of a drop reads the description afresh through readDrop,
 * so both must get the same details and target. beginDrop runs first: it parks dragged items or
 * sends a message for the listener. finishDrop then takes the parked items to the target and the
 * codes after it. File-browser and element drops are settled by the message alone, and finishDrop
 * only repeats their count.
 */
#include "keyboard/Pk_keyb.h"

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/XMLMessage.h"
#include "keyboard/KeyDragDescription.h"
#include "model/Project.h"

namespace
{
// Compared with the rounded distance: from (10, 10) a move to (13, 14) is 5 and may drag, one to
// (13, 13) is about 4.2 and stays a click.
constexpr int minimumDragDistance = 5;
constexpr float dragImageAlpha = 0.6f;
constexpr const char* itemsMovedUndoText = "Items Moved";

/** The dragged triggers when the description is an item drag whose placement fits. */
std::optional<std::vector<VxLib::Trigger>> readPlaceableItems (const juce::var& description, const VxLib::Trigger& target)
{
    auto triggers = KeyDragDescription::readTriggers (description.toString());

    // A selection that does not fit is refused as a whole, not placed in part. Unreadable text
    // gives the same empty result, so the caller sees one kind of refusal.
    if (! triggers || ! Pk_keyb::placementFits (target, (int) triggers->size()))
        return std::nullopt;

    return triggers;
}

VxLib::AudioPool* enginePoolOf (Project& project)
{
    return ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
}

/** Moves the item and its playing voices from one trigger to another. */
void moveItem (Project& project, const VxLib::Trigger& from, const VxLib::Trigger& to)
{
    // The mapping moves even when there is no engine pool; only the change of the voices depends
    // on one.
    project.getKeyMapping().moveAction (from, to);

    if (auto* pool = enginePoolOf (project))
        pool->changeVoiceTrigger (from, to);
}

bool isMessageOfType (const VxLib::XMLMessage& message, const char* type)
{
    return message.type.toString() == type;
}
} // namespace

//==============================================================================
bool Pk_keyb::placementFits (const VxLib::Trigger& target, int numItems)
{
    using VxLib::Trigger;
    constexpr int lastKeyCode = Trigger::firstKeyCode + Trigger::numKeys - 1;
    // The last code the items would take: 3 items on code 10 need 10, 11 and 12. The sum is 64-bit
    // so that a large code plus the count cannot overflow, and a count below 1 is tested as one
    // item.
    const auto last = (juce::int64) target.getCode() + juce::jmax (numItems, 1) - 1;

    switch (target.getType())
    {
        case Trigger::KeyTrigger:
            return target.getCode() >= Trigger::firstKeyCode && last <= lastKeyCode;
        case Trigger::QueueItemTrigger:
            // Measured in positions of the target's own queue: a range test on the codes alone
            // would let a long run pass into the next queue.
            return target.getCode() >= 0 && target.getQueueId() <= Trigger::maxQueueId
                && target.getQueuePosition() + (juce::int64) juce::jmax (numItems, 1) - 1 <= Trigger::maxQueuePosition;
        default:
            return false;
    }
}

//==============================================================================
bool Pk_keyb::mayStartDrag (const juce::MouseEvent& e) const
{
    for (const auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    // mouseDrag arrives with each move of the pointer, so the flag keeps one gesture from starting
    // a second drag.
    if (dragStarted || ! e.mouseWasDraggedSinceMouseDown())
        return false;

    if (juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) < minimumDragDistance)
        return false;

    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        return false;

    // A key without a caption shows no item, so no drag begins on it.
    return caption.isNotEmpty();
}

void Pk_keyb::mouseDrag (const juce::MouseEvent& e)
{
    if (! mayStartDrag (e))
        return;

    dragStarted = true;

    // The drag carries the whole selection, not just the key under the pointer.
    std::vector<VxLib::Trigger> dragged;
    for (const auto id : services.getSelection())
        dragged.push_back (VxLib::Trigger::fromTriggerId (id));

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    // multiplyAllAlphas needs an alpha channel, which the snapshot of an opaque component does not
    // have.
    auto image = createComponentSnapshot (getLocalBounds()).convertedToFormat (juce::Image::ARGB);
    image.multiplyAllAlphas (dragImageAlpha);

    // The image's offset from the pointer: the key's top-left corner as seen from the pointer,
    // so that the image hangs under the pointer where the key was grabbed.
    const auto imageOffset = -e.getPosition();
    // A key grabbed at (30, 12) gives the offset (-30, -12). The `true` lets the drag reach other
    // JUCE windows of the program.
    container->startDragging (KeyDragDescription::make (dragged), this, juce::ScaledImage (image), true, &imageOffset);
}

//==============================================================================
void Pk_keyb::setDragOver (bool isOver)
{
    // Shared by item and file drags; paintMarks draws the mark.
    dragOver = isOver;
    repaint();
}

bool Pk_keyb::isInterestedInDragSource (const SourceDetails&)
{
    // Accepts any source, since the description is only judged at the drop. The mark can therefore
    // show for a drag that readDrop then ignores.
    return displayMode != disabledKey;
}

void Pk_keyb::itemDragEnter (const SourceDetails&) { setDragOver (true); }
void Pk_keyb::itemDragMove (const SourceDetails&) {}
void Pk_keyb::itemDragExit (const SourceDetails&) { setDragOver (false); }
bool Pk_keyb::shouldDrawDragImageWhenOver() { return true; }

void Pk_keyb::itemDropped (const SourceDetails& details)
{
    // JUCE need not call itemDragExit after a drop, so the mark is cleared here.
    setDragOver (false);

    auto run = [&]
    {
        beginDrop (services, *this, trigger, details, editor);
        finishDrop (services, trigger, details, editor);
    };

    if (auto* project = services.getProject())
    {
        // The scope spans both halves, so that parking and placing undo as one step. With a step
        // for each half, one undo would leave the items on the parked triggers.
        const Project::ScopedUndo undo (*project, itemsMovedUndoText);
        run();
    }
    else
    {
        // Without a project no items can move, but a file-browser or element drop still sends its
        // message.
        run();
    }
}

// Desktop files are accepted in every display mode, unlike item drags, which a disabled key turns
// down.
bool Pk_keyb::isInterestedInFileDrag (const juce::StringArray&) { return true; }
void Pk_keyb::fileDragEnter (const juce::StringArray&, int, int) { setDragOver (true); }
void Pk_keyb::fileDragMove (const juce::StringArray&, int, int) {}
void Pk_keyb::fileDragExit (const juce::StringArray&) { setDragOver (false); }

void Pk_keyb::filesDropped (const juce::StringArray& files, int, int)
{
    setDragOver (false);
    // All files travel in one message, packed into a single string after the trigger's text.
    sendKeyMessage (osFileDroppedVerb, triggerText (trigger), KeyDragDescription::encodeFileList (files), 0);
}

//==============================================================================
namespace
{
/** What a drop description is, read once by both halves of a drop. */
struct DropReading
{
    enum Kind
    {
        // Stands for an unknown description type as well as for dragged items that do not fit on
        // the target.
        ignored,
        fileTree,
        items,
        element
    };

    Kind kind = ignored;
    VxLib::XMLMessage message;
    std::vector<VxLib::Trigger> dragged;  ///< for items whose placement fits
};

DropReading readDrop (const juce::DragAndDropTarget::SourceDetails& details, const VxLib::Trigger& target)
{
    DropReading reading { DropReading::ignored, VxLib::XMLMessage (details.description.toString()), {} };
    const auto& message = reading.message;

    if (isMessageOfType (message, Pk_keyb::fileTreeDragType))
    {
        reading.kind = DropReading::fileTree;
    }
    else if (isMessageOfType (message, Pk_keyb::messageType))
    {
        // When the items are refused the kind stays `ignored`, so neither half parks or places
        // anything.
        if (auto dragged = readPlaceableItems (details.description, target))
        {
            reading.kind = DropReading::items;
            reading.dragged = std::move (*dragged);
        }
    }
    else if (isMessageOfType (message, Pk_keyb::elementsDragType) && message.para1.toString() == Pk_keyb::mouseDragVerb)
    {
        reading.kind = DropReading::element;
    }

    return reading;
}

int numBrowserFiles (KeyboardEditor* editor)
{
    // The number comes from the browser's selection in the editor, not from the drag description.
    return editor != nullptr ? editor->getNumSelectedBrowserFiles() : 0;
}
} // namespace

int Pk_keyb::beginDrop (KeyboardServices& services, juce::ActionBroadcaster& broadcaster, VxLib::Trigger target,
                        const SourceDetails& details, KeyboardEditor* editor)
{
    // ActionBroadcaster posts its messages, so listeners get this one only after the call has
    // returned, and after the undo scope in itemDropped has closed.
    return beginDrop (services, [&broadcaster] (const juce::String& message) { broadcaster.sendActionMessage (message); },
                      target, details, editor);
}

int Pk_keyb::countDrop (const SourceDetails& details, const VxLib::Trigger& target, KeyboardEditor* editor)
{
    // Uses the same reading as the two halves, so a new kind of drop needs a case in all three
    // switches.
    const auto reading = readDrop (details, target);

    switch (reading.kind)
    {
        case DropReading::fileTree: return numBrowserFiles (editor);
        case DropReading::items:    return (int) reading.dragged.size();
        case DropReading::element:  return 1;
        case DropReading::ignored:
        default:                    return 0;
    }
}

int Pk_keyb::beginDrop (KeyboardServices& services, const MessageSink& sink, VxLib::Trigger target,
                        const SourceDetails& details, KeyboardEditor* editor)
{
    const auto reading = readDrop (details, target);
    auto send = [&] (const juce::var& verb, const juce::var& p2, const juce::var& p3, const juce::var& p4)
    {
        // An empty sink drops the message; the returned count does not depend on it.
        if (sink != nullptr)
            sink (VxLib::XMLMessage (messageType, verb, p2, p3, p4).toString());
    };

    switch (reading.kind)
    {
        case DropReading::fileTree:
            send (fileDroppedVerb, triggerText (target), 0, 0);
            return numBrowserFiles (editor);

        case DropReading::items:
        {
            auto* project = services.getProject();
            if (project == nullptr)
                return 0;

            // Parking every dragged item first keeps items that are both dragged and lying
            // on a target code.
            for (size_t i = 0; i < reading.dragged.size(); ++i)
                moveItem (*project, reading.dragged[i], { VxLib::Trigger::ParkedTrigger, (int) i });

            return (int) reading.dragged.size();
        }

        case DropReading::element:
            // The target's text goes in the middle here, between the element's two parameters,
            // whereas a file drop sends it first.
            send (elementDroppedVerb, reading.message.para2, triggerText (target), reading.message.para3);
            return 1;

        case DropReading::ignored:
        default:
            return 0;
    }
}

int Pk_keyb::finishDrop (KeyboardServices& services, VxLib::Trigger target, const SourceDetails& details,
                         KeyboardEditor* editor)
{
    // Relies on beginDrop having parked the items for the same details and target: the parking
    // codes 0, 1, 2 and so on follow the order of this list.
    const auto reading = readDrop (details, target);

    switch (reading.kind)
    {
        case DropReading::fileTree:
            return numBrowserFiles (editor);

        case DropReading::items:
        {
            auto* project = services.getProject();
            if (project == nullptr)
                return 0;

            auto next = target;

            for (size_t i = 0; i < reading.dragged.size(); ++i)
            {
                // Keys 5 and 6 dropped on 6: beginDrop parked them as 0 and 1, now 0 goes to 6 and
                // 1 to 7. A direct move of 5 to 6 would have met the item still lying there.
                moveItem (*project, { VxLib::Trigger::ParkedTrigger, (int) i }, next);

                if (next.getType() == VxLib::Trigger::QueueItemTrigger)
                {
                    // Done before the panels refresh and before the selection below, so that both
                    // deal with a queue whose size has been updated for the new item.
                    project->updateQueueSize (next.getQueueId());

                    if (editor != nullptr)
                        editor->refreshQueuePanels();
                }

                // The last placed item ends up as the selection.
                if (editor != nullptr)
                    editor->selectTrigger (next, false, false);

                // Stays within the keyboard or the queue for each item placed, because readDrop
                // has tested the whole run. The code after the last item may lie outside, but is
                // not used.
                next = { next.getType(), next.getCode() + 1 };
            }

            return (int) reading.dragged.size();
        }

        case DropReading::element:
            return 1;

        case DropReading::ignored:
        default:
            return 0;
    }
}
