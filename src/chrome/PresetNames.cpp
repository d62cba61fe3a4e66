/*
 * Maps preset names to file names and back, and sets the order in which presets are listed.
 * escapeName and unescapeName are a pair: the first swaps path characters for tokens, the second
 * puts them back. entryFor describes a file relative to the preset folder, and sortEntries orders
 * such entries through compare, which settles on the first difference it meets: kind of folder,
 * group, then name.
 */
#include "chrome/PresetFiles.h"

#include <algorithm>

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

    // Only a leading tilde matters: outside Windows, JUCE takes a path that starts with one as
    // absolute. "~Lead" becomes "__tilde__Lead", while "Lead~" stays as it is.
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

    // Snapshots go last, behind the factory presets, which in turn go behind the remaining files.
    if (snapshotA != snapshotB)
        return snapshotA ? 1 : -1;

    const auto factoryA = isFactoryPreset (a), factoryB = isFactoryPreset (b);

    if (factoryA != factoryB)
        return factoryA ? 1 : -1;

    if (factoryA && factoryB)
    {
        // The dot ends the match at the full name, so a preset whose name merely begins with the
        // default one is not moved to the front.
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

        // Natural order without regard to case puts "Bank 2" before "Bank 10". Groups that differ
        // only in case give 0 here and are left to the names.
        if (const auto byGroup = groupA.compareNatural (groupB, false); byGroup != 0)
            return byGroup;
    }

    const auto nameA = nameOf (a), nameB = nameOf (b);

    // A name that extends another goes behind it: comparing "Lead 2" with "Lead" gives 1.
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
    // Stable, so entries that compare as equal keep the order in which the scan found them.
    std::stable_sort (entries.begin(), entries.end(), [&] (const Entry& a, const Entry& b)
                      { return compare (presetFolder, a.file, b.file) < 0; });
}

bool isDefaultPreset (const juce::File& file, const juce::String& extension)
{
    return file.getFileName() == juce::String (defaultPresetName) + "." + extension;
}
} // namespace VxLib::PresetFiles
