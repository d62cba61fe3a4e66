/*
 * Connects the preset list to a processor and its preset folder. Each scan replaces the list in
 * takeScannedList, and the getters read it by index under listLock. Loading a file takes three
 * steps: loadPreset remembers the active preset and starts the loader, loadPendingFile reads the
 * file into the processor, and handleCommandMessage finishes on the message thread, undoing the
 * name change if the load failed. Saving and deleting change the list directly and then ask for a
 * new scan, so that the folder has the last word.
 */
#include "chrome/PluginPresetBox.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/Settings.h"
#include "foundation/SystemOpener.h"
#include "foundation/ThreadStop.h"
#include "processor/VXAudioProcessor.h"

namespace VxLib
{
PluginPresetBox::PluginPresetBox (VXAudioProcessor& processorToUse)
    : PresetBox ({}),
      processor (processorToUse)
{
    if (auto footerComponent = processor.createExtraGuiComponent())
        setFooter (std::move (footerComponent));

    scanPresetFolder();
    // Added hidden: loadPreset shows it, and resized lays it over the whole box.
    addChildComponent (waitComponent);
    presetStateListener.addCallback (processor.presetStateBroadcaster, [this] { getPortContent().repaint(); });
}

PluginPresetBox::~PluginPresetBox()
{
    // The callback captures this box, so it goes before any member does.
    presetStateListener.removeAllCallbacks();
    // The loader uses the processor and posts to this box: no member may go before it ends.
    stopThreadPromptly (loader, loaderStopBoundMs, IfStillRunning::waitOn);
}

//==============================================================================
juce::File PluginPresetBox::getPresetFolder() const
{
    return processor.presetFolder.isEmpty() ? juce::File() : juce::File (processor.presetFolder);
}

void PluginPresetBox::scanPresetFolder()
{
    scanner.request (getPresetFolder(), processor.presetFileExtension);
}

void PluginPresetBox::takeScannedList (PresetFiles::ScanResult scanned)
{
    {
        // Held only for the swap, so the message and the row update below run without the lock.
        const juce::ScopedLock sl (listLock);
        entries = std::move (scanned.entries);
    }

    if (scanned.limitReached)
        processor.postEditorMessage (scanLimitMessage (getPresetFolder()));

    // At once: rows made for the old list would load by indices of the new one.
    triggerAsyncUpdate();
    // Runs the update that was just triggered, on the message thread. Without the trigger before
    // it nothing would be pending and this call would do nothing.
    handleUpdateNowIfNeeded();
}

juce::String PluginPresetBox::scanLimitMessage (const juce::File& folder)
{
    const PresetFiles::ScanLimits limits;
    return "Not every preset is listed: the preset folder holds more than " + juce::String (limits.maxEntries)
         + " files and folders, or folders nested deeper than " + juce::String (limits.maxDepth) + " levels.\n\n"
         + folder.getFullPathName();
}

int PluginPresetBox::getNumPresets()
{
    const juce::ScopedLock sl (listLock);
    return entries.size();
}

juce::File PluginPresetBox::getPresetFile (int index)
{
    // The list can shrink between a caller's getNumPresets and this call, so a stale index gives
    // an empty result here and in the getters below.
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).file : juce::File();
}

juce::String PluginPresetBox::getPresetPath (int index)
{
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).path : juce::String();
}

juce::String PluginPresetBox::getPresetName (int index)
{
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).name : juce::String();
}

juce::String PluginPresetBox::getPresetGroup (int index)
{
    const juce::ScopedLock sl (listLock);
    return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).group : juce::String();
}

bool PluginPresetBox::isFactoryPreset (int index)
{
    return getPresetGroup (index) == PresetFiles::factoryFolderName;
}

bool PluginPresetBox::isIdle()
{
    return ! loader.isThreadRunning();
}

juce::String PluginPresetBox::getActivePresetName()
{
    return processor.getActivePresetName();
}

void PluginPresetBox::setActivePresetName (const juce::String& name)
{
    processor.setActivePresetName (name);
}

bool PluginPresetBox::isActivePresetModified()
{
    return processor.isActivePresetModified();
}

void PluginPresetBox::setActivePresetModified (bool modified)
{
    processor.setActivePresetModified (modified);
}

bool PluginPresetBox::isNameAllowed (const juce::String& name)
{
    // Refused in any letter case, because isFactoryPreset recognises factory presets by this
    // folder name alone.
    return ! name.equalsIgnoreCase (PresetFiles::factoryFolderName);
}

juce::String PluginPresetBox::getDisplayName (const juce::String& storedName)
{
    return PresetFiles::unescapeName (storedName);
}

// Strips the folders, then the file extension, then the escaping. With the extension "abc",
// "Bass/Warm.abc" becomes "Warm".
juce::String PluginPresetBox::getActivePresetDisplayName()
{
    auto name = processor.getActivePresetName();
    name = name.fromLastOccurrenceOf ("/", false, false);
    name = name.fromLastOccurrenceOf ("\\", false, false);

    // An empty extension would make the ending a lone dot, and the loop would strip every dot from
    // the name.
    if (processor.presetFileExtension.isNotEmpty())
    {
        const auto ending = "." + processor.presetFileExtension;

        // Removes the ending wherever it occurs, not just at the end: with "abc", "Warm.abc2.abc"
        // becomes "Warm2.abc" and then "Warm2". Each pass shortens the name, so the loop ends.
        for (auto at = name.indexOfIgnoreCase (ending); at >= 0; at = name.indexOfIgnoreCase (ending))
            name = name.substring (0, at) + name.substring (at + ending.length());
    }

    return getDisplayName (name);
}

//==============================================================================
void PluginPresetBox::loadPreset (int index)
{
    const juce::ScopedLock sl (listLock);

    // A request made while a load is running is dropped, not queued.
    if (loader.isThreadRunning() || ! juce::isPositiveAndBelow (index, entries.size()))
        return;

    const auto file = entries.getReference (index).file;

    // The default preset needs no file contents: if its file is missing or has 0 bytes, the
    // processor's default state is loaded right here, without loader, fade or wait display. A
    // default preset file with contents loads like any other.
    if (PresetFiles::isDefaultPreset (file, processor.presetFileExtension) && (! file.existsAsFile() || file.getSize() == 0))
    {
        processor.loadDefaultState();
        processor.presetChangeBroadcaster.sendChangeMessage();
        return;
    }

    // Taken before the loader starts, so that a failed load can put both back.
    activeBeforeLoad = processor.getActivePresetName();
    modifiedBeforeLoad = processor.isActivePresetModified();
    waitComponent.showAndStart();

    if (processor.fadesOnPresetLoad())
        processor.fadeOut (fadeOutSeconds);

    {
        const juce::ScopedLock pendingSl (pendingFileLock);
        pendingFile = file;
    }

    // Must come before startThread: a reset after it could wipe out a failure the loader has
    // already reported.
    lastLoadFailed = false;
    loader.startThread();
}

void PluginPresetBox::loadPendingFile()
{
    juce::File file;
    {
        // The path is copied so that the lock is not held while the file is read.
        const juce::ScopedLock sl (pendingFileLock);
        file = pendingFile;
    }

    // Stored before the command is posted, since handleCommandMessage reads it to tell success
    // from failure.
    lastLoadFailed = ! processor.loadStateFromFile (file, true);
    postCommandMessage (loadFinishedCommand);
    waitComponent.triggerAsyncUpdate();
}

void PluginPresetBox::handleCommandMessage (int commandId)
{
    PresetBox::handleCommandMessage (commandId);

    if (commandId != loadFinishedCommand)
        return;

    // Runs after a failed load too, because loadPreset has already faded the sound out.
    if (processor.fadesOnPresetLoad())
        processor.fadeIn (fadeInSeconds);

    // The exchange clears the flag as it reads it, so one failure is reported once.
    if (lastLoadFailed.exchange (false))
    {
        juce::File failed;
        {
            const juce::ScopedLock sl (pendingFileLock);
            failed = pendingFile;
        }

        // The file's state never reached the processor: what was active stays active.
        cancelSettling();
        processor.setActivePresetName (activeBeforeLoad);
        processor.setActivePresetModified (modifiedBeforeLoad);
        processor.postEditorMessage (loadFailureMessage (failed));
        // The file may be gone, in which case its row has to go as well.
        scanPresetFolder();
        triggerAsyncUpdate();
    }

    // Sent last and in both cases, so listeners find the restored name after a failure.
    processor.presetChangeBroadcaster.sendChangeMessage();
}

juce::String PluginPresetBox::loadFailureMessage (const juce::File& file)
{
    return "The preset \"" + PresetFiles::unescapeName (file.getFileNameWithoutExtension())
         + "\" could not be read:\nthe file is missing or damaged.\n\n" + file.getFullPathName();
}

//==============================================================================
void PluginPresetBox::deletePreset (int index)
{
    const juce::ScopedLock sl (listLock);

    // The row goes only if the deletion succeeded. deleteFile also returns true for a file that no
    // longer exists, so a stale row is removed too.
    if (juce::isPositiveAndBelow (index, entries.size()) && entries.getReference (index).file.deleteFile())
        entries.remove (index);

    scanPresetFolder();
}

PresetBox::SaveAnswer PluginPresetBox::savePreset (juce::String& name, const juce::String& group)
{
    const juce::ScopedLock sl (listLock);

    juce::MemoryBlock state;
    processor.writeState (state);

    const auto folder = getPresetFolder();
    const auto result = PresetFiles::save (folder, processor.presetFileExtension, name, group, state, fileSystem);
    // Handed back to the caller even when the save failed.
    name = result.storedName;

    // Listed at once, so the new preset's row and tick appear before the folder is read again.
    if (result.saved)
    {
        entries.add (PresetFiles::entryFor (folder, result.file));
        PresetFiles::sortEntries (folder, entries);
    }

    scanPresetFolder();

    if (! result.saved)
    {
        processor.postEditorMessage (result.errorMessage);
        return {};
    }

    return { true, result.key };
}

//==============================================================================
void PluginPresetBox::editButtonPressed (juce::Button* button)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Show Presets Folder");

    if (canEditDescription())
        menu.addItem (2, "Edit Preset Description");

    // The menu answers later, when the box may be gone. A dismissed menu gives 0, which matches
    // neither item.
    juce::Component::SafePointer<PluginPresetBox> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button), [safe] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            if (result == 1)
                                safe->showPresetsFolder();
                            else if (result == 2)
                                safe->editDescription();
                        });
}

void PluginPresetBox::showPresetsFolder()
{
    // The folder itself, as one argument to the desktop's opener: no name found inside it
    // is ever handed on.
    if (const auto folder = getPresetFolder(); folder.isDirectory())
        openWithSystemHandler (folder);
}

// True for any active preset but the factory default, which is recognised by its exact key:
// folder, "/", name, "." and extension.
bool PluginPresetBox::canEditDescription()
{
    const auto active = processor.getActivePresetName();
    return active.isNotEmpty()
        && active != juce::String (PresetFiles::factoryFolderName) + "/" + PresetFiles::defaultPresetName + "." + processor.presetFileExtension;
}

void PluginPresetBox::editDescription()
{
    auto* data = processor.getPresetData();

    if (data == nullptr)
        return;

    {
        const juce::ScopedLock sl (data->settingsLock);

        // A missing property reads as empty text too, so both cases get the placeholder and an
        // existing description is kept. The null undo manager keeps this change out of any undo
        // history.
        if (data->state[Keys::PresetDescription].toString().isEmpty())
            data->state.setProperty (Keys::PresetDescription, "New Preset Description", nullptr);
    }

    // Called after settingsLock is released, so the callback does not run under it.
    if (onEditDescription)
        onEditDescription();
}

void PluginPresetBox::resized()
{
    PresetBox::resized();
    waitComponent.setBounds (getLocalBounds());
}
} // namespace VxLib
