#include "chrome/PresetFiles.h"

#include "foundation/FileNameText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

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

Entry entryFor (const juce::File& presetFolder, const juce::File& file)
{
    return { file, file.getRelativePathFrom (presetFolder), groupOf (presetFolder, file), nameOf (file) };
}

void sortEntries (const juce::File& presetFolder, juce::Array<Entry>& entries)
{
    std::stable_sort (entries.begin(), entries.end(), [&] (const Entry& a, const Entry& b)
                      { return compare (presetFolder, a.file, b.file) < 0; });
}

namespace
{
/** Where the system takes a path after every link and "..", or empty when it leads nowhere. */
juce::String realPathOf (const juce::File& file)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? FileNameText::fromRawBytes (resolved.get(), std::strlen (resolved.get())) : juce::String();
}

bool liesWithin (const juce::String& realFolder, const juce::String& realPath)
{
    return realPath == realFolder || realPath.startsWith (realFolder.endsWithChar ('/') ? realFolder : realFolder + "/");
}

/** The scan's rule for a name it meets: a link is followed only where the system resolves
    it inside the preset folder's real path (never to "/", a device or a tree elsewhere),
    and a folder is entered only when the walk is not inside it already (a cycle). Answers
    why the scan passes the name by, or nothing when it goes on through it; realPath
    receives where a link or a folder really is. */
juce::String whyTheScanPassesBy (const juce::String& realRoot, const juce::File& file, bool isFolder,
                                 const juce::StringArray& inside, juce::String& realPath)
{
    if (file.isSymbolicLink())
    {
        realPath = realPathOf (file);

        if (realPath.isEmpty())
            return "it is a link that leads nowhere";

        if (! liesWithin (realRoot, realPath))
            return "it is a link to \"" + realPath + "\", outside the preset folder";
    }

    if (isFolder)
    {
        if (realPath.isEmpty())
            realPath = realPathOf (file);

        if (realPath.isEmpty())
            return "it cannot be reached";

        if (inside.contains (realPath))
            return "it leads back into a folder that holds it";
    }

    return {};
}

/** Whether anything is at the name: a file, a folder, or a link, also one that leads
    nowhere (which the system would write through to wherever its text points). */
bool isTaken (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** One walk of a preset folder: what it found and how far it went. */
class Walk
{
public:
    Walk (const juce::File& folder, const juce::String& extension, const ScanLimits& limitsToUse,
          const std::function<bool()>& stopRequest)
        : presetFolder (folder), wildcard ("*." + extension), limits (limitsToUse), shouldStop (stopRequest),
          realRoot (realPathOf (folder))
    {
    }

    ScanResult run()
    {
        if (realRoot.isNotEmpty())
        {
            juce::StringArray inside { realRoot };
            walk (presetFolder, 0, inside);
        }

        return std::move (result);
    }

private:
    /** Walks a folder `depth` levels below the preset folder; false once the walk must end. */
    bool walk (const juce::File& folder, int depth, juce::StringArray& inside)
    {
        for (const auto& found : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (shouldStop && shouldStop())
            {
                result.stopped = true;
                return false;
            }

            if (result.entriesLookedAt >= limits.maxEntries)
            {
                result.limitReached = true;
                return false;
            }

            ++result.entriesLookedAt;
            const auto file = found.getFile();
            juce::String realPath;

            if (whyTheScanPassesBy (realRoot, file, found.isDirectory(), inside, realPath).isNotEmpty())
                continue;

            if (found.isDirectory())
            {
                if (depth >= limits.maxDepth)
                {
                    result.limitReached = true;
                    continue;
                }

                inside.add (realPath);
                const auto goOn = walk (file, depth + 1, inside);
                inside.removeString (realPath);

                if (! goOn)
                    return false;
            }
            else if (file.getFileName().matchesWildcard (wildcard, ! juce::File::areFileNamesCaseSensitive()))
            {
                result.entries.add (entryFor (presetFolder, file));
            }
        }

        return true;
    }

    const juce::File presetFolder;
    const juce::String wildcard;
    const ScanLimits limits;
    const std::function<bool()>& shouldStop;
    const juce::String realRoot;
    ScanResult result;
};
} // namespace

ScanResult scan (const juce::File& presetFolder, const juce::String& extension, const ScanLimits& limits,
                 const std::function<bool()>& shouldStop)
{
    if (! presetFolder.isDirectory() || extension.isEmpty())
        return {};

    auto result = Walk (presetFolder, extension, limits, shouldStop).run();
    sortEntries (presetFolder, result.entries);
    return result;
}

bool isInside (const juce::File& folder, const juce::File& target)
{
    return folder.getFullPathName().isNotEmpty() && target.isAChildOf (folder);
}

namespace
{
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

    const auto realRoot = realPathOf (presetFolder);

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
        || (landing != target && ! liesWithin (realPathOf (presetFolder), landing.getFullPathName())))
        return fail ("The preset was not saved: the name \"" + name + "\" leads outside the preset folder, to\n"
                     + landing.getFullPathName());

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
