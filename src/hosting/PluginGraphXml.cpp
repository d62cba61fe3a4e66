/*
 * Writes the graph as XML and rebuilds it from that XML. Saving describes live plug-in nodes
 * afresh but copies missing nodes and their connections from the elements they were read from.
 * Restoring empties the graph and the missing lists, then handles the nodes before the first
 * connection, because only then is it known which connections belong to missing nodes. A node goes
 * through the trust check, creation, bus layout, insertion, state, position and windows in that
 * order, and a refusal at one of the first two steps sends it to keepMissing, whose lists the next
 * save reads.
 */
#include "hosting/HostingKeys.h"
#include "hosting/PluginGraph.h"

#include "foundation/Base64Block.h"
#include "foundation/NumberText.h"

#include <map>

namespace
{
namespace Keys = VxLib::HostingKeys;

// Bounds for layouts read from files: more would only serve to exhaust memory.
constexpr int maxBusesPerDirection = 64;
constexpr int maxChannelsPerBus = 1024;

juce::String tag (const juce::Identifier& id)
{
    return id.toString();
}

/** A node's stored state: JUCE's base64 form, decoded only when well formed. */
juce::MemoryBlock decodeStateData (const juce::String& text)
{
    juce::MemoryBlock block;
    VxLib::decodeBase64Block (text, block);
    return block;
}

/** A channel set from its speaker-arrangement text ("L R", "1 2 3", "disabled").
    False when the text names channels beyond the bounds above. */
bool parseChannelSet (const juce::String& text, juce::AudioChannelSet& result)
{
    const auto tokens = juce::StringArray::fromTokens (text, true);

    if (tokens.size() > maxChannelsPerBus)
        return false;

    // The length is tested before the value, since a long run of digits would not fit an int.
    // "1024" passes, "1025" fails on its value and "00001" on its length.
    for (auto& token : tokens)
        if (token.containsOnly ("0123456789") && (token.length() > 4 || token.getIntValue() > maxChannelsPerBus))
            return false;

    // Written only on success, so a refused text leaves the caller's set alone. No channel is
    // abbreviated "disabled", so that word gives an empty set, which is JUCE's disabled bus.
    result = juce::AudioChannelSet::fromAbbreviatedString (text);
    return true;
}

std::unique_ptr<juce::XmlElement> writeBusLayoutXml (const juce::AudioProcessor::BusesLayout& layout, bool isInput)
{
    auto xml = std::make_unique<juce::XmlElement> (tag (isInput ? Keys::INPUTS : Keys::OUTPUTS));
    const auto& buses = isInput ? layout.inputBuses : layout.outputBuses;

    for (int i = 0; i < buses.size(); ++i)
    {
        auto* bus = xml->createNewChildElement (tag (Keys::BUS));
        bus->setAttribute (Keys::index, i);

        const auto& set = buses.getReference (i);
        // A disabled bus gets a word of its own because readBusLayoutXml takes empty text to mean
        // that no layout was stored and keeps the plug-in's.
        bus->setAttribute (Keys::layout, set.isDisabled() ? "disabled" : set.getSpeakerArrangementAsString());
    }

    return xml;
}

// Changes the plug-in's number of buses at once but only collects the channel sets in `layout`;
// the caller applies them with setBusesLayout. `layout` has to start as the plug-in's current
// layout, so that its list and the plug-in's buses grow and shrink in step.
void readBusLayoutXml (juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& plugin,
                       const juce::XmlElement& layoutXml, bool isInput)
{
    auto& target = isInput ? layout.inputBuses : layout.outputBuses;
    int numBusesAskedFor = 0;

    if (auto* buses = layoutXml.getChildByName (tag (isInput ? Keys::INPUTS : Keys::OUTPUTS)))
    {
        for (auto* bus : buses->getChildWithTagNameIterator (tag (Keys::BUS)))
        {
            const auto index = bus->getIntAttribute (Keys::index);

            if (! juce::isPositiveAndBelow (index, maxBusesPerDirection))
                continue;

            // The highest index decides, not the number of entries: a lone entry with index 2 asks
            // for three buses.
            numBusesAskedFor = juce::jmax (numBusesAskedFor, index + 1);

            while (plugin.getBusCount (isInput) < index + 1)
                if (! plugin.addBus (isInput))
                    return;

            while (target.size() < index + 1)
                target.add (plugin.getChannelLayoutOfBus (isInput, index));

            const auto text = bus->getStringAttribute (Keys::layout);
            juce::AudioChannelSet set;

            if (text.isNotEmpty() && parseChannelSet (text, set))
                target.getReference (index) = set;
        }
    }

    // Trims from the end. With three buses present and 0 as the highest stored index, two are
    // removed; each goes from the plug-in first, so a refusal leaves the list matching it.
    while (target.size() > numBusesAskedFor)
    {
        if (! plugin.removeBus (isInput))
            break;

        target.removeLast();
    }
}

} // namespace

PluginGraph::Connection PluginGraph::readConnectionXml (const juce::XmlElement& e)
{
    return { { NodeID ((juce::uint32) e.getIntAttribute (Keys::srcFilter)), e.getIntAttribute (Keys::srcChannel) },
             { NodeID ((juce::uint32) e.getIntAttribute (Keys::dstFilter)), e.getIntAttribute (Keys::dstChannel) } };
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PluginGraph::createGraphXml (const std::vector<Connection>& waitingConnections) const
{
    auto xml = std::make_unique<juce::XmlElement> (tag (Keys::FILTERGRAPH));

    for (auto* node : graph.getNodes())
    {
        auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor());

        if (plugin == nullptr)
            continue;

        auto* filter = xml->createNewChildElement (tag (Keys::FILTER));
        filter->setAttribute (Keys::uid, (int) node->nodeID.uid);
        filter->setAttribute (Keys::x, VxLib::NumberText::fromVar (node->properties[Keys::x]));
        filter->setAttribute (Keys::y, VxLib::NumberText::fromVar (node->properties[Keys::y]));

        for (auto type : allPluginWindowTypes)
        {
            const auto name = getPluginWindowTypeName (type);
            const juce::Identifier openKey (Keys::uiopenPrefix + name);

            // The open key stands for the whole window entry: without it the position is not
            // written, and restoreWindowProperties tests the same key before reading.
            if (! node->properties.contains (openKey))
                continue;

            for (auto& key : { Keys::uiLastXPrefix + name, Keys::uiLastYPrefix + name, openKey.toString() })
                filter->setAttribute (key, VxLib::NumberText::fromVar (node->properties[juce::Identifier (key)]));
        }

        // A device node's channels are those of the device at the moment, which the node
        // takes again whenever the graph runs: they are left out, so that opening, closing
        // or changing the device changes nothing stored.
        const auto isDeviceNode = dynamic_cast<juce::AudioProcessorGraph::AudioGraphIOProcessor*> (plugin) != nullptr;
        auto description = plugin->getPluginDescription();

        if (isDeviceNode)
            description.numInputChannels = description.numOutputChannels = 0;

        filter->addChildElement (description.createXml().release());

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        filter->createNewChildElement (tag (Keys::STATE))->setAttribute (Keys::data, state.toBase64Encoding());

        if (isDeviceNode)
            continue;

        const auto layout = plugin->getBusesLayout();
        auto* layoutXml = filter->createNewChildElement (tag (Keys::LAYOUT));
        layoutXml->addChildElement (writeBusLayoutXml (layout, true).release());
        layoutXml->addChildElement (writeBusLayoutXml (layout, false).release());
    }

    // Copied, since the new tree owns its children and the kept element is needed again for the
    // next save.
    for (auto& missing : missingNodes)
        xml->addChildElement (new juce::XmlElement (*missing.element));

    // A missing node's connection keeps the element it was read from (null: none).
    std::map<Connection, const juce::XmlElement*> connections;

    for (auto& c : graph.getConnections())
        connections.emplace (c, nullptr);

    // emplace does not replace an entry, so the order of the three loops sets the priority. A
    // missing node's connection that also sits in waitingConnections is written once, as its
    // original element.
    for (auto& element : missingConnections)
        connections.emplace (readConnectionXml (*element), element.get());

    for (auto& c : waitingConnections)
        connections.emplace (c, nullptr);

    for (auto& [c, element] : connections)
    {
        if (element != nullptr)
        {
            xml->addChildElement (new juce::XmlElement (*element));
            continue;
        }

        auto* e = xml->createNewChildElement (tag (Keys::CONNECTION));
        e->setAttribute (Keys::srcFilter, (int) c.source.nodeID.uid);
        e->setAttribute (Keys::srcChannel, c.source.channelIndex);
        e->setAttribute (Keys::dstFilter, (int) c.destination.nodeID.uid);
        e->setAttribute (Keys::dstChannel, c.destination.channelIndex);
    }

    return xml;
}

void PluginGraph::restoreGraphFromXml (const juce::XmlElement& xml)
{
    // Windows can hold editors of the nodes' processors, so they go before clear() lets the
    // processors go.
    deleteAllWindows();
    graph.clear();
    missingNodes.clear();
    missingNodeIds.clear();
    missingConnections.clear();
    changed();

    for (auto* filter : xml.getChildWithTagNameIterator (tag (Keys::FILTER)))
    {
        restoreNode (*filter);
        changed();
    }

    for (auto* e : xml.getChildWithTagNameIterator (tag (Keys::CONNECTION)))
    {
        // A connection the graph refuses is not recorded here; PluginHostDocument::restore goes
        // through the same elements again and keeps it as a shadow.
        const auto connection = readConnectionXml (*e);

        // Connections of nodes that were not created wait with them for the next save.
        if (isMissingNode (connection.source.nodeID) || isMissingNode (connection.destination.nodeID))
            missingConnections.push_back (std::make_shared<const juce::XmlElement> (*e));
        else
            graph.addConnection (connection, juce::AudioProcessorGraph::UpdateKind::async);
    }

    // One rebuild of the rendering for all the connections, not one per connection.
    graph.removeIllegalConnections();
}

void PluginGraph::restoreNode (const juce::XmlElement& filter)
{
    juce::PluginDescription description;

    for (auto* child : filter.getChildIterator())
        if (description.loadFromXml (*child))
            break;

    const auto storedId = filter.getIntAttribute (Keys::uid);
    // NodeID() stands for "no usable id" and makes a created node take a fresh one below. A stored
    // 7 stays 7; 0, a negative number, a missing attribute or anything above maxNodeId becomes
    // NodeID().
    const auto nodeId = storedId > 0 && (juce::uint32) storedId <= maxNodeId ? NodeID ((juce::uint32) storedId) : NodeID();

    // Connections name their nodes by id, so an id can belong to one node only: the first element
    // with it wins and later ones are skipped.
    if (nodeId != NodeID() && (graph.getNodeForId (nodeId) != nullptr || isMissingNode (nodeId)))
        return;

    juce::String reason;

    if (! isTrustedForRestore (description, reason))
    {
        keepMissing (filter, nodeId, description, reason);
        return;
    }

    auto instance = formatManager.createPluginInstance (description, graph.getSampleRate(), graph.getBlockSize(), reason);

    if (instance == nullptr)
    {
        keepMissing (filter, nodeId, description, reason);
        return;
    }

    if (auto* layoutXml = filter.getChildByName (tag (Keys::LAYOUT)))
    {
        // Inputs and outputs are gathered first and applied in one call, because a plug-in judges
        // a layout as a whole and may refuse one direction without the other.
        auto layout = instance->getBusesLayout();
        readBusLayoutXml (layout, *instance, *layoutXml, true);
        readBusLayoutXml (layout, *instance, *layoutXml, false);
        instance->setBusesLayout (layout);
    }

    // Moves the id counter past the stored id, so a later takeNextNodeId cannot hand it out again.
    reserveNodeIdsUpTo (nodeId);
    auto node = addNodeToGraph (std::move (instance), nodeId == NodeID() ? takeNextNodeId() : nodeId);

    if (node == nullptr)
        return;

    if (auto* state = filter.getChildByName (tag (Keys::STATE)))
    {
        const auto data = decodeStateData (state->getStringAttribute (Keys::data));
        node->getProcessor()->setStateInformation (data.getData(), (int) data.getSize());
    }

    node->properties.set (Keys::x, filter.getDoubleAttribute (Keys::x));
    node->properties.set (Keys::y, filter.getDoubleAttribute (Keys::y));
    // Comes last, since it may open a window on the node, which by then has its state and
    // position.
    restoreWindowProperties (filter, *node);
}

void PluginGraph::keepMissing (const juce::XmlElement& filter, NodeID nodeId,
                               const juce::PluginDescription& description, const juce::String& reason)
{
    // Without this a new plug-in could get the id, and the connections kept for the missing node
    // would attach to it at the next load.
    reserveNodeIdsUpTo (nodeId);
    missingNodes.push_back ({ nodeId, description, reason, std::make_shared<const juce::XmlElement> (filter) });
    missingNodeIds.insert (nodeId);
}

void PluginGraph::restoreWindowProperties (const juce::XmlElement& filter, juce::AudioProcessorGraph::Node& node)
{
    for (auto type : allPluginWindowTypes)
    {
        const auto name = getPluginWindowTypeName (type);
        const auto openKey = Keys::uiopenPrefix + name;

        if (! filter.hasAttribute (openKey))
            continue;

        // The three values are in place before showWindow runs, since that call passes the node
        // and the type but no position.
        for (auto& key : { Keys::uiLastXPrefix + name, Keys::uiLastYPrefix + name, openKey })
            node.properties.set (juce::Identifier (key), filter.getIntAttribute (key));

        // Without an owner nothing opens, but the open state stays in the properties and is saved
        // again.
        if (filter.getIntAttribute (openKey) != 0 && windowOwner != nullptr)
            windowOwner->showWindow (*this, node, type);
    }
}

bool PluginGraph::isTrustedForRestore (const juce::PluginDescription& description, juce::String& reason) const
{
    juce::AudioPluginFormat* format = nullptr;

    for (auto* f : formatManager.getFormats())
        if (f->getName() == description.pluginFormatName)
            format = f;

    if (format == nullptr)
    {
        reason = "No compatible plug-in format exists for this plug-in";
        return false;
    }

    // The program's own formats create only processors built into it.
    if (! format->canScanForPlugins())
        return true;

    // The blacklist outweighs a listed entry. The format name is compared separately because
    // isDuplicateOf looks at file and identifier but not at the format.
    if (knownPlugins != nullptr && ! knownPlugins->getBlacklistedFiles().contains (description.fileOrIdentifier))
        for (auto& known : knownPlugins->getTypes())
            if (known.pluginFormatName == description.pluginFormatName && known.isDuplicateOf (description))
                return true;

    reason = notKnownReason;
    return false;
}
