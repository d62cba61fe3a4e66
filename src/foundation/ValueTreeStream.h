#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace VxLib::ValueTreeStream
{
/** Deepest nesting of trees (and of arrays inside a value) that read() accepts. */
constexpr int maxDepth = 64;

/** Most properties one tree may carry in a stream that read() accepts. Each property set
    searches the ones before it, so the bound keeps reading linear in the stream's size;
    a processor's parameter tree (one property per parameter) stays well below it. */
constexpr int maxPropertiesPerTree = 4096;

/** Most children one tree may have in a stream that read() accepts. */
constexpr int maxChildrenPerTree = 65536;

/** Reads a tree written by juce::ValueTree::writeToStream from bytes that may be damaged
    or hostile. Unlike juce::ValueTree::readFromStream it checks every count and size
    against the bytes that are left before it reserves anything, refuses text that is
    not valid UTF-8, nesting deeper than maxDepth and trees with more properties or
    children than the bounds above, and refuses the whole stream at the
    first inconsistency: the result is then an invalid tree. Bytes after the tree are
    ignored, as JUCE's reader ignores them. Stateless; any thread but the audio thread. */
juce::ValueTree read (const void* data, size_t numBytes);

/** The tree in JUCE's binary stream form. */
juce::MemoryBlock write (const juce::ValueTree& tree);

/** A tree stored as text: JUCE's base64 form of its stream (see decodeBase64Block), as
    settings files and presets keep it. Damaged or hostile text, or a stream read() refuses,
    gives an invalid tree; the caller then keeps its default. */
juce::ValueTree readBase64 (const juce::String& text);

/** The tree as text that readBase64 reads back. */
juce::String writeBase64 (const juce::ValueTree& tree);
} // namespace VxLib::ValueTreeStream
