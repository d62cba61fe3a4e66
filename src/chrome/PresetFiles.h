#pragma once

#include "foundation/StoredFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace VxLib
{
/** The preset folder of an internal plug-in: one file per preset, named after the preset
    with the processor's extension, holding exactly the processor's state stream. Presets
    lie in the folder or in sub-folders of any depth; the sub-folder's path is the preset's
    group. "Factory Presets" holds the installed factory presets, "Snapshots" snapshots.

    Names typed by a user are made into file names here and nowhere else: separators and a
    leading "~" are escaped, and every write is checked to land inside the folder. Writes go
    to a temporary file first and replace the target by renaming it, so a failed write
    leaves no half-written preset behind.

    Free functions without state; any thread. The save and its placement checks, every way
    it can fail named, are in PresetFiles.cpp; names and the list's order are made in
    PresetNames.cpp, the scan in PresetScan.cpp (its link policy, which the save shares, in
    PresetScanRule.h).
*/
namespace PresetFiles
{
constexpr const char* factoryFolderName = "Factory Presets";
constexpr const char* snapshotFolderName = "Snapshots";
constexpr const char* defaultPresetName = "Default";
constexpr int maxNumberedName = 99;

/** "\" becomes "__backslash__", then "/" becomes "__slash__"; a leading "~" (which the file
    system layer takes for the home folder) becomes "__tilde__". */
juce::String escapeName (const juce::String& name);

/** Undoes escapeName for display. */
juce::String unescapeName (const juce::String& storedName);

/** One preset file as listed. The stored name is taken apart from the file here, where a
    scan makes its entries off the message thread, so that a list of thousands costs the
    message thread no parsing when it arrives. */
struct Entry
{
    juce::File file;
    juce::String path;  // relative to the preset folder, extension included
    juce::String group; // relative path of its folder; empty at the top level
    juce::String name;  // the stored name: the file's name without the extension
};

/** Path of the file's folder relative to the preset folder; empty directly inside it. */
juce::String groupOf (const juce::File& presetFolder, const juce::File& file);

bool isFactoryPreset (const juce::File& file);
bool isSnapshot (const juce::File& file);

/** Order of the list: top-level user presets, user sub-folders in natural order, factory
    presets with the default preset first, snapshots last. Negative puts a first. */
int compare (const juce::File& presetFolder, const juce::File& a, const juce::File& b);

/** How far a scan goes: levels of sub-folders below the preset folder, and directory
    entries (files and folders) looked at in all. */
struct ScanLimits
{
    int maxDepth = 16;
    int maxEntries = 100000;
};

/** What a scan found. */
struct ScanResult
{
    juce::Array<Entry> entries; // in list order
    int entriesLookedAt = 0;    // directory entries read, at most the limit
    bool limitReached = false;  // a limit stopped the scan: presets beyond it are missing
    bool stopped = false;       // stopped on request; the list is incomplete
};

/** The entry of a preset file below the folder. */
Entry entryFor (const juce::File& presetFolder, const juce::File& file);

/** Sorts stably with compare. */
void sortEntries (const juce::File& presetFolder, juce::Array<Entry>& entries);

/** Every file "*." + extension below the folder, sorted stably with compare. The scan stays
    inside the folder: a link is followed only when the system resolves it to a place
    inside the folder's real path, and never into a folder the walk is already inside (a
    cycle); dangling links are skipped. It stops at the limits and when shouldStop (asked
    before each directory entry) answers true. A missing folder gives an empty list. */
ScanResult scan (const juce::File& presetFolder, const juce::String& extension, const ScanLimits& limits = {},
                 const std::function<bool()>& shouldStop = {});

/** Whether the target's path lies strictly inside the folder (after JUCE's resolution of
    "..", "." and "~"). */
bool isInside (const juce::File& folder, const juce::File& target);

/** Replaceable steps of saving, so tests can make a folder unwritable without permissions. */
struct FileSystem
{
    std::function<bool (const juce::File& folder)> createFolder = [] (const juce::File& f) { return f.createDirectory().wasOk(); };
    /** Writes the whole file as one step (StoredFileWriter::replace); false, the target
        untouched, when any step fails. */
    std::function<bool (const juce::File& target, const juce::MemoryBlock& data)> write = [] (const juce::File& target, const juce::MemoryBlock& data)
    { return StoredFileWriter::replace (target, data).wasOk(); };
};

/** What a save did. */
struct SaveResult
{
    bool saved = false;
    juce::File file;
    juce::String key;          // the written file's path relative to the folder: the active preset key
    juce::String storedName;   // the escaped name actually written (numbered when taken)
    juce::String errorMessage; // for the user, when nothing was saved
};

/** Saves the state as a new preset called name (not yet escaped) in the group (empty: top
    level). A taken name (a file, a folder or a link, also one that leads nowhere) is
    numbered " (1)" .. " (99)"; when every number is taken, nothing is written. Empty names,
    "Factory Presets" and a top-level "Snapshots" are refused, as is an empty state.

    What is saved is what the list shows: a group whose folder the scan does not list (a
    link on the way that leads out of the folder or nowhere, a cycle, a depth past the
    scan's limit) is refused with a message naming the place, and so is a target that the
    system takes outside the folder's real path. */
SaveResult save (const juce::File& presetFolder, const juce::String& extension, const juce::String& name,
                 const juce::String& group, const juce::MemoryBlock& state, const FileSystem& fileSystem = {});

/** Whether a name is a preset named "Default" (the default preset), ignoring the folder. */
bool isDefaultPreset (const juce::File& file, const juce::String& extension);
} // namespace PresetFiles
} // namespace VxLib
