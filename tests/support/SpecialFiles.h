#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace plakoris::test
{
/** A thing that may lie where a program expects one of its stored files, and must neither
    hold up nor fill the memory of the reader: a FIFO nobody writes to, links to endless
    devices, a folder, and a file one byte over the reader's limit (sparse, so it takes no
    room on the disk). */
struct SpecialFile
{
    const char* name;

    /** Puts the thing at the place; limit is the reader's largest file. False on failure. */
    std::function<bool (const juce::File& place, juce::int64 limit)> make;
};

const std::vector<SpecialFile>& getSpecialFiles();
} // namespace plakoris::test
