#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

/** A folder of this fuzzing process's own in the temporary folder, for targets that read
    their input from a file; made on first use. */
inline juce::File fuzzScratchFolder (const char* targetName)
{
    static const auto folder = [targetName]
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile (juce::String ("plakoris_fuzz_") + targetName + "_" + juce::String ((int) getpid()));
        f.createDirectory();
        return f;
    }();
    return folder;
}
