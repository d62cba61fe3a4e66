/*
 * Checks how a host document splits its connections between the live graph and a list of shadows,
 * which are connections the graph cannot hold at the moment. An offline device lets a test choose
 * the channel counts and render single blocks; after a block, a report handled in the message loop
 * moves connections between the two lists. The helpers therefore work in a fixed order: open the
 * device, make the document, wait for its nodes, render, then wait for the expected number of
 * graph connections. Nearly all expected numbers come from an 8-channel player, with 8 input, 8
 * output and 1 MIDI connection, 17 in total.
 */
#include "HostingTestSupport.h"
#include "OfflineAudioDevice.h"

#include "hosting/InternalPluginFormat.h"
#include "hosting/PluginHostDocument.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace plakoris::test;
using VxLib::PluginHostDocument;
using Connection = juce::AudioProcessorGraph::Connection;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// JUCE gives a node's MIDI stream this one special channel number. A comparison with the device's
// channel count must leave it out first, as it is no audio channel.
constexpr int midi = juce::AudioProcessorGraph::midiChannelIndex;

Connection connect (juce::uint32 source, int sourceChannel, juce::uint32 destination, int destinationChannel)
{
    return { { NodeID (source), sourceChannel }, { NodeID (destination), destinationChannel } };
}

/** The connections of a new project's graph with an 8-channel player (node 4), split
    by whether the device has the audio channel. */
std::set<Connection> defaultConnections (int fromChannel, int toChannel, bool withMidi)
{
    std::set<Connection> result;

    // The range excludes `toChannel`, and each channel gives two connections, one into the player
    // and one out of it. Channels 0 to 2 with MIDI make 5, channels 2 to 8 without it make 12.
    for (int i = fromChannel; i < toChannel; ++i)
    {
        result.insert (connect (1, i, 4, i));
        result.insert (connect (4, i, 3, i));
    }

    if (withMidi)
        result.insert (connect (2, midi, 4, midi));

    return result;
}

// Makes a comparison independent of order, but also drops duplicates. Where a doubled entry
// matters, the tests check the size or compare the vectors themselves.
std::set<Connection> asSet (const std::vector<Connection>& connections)
{
    return { connections.begin(), connections.end() };
}

int countConnectionElements (const juce::XmlElement& graph)
{
    int count = 0;

    for (auto* e : graph.getChildWithTagNameIterator ("CONNECTION"))
    {
        juce::ignoreUnused (e);
        ++count;
    }

    return count;
}

// Documents are locals of the tests and so are destroyed before the device manager and the
// environment they refer to.
class PluginHostDocumentTest : public ::testing::Test
{
protected:
    static void waitForNodes (PluginHostDocument& document, int count)
    {
        ASSERT_TRUE (runMessageLoopUntil ([&] { return document.getPluginGraph().graph.getNumNodes() == count; }));
    }

    /** Renders one block and waits for the wrapper's report to settle the connections. */
    void renderAndSettle (PluginHostDocument& document, size_t expectedGraphConnections)
    {
        // The block is rendered on demand, and its effect on the connections arrives later through
        // the message loop, hence the wait. The caller must know the settled count beforehand.
        ASSERT_TRUE (devices.getDevice()->renderBlock());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return document.getPluginGraph().graph.getConnections().size() == expectedGraphConnections; }))
            << document.getPluginGraph().graph.getConnections().size();
    }

    /** A new project's document on a device of the given size, its connections settled. */
    std::unique_ptr<PluginHostDocument> startNewProject (int numInputs, int numOutputs, size_t expectedGraphConnections)
    {
        // The device is opened first and the nodes are awaited before rendering, because a
        // connection can be made only between nodes that exist. Four nodes are the three device
        // nodes and the player.
        EXPECT_TRUE (devices.openDevice (numInputs, numOutputs));
        auto document = makeDocument (true);
        waitForNodes (*document, 4);
        renderAndSettle (*document, expectedGraphConnections);
        return document;
    }

    std::unique_ptr<PluginHostDocument> makeDocument (bool newProject, bool withDevice = true)
    {
        auto document = std::make_unique<PluginHostDocument> (*environment, withDevice ? &devices : nullptr, newProject);
        // A creation error fails whichever test is running. It is set before the message loop
        // runs, so it also covers the default nodes.
        document->getPluginGraph().onCreationError = [] (const juce::String& error) { ADD_FAILURE() << error; };
        return document;
    }

    OfflineDeviceManager devices;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment = makeTestEnvironment (8);
};
} // namespace

TEST_F (PluginHostDocumentTest, NewProjectWiresThePlayerAsFarAsTheDeviceReaches)
{
    const auto document = startNewProject (2, 2, 5);
    auto& graph = document->getPluginGraph().graph;
    EXPECT_EQ (graph.getNodeForId (NodeID (4))->getProcessor()->getName(), "Test Player");
    // With 2 inputs and 2 outputs the graph holds 2 + 2 + 1 connections, and the remaining 6
    // channels in each direction make the 12 shadows.
    EXPECT_EQ (asSet (graph.getConnections()), defaultConnections (0, 2, true));
    EXPECT_EQ (document->getShadowConnections().size(), 12u);
    EXPECT_EQ (asSet (document->getShadowConnections()), defaultConnections (2, 8, false));
}

TEST_F (PluginHostDocumentTest, ConnectionsFollowTheDevicesChannelCount)
{
    const auto document = startNewProject (8, 8, 17);
    EXPECT_TRUE (document->getShadowConnections().empty());

    struct Step
    {
        int inputs, outputs;
        // Inputs plus outputs plus one for MIDI: 4 inputs and 2 outputs give 7, 2 inputs and 8
        // outputs give 11. The rest of the 17 must be shadows. The last step returns to full width
        // to show that nothing was lost on the way.
        size_t inGraph;
    };

    // Inputs and outputs change separately; the MIDI connection never moves.
    for (const auto& step : { Step { 2, 2, 5 }, Step { 8, 8, 17 }, Step { 4, 2, 7 }, Step { 2, 8, 11 }, Step { 8, 8, 17 } })
    {
        ASSERT_TRUE (devices.openDevice (step.inputs, step.outputs));
        renderAndSettle (*document, step.inGraph);

        EXPECT_EQ (document->getShadowConnections().size(), 17 - step.inGraph) << step.inputs << "/" << step.outputs;

        // Audio from node 1 is limited by the device's inputs. The other audio connections lead to
        // the output node and are limited by its outputs.
        for (auto& c : document->getPluginGraph().graph.getConnections())
            EXPECT_TRUE (c.source.channelIndex == midi
                         || (c.source.nodeID == NodeID (1) ? c.source.channelIndex < step.inputs : c.destination.channelIndex < step.outputs));

        // A connection belongs to one list at a time; one held in both would be stored twice.
        for (auto& c : document->getShadowConnections())
            EXPECT_FALSE (document->getPluginGraph().graph.isConnected (c));
    }
}

TEST_F (PluginHostDocumentTest, WithoutDeviceAllDefaultConnectionsStayShadows)
{
    const auto document = makeDocument (true, false);
    waitForNodes (*document, 4);
    runMessageLoopFor (120);  // a fixed window: a connection that is not made is no event to wait for

    EXPECT_TRUE (document->getPluginGraph().graph.getConnections().empty());
    // Even the MIDI connection, which no channel count limits, is still a shadow: the default
    // connections are made only once a device has reported.
    EXPECT_EQ (asSet (document->getShadowConnections()), defaultConnections (0, 8, true));
}

TEST_F (PluginHostDocumentTest, StoredProjectReadsBackEqualIncludingShadows)
{
    const auto original = startNewProject (2, 2, 5);
    // The reverb stays unconnected, so it adds a node to the stored project without changing the
    // connection counts.
    original->getPluginGraph().addPlugin (InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo()), { 0.6, 0.3 });
    waitForNodes (*original, 5);

    const auto text = original->createXmlText (true);
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("PluginHost"));
    ASSERT_NE (root->getChildByName ("FILTERGRAPH"), nullptr);
    ASSERT_NE (root->getChildByName ("ShadowConnections"), nullptr);
    EXPECT_EQ (root->getChildByName ("ShadowConnections")->getNumChildElements(), 0) << "the shadows are in the graph's list";
    // The 5 live connections and the 12 shadows are written into the same list, which is why the
    // separate element stays empty.
    EXPECT_EQ (countConnectionElements (*root->getChildByName ("FILTERGRAPH")), 17);

    const auto restored = makeDocument (false);
    restored->restoreFromXmlText (text);

    EXPECT_TRUE (restored->getPluginGraph().createGraphXml()->isEquivalentTo (original->getPluginGraph().createGraphXml().get(), false));
    // Compared as vectors, so the order of the shadows has to survive as well.
    EXPECT_EQ (restored->getShadowConnections(), original->getShadowConnections());
    EXPECT_EQ (restored->createXmlText (true), text);

    // With the larger device back, every stored connection is made.
    ASSERT_TRUE (devices.openDevice (8, 8));
    renderAndSettle (*restored, 17);
    EXPECT_TRUE (restored->getShadowConnections().empty());
}

TEST_F (PluginHostDocumentTest, TheStoredTextDoesNotDependOnWhatTheDeviceLetsTheGraphHold)
{
    // As at start-up: the device runs, the new project's nodes arrive, the device's report
    // makes the connections; later the device is closed and opened again.
    ASSERT_TRUE (devices.openDevice (2, 2));
    const auto document = makeDocument (true);
    waitForNodes (*document, 4);
    // Taken before any block is rendered, while the default connections are still shadows. The
    // later texts must match it exactly, so the writer may not let the order or place of a
    // connection reveal which list it came from.
    const auto untouched = document->createXmlText (true);

    renderAndSettle (*document, 5);
    EXPECT_EQ (document->createXmlText (true), untouched) << "shadows made into connections";

    devices.closeAudioDevice();
    ASSERT_TRUE (devices.openDevice (2, 2));
    renderAndSettle (*document, 5);
    EXPECT_EQ (document->createXmlText (true), untouched) << "the device closed and opened again";

    // Read back without a device, where the graph can make none of the audio connections.
    const auto restored = makeDocument (false, false);
    restored->restoreFromXmlText (untouched);
    // Same text again, though here the audio connections sit among the shadows instead of in the
    // graph.
    EXPECT_EQ (restored->createXmlText (true), untouched);
}

TEST_F (PluginHostDocumentTest, RestoreKeepsIllegalConnectionsAsShadowsWithoutDuplicates)
{
    InternalPluginFormat internal;
    juce::XmlElement graph ("FILTERGRAPH");

    const auto addNode = [&graph] (int uid, const juce::PluginDescription& description)
    {
        auto* filter = graph.createNewChildElement ("FILTER");
        filter->setAttribute ("uid", uid);
        filter->addChildElement (description.createXml().release());
    };

    const auto addConnection = [&graph] (const Connection& c)
    {
        auto* e = graph.createNewChildElement ("CONNECTION");
        e->setAttribute ("srcFilter", (int) c.source.nodeID.uid);
        e->setAttribute ("srcChannel", c.source.channelIndex);
        e->setAttribute ("dstFilter", (int) c.destination.nodeID.uid);
        e->setAttribute ("dstChannel", c.destination.channelIndex);
    };

    addNode (1, internal.audioInputDescription);
    addNode (3, internal.audioOutputDescription);
    addNode (4, TestPlayerFormat::makeDescription (8));

    // Node 7 is not in the project, and node 1 has no MIDI output, so neither connection can be
    // made, whatever the device offers.
    const auto toMissingNode = connect (4, 0, 7, 0);
    const auto midiFromAudioOnlyNode = connect (1, midi, 4, midi);
    addConnection (connect (4, 0, 3, 0));
    addConnection (toMissingNode);
    addConnection (toMissingNode);
    addConnection (midiFromAudioOnlyNode);

    juce::XmlElement root ("PluginHost");
    // A copy is added because the parent deletes its children, and `graph` is a local variable.
    root.addChildElement (new juce::XmlElement (graph));
    auto* shadows = root.createNewChildElement ("ShadowConnections");

    // The first entry repeats a connection already in the graph's list, the second is new: channel
    // 5 is beyond the 2 inputs opened below.
    for (const auto& c : { midiFromAudioOnlyNode, connect (1, 5, 4, 5) })
    {
        auto* e = shadows->createNewChildElement ("Connection");
        e->setAttribute ("destNodeId", (int) c.destination.nodeID.uid);
        e->setAttribute ("destChannelIndex", c.destination.channelIndex);
        e->setAttribute ("sourceNodeId", (int) c.source.nodeID.uid);
        e->setAttribute ("sourceChannelIndex", c.source.channelIndex);
    }

    // An element with another tag name must be skipped, so node 9 does not turn up in the expected
    // list.
    shadows->createNewChildElement ("Other")->setAttribute ("destNodeId", 9);

    ASSERT_TRUE (devices.openDevice (2, 2));
    const auto document = makeDocument (false);
    document->restoreFromXmlText (root.toString());

    // The graph's own list comes first, in its order and with its repeated entry kept. Stored
    // shadows follow, but only those not there yet, so the MIDI connection appears once.
    const std::vector<Connection> expected { toMissingNode, toMissingNode, midiFromAudioOnlyNode, connect (1, 5, 4, 5) };
    EXPECT_EQ (document->getShadowConnections(), expected);
    EXPECT_EQ (document->getPluginGraph().graph.getConnections().size(), 1u);

    // Without a "ShadowConnections" child there are no stored shadows.
    shadows->deleteAllChildElements();
    // `true` deletes the element too, so `shadows` must not be used after this line.
    root.removeChildElement (shadows, true);
    document->restoreFromXmlText (root.toString());
    // Three and not seven: restoring again replaces the shadows of the first run. What remains are
    // the two entries to node 7 and the MIDI one.
    EXPECT_EQ (document->getShadowConnections().size(), 3u);
}

TEST_F (PluginHostDocumentTest, ShadowsNeverAttachToAnUnrelatedPlugin)
{
    const auto original = startNewProject (2, 2, 5);

    // A project that had a plug-in (node 5) the user no longer has, and a stored shadow
    // of a node (9) that no longer exists at all.
    auto root = juce::parseXML (original->createXmlText (false));
    auto* graph = root->getChildByName ("FILTERGRAPH");
    auto* absent = graph->createNewChildElement ("FILTER");
    // Id 5 is the next one after the four default nodes, so a simple count upwards would hand it
    // to the next plug-in added.
    absent->setAttribute ("uid", 5);
    absent->addChildElement (makeUnknownVst3Description().createXml().release());

    for (const auto& c : { connect (4, 0, 5, 0), connect (5, 0, 3, 0) })
    {
        auto* e = graph->createNewChildElement ("CONNECTION");
        e->setAttribute ("srcFilter", (int) c.source.nodeID.uid);
        e->setAttribute ("srcChannel", c.source.channelIndex);
        e->setAttribute ("dstFilter", (int) c.destination.nodeID.uid);
        e->setAttribute ("dstChannel", c.destination.channelIndex);
    }

    // The source channel is left out, and the entry still has to be kept as a shadow.
    auto* stale = root->getChildByName ("ShadowConnections")->createNewChildElement ("Connection");
    stale->setAttribute ("sourceNodeId", 9);
    stale->setAttribute ("destNodeId", 3);
    stale->setAttribute ("destChannelIndex", 1);

    const auto reloaded = makeDocument (false);
    reloaded->restoreFromXmlText (root->toString());
    EXPECT_EQ (reloaded->getPluginGraph().getMissingNodes().size(), 1u);

    // New plug-ins get ids above every id a shadow waits for.
    const auto reverb = InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo());
    const auto first = reloaded->getPluginGraph().addPlugin (reverb, {});
    const auto second = reloaded->getPluginGraph().addPlugin (reverb, {});
    // The four restored nodes and two reverbs; the absent plug-in is no node of the graph.
    waitForNodes (*reloaded, 6);
    // The highest id a shadow refers to is 9, so the first new id is 10. With id 5, the reverb
    // would have picked up the absent plug-in's connections from the player and to the output.
    EXPECT_EQ (first, NodeID (10));
    EXPECT_EQ (second, NodeID (11));

    renderAndSettle (*reloaded, 5);
    // At full width the default shadows become connections, which is when a wrongly matched id
    // would show.
    ASSERT_TRUE (devices.openDevice (8, 8));
    renderAndSettle (*reloaded, 17);

    for (auto& c : reloaded->getPluginGraph().graph.getConnections())
        for (auto node : { first, second })
            EXPECT_TRUE (c.source.nodeID != node && c.destination.nodeID != node);

    // The two connections of node 5 and the stale one from node 9 stay behind once the 12 default
    // shadows have been made.
    EXPECT_EQ (reloaded->getShadowConnections().size(), 3u);

    // Saving again keeps the absent plug-in, its connections and the stale shadow.
    const auto saved = juce::parseXML (reloaded->createXmlText (false));
    // The 17 default connections and the 3 that still wait go into the same list, 20 in total.
    EXPECT_EQ (countConnectionElements (*saved->getChildByName ("FILTERGRAPH")), 17 + 3);
    EXPECT_NE (saved->getChildByName ("FILTERGRAPH")->toString().indexOf ("Absent Plug-in"), -1);
}
