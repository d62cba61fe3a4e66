#include "HostingTestSupport.h"

#include "foundation/IdentifierKeys.h"
#include "hosting/HostingKeys.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using VxLib::PluginHostDocument;
namespace Keys = VxLib::HostingKeys;

// Restoring a project holds the project lock, which keeps the player silent: the time
// must grow with the size of the stored graph, never with its square. Each case restores
// a graph of some size and of twice that size; the second may take about twice as long.

namespace
{
juce::ValueTree connectionTree (const juce::Identifier& type, int source, int sourceChannel, int destination, int destinationChannel)
{
    juce::ValueTree c (type);
    const auto isShadow = type == Keys::Connection;
    c.setProperty (isShadow ? Keys::sourceNodeId : Keys::srcFilter, source, nullptr);
    c.setProperty (isShadow ? Keys::sourceChannelIndex : Keys::srcChannel, sourceChannel, nullptr);
    c.setProperty (isShadow ? Keys::destNodeId : Keys::dstFilter, destination, nullptr);
    c.setProperty (isShadow ? Keys::destChannelIndex : Keys::dstChannel, destinationChannel, nullptr);
    return c;
}

juce::ValueTree filterTree (int uid, const juce::PluginDescription& description, int channels)
{
    juce::ValueTree filter (Keys::FILTER);
    filter.setProperty (Keys::uid, uid, nullptr);
    filter.appendChild (juce::ValueTree::fromXml (*description.createXml()), nullptr);

    if (channels > 0)
    {
        juce::StringArray names;

        for (int i = 1; i <= channels; ++i)
            names.add (juce::String (i));

        juce::ValueTree layout (Keys::LAYOUT);

        for (const auto* direction : { &Keys::INPUTS, &Keys::OUTPUTS })
        {
            juce::ValueTree buses (*direction);
            juce::ValueTree bus (Keys::BUS);
            bus.setProperty (Keys::index, 0, nullptr);
            bus.setProperty (Keys::layout, names.joinIntoString (" "), nullptr);
            buses.appendChild (bus, nullptr);
            layout.appendChild (buses, nullptr);
        }

        filter.appendChild (layout, nullptr);
    }

    return filter;
}

/** A host tree: the graph's nodes and connections, and the shadow connections. */
struct HostTree
{
    juce::ValueTree root { VxLib::Keys::PluginHost };
    juce::ValueTree graph { Keys::FILTERGRAPH };
    juce::ValueTree shadows { Keys::ShadowConnections };

    juce::ValueTree finish()
    {
        root.appendChild (graph, nullptr);
        root.appendChild (shadows, nullptr);
        return root;
    }
};

/** Shadow connections between two nodes the graph does not have. */
juce::ValueTree shadowsOnly (int size)
{
    HostTree tree;

    for (int i = 0; i < size; ++i)
        tree.shadows.appendChild (connectionTree (Keys::Connection, 10 + i % 97, i, 11 + i % 89, i), nullptr);

    return tree.finish();
}

/** Two 256-channel summing nodes with `size` connections between them (at most 65536). */
juce::ValueTree legalConnections (int size)
{
    HostTree tree;
    const auto summing = VxLib::VLMAudioPluginFormat::makeDescription ("Summing");
    tree.graph.appendChild (filterTree (10, summing, 256), nullptr);
    tree.graph.appendChild (filterTree (11, summing, 256), nullptr);

    for (int i = 0; i < size; ++i)
        tree.graph.appendChild (connectionTree (Keys::CONNECTION, 10, i % 256, 11, i / 256), nullptr);

    return tree.finish();
}
} // namespace

TEST (PluginHostDocument, RestoreTimeGrowsLinearlyWithTheStoredGraph)
{
    struct Case
    {
        const char* name;
        juce::ValueTree (*make) (int);
        int size;
        size_t expectedShadows, expectedConnections;   // for the smaller size
    };

    const Case cases[] {
        { "shadow connections", shadowsOnly, 12000, 12000, 0 },
        { "connections of a running graph", legalConnections, 1024, 0, 1024 },
    };

    auto environment = makeTestEnvironment();

    for (const auto& c : cases)
    {
        PluginHostDocument document (*environment, nullptr, false);
        document.getPluginGraph().onCreationError = [] (const juce::String&) {};

        // A graph that renders rebuilds its rendering on every change it is told to make.
        auto& graph = document.getPluginGraph().graph;
        graph.setPlayConfigDetails (2, 2, 48000.0, 512);
        graph.prepareToPlay (48000.0, 512);

        const auto smaller = c.make (c.size);
        const auto larger = c.make (2 * c.size);

        document.restoreFromValueTree (smaller.createCopy());
        EXPECT_EQ (document.getShadowConnections().size(), c.expectedShadows) << c.name;
        EXPECT_EQ (graph.getConnections().size(), c.expectedConnections) << c.name;

        const auto ratio = timeRatio ([&] { document.restoreFromValueTree (smaller.createCopy()); },
                                      [&] { document.restoreFromValueTree (larger.createCopy()); }, 5);
        EXPECT_LT (ratio, 3.0) << c.name;
        graph.releaseResources();
    }
}
