// The main editor's editing commands on the selected items: delete, cut, copy and paste
// through the system clipboard.

#include "views/editor/MainEditor.h"

#include "engine/pool/AudioPoolItem.h"
#include "model/PlayPlanAction.h"
#include "model/Project.h"
#include "views/editor/ItemClipboard.h"

#include <set>

namespace
{
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace CommandIds = juce::StandardApplicationCommandIDs;

constexpr const char* commandCategory = "General";

// Copies the decoded ids into a vector, so a caller's loop does not depend on the selection
// staying unchanged. The set is sorted, so the triggers come out in ascending id order, and copied
// items keep that order in the clipboard.
std::vector<Trigger> selectedTriggers (const juce::SortedSet<juce::int64>& selection)
{
    std::vector<Trigger> triggers;
    triggers.reserve ((size_t) selection.size());

    for (const auto id : selection)
        triggers.push_back (Trigger::fromTriggerId (id));

    return triggers;
}
} // namespace

//==============================================================================
void MainEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ CommandIds::cut, CommandIds::copy, CommandIds::paste, CommandIds::del });
}

void MainEditor::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    // JUCE maps this to Command on macOS and to Ctrl on the other desktop systems.
    const auto command = juce::ModifierKeys::commandModifier;

    switch (commandId)
    {
        case CommandIds::del:
            result.setInfo ("Delete", "delete", commandCategory, 0);
            result.addDefaultKeypress (juce::KeyPress::deleteKey, juce::ModifierKeys::noModifiers);
            break;
        case CommandIds::cut:
            result.setInfo ("Cut", "Cut", commandCategory, 0);
            result.addDefaultKeypress ('x', command);
            break;
        case CommandIds::copy:
            result.setInfo ("Copy", "Copy", commandCategory, 0);
            result.addDefaultKeypress ('c', command);
            break;
        case CommandIds::paste:
            result.setInfo ("Paste", "paste", commandCategory, 0);
            result.addDefaultKeypress ('v', command);
            break;
        default:
            break;
    }
}

// True means the command was recognised, not that something changed: without a project or with an
// empty selection it is still returned. False lets the command manager offer the id to another
// target.
bool MainEditor::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case CommandIds::del: deleteSelectedItems(); return true;
        case CommandIds::cut: copySelectedItems (true); return true;
        case CommandIds::copy: copySelectedItems (false); return true;
        case CommandIds::paste: pasteItems(); return true;
        default: return false;
    }
}

//==============================================================================
void MainEditor::deleteSelectedItems()
{
    auto* project = getProject();

    if (project == nullptr)
        return;

    // The scope opens before the first removal and lasts to the end of the method, so the whole
    // selection goes in one undo step.
    const Project::ScopedUndo undo (*project, deleteUndoText);
    auto& mapping = project->getKeyMapping();

    for (const auto& trigger : selectedTriggers (global.getSelection()))
        if (mapping.findActionForTrigger (trigger) != nullptr)
            mapping.removeActionOfTrigger (trigger);
}

// Puts each selected item in two places: as text in the system clipboard, which pasteItems reads,
// and as a ClipboardTrigger entry in the key mapping. A cut also removes the original.
void MainEditor::copySelectedItems (bool removeAfterCopy)
{
    auto* project = getProject();

    if (project == nullptr)
        return;

    // Copying alone changes no item the user sees, so only a cut is an undo step.
    std::optional<Project::ScopedUndo> undo;

    if (removeAfterCopy)
        undo.emplace (*project, cutUndoText);

    auto& mapping = project->getKeyMapping();
    auto* pool = getEnginePool();
    const auto triggers = selectedTriggers (global.getSelection());
    std::vector<ItemClipboard::Item> items;

    for (size_t i = 0; i < triggers.size(); ++i)
    {
        // Selected triggers without an action are left out, so a paste closes the gaps: items
        // copied from codes 3 and 5, with 4 empty, land on two neighbouring codes.
        const auto entry = mapping.findActionForTrigger (triggers[i]);

        if (entry == nullptr)
            continue;

        ItemClipboard::Item item { *entry, {} };

        // The pool id means something only in this project's pool, so the absolute file name
        // travels with it. Without a pool or a matching file the name stays empty and a paste
        // falls back to the id.
        if (entry->action.atype == PlayPlanAction::PlaySampleAction && pool != nullptr)
            if (auto* file = pool->getItem (entry->action.codeNum))
                item.audioFile = file->fileNameAbsolute;

        items.push_back (item);
        mapping.setActionForTrigger ({ Trigger::ClipboardTrigger, (int) i }, entry->action, entry->colour);

        // Removal comes last, after the entry has been read for both copies.
        if (removeAfterCopy)
            mapping.removeActionOfTrigger (triggers[i]);
    }

    // This also runs when no selected trigger had an action; the clipboard then holds an empty
    // list, which pasteItems ignores.
    juce::SystemClipboard::copyTextToClipboard (ItemClipboard::write (items));
}

void MainEditor::pasteItems()
{
    auto* project = getProject();

    if (project == nullptr)
        return;

    const auto items = ItemClipboard::read (juce::SystemClipboard::getTextFromClipboard());
    const auto& selection = global.getSelection();

    // Items land on the first selected trigger and the codes after it; a paste that would
    // put any of them where no key or queue entry shows it changes nothing.
    if (! items || items->empty() || selection.isEmpty())
        return;

    // The set is sorted, so this is the lowest selected id, whatever was clicked first; the rest
    // of the selection plays no part in a paste.
    const auto first = Trigger::fromTriggerId (selection.getFirst());

    // The whole span is checked before anything is written: four items starting at code 10 need
    // codes 10 to 13.
    if (! Pk_keyb::placementFits (first, (int) items->size()))
        return;

    std::vector<VxLib::AudioFileIssue> issues;

    {
        const Project::ScopedUndo undo (*project, pasteUndoText);
        auto& mapping = project->getKeyMapping();
        std::set<int> usedFiles;
        auto target = first;

        for (const auto& item : *items)
        {
            auto action = item.entry.action;
            bool place = true;

            // An item plays the file the clipboard names, registered in this project's pool
            // (an id alone may mean another file here); text without a file name keeps the id
            // where this pool holds it.
            if (action.atype == PlayPlanAction::PlaySampleAction && item.audioFile.isNotEmpty())
            {
                // On -1 the item is not placed and its target keeps the action it had.
                action.codeNum = registerFileCollectingIssues (item.audioFile, issues);
                place = action.codeNum != -1;

                // A set, so a file shared by several pasted items has its cue positions updated
                // once.
                if (action.codeNum != -1)
                    usedFiles.insert (action.codeNum);
            }
            else if (action.atype == PlayPlanAction::PlaySampleAction)
            {
                auto* pool = getEnginePool();

                // The item is still placed, with its colour and other settings, but refers to no
                // pool file.
                if (pool == nullptr || pool->getItem (action.codeNum) == nullptr)
                    action.codeNum = -1;
            }

            if (place)
                mapping.setActionForTrigger (target, action, item.entry.colour);

            // The target advances even past an item that was not placed, which keeps the spacing:
            // if the second of three items fails at code 10, codes 10 and 12 are filled and 11 is
            // untouched.
            target = { target.getType(), target.getCode() + 1 };
        }

        // The queue size is updated once, after the last entry is in and before the panels are
        // refreshed.
        if (first.getType() == Trigger::QueueItemTrigger)
        {
            project->updateQueueSize (first.getQueueId());
            refreshQueuePanels();
        }

        for (const int id : usedFiles)
            project->updateCuePositionsOfPoolItem (id, -1.0);
    }

    // One modal dialog for the whole paste, once its undo step is filed.
    reportFileIssues (*project, issues);
}
