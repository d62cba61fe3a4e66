#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace VxLib::ValueTreeStream
{
/** Deepest nesting of trees (and of arrays inside a value) that read() accepts. */
constexpr int maxDepth = 64;

/** Reads a tree written by juce::ValueTree::writeToStream from bytes that may be damaged
    or hostile. Unlike juce::ValueTree::readFromStream it checks every count and size
    against the bytes that are left before it reserves anything, refuses text that is
    not valid UTF-8 and nesting deeper than maxDepth, and refuses the whole stream at the
    first inconsistency: the result is then an invalid tree. Bytes after the tree are
    ignored, as JUCE's reader ignores them. Stateless; any thread but the audio thread. */
juce::ValueTree read (const void* data, size_t numBytes);

/** The tree in JUCE's binary stream form. */
juce::MemoryBlock write (const juce::ValueTree& tree);
} // namespace VxLib::ValueTreeStream
