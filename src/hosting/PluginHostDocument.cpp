/*
 * Runs a project's plug-in graph on the audio device and keeps connections the graph cannot hold
 * at present on a waiting list, the shadows. shadowConnections holds their order and shadowSet
 * answers whether one is present, so the two have to change together. A change message from
 * deviceWrapper triggers the exchange: shadows that have become possible are made, and connections
 * that have become illegal turn into shadows before the graph drops them. store writes both kinds
 * into one list, and restore tells them apart again with isLegal.
 */
#include "hosting/PluginHostDocument.h"

#include "foundation/IdentifierKeys.h"
#include "hosting/HostingKeys.h"
#include "hosting/PluginHostEnvironment.h"

namespace VxLib
{
namespace
{
using Connection = PluginHostDocument::Connection;
using NodeID = PluginHostDocument::NodeID;

Connection connectionFromShadowTree (const juce::ValueTree& tree)
{
    const auto read = [&tree] (const juce::Identifier& key) { return (int) tree.getProperty (key, 0); };
    return { { NodeID ((juce::uint32) read (HostingKeys::sourceNodeId)), read (HostingKeys::sourceChannelIndex) },
             { NodeID ((juce::uint32) read (HostingKeys::destNodeId)), read (HostingKeys::destChannelIndex) } };
}
} // namespace

PluginHostDocument::PluginHostDocument (PluginHostEnvironment& environment, juce::AudioDeviceManager* devices, bool newProject)
    : deviceWrapper (&graphPlayer),
      pluginGraph (environment.formatManager, &environment.knownPluginList, environment.getSettingsFile(), newProject),
      deviceManager (devices)
{
    graphPlayer.setProcessor (&pluginGraph.graph);
    deviceWrapper.addChangeListener (this);

    if (deviceManager != nullptr)
    {
        // The audio thread may call the wrapper from here on, so the player has its graph and the
        // listener is registered before this.
        deviceManager->addAudioCallback (&deviceWrapper);
        deviceManager->addMidiInputDeviceCallback ({}, &graphPlayer.getMidiMessageCollector());
    }

    if (newProject)
        if (const auto& player = environment.getPlayerDescription())
            addDefaultGraph (*player);
}

PluginHostDocument::~PluginHostDocument()
{
    deviceWrapper.removeChangeListener (this);

    if (deviceManager != nullptr)
    {
        deviceManager->removeAudioCallback (&deviceWrapper);
        deviceManager->removeMidiInputDeviceCallback ({}, &graphPlayer.getMidiMessageCollector());
    }

    // The player holds a plain pointer to the graph, so it is detached before the members are
    // destroyed, and after the device has stopped calling in.
    graphPlayer.setProcessor (nullptr);
    shadowConnections.clear();
    shadowSet.clear();
}

juce::Identifier PluginHostDocument::getName() const
{
    return Keys::PluginHost;
}

void PluginHostDocument::setMeter (juce::Component* meter, AudioIODeviceCallbackDetectorWrapper::MeterFeed feed)
{
    deviceWrapper.setMeter (meter, std::move (feed));
}

//==============================================================================
void PluginHostDocument::addDefaultGraph (const juce::PluginDescription& player)
{
    // The device nodes were requested first (ids 1 to 3); every node arrives later, so
    // these connections start as shadows and are made once the device runs.
    const auto playerId = pluginGraph.addPlugin (player, { 0.4, 0.5 });

    // One connection per declared channel: a player with two inputs gets 0 to 0 and 1 to 1.
    // Channels the device lacks stay shadows until it offers them.
    for (int i = 0; i < player.numInputChannels; ++i)
        connectOrKeepAsShadow ({ NodeID (audioInputNodeId), i }, { playerId, i });

    for (int i = 0; i < player.numOutputChannels; ++i)
        connectOrKeepAsShadow ({ playerId, i }, { NodeID (audioOutputNodeId), i });

    connectOrKeepAsShadow ({ NodeID (midiInputNodeId), juce::AudioProcessorGraph::midiChannelIndex },
                           { playerId, juce::AudioProcessorGraph::midiChannelIndex });
}

void PluginHostDocument::connectOrKeepAsShadow (NodeAndChannel source, NodeAndChannel destination)
{
    const Connection connection { source, destination };
    auto& graph = pluginGraph.graph;

    if (graph.getNodeForId (source.nodeID) != nullptr && graph.getNodeForId (destination.nodeID) != nullptr
        && graph.canConnect (connection) && graph.addConnection (connection))
        return;

    addShadow (connection, true);
}

bool PluginHostDocument::hasShadow (const Connection& connection) const
{
    return shadowSet.count (connection) != 0;
}

// With unlessPresent false a repeated connection enters the list twice while the set holds it
// once. That does no harm to a save, since createGraphXml merges repeats.
void PluginHostDocument::addShadow (const Connection& connection, bool unlessPresent)
{
    if (unlessPresent && hasShadow (connection))
        return;

    shadowConnections.push_back (connection);
    shadowSet.insert (connection);

    // No other node may ever take an id this connection waits for.
    pluginGraph.reserveNodeIdsUpTo (connection.source.nodeID);
    pluginGraph.reserveNodeIdsUpTo (connection.destination.nodeID);
}

// Judges the two ends as they are now, not whether the connection exists, so it can be asked about
// connections the graph already holds as well as about stored ones.
bool PluginHostDocument::isLegal (const Connection& c) const
{
    const auto& graph = pluginGraph.graph;
    const auto* source = graph.getNodeForId (c.source.nodeID);
    const auto* destination = graph.getNodeForId (c.destination.nodeID);

    if (source == nullptr || destination == nullptr || source == destination
        || source->getProcessor() == nullptr || destination->getProcessor() == nullptr)
        return false;

    constexpr auto midi = juce::AudioProcessorGraph::midiChannelIndex;
    const auto sourceIsMidi = c.source.channelIndex == midi;
    const auto destinationIsMidi = c.destination.channelIndex == midi;

    if (sourceIsMidi != destinationIsMidi)
        return false;

    // With two output channels, source indices 0 and 1 pass while 2 and -1 fail. MIDI has an index
    // of its own, so what counts there is whether the processor produces or accepts MIDI.
    const auto sourceOk = sourceIsMidi ? source->getProcessor()->producesMidi()
                                       : juce::isPositiveAndBelow (c.source.channelIndex, source->getProcessor()->getTotalNumOutputChannels());
    const auto destinationOk = destinationIsMidi ? destination->getProcessor()->acceptsMidi()
                                                 : juce::isPositiveAndBelow (c.destination.channelIndex, destination->getProcessor()->getTotalNumInputChannels());
    return sourceOk && destinationOk;
}

void PluginHostDocument::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &deviceWrapper)
        return;

    auto& graph = pluginGraph.graph;

    // One pass that keeps the order of the shadows still waiting.
    const auto firstMade = std::remove_if (shadowConnections.begin(), shadowConnections.end(), [&] (const Connection& connection)
    {
        if (graph.getNodeForId (connection.source.nodeID) == nullptr
            || graph.getNodeForId (connection.destination.nodeID) == nullptr)
            return false;

        // A shadow the graph already holds counts as made, which also clears repeats in the list.
        // The asynchronous update spares a rebuild of the rendering for each connection.
        if (graph.isConnected (connection)
            || (graph.canConnect (connection) && graph.addConnection (connection, juce::AudioProcessorGraph::UpdateKind::async)))
        {
            // Erased here, because after remove_if the elements from firstMade on have unspecified
            // values and could no longer name the connections to take out of the set.
            shadowSet.erase (connection);
            return true;
        }

        return false;
    });

    shadowConnections.erase (firstMade, shadowConnections.end());

    // Has to run before removeIllegalConnections, which drops these connections for good. If the
    // output device goes from two channels to none, the connections to channels 0 and 1 become
    // shadows here and are made again when the channels return.
    for (auto& connection : graph.getConnections())
        if (! isLegal (connection))
            addShadow (connection, true);

    graph.removeIllegalConnections();
    pluginGraph.sendChangeMessage();
}

//==============================================================================
void PluginHostDocument::store()
{
    // Shadows go into the graph's one sorted list of connections, where a restore makes
    // each a shadow again as long as the graph cannot hold it. A connection that moves
    // between the graph and the shadows (the device's channels came or went) thus
    // changes nothing stored: a project the user did not touch stays unchanged.
    storeChildTree (juce::ValueTree::fromXml (*pluginGraph.createGraphXml (shadowConnections)));

    // Kept, empty, for the readers that look for it; restore still reads entries in it.
    storeChildTree (juce::ValueTree (HostingKeys::ShadowConnections));
}

void PluginHostDocument::restore()
{
    shadowConnections.clear();
    shadowSet.clear();

    // Without a stored graph the present one stays as it is, and only the shadows are replaced.
    if (const auto graphTree = state->getChildWithName (HostingKeys::FILTERGRAPH); graphTree.isValid())
    {
        if (const auto xml = graphTree.createXml())
        {
            pluginGraph.restoreGraphFromXml (*xml);

            // Second pass over the elements restoreGraphFromXml has just used: what is not legal
            // now becomes a shadow. This includes connections of missing nodes, as isLegal finds
            // no node for them; when stored again, their original elements take precedence.
            for (auto* e : xml->getChildWithTagNameIterator (HostingKeys::CONNECTION.toString()))
                if (const auto connection = PluginGraph::readConnectionXml (*e); ! isLegal (connection)
                    && (int) shadowConnections.size() < maxStoredShadowConnections)
                    addShadow (connection, false);
        }
    }

    juce::ValueTree shadows (HostingKeys::ShadowConnections);
    restoreChildTree (shadows);
    // An entry here may repeat one found in the graph's list, so repeats are skipped. The limit
    // counts the shadows from both sources together.
    for (const auto& child : shadows)
        if (child.hasType (HostingKeys::Connection) && (int) shadowConnections.size() < maxStoredShadowConnections)
            addShadow (connectionFromShadowTree (child), true);
}
} // namespace VxLib
