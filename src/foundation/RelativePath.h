#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** The paths of many files relative to one folder, as juce::File::getRelativePathFrom
    gives them, with the folder looked at on the disk once instead of once per file (the
    pool of a large project has hundreds of files).

    Threads: any; an instance is not shared between threads while in use. */
class RelativePathMaker
{
public:
    explicit RelativePathMaker (const juce::File& folder);

    /** juce::File (absolutePath).getRelativePathFrom (folder). */
    juce::String relativePathOf (const juce::File& file) const;

    /** The same for an absolute path, without making a juce::File of a path that is
        already in the form such a file keeps (a save computes one for every file). */
    juce::String relativePathOf (const juce::String& absolutePath) const;

private:
    juce::String relativePathOfFullPath (const juce::String& fullPath) const;

    juce::File folder;
    juce::String folderPath;   // with a trailing separator
};
} // namespace VxLib
