#include "HostingTestSupport.h"
#include "StoredGraphTrees.h"

#include "hosting/PluginHostDocument.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using VxLib::PluginHostDocument;

// Restoring a project holds the project lock, which keeps the player silent: the time
// must grow with the size of the stored graph, never with its square
// (bench/hosting_restore.cpp prints how it grows). Here: large stored graphs come back
// whole, and a restore replaces what an earlier one brought, into a graph that renders.

TEST (PluginHostDocument, LargeStoredGraphsRestoreWholeAndReplaceTheLastOne)
{
    struct Case
    {
        const char* name;
        juce::ValueTree (*make) (int);
        int size;
        size_t expectedShadows, expectedConnections;   // for the smaller size
    };

    const Case cases[] {
        { "shadow connections", storedgraphs::shadowsOnly, 12000, 12000, 0 },
        { "connections of a running graph", storedgraphs::legalConnections, 1024, 0, 1024 },
    };

    auto environment = makeTestEnvironment();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginHostDocument document (*environment, nullptr, false);
        document.getPluginGraph().onCreationError = [] (const juce::String&) {};

        // A graph that renders rebuilds its rendering on every change it is told to make.
        auto& graph = document.getPluginGraph().graph;
        graph.setPlayConfigDetails (2, 2, 48000.0, 512);
        graph.prepareToPlay (48000.0, 512);

        for (const int factor : { 1, 2, 1 })
        {
            SCOPED_TRACE (factor);
            document.restoreFromValueTree (c.make (factor * c.size));
            EXPECT_EQ (document.getShadowConnections().size(), factor * c.expectedShadows);
            EXPECT_EQ (graph.getConnections().size(), factor * c.expectedConnections);
        }

        graph.releaseResources();
    }
}
