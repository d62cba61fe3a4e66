// The main editor's key handling: presses become triggers of the on-screen keys, key
// releases end the items that play only while their key is held, and the selection.
#include "views/editor/MainEditor.h"

#include "engine/player/MainProcessor.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/AudioDeviceChoice.h"
#include "hosting/PluginHostDocument.h"
#include "keyboard/KeyCodeLayer.h"
#include "model/PlayPlanAction.h"
#include "model/Project.h"
#include "model/TriggerActionList.h"

namespace
{
/** The hidden maintenance keys need at least shift and alt; other modifiers may be held. */
bool isHiddenKey (const juce::KeyPress& key, juce::ModifierKeys mods, int keyCode)
{
    return key.getKeyCode() == keyCode && mods.isShiftDown() && mods.isAltDown();
}

int findKeyIndexForTrigger (const pk_VirtualKeyboard& keyboard, const VxLib::Trigger& trigger)
{
    for (int i = 0; i < keyboard.keys.size(); ++i)
        if (keyboard.keys.getUnchecked (i)->getTrigger() == trigger)
            return i;

    return -1;
}

/** The selected ids of one trigger type, as the lowest and highest code. */
struct SelectedRange
{
    int lo = 9999999;
    int hi = -1;
};

SelectedRange findSelectedRange (const juce::SortedSet<juce::int64>& selection, int type)
{
    SelectedRange range;

    for (const auto id : selection)
    {
        const auto trigger = VxLib::Trigger::fromTriggerId (id);

        if (trigger.getType() != type)
            continue;

        range.lo = juce::jmin (range.lo, trigger.getCode());
        range.hi = juce::jmax (range.hi, trigger.getCode());
    }

    return range;
}
} // namespace

//==============================================================================
bool MainEditor::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto& layer = global.getKeyCodeLayer();

    // A window whose presses the layer has not seen yet (shown, or made again, since the
    // editor joined it): from now on it sees them.
    if (originatingComponent != nullptr)
        if (auto* peer = originatingComponent->getTopLevelComponent()->getPeer())
            if (! watchedWindows.contains (peer->getNativeHandle()))
            {
                watchedWindows.add (peer->getNativeHandle());
                layer.watch (*originatingComponent);
            }

    const auto physicalKey = layer.identifyKeyPress (key);

    // A keypad key belongs to the keypad's keys: with num lock off it arrives as a
    // navigation or Delete press, whose commands must not run in its place.
    if (! physicalKey.isKeypad && global.getCommandManager().getKeyMappings()->findCommandForKeyPress (key) != 0)
        return false;

    auto& keyboard = *topComponent->keyboard;
    const int index = keyboard.findKeyIndexForPhysicalKey (physicalKey);
    const auto trigger = index >= 0 ? keyboard.keys.getUnchecked (index)->getTrigger() : VxLib::Trigger();

    // Shift and alt as the display saw them: JUCE misses alt pressed after shift.
    runHiddenKey (key, layer.getModifiersOfPress (key));

    const auto mods = key.getModifiers();

    if (mods.isCtrlDown() || mods.isCommandDown())
        selectTrigger (trigger, true, mods.isShiftDown());
    else
        handleTrigger (trigger);

    return true;
}

bool MainEditor::runHiddenKey (const juce::KeyPress& key, juce::ModifierKeys mods)
{
    auto* project = getProject();

    if (isHiddenKey (key, mods, juce::KeyPress::F9Key))
    {
        // Pressed again, the refresh runs again.
        setRefreshRunning (! isRefreshRunning());
        return true;
    }

    if (project == nullptr)
        return false;

    auto& host = project->getPluginHostDocument();

    if (isHiddenKey (key, mods, juce::KeyPress::F8Key))
    {
        // The application's own device as its reset command resets it: the wanted choice.
        if (auto* devices = host.getDeviceManager(); devices != nullptr && devices == global.getApplicationDeviceManager())
            VxLib::AudioDeviceChoice::restart (*global.getApplicationDeviceManager());
        else if (devices != nullptr)
            VxLib::AudioDeviceChoice::restartLastDevice (*devices);

        return true;
    }

    if (isHiddenKey (key, mods, juce::KeyPress::F10Key))
    {
        // Pressed again, the project plays normally again.
        using Mode = VxLib::AudioIODeviceCallbackDetectorWrapper::Mode;
        auto& wrapper = host.getDeviceWrapper();
        wrapper.setMode (wrapper.getMode() == Mode::testTone ? Mode::passThrough : Mode::testTone);
        return true;
    }

    return false;
}

void MainEditor::handleTrigger (const VxLib::Trigger& trigger)
{
    const auto id = trigger.getTriggerId();
    auto* project = getProject();

    if (! heldTriggers.contains (id))
    {
        heldTriggers.add (id);
        topComponent->keyboard->showPressedKeys (heldTriggers);

        if (project != nullptr)
        {
            const auto entry = project->getKeyMapping().getActionForTrigger (trigger);
            const auto& action = entry.action;

            if (action.atype != VxLib::PlayPlanAction::UndefinedAction && entry.trigger.getType() != 0)
            {
                const double rate = player.getSampleRate() > 0.0 ? player.getSampleRate() : 44100.0;
                auto& pool = project->getAudioPool();

                if (action.atype == VxLib::PlayPlanAction::TriggerQueueAction)
                {
                    project->triggerQueue (action.triggerQueueID, rate);
                }
                else if (action.triggerGroup == -1)
                {
                    pool.executePlayPlanAction (action, trigger, rate);
                }
                else
                {
                    VxLib::TriggerActionList group (16);
                    project->getKeyMapping().addActionsOfTriggerGroup (group, action.triggerGroup);

                    for (int i = 0; i < group.size(); ++i)
                        pool.executePlayPlanAction (group[i].action, group[i].trigger, rate);
                }
            }
        }
    }

    if (global.isAutoSelectOn())
        selectTrigger (trigger, false, false);
}

bool MainEditor::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (! isKeyDown)
        releaseTriggersOfKeysUp();
    else
        topComponent->keyboard->showPressedKeys (heldTriggers);

    return false;
}

void MainEditor::releaseTriggersOfKeysUp()
{
    auto& keyboard = *topComponent->keyboard;
    auto& layer = global.getKeyCodeLayer();

    for (int i = heldTriggers.size(); --i >= 0;)
    {
        const auto trigger = VxLib::Trigger::fromTriggerId (heldTriggers.getUnchecked (i));

        if (keyboard.isKeyDown (findKeyIndexForTrigger (keyboard, trigger), layer))
            continue;

        heldTriggers.remove (i);

        if (auto* project = getProject())
            releaseTrigger (*project, trigger);
    }

    keyboard.showPressedKeys (heldTriggers);
}

void MainEditor::followHeldKeysWhileAway()
{
    // With the focus here the key events come to the program's windows themselves.
    if (heldTriggers.isEmpty() || isFocusInside())
    {
        heldKeyPoll.stopTimer();
        return;
    }

    // A key held with the mouse is let go at the mouse-up, wherever the focus is.
    if (! juce::Desktop::getInstance().getMainMouseSource().isDragging())
        releaseTriggersOfKeysUp();

    if (heldTriggers.isEmpty())
        heldKeyPoll.stopTimer();
    else if (! heldKeyPoll.isTimerRunning())
        heldKeyPoll.startTimer (heldKeyPollMs);
}

void MainEditor::releaseTrigger (Project& project, const VxLib::Trigger& trigger)
{
    const auto entry = project.getKeyMapping().getActionForTrigger (trigger);
    const auto& action = entry.action;

    if (action.atype == VxLib::PlayPlanAction::UndefinedAction || entry.trigger.getType() == 0
        || ! VxLib::PlayPlanAction::stopsOnKeyRelease (action.playMode))
        return;

    if (auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool()))
        pool->stopVoicesOfTrigger (trigger, false);
}

//==============================================================================
void MainEditor::selectTrigger (const VxLib::Trigger& trigger, bool add, bool range)
{
    auto& selection = global.getMutableSelection();
    const int type = trigger.getType();
    const auto selected = range ? findSelectedRange (selection, type) : SelectedRange();
    const VxLib::Trigger lowEnd (type, selected.lo), highEnd (type, selected.hi);

    if (! add)
        selection.clear();

    if (range)
    {
        // The ends lie in the trigger's queue (queue entries), or anywhere for keys.
        const auto sameGroup = [&] (const VxLib::Trigger& end)
        {
            return end.getType() == type
                   && (type != VxLib::Trigger::QueueItemTrigger || end.getQueueId() == trigger.getQueueId());
        };

        if (sameGroup (lowEnd))
            for (int code = selected.lo; code <= trigger.getCode(); ++code)
                selection.add (VxLib::Trigger (type, code).getTriggerId());

        if (sameGroup (highEnd))
            for (int code = trigger.getCode() + 1; code <= selected.hi; ++code)
                selection.add (VxLib::Trigger (type, code).getTriggerId());
    }

    selection.add (trigger.getTriggerId());
    refreshSelectionMarks();
}
