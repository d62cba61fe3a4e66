#include "keyboard/Pk_keyb.h"

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/XMLMessage.h"
#include "keyboard/KeyDragDescription.h"
#include "model/Project.h"

namespace
{
constexpr int minimumDragDistance = 5;
constexpr float dragImageAlpha = 0.6f;
constexpr const char* itemsMovedUndoText = "Items Moved";

constexpr int lastKeyCode = VxLib::Trigger::firstKeyCode + VxLib::Trigger::numKeys - 1;

/** Whether n items placed from the target on fit where a view shows them: on the
    keyboard's keys, or inside the target's queue. Codes that count past the last key or
    the last queue position would land items no view shows, or in the next queue. */
bool placementFits (const VxLib::Trigger& target, int numItems)
{
    const auto last = (juce::int64) target.getCode() + numItems - 1;

    switch (target.getType())
    {
        case VxLib::Trigger::KeyTrigger:
            return last <= lastKeyCode;
        case VxLib::Trigger::QueueItemTrigger:
            return target.getQueuePosition() + (juce::int64) numItems - 1 <= VxLib::Trigger::maxQueuePosition;
        default:
            return true;
    }
}

/** The dragged triggers when the description is an item drag whose placement fits. */
std::optional<std::vector<VxLib::Trigger>> readPlaceableItems (const juce::var& description, const VxLib::Trigger& target)
{
    auto triggers = KeyDragDescription::readTriggers (description.toString());

    if (! triggers || ! placementFits (target, (int) triggers->size()))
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
bool Pk_keyb::mayStartDrag (const juce::MouseEvent& e) const
{
    for (const auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;

    if (dragStarted || ! e.mouseWasDraggedSinceMouseDown())
        return false;

    if (juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position)) < minimumDragDistance)
        return false;

    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        return false;

    return caption.isNotEmpty();
}

void Pk_keyb::mouseDrag (const juce::MouseEvent& e)
{
    if (! mayStartDrag (e))
        return;

    dragStarted = true;

    std::vector<VxLib::Trigger> dragged;
    for (const auto id : services.getSelection())
        dragged.push_back (VxLib::Trigger::fromTriggerId (id));

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    auto image = createComponentSnapshot (getLocalBounds()).convertedToFormat (juce::Image::ARGB);
    image.multiplyAllAlphas (dragImageAlpha);

    const auto mouse = e.getPosition();
    container->startDragging (KeyDragDescription::make (dragged), this, juce::ScaledImage (image), true, &mouse);
}

//==============================================================================
void Pk_keyb::setDragOver (bool isOver)
{
    dragOver = isOver;
    repaint();
}

bool Pk_keyb::isInterestedInDragSource (const SourceDetails&)
{
    return displayMode != disabledKey;
}

void Pk_keyb::itemDragEnter (const SourceDetails&) { setDragOver (true); }
void Pk_keyb::itemDragMove (const SourceDetails&) {}
void Pk_keyb::itemDragExit (const SourceDetails&) { setDragOver (false); }
bool Pk_keyb::shouldDrawDragImageWhenOver() { return true; }

void Pk_keyb::itemDropped (const SourceDetails& details)
{
    setDragOver (false);

    auto run = [&]
    {
        beginDrop (services, *this, trigger, details, editor);
        finishDrop (services, trigger, details, editor);
    };

    if (auto* project = services.getProject())
    {
        const Project::ScopedUndo undo (*project, itemsMovedUndoText);
        run();
    }
    else
    {
        run();
    }
}

bool Pk_keyb::isInterestedInFileDrag (const juce::StringArray&) { return true; }
void Pk_keyb::fileDragEnter (const juce::StringArray&, int, int) { setDragOver (true); }
void Pk_keyb::fileDragMove (const juce::StringArray&, int, int) {}
void Pk_keyb::fileDragExit (const juce::StringArray&) { setDragOver (false); }

void Pk_keyb::filesDropped (const juce::StringArray& files, int, int)
{
    setDragOver (false);
    sendKeyMessage (osFileDroppedVerb, triggerText (trigger), KeyDragDescription::encodeFileList (files), 0);
}

//==============================================================================
int Pk_keyb::beginDrop (KeyboardServices& services, juce::ActionBroadcaster& broadcaster, VxLib::Trigger target,
                        const SourceDetails& details, KeyboardEditor* editor)
{
    const VxLib::XMLMessage message (details.description.toString());

    if (isMessageOfType (message, fileTreeDragType))
    {
        broadcaster.sendActionMessage (
            VxLib::XMLMessage (messageType, fileDroppedVerb, triggerText (target), 0, 0).toString());
        return editor != nullptr ? editor->getNumSelectedBrowserFiles() : 0;
    }

    if (isMessageOfType (message, messageType))
    {
        const auto dragged = readPlaceableItems (details.description, target);
        auto* project = services.getProject();

        if (! dragged || project == nullptr)
            return 0;

        // Parking every dragged item first keeps items that are both dragged and lying on
        // a target code.
        for (size_t i = 0; i < dragged->size(); ++i)
            moveItem (*project, (*dragged)[i], { VxLib::Trigger::ParkedTrigger, (int) i });

        return (int) dragged->size();
    }

    if (isMessageOfType (message, elementsDragType) && message.para1.toString() == mouseDragVerb)
    {
        broadcaster.sendActionMessage (
            VxLib::XMLMessage (messageType, elementDroppedVerb, message.para2, triggerText (target), message.para3)
                .toString());
        return 1;
    }

    return 0;
}

int Pk_keyb::finishDrop (KeyboardServices& services, VxLib::Trigger target, const SourceDetails& details,
                         KeyboardEditor* editor)
{
    const VxLib::XMLMessage message (details.description.toString());

    if (isMessageOfType (message, fileTreeDragType))
        return editor != nullptr ? editor->getNumSelectedBrowserFiles() : 0;

    if (isMessageOfType (message, messageType))
    {
        const auto dragged = readPlaceableItems (details.description, target);
        auto* project = services.getProject();

        if (! dragged || project == nullptr)
            return 0;

        auto next = target;

        for (size_t i = 0; i < dragged->size(); ++i)
        {
            moveItem (*project, { VxLib::Trigger::ParkedTrigger, (int) i }, next);

            if (next.getType() == VxLib::Trigger::QueueItemTrigger)
            {
                project->updateQueueSize (next.getQueueId());

                if (editor != nullptr)
                    editor->refreshQueuePanels();
            }

            if (editor != nullptr)
                editor->selectTrigger (next, false, false);

            next = { next.getType(), next.getCode() + 1 };
        }

        return (int) dragged->size();
    }

    if (isMessageOfType (message, elementsDragType) && message.para1.toString() == mouseDragVerb)
        return 1;

    return 0;
}
