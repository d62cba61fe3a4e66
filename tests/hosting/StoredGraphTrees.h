/*
 * Builds in memory the value trees of a stored plug-in host, with as many connections as the
 * caller asks for. shadowsOnly and legalConnections each start a HostTree, fill one of its
 * branches through the connection and filter helpers, and close it with finish(), which puts both
 * branches under the root. Each call starts from new trees.
 */
#pragma once

#include "foundation/IdentifierKeys.h"
#include "hosting/HostingKeys.h"
#include "hosting/VLMAudioPluginFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Stored plug-in host graphs of a chosen size, for the restore test and its benchmark.
namespace plakoris::test::storedgraphs
{
namespace Keys = VxLib::HostingKeys;

// The type decides the property names: Keys::Connection writes the names of a shadow connection,
// any other type the srcFilter and dstFilter set.
inline juce::ValueTree connectionTree (const juce::Identifier& type, int source, int sourceChannel, int destination, int destinationChannel)
{
    juce::ValueTree c (type);
    const auto isShadow = type == Keys::Connection;
    c.setProperty (isShadow ? Keys::sourceNodeId : Keys::srcFilter, source, nullptr);
    c.setProperty (isShadow ? Keys::sourceChannelIndex : Keys::srcChannel, sourceChannel, nullptr);
    c.setProperty (isShadow ? Keys::destNodeId : Keys::dstFilter, destination, nullptr);
    c.setProperty (isShadow ? Keys::destChannelIndex : Keys::dstChannel, destinationChannel, nullptr);
    return c;
}

inline juce::ValueTree filterTree (int uid, const juce::PluginDescription& description, int channels)
{
    juce::ValueTree filter (Keys::FILTER);
    filter.setProperty (Keys::uid, uid, nullptr);
    filter.appendChild (juce::ValueTree::fromXml (*description.createXml()), nullptr);

    if (channels > 0)
    {
        juce::StringArray names;

        // Channels are named from 1 and joined by spaces, so 3 channels give "1 2 3"; the same
        // text serves bus 0 of both directions.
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
inline juce::ValueTree shadowsOnly (int size)
{
    HostTree tree;

    // Channel i differs in each connection, so no two are equal even when node ids come round
    // again: 0 joins node 10 to 11, 97 joins 10 to 19.
    for (int i = 0; i < size; ++i)
        tree.shadows.appendChild (connectionTree (Keys::Connection, 10 + i % 97, i, 11 + i % 89, i), nullptr);

    return tree.finish();
}

/** Two 256-channel summing nodes with `size` connections between them (at most 65536). */
inline juce::ValueTree legalConnections (int size)
{
    HostTree tree;
    const auto summing = VxLib::VLMAudioPluginFormat::makeDescription ("Summing");
    tree.graph.appendChild (filterTree (10, summing, 256), nullptr);
    tree.graph.appendChild (filterTree (11, summing, 256), nullptr);

    // The source channel runs fastest: connection 255 goes from channel 255 to 0, connection 256
    // from channel 0 to 1. Size 65537 would need destination channel 256, past the last one, 255.
    for (int i = 0; i < size; ++i)
        tree.graph.appendChild (connectionTree (Keys::CONNECTION, 10, i % 256, 11, i / 256), nullptr);

    return tree.finish();
}
} // namespace plakoris::test::storedgraphs
