/*
 * Tests the link first and the folder second, so a linked folder must pass both but is resolved
 * once, and a plain file passes without being resolved.
 */
#include "chrome/PresetScanRule.h"

#include "foundation/LinkResolution.h"

namespace VxLib::PresetFiles
{
juce::String whyTheScanPassesBy (const juce::String& realRoot, const juce::File& file, bool isFolder,
                                 const juce::StringArray& inside, juce::String& realPath)
{
    if (file.isSymbolicLink())
    {
        realPath = LinkResolution::realPathOf (file);

        if (realPath.isEmpty())
            return "it is a link that leads nowhere";

        if (! LinkResolution::liesWithin (realRoot, realPath))
            return "it is a link to \"" + realPath + "\", outside the preset folder";
    }

    if (isFolder)
    {
        // An already filled realPath is taken as the link's target, so the caller must pass it in
        // empty for each name.
        if (realPath.isEmpty())
            realPath = LinkResolution::realPathOf (file);

        if (realPath.isEmpty())
            return "it cannot be reached";

        if (inside.contains (realPath))
            return "it leads back into a folder that holds it";
    }

    return {};
}
} // namespace VxLib::PresetFiles
