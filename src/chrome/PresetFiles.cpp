#include "chrome/PresetFiles.h"
#include "chrome/PresetScanRule.h"

#include "foundation/LinkResolution.h"

#include <sys/stat.h>

namespace VxLib::PresetFiles
{
bool isInside (const juce::File& folder, const juce::File& target)
{
    return folder.getFullPathName().isNotEmpty() && target.isAChildOf (folder);
}

namespace
{
/** Whether anything is at the name: a file, a folder, or a link, also one that leads
    nowhere (which the system would write through to wherever its text points). */
bool isTaken (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** Follows a group's folders from the preset folder as the scan walks them, so that a save
    never reports success for a file the list then hides. Answers, naming the place, why
    the scan would not list what the group's folder holds, or nothing when it would.
    Folders not there yet are made inside the last one that is, where the scan finds them. */
juce::String whyTheListMisses (const juce::File& presetFolder, const juce::File& groupFolder)
{
    const auto parts = juce::StringArray::fromTokens (groupFolder.getRelativePathFrom (presetFolder), "/", {});
    const ScanLimits limits;

    if (parts.size() > limits.maxDepth)
        return "the group lies deeper than the " + juce::String (limits.maxDepth) + " levels of folders the list looks into";

    const auto realRoot = LinkResolution::realPathOf (presetFolder);

    if (realRoot.isEmpty())
        return {};

    juce::StringArray inside { realRoot };
    auto folder = presetFolder;

    for (const auto& part : parts)
    {
        folder = folder.getChildFile (part);

        if (! isTaken (folder))
            break;

        juce::String realPath;
        const auto why = whyTheScanPassesBy (realRoot, folder, true, inside, realPath);

        if (why.isNotEmpty())
            return "the list of presets does not look into\n" + folder.getFullPathName() + "\n(" + why + ")";

        inside.add (realPath);
    }

    return {};
}
} // namespace

SaveResult save (const juce::File& presetFolder, const juce::String& extension, const juce::String& name,
                 const juce::String& group, const juce::MemoryBlock& state, const FileSystem& fileSystem)
{
    SaveResult result;
    const auto escaped = escapeName (name);
    result.storedName = escaped;

    const auto fail = [&result] (const juce::String& message)
    {
        result.errorMessage = message;
        return result;
    };

    if (escaped.trim().isEmpty())
        return fail ("The preset was not saved: its name is empty.");

    if (escaped.equalsIgnoreCase (factoryFolderName) || (group.isEmpty() && escaped == snapshotFolderName))
        return fail ("The preset was not saved: the name \"" + name + "\" is reserved.");

    if (state.isEmpty())
        return fail ("The preset was not saved: the plug-in gave no state to save.");

    if (presetFolder.getFullPathName().isEmpty())
        return fail ("The preset was not saved: the plug-in has no preset folder.");

    auto folder = presetFolder;

    if (group.isNotEmpty())
    {
        folder = presetFolder.getChildFile (group);

        if (! isInside (presetFolder, folder))
            return fail ("The preset was not saved: the group \"" + group + "\" lies outside the preset folder.");

        if (const auto why = whyTheListMisses (presetFolder, folder); why.isNotEmpty())
            return fail ("The preset was not saved: " + why + ".");
    }

    if (! folder.isDirectory() && ! fileSystem.createFolder (folder))
        return fail ("The preset was not saved: the folder\n" + folder.getFullPathName() + "\ncould not be created.");

    auto target = folder.getChildFile (escaped + "." + extension);

    if (isTaken (target))
    {
        target = juce::File();

        for (int i = 1; i <= maxNumberedName; ++i)
        {
            const auto numbered = folder.getChildFile (escaped + " (" + juce::String (i) + ")." + extension);

            if (! isTaken (numbered))
            {
                target = numbered;
                result.storedName = escaped + " (" + juce::String (i) + ")";
                break;
            }
        }

        if (target == juce::File())
            return fail ("The preset was not saved: every numbered name of \"" + name + "\" is taken.");
    }

    // The name holds no separator any more, but the folder may be reached through links or
    // odd paths: nothing is written unless the target lies in the folder, also where the
    // system takes the path (the writer follows links as the system does).
    const auto landing = StoredFileWriter::resolveTarget (target);

    if (target.getParentDirectory() != folder || ! isInside (presetFolder, target)
        || (landing != target && ! LinkResolution::liesWithin (LinkResolution::realPathOf (presetFolder), landing.getFullPathName())))
        return fail ("The preset was not saved: the name \"" + name + "\" leads outside the preset folder, to\n"
                     + landing.getFullPathName());

    if (! fileSystem.write (target, state))
        return fail ("The preset could not be written to\n" + target.getFullPathName() + "\nCheck that the folder is writable.");

    result.saved = true;
    result.file = target;
    result.key = target.getRelativePathFrom (presetFolder);
    return result;
}
} // namespace VxLib::PresetFiles
