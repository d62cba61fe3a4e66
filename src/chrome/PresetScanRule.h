#pragma once

#include <juce_core/juce_core.h>

/** The preset scan's link policy, in one place for the scan (PresetScan.cpp) and for the
    save, which refuses a group the list would not show (PresetFiles.cpp). Where a link or a
    folder really is comes from LinkResolution. Stateless; any thread but the audio thread. */
namespace VxLib::PresetFiles
{
/** The scan's rule for a name it meets: a link is followed only where the system resolves
    it inside the preset folder's real path (never to "/", a device or a tree elsewhere),
    and a folder is entered only when the walk is not inside it already (a cycle). Answers
    why the scan passes the name by, or nothing when it goes on through it; realPath
    receives where a link or a folder really is. */
juce::String whyTheScanPassesBy (const juce::String& realRoot, const juce::File& file, bool isFolder,
                                 const juce::StringArray& inside, juce::String& realPath);
} // namespace VxLib::PresetFiles
