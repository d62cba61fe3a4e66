#pragma once

#include "foundation/ValueTreeStream.h"

#include <juce_data_structures/juce_data_structures.h>

// Value tree streams of a chosen size, for the reader's tests and its benchmark.
namespace plakoris::test::treestreams
{
/** A tree in JUCE's stream form, written directly: building a juce::ValueTree with this
    many properties first would itself take quadratic time. */
inline juce::MemoryBlock streamOfOneTree (int numProperties, int numChildren)
{
    juce::MemoryOutputStream out;
    out.writeString ("Data");
    out.writeCompressedInt (numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        out.writeString ("p" + juce::String (i));
        juce::var (i).writeToStream (out);
    }

    out.writeCompressedInt (numChildren);

    for (int i = 0; i < numChildren; ++i)
    {
        out.writeString ("Child");
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
    }

    return out.getMemoryBlock();
}

/** A run of trees of 1000 properties each, `size` properties in all: each stays within
    the reader's bounds. */
inline juce::MemoryBlock streamOfManyTrees (int size)
{
    juce::ValueTree root ("Data");

    for (int i = 0; i < size / 1000; ++i)
    {
        juce::ValueTree child ("Child");

        for (int p = 0; p < 1000; ++p)
            child.setProperty ("p" + juce::String (p), p, nullptr);

        root.appendChild (child, nullptr);
    }

    return VxLib::ValueTreeStream::write (root);
}
} // namespace plakoris::test::treestreams
