// The main editor's action messages: what the keys, the queue entries and the queue gaps
// report of clicks, popup-menu choices and drops.

#include "views/editor/MainEditor.h"

#include "engine/player/MainProcessor.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/XMLMessage.h"
#include "gui/FileTreeBrowser.h"
#include "keyboard/KeyDragDescription.h"
#include "model/PlayPlanAction.h"
#include "model/Project.h"

namespace
{
using VxLib::PlayPlanAction;
using VxLib::Trigger;

// Used by placeFileItem for each file it puts on a trigger: 1 ms of attack and 100 ms of release.
constexpr double fileItemAttackSeconds = 0.001;
constexpr double fileItemReleaseSeconds = 0.1;
constexpr int maxDiagonalChannels = 8;

/** The routing of a new item for a file with this many channels: a mono file feeds both
    first outputs, up to 8 channels go straight through, any other count (none, unknown,
    more) gets the 8 x 8 diagonal. */
VxLib::ChannelMixerArray<float> routingForChannels (int numChannels)
{
    // The default-constructed matrix is the mono case; the returns below pass a channel count to
    // the constructor instead. For example, 6 channels give a 6-channel matrix, while 0 or 12 end
    // at the 8-channel one.
    if (numChannels == 1)
        return {};

    if (numChannels >= 2 && numChannels <= maxDiagonalChannels)
        return VxLib::ChannelMixerArray<float> (numChannels);

    return VxLib::ChannelMixerArray<float> (maxDiagonalChannels);
}

/** The action type an element drop names, or "Undefined" for any other number. */
int elementActionType (const juce::var& text)
{
    // Text that does not start with a number reads as 0 and goes through the same switch, so
    // nothing but the listed types or UndefinedAction can come out.
    const int type = text.toString().getIntValue();

    switch (type)
    {
        case PlayPlanAction::PlaySampleAction:
        case PlayPlanAction::StopAllNowAction:
        case PlayPlanAction::StopAllFadeOutAction:
        case PlayPlanAction::AudioInAction:
        case PlayPlanAction::MetronomeAction:
        case PlayPlanAction::TriggerQueueAction:
            return type;
        default:
            return PlayPlanAction::UndefinedAction;
    }
}

/** The trigger a drop names, when a view shows it. A target that does not parse (the
    default trigger) or that no key or queue entry carries takes nothing. */
std::optional<Trigger> readDropTarget (const juce::var& text)
{
    const Trigger target (text.toString());

    if (! Pk_keyb::placementFits (target, 1))
        return std::nullopt;

    return target;
}

// Both conditions have to hold for a trigger to count as occupied. playItemOnce ignores an entry
// that fails either one, and the search for the next key in assignFilesToTriggers may use its key.
bool hasItem (const VxLib::TriggerAction& entry)
{
    return entry.action.atype != PlayPlanAction::UndefinedAction && entry.trigger.getType() != Trigger::NoTrigger;
}
} // namespace

//==============================================================================
void MainEditor::actionListenerCallback (const juce::String& message)
{
    // deleteItem, playItemOnce, dropFiles and dropElement dereference getProject() without a check
    // of their own, so this return is their precondition.
    if (getProject() == nullptr)
        return;

    const VxLib::XMLMessage m (message);

    if (m.type.toString() != Pk_keyb::messageType)
        return;

    const auto verb = m.para1.toString();
    // Parsed on demand, because para2 is not a trigger in every message: an element drop carries
    // its action type there, and a left-top click names its trigger in para3.
    const auto trigger = [&m] { return Trigger (m.para2.toString()); };

    if (verb == Pk_keyb::fileDroppedVerb)
    {
        // The message of a browser drop names only the target. The files are whatever the browser
        // tree has selected when the message arrives.
        juce::StringArray files;
        auto& tree = fileBrowser->getTree();

        for (int i = 0; i < tree.getNumSelectedFiles(); ++i)
            files.add (tree.getSelectedFile (i).getFullPathName());

        dropFiles (fileDroppedUndoText, m.para2, files);
    }
    else if (verb == Pk_keyb::osFileDroppedVerb)
    {
        if (const auto files = KeyDragDescription::decodeFileList (m.para3.toString()))
            dropFiles (filesDroppedUndoText, m.para2, *files);
    }
    else if (verb == Pk_keyb::clickedVerb)
    {
        // The modifiers arrive as a decimal number of JUCE flags. With shift as 1 and ctrl as 2,
        // "3" sets both add and range, while "0" makes a plain click that replaces the selection.
        const int flags = m.para3.toString().getIntValue();
        const bool add = (flags & (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier)) != 0;
        selectTrigger (trigger(), add, (flags & juce::ModifierKeys::shiftModifier) != 0);
    }
    else if (verb == Pk_keyb::deleteVerb)
    {
        deleteItem (trigger());
    }
    else if (verb == Pk_keyb::playVerb)
    {
        playItemOnce (trigger());
    }
    else if (verb == Pk_keyb::stopVerb)
    {
        if (auto* pool = getEnginePool())
            pool->removeVoicesOfTrigger (trigger());
    }
    else if (verb == Pk_keyb::elementDroppedVerb)
    {
        // The target is in para3 here, not in para2 as with the file drops.
        dropElement (m.para2, m.para3, m.para4);
    }
    else if (verb == Pk_keyb::cutVerb)
    {
        // Cut, copy and paste do not use the message's trigger; they work on the selection, as the
        // same commands do from elsewhere.
        invokeCommandLater (juce::StandardApplicationCommandIDs::cut);
    }
    else if (verb == Pk_keyb::copyVerb)
    {
        invokeCommandLater (juce::StandardApplicationCommandIDs::copy);
    }
    else if (verb == Pk_keyb::pasteVerb)
    {
        invokeCommandLater (juce::StandardApplicationCommandIDs::paste);
    }
    else if (verb == Pk_keyb::clickedLeftTopVerb)
    {
        // A press of the key by mouse; its "TriggeredUp" at mouse-up is the release.
        handleTrigger (Trigger (m.para3.toString()));
    }
    else if (verb == Pk_keyb::triggeredUpVerb)
    {
        // Takes the same path as a key release. The trigger in the message is not passed on, so
        // the held triggers are looked at as a whole.
        keyStateChanged (false, this);
    }
    else if (verb == Pk_keyb::clickedRightTopVerb)
    {
        pauseOrResume (trigger());
    }
}

//==============================================================================
VxLib::AudioPool* MainEditor::getEnginePool() const
{
    // Null without a project, and possibly null with one, so callers test the result or rely on a
    // caller that did.
    auto* project = getProject();
    return project != nullptr ? ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()) : nullptr;
}

double MainEditor::getPlayerSampleRate() const
{
    // JUCE reports a rate of 0 until the processor has been prepared; the fallback keeps the rate
    // given to startVoice positive.
    const double rate = player.getSampleRate();
    return rate > 0.0 ? rate : 44100.0;
}

void MainEditor::invokeCommandLater (juce::CommandID command)
{
    // Runs on a later turn of the message loop, on the selection of that moment.
    global.getCommandManager().invoke (juce::ApplicationCommandTarget::InvocationInfo (command), true);
}

void MainEditor::deleteItem (const Trigger& trigger)
{
    auto& project = *getProject();
    const Project::ScopedUndo undo (project, deleteUndoText);
    project.getKeyMapping().removeActionOfTrigger (trigger);
}

void MainEditor::playItemOnce (const Trigger& trigger)
{
    auto* pool = getEnginePool();
    const auto entry = getProject()->getKeyMapping().getActionForTrigger (trigger);

    // A direct start: no toggle, no mute or trigger group, no queue step.
    if (pool != nullptr && hasItem (entry))
        pool->startVoice ((juce::int64) juce::Time::getMillisecondCounter(), trigger, entry.action, getPlayerSampleRate());
}

void MainEditor::pauseOrResume (const Trigger& trigger)
{
    auto* pool = getEnginePool();

    if (pool == nullptr)
        return;

    // The pool's voices decide the direction, so no pause flag is kept here: a kept voice is
    // retriggered, and without one the trigger's voices are stopped.
    if (pool->hasKeptVoice (trigger))
        pool->retriggerReleasingVoices (trigger);
    else
        pool->stopVoicesOfTrigger (trigger, true);
}

//==============================================================================
void MainEditor::dropFiles (const juce::String& undoText, const juce::var& targetText, const juce::StringArray& files)
{
    // Not const, because assignFilesToTriggers moves it on from file to file.
    auto target = readDropTarget (targetText);

    if (! target)
        return;

    auto& project = *getProject();
    std::vector<VxLib::AudioFileIssue> issues;

    {
        const Project::ScopedUndo undo (project, undoText);
        assignFilesToTriggers (*target, files, issues);
    }

    // One modal dialog for the whole drop, once its undo step is filed.
    reportFileIssues (project, issues);
}

void MainEditor::dropElement (const juce::var& actionType, const juce::var& targetText, const juce::var& colour)
{
    const auto target = readDropTarget (targetText);

    if (! target)
        return;

    auto& project = *getProject();
    const Project::ScopedUndo undo (project, newElementUndoText);

    PlayPlanAction action (elementActionType (actionType));

    if (action.atype == PlayPlanAction::AudioInAction)
    {
        // An audio input has no file to take a channel count from, so its routing is fixed at two
        // channels straight through.
        action.routing = VxLib::ChannelMixerArray<float> (2);
        action.playMode = PlayPlanAction::PlayOnceToggle;
    }

    // The colour comes as hexadecimal ARGB text: "ff00ff00" is opaque green.
    project.getKeyMapping().setActionForTrigger (*target, action, juce::Colour ((juce::uint32) colour.toString().getHexValue32()));
    selectTrigger (*target, false, false);
}

//==============================================================================
int MainEditor::registerFileCollectingIssues (const juce::String& path, std::vector<VxLib::AudioFileIssue>& issues)
{
    auto* pool = getEnginePool();

    // A missing pool is no fault of the file, so -1 is returned without adding an issue.
    if (pool == nullptr)
        return -1;

    int status = 0;
    const int id = pool->registerFile (path, status);

    if (id == -1)
        issues.push_back ({ -1, path, {}, status });

    return id;
}

void MainEditor::reportFileIssues (Project& project, const std::vector<VxLib::AudioFileIssue>& issues)
{
    auto& services = project.getServices();
    // The folder is passed on only when the project path is absolute. A project without a path
    // gives an empty File instead of a folder derived from nothing.
    const juce::File projectFile (services.currentProjectFile.toString());
    const auto folder = juce::File::isAbsolutePath (projectFile.getFullPathName()) ? projectFile.getParentDirectory()
                                                                                  : juce::File();
    services.reportAudioFileIssues (issues, project.getAudioPool(), folder, fileIssueDialogWidth, fileIssueDialogHeight);
}

void MainEditor::placeFileItem (Project& project, const Trigger& trigger, int poolItemId)
{
    PlayPlanAction action (PlayPlanAction::PlaySampleAction);
    // The pool id is what ties the item to its file, so the file has to be registered before this
    // method runs.
    action.codeNum = poolItemId;
    action.playMode = PlayPlanAction::PlayOnceToggle;
    action.attackTime = fileItemAttackSeconds;
    action.releaseTime = fileItemReleaseSeconds;
    action.xFadeConstantPower = true;
    // The pool is not checked here; assignFilesToTriggers returns early without one.
    action.routing = routingForChannels (getEnginePool()->getItemNumChannels (poolItemId));

    project.getKeyMapping().setActionForTrigger (trigger, action, project.takeNextItemColour());

    // The order matters: the queue's size is updated first, since the panels bring their entries
    // in line with that size, and the selection follows once the panels are refreshed.
    if (trigger.getType() == Trigger::QueueItemTrigger)
    {
        project.updateQueueSize (trigger.getQueueId());
        refreshQueuePanels();
    }

    // Each placed file replaces the selection, so after a drop of several files the last one
    // placed is selected.
    selectTrigger (trigger, false, false);
    project.updateCuePositionsOfPoolItem (poolItemId, -1.0);
}

// Reports right after placing. dropFiles uses the other overload so that its undo step is closed
// before the dialog opens.
void MainEditor::assignFilesToTriggers (Trigger& start, const juce::StringArray& files)
{
    std::vector<VxLib::AudioFileIssue> issues;
    assignFilesToTriggers (start, files, issues);

    if (auto* project = getProject())
        reportFileIssues (*project, issues);
}

void MainEditor::assignFilesToTriggers (Trigger& start, const juce::StringArray& files,
                                        std::vector<VxLib::AudioFileIssue>& issues)
{
    auto* project = getProject();

    if (project == nullptr || getEnginePool() == nullptr)
        return;

    // The caller's list is const, so a copy is sorted.
    auto paths = files;
    paths.sort (true);

    const auto& keyboard = *topComponent->keyboard;
    auto& mapping = project->getKeyMapping();

    for (const auto& path : paths)
    {
        // Keeps this file's own position, because `start` moves on below and the queue check
        // compares the two.
        const auto trigger = start;

        // Ends the whole placement, not just this file, with `start` left on the code that did not
        // fit.
        if (! Pk_keyb::placementFits (trigger, 1))
            return;

        // A path that is no file is passed over here, before registration, so it adds no issue to
        // the dialog.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        {
            const int id = registerFileCollectingIssues (path, issues);

            if (id != -1)
                placeFileItem (*project, trigger, id);
        }

        // The step is taken whether or not the file was placed, so a file that fails leaves its
        // position as it was: with the second of three files missing, codes 5 and 7 get items and
        // 6 is untouched.
        start = { start.getType(), start.getCode() + 1 };

        // A queue ends at its last position: the next code is the next queue's first.
        if (start.getType() == Trigger::QueueItemTrigger && start.getQueueId() != trigger.getQueueId())
            return;

        // The search for a free place below is for keyboard keys only; queue positions are taken
        // one after the other, even where an item already sits.
        if (start.getType() != Trigger::KeyTrigger)
            continue;

        // Runs after each file, the last included, so the first file takes the drop target even if
        // it holds an item. With a file placed on 10 and items on 11 and 12, two skips bring
        // `start` to 13 if that key has a key code and is free.
        for (int skips = 0; ! keyboard.hasKeyCodeForTrigger (start) || hasItem (mapping.getActionForTrigger (start));)
        {
            start = { start.getType(), start.getCode() + 1 };

            // The count starts again for each file and also bounds the walk past the end of the
            // keyboard, where no key code would ever be found. The hundredth skip gives up without
            // looking at the key it reached.
            if (++skips >= maxKeySkipsPerFile)
                return;
        }
    }
}
