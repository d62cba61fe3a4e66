#include "ValueTreeStreams.h"

#include "foundation/ValueTreeStream.h"

#include <gtest/gtest.h>

// The checked reader refuses trees with more properties (each set searches the ones before
// it) or children than any state carries, so its time grows with the size of the stream,
// whatever the stream claims.

namespace
{
using plakoris::test::treestreams::streamOfOneTree;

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

TEST (ValueTreeStreamReader, LargeStreamsAreReadWholeOrRefused)
{
    // bench/processor_stream_reader.cpp prints how the reading time grows with these.
    using namespace plakoris::test::treestreams;

    for (const int size : { 20000, 40000 })
    {
        EXPECT_FALSE (read (streamOfOneTree (size, 0)).isValid()) << size << " properties in one tree";

        const auto tree = read (streamOfManyTrees (size));
        ASSERT_EQ (tree.getNumChildren(), size / 1000);
        for (const auto& child : tree)
            EXPECT_EQ (child.getNumProperties(), 1000);
    }
}
