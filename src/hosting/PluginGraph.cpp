/*
 * Holds a plug-in graph as a document that can be created, loaded, saved and marked as changed.
 * Adding a plug-in reserves a node id at once, and the instance is put into the graph under that
 * id when the format manager delivers it. Creating or loading a document stops listening to the
 * graph's change messages and resumes through a posted callback, so that building the graph does
 * not count as an edit. Callbacks that may outlive the object hold a weak reference to it. Latency
 * changes of the processors are gathered into one asynchronous check, which rebuilds the rendering
 * only if a value differs.
 */
#include "hosting/PluginGraph.h"

#include "foundation/StoredFileWriter.h"
#include "foundation/XmlText.h"
#include "hosting/HostingKeys.h"
#include "hosting/InternalPluginFormat.h"

namespace HostingKeys = VxLib::HostingKeys;

PluginGraph::PluginGraph (juce::AudioPluginFormatManager& formats, const juce::KnownPluginList* known,
                          juce::PropertiesFile* settings, bool addDefaultNodes)
    : juce::FileBasedDocument (".filtergraph", "*.filtergraph", "Load a graph", "Save a graph"),
      formatManager (formats),
      knownPlugins (known),
      userSettings (settings)
{
    newDocument (addDefaultNodes);
    graph.addListener (this);
}

PluginGraph::~PluginGraph()
{
    // The processors and the graph must stop calling this object before the graph is emptied, or
    // the clearing would report back into an object being destroyed.
    for (auto* node : graph.getNodes())
        node->getProcessor()->removeListener (this);

    graph.removeListener (this);
    graph.removeChangeListener (this);
    graph.clear();
    deleteAllWindows();
}

void PluginGraph::newDocument (bool addDefaultNodes)
{
    graph.clear();
    missingNodes.clear();
    missingNodeIds.clear();
    missingConnections.clear();
    changed();
    setFile ({});
    // Clearing and refilling the graph sends change messages that would mark the new document as
    // edited; resumeChangeTrackingLater connects the listener again.
    graph.removeChangeListener (this);

    if (addDefaultNodes)
    {
        // Needed only for its descriptions. The instances come from the format manager, so an
        // internal format must be registered there as well.
        InternalPluginFormat internalFormat;
        addPlugin (internalFormat.audioInputDescription, { 0.25, 0.1 });
        addPlugin (internalFormat.midiInputDescription, { 0.5, 0.1 });
        addPlugin (internalFormat.audioOutputDescription, { 0.25, 0.9 });
    }

    resumeChangeTrackingLater();
}

void PluginGraph::resumeChangeTrackingLater()
{
    // Posted rather than done at once, so that messages already queued by the rebuilding are
    // handled first. The flag is cleared before listening starts again, and a graph deleted in the
    // meantime is skipped.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<PluginGraph> (this)]
    {
        if (auto* self = weakThis.get())
        {
            self->setChangedFlag (false);
            self->graph.addChangeListener (self);
        }
    });
}

PluginGraph::NodeID PluginGraph::takeNextNodeId() noexcept
{
    return NodeID (++lastNodeId);
}

void PluginGraph::reserveNodeIdsUpTo (NodeID nodeId) noexcept
{
    // After restoring a node with id 7 the next new one gets 8 if the counter was lower. Ids above
    // maxNodeId do not move the counter, which keeps it from being pushed towards overflow.
    if (nodeId.uid <= maxNodeId)
        lastNodeId = juce::jmax (lastNodeId, nodeId.uid);
}

bool PluginGraph::isMissingNode (NodeID nodeId) const noexcept
{
    return missingNodeIds.count (nodeId) != 0;
}

// The returned id may have no node yet, and gets none if the creation fails, so callers must be
// ready for a null lookup.
PluginGraph::NodeID PluginGraph::addPlugin (const juce::PluginDescription& description, juce::Point<double> position)
{
    // The id is taken now, so that instances delivered later keep the order of their requests.
    const auto nodeId = takeNextNodeId();

    formatManager.createPluginInstanceAsync (description, graph.getSampleRate(), graph.getBlockSize(),
        [weakThis = juce::WeakReference<PluginGraph> (this), nodeId, position] (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                                                  const juce::String& error)
        {
            if (auto* self = weakThis.get())
                self->deliverInstance (std::move (instance), error, nodeId, position);
        });

    return nodeId;
}

// Runs when the creation has ended, well or not. After a failure the reserved id simply stays
// unused.
void PluginGraph::deliverInstance (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                   NodeID nodeId, juce::Point<double> position)
{
    if (instance == nullptr)
    {
        if (onCreationError != nullptr)
            onCreationError (error);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, creationErrorTitle, error);

        return;
    }

    // Done before the node joins the graph, so that its connections are checked against the full
    // set of channels.
    instance->enableAllBuses();

    // A node already using the id wins, and the new instance is destroyed.
    if (graph.getNodeForId (nodeId) != nullptr)
        return;

    // Captures by reference and moves the instance out, so aroundInstanceDelivery must call it at
    // most once and before returning.
    const auto addNode = [&]
    {
        if (auto node = addNodeToGraph (std::move (instance), nodeId))
        {
            node->properties.set (HostingKeys::x, position.x);
            node->properties.set (HostingKeys::y, position.y);
            changed();
        }
    };

    if (aroundInstanceDelivery != nullptr)
        aroundInstanceDelivery (addNode);
    else
        addNode();
}

juce::AudioProcessorGraph::Node::Ptr PluginGraph::addNodeToGraph (std::unique_ptr<juce::AudioPluginInstance> instance,
                                                                  NodeID nodeId)
{
    auto node = graph.addNode (std::move (instance), nodeId);

    // The destructor removes this listener from the nodes' processors again. The node is null when
    // the graph refuses it.
    if (node != nullptr)
        node->getProcessor()->addListener (this);

    return node;
}

void PluginGraph::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    // The device nodes announce themselves (with every flag set) whenever the graph
    // rebuilds; they never have latency.
    if (processor == &graph)
        changed();
    else if (details.latencyChanged && dynamic_cast<juce::AudioProcessorGraph::AudioGraphIOProcessor*> (processor) == nullptr)
        triggerAsyncUpdate();
}

void PluginGraph::handleAsyncUpdate()
{
    // Many processors announce "everything changed" without a new latency: rebuild only
    // when a latency differs from the last rebuild made here.
    std::vector<std::pair<juce::uint32, int>> latencies;

    // Pairing each latency with its node id makes an added, removed or replaced node count as a
    // difference too: {(1, 0), (2, 64)} differs from {(1, 0), (3, 64)}.
    for (auto* node : graph.getNodes())
        latencies.emplace_back (node->nodeID.uid, node->getProcessor()->getLatencySamples());

    if (latencies == latenciesOfLastRebuild)
        return;

    latenciesOfLastRebuild = std::move (latencies);

    // Any change of the graph's topology builds a new rendering from the nodes' current
    // latencies; removing illegal connections is that change when there is nothing else.
    graph.removeIllegalConnections();
}

void PluginGraph::storeNodePosition (NodeID nodeId, juce::Point<double> position)
{
    if (auto* node = graph.getNodeForId (nodeId))
    {
        // Positions are fractions of the available area, so a node dragged outside is kept at the
        // edge: 1.3 is stored as 1.0. An unknown id is ignored.
        node->properties.set (HostingKeys::x, juce::jlimit (0.0, 1.0, position.x));
        node->properties.set (HostingKeys::y, juce::jlimit (0.0, 1.0, position.y));
    }
}

//==============================================================================
void PluginGraph::deleteAllWindows()
{
    if (windowOwner != nullptr)
        windowOwner->deleteWindowsOf (*this);
}

void PluginGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    changed();

    if (windowOwner != nullptr)
        windowOwner->closeWindowsOfRemovedNodes (*this);
}

//==============================================================================
juce::String PluginGraph::getDocumentTitle()
{
    const auto file = getFile();

    if (file == juce::File() || ! file.existsAsFile())
        return "Unnamed";

    return file.getFileNameWithoutExtension();
}

juce::Result PluginGraph::loadDocument (const juce::File& file)
{
    // The file is parsed and its root tag checked before anything is touched, so a file that is
    // not a graph leaves the current one as it was.
    const auto xml = VxLib::XmlText::parseFile (file);

    if (xml == nullptr || ! xml->hasTagName (HostingKeys::FILTERGRAPH.toString()))
        return juce::Result::fail (notAGraphFileError);

    graph.removeChangeListener (this);
    restoreGraphFromXml (*xml);
    resumeChangeTrackingLater();
    return juce::Result::ok();
}

juce::Result PluginGraph::saveDocument (const juce::File& file)
{
    const auto xml = createGraphXml();

    if (const auto written = VxLib::StoredFileWriter::replaceWithText (file, xml->toString()); written.failed())
    {
        // The detailed reason goes to the log; the caller gets the fixed message.
        juce::Logger::writeToLog (written.getErrorMessage());
        return juce::Result::fail (notWritableError);
    }

    return juce::Result::ok();
}

juce::RecentlyOpenedFilesList PluginGraph::loadRecentFiles() const
{
    // Without settings the list is empty, and getLastDocumentOpened then returns an empty file.
    juce::RecentlyOpenedFilesList recentFiles;
    recentFiles.setMaxNumberOfItems (maxRecentFiles);

    if (userSettings != nullptr)
        recentFiles.restoreFromString (userSettings->getValue (HostingKeys::recentFilterGraphFiles));

    return recentFiles;
}

juce::File PluginGraph::getLastDocumentOpened()
{
    return loadRecentFiles().getFile (0);
}

void PluginGraph::setLastDocumentOpened (const juce::File& file)
{
    if (userSettings == nullptr)
        return;

    // The list is read afresh from the settings before adding, so entries stored there since are
    // kept. addFile puts the file at the front, which is why index 0 is the last one opened.
    auto recentFiles = loadRecentFiles();
    recentFiles.addFile (file);
    userSettings->setValue (HostingKeys::recentFilterGraphFiles, recentFiles.toString());
}
