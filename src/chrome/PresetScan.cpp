/*
 * Walks a preset folder depth first and returns the files of one extension as sorted entries. scan
 * checks its input and hands over to a Walk, which asks whyTheScanPassesBy about each name before
 * it enters or lists it. A stop request or the entry limit ends the walk at once through all
 * levels, with what was found so far kept in the result; the depth limit leaves out just the
 * folder concerned.
 */
#include "chrome/PresetFiles.h"
#include "chrome/PresetScanRule.h"

#include "foundation/LinkResolution.h"

#include <utility>

namespace VxLib::PresetFiles
{
namespace
{
/** One walk of a preset folder: what it found and how far it went. */
class Walk
{
public:
    Walk (const juce::File& folder, const juce::String& extension, const ScanLimits& limitsToUse,
          const std::function<bool()>& stopRequest)
        : presetFolder (folder), wildcard ("*." + extension), limits (limitsToUse), shouldStop (stopRequest),
          realRoot (LinkResolution::realPathOf (folder))
    {
    }

    ScanResult run()
    {
        if (realRoot.isNotEmpty())
        {
            juce::StringArray inside { realRoot };
            walk (presetFolder, 0, inside);
        }

        // The result is a member, which a plain return would copy; after the move a Walk is spent
        // and must not run again.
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

            // Tested before counting, so a folder of exactly maxEntries names is still complete.
            // Folders, other file types and names passed by count as well, which bounds the work
            // and not just the list.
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
                // The preset folder itself has depth 0. With maxDepth 1 its direct subfolders are
                // read, but folders inside those are not.
                if (depth >= limits.maxDepth)
                {
                    result.limitReached = true;
                    continue;
                }

                // Holds just the chain of folders from the root to here. It is taken off again on
                // the way back, so two links to the same folder side by side are both followed,
                // while a link to a parent is not.
                inside.add (realPath);
                const auto goOn = walk (file, depth + 1, inside);
                inside.removeString (realPath);

                if (! goOn)
                    return false;
            }
            else if (file.getFileName().matchesWildcard (wildcard, ! juce::File::areFileNamesCaseSensitive()))
            {
                // The entry keeps the path by which the file was met, so a linked file is grouped
                // by where its link stands.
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
} // namespace VxLib::PresetFiles
