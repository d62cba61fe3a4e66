#include "processor/ValueTreeStream.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The checked reader's time grows with the size of the stream, whatever the stream
// claims: trees with more properties (each set searches the ones before it) or children
// than any state carries are refused.

namespace
{
/** A tree in JUCE's stream form, written directly: building a juce::ValueTree with this
    many properties first would itself take quadratic time. */
juce::MemoryBlock streamOfOneTree (int numProperties, int numChildren)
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

juce::ValueTree read (const juce::MemoryBlock& block)
{
    return VxLib::ValueTreeStream::read (block.getData(), block.getSize());
}
} // namespace

TEST (ValueTreeStreamReader, PropertyAndChildCountsAreBounded)
{
    using namespace VxLib::ValueTreeStream;

    struct Case
    {
        int properties, children;
        bool accepted;
    };

    for (const auto& c : { Case { maxPropertiesPerTree, 0, true }, Case { maxPropertiesPerTree + 1, 0, false },
                           Case { 0, maxChildrenPerTree, true }, Case { 0, maxChildrenPerTree + 1, false } })
    {
        const auto tree = read (streamOfOneTree (c.properties, c.children));
        EXPECT_EQ (tree.isValid(), c.accepted) << c.properties << ' ' << c.children;

        if (c.accepted)
            EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), c.properties + c.children);
    }
}

TEST (ValueTreeStreamReader, ReadingTimeGrowsLinearlyWithTheStream)
{
    // One tree with as many properties as the stream can hold, and a run of trees that
    // each stay within the bounds.
    const auto oneTree = [] (int size) { return streamOfOneTree (size, 0); };
    const auto manyTrees = [] (int size)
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
    };

    for (const auto& make : { std::function<juce::MemoryBlock (int)> (oneTree), std::function<juce::MemoryBlock (int)> (manyTrees) })
    {
        const auto smaller = make (20000);
        const auto larger = make (40000);
        const auto ratio = plakoris::test::timeRatio ([&] { read (smaller); }, [&] { read (larger); });
        EXPECT_LT (ratio, 3.0) << smaller.getSize();
    }
}
