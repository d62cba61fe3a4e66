#include "chrome/PresetFiles.h"

#include <algorithm>
#include <vector>

namespace VxLib::PresetFiles
{
namespace
{
const juce::String backslashToken { "__backslash__" };
const juce::String slashToken { "__slash__" };
const juce::String tildeToken { "__tilde__" };

juce::String nameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace

juce::String escapeName (const juce::String& name)
{
    auto escaped = name.replace ("\\", backslashToken).replace ("/", slashToken);

    if (escaped.startsWithChar ('~'))
        escaped = tildeToken + escaped.substring (1);

    return escaped;
}

juce::String unescapeName (const juce::String& storedName)
{
    auto name = storedName;

    if (name.startsWith (tildeToken))
        name = "~" + name.substring (tildeToken.length());

    return name.replace (backslashToken, "\\").replace (slashToken, "/");
}

juce::String groupOf (const juce::File& presetFolder, const juce::File& file)
{
    const auto parent = file.getParentDirectory();

    if (parent == presetFolder)
        return {};

    return parent.getRelativePathFrom (presetFolder);
}

bool isFactoryPreset (const juce::File& file)
{
    return file.getParentDirectory().getFileName() == factoryFolderName;
}

bool isSnapshot (const juce::File& file)
{
    return file.getParentDirectory().getFileName() == snapshotFolderName;
}

int compare (const juce::File& presetFolder, const juce::File& a, const juce::File& b)
{
    const auto snapshotA = isSnapshot (a), snapshotB = isSnapshot (b);

    if (snapshotA != snapshotB)
        return snapshotA ? 1 : -1;

    const auto factoryA = isFactoryPreset (a), factoryB = isFactoryPreset (b);

    if (factoryA != factoryB)
        return factoryA ? 1 : -1;

    if (factoryA && factoryB)
    {
        const auto defaultA = a.getFileName().startsWith (juce::String (defaultPresetName) + ".");
        const auto defaultB = b.getFileName().startsWith (juce::String (defaultPresetName) + ".");

        if (defaultA != defaultB)
            return defaultA ? -1 : 1;
    }

    const auto groupA = groupOf (presetFolder, a), groupB = groupOf (presetFolder, b);

    if (groupA != groupB)
    {
        if (groupA.isEmpty() != groupB.isEmpty())
            return groupA.isEmpty() ? -1 : 1;

        if (const auto byGroup = groupA.compareNatural (groupB, false); byGroup != 0)
            return byGroup;
    }

    const auto nameA = nameOf (a), nameB = nameOf (b);

    if (a.getFileName().length() != b.getFileName().length())
    {
        if (nameA.startsWith (nameB))
            return 1;

        if (nameB.startsWith (nameA))
            return -1;
    }

    return nameA.compareNatural (nameB, false);
}

juce::Array<Entry> scan (const juce::File& presetFolder, const juce::String& extension)
{
    juce::Array<Entry> entries;

    if (! presetFolder.isDirectory() || extension.isEmpty())
        return entries;

    std::vector<juce::File> files;

    for (const auto& found : juce::RangedDirectoryIterator (presetFolder, true, "*." + extension, juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        files.push_back (found.getFile());

    std::stable_sort (files.begin(), files.end(), [&] (const juce::File& a, const juce::File& b)
                      { return compare (presetFolder, a, b) < 0; });

    for (const auto& file : files)
        entries.add ({ file, file.getRelativePathFrom (presetFolder), groupOf (presetFolder, file) });

    return entries;
}

bool isInside (const juce::File& folder, const juce::File& target)
{
    return folder.getFullPathName().isNotEmpty() && target.isAChildOf (folder);
}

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
    }

    if (! folder.isDirectory() && ! fileSystem.createFolder (folder))
        return fail ("The preset was not saved: the folder\n" + folder.getFullPathName() + "\ncould not be created.");

    auto target = folder.getChildFile (escaped + "." + extension);

    if (target.exists())
    {
        target = juce::File();

        for (int i = 1; i <= maxNumberedName; ++i)
        {
            const auto numbered = folder.getChildFile (escaped + " (" + juce::String (i) + ")." + extension);

            if (! numbered.exists())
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
    // odd paths: nothing is written unless the target lies in the folder.
    if (target.getParentDirectory() != folder || ! isInside (presetFolder, target))
        return fail ("The preset was not saved: the name \"" + name + "\" leads outside the preset folder.");

    if (! fileSystem.write (target, state))
        return fail ("The preset could not be written to\n" + target.getFullPathName() + "\nCheck that the folder is writable.");

    result.saved = true;
    result.file = target;
    result.key = target.getRelativePathFrom (presetFolder);
    return result;
}

bool isDefaultPreset (const juce::File& file, const juce::String& extension)
{
    return file.getFileName() == juce::String (defaultPresetName) + "." + extension;
}
} // namespace PresetFiles
