#pragma once

#include "hosting/PluginWindowType.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

/** The plug-in graph of one project: a juce::AudioProcessorGraph whose nodes carry their
    place in the graph editor ("x", "y" as fractions) and the open state and position of
    their windows, written and read as "FILTERGRAPH" XML (also as "*.filtergraph" files).

    Opening a stored graph instantiates only plug-ins it may trust: those of the built-in
    formats (formats that cannot scan) and those in the known-plug-in list, matched by
    format, file and identifier. Every other node is kept as a missing node: it is not
    created, its id stays taken, and it and its connections are written back unchanged,
    so a save loses nothing.

    Node ids are taken when a node is requested (so asynchronous deliveries keep the order
    of their requests) and never handed out twice: after a restore the next id is above
    every stored id, and reserveNodeIdsUpTo keeps ids that the host document still refers
    to out of use.

    Threads: everything here runs on the message thread, including the delivery of
    asynchronous instances; a node may announce a latency change from any thread. The audio thread touches only `graph`, through the graph
    player; the graph synchronises its own rendering with changes.
*/
class PluginGraph : public juce::FileBasedDocument,
                    public juce::AudioProcessorListener,
                    public juce::ChangeListener,
                    private juce::AsyncUpdater
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;
    using Connection = juce::AudioProcessorGraph::Connection;

    /** Where the windows that show the graphs' nodes live. The GUI installs one
        (PluginWindows, which owns the windows and their teardown) while it shows windows;
        without one no window opens. The graph calls it only where the document itself
        opens or drops windows: a restored graph shows the windows stored open, the
        windows of removed nodes close, and a graph restored or deleted takes all its
        windows with it. Message thread only. */
    class WindowOwner
    {
    public:
        virtual ~WindowOwner() = default;
        /** Opens the node's window of that type, or brings the open one to the front. */
        virtual void showWindow (PluginGraph& graph, juce::AudioProcessorGraph::Node& node, PluginWindowType type) = 0;
        /** Closes the windows whose nodes have left the graph. */
        virtual void closeWindowsOfRemovedNodes (PluginGraph& graph) = 0;
        /** Deletes every window of the graph at once, closing ones included. */
        virtual void deleteWindowsOf (PluginGraph& graph) = 0;
    };

    /** The installed window owner, or null. */
    static inline WindowOwner* windowOwner = nullptr;

    /** A stored node that was not instantiated, kept so that saving writes it back. */
    struct MissingNode
    {
        NodeID nodeId;
        juce::PluginDescription description;
        juce::String reason;
        std::shared_ptr<const juce::XmlElement> element;
    };

    static constexpr const char* creationErrorTitle = "Couldn't create plugin";
    static constexpr const char* notAGraphFileError = "Not a valid graph file";
    static constexpr const char* notWritableError = "Couldn't write to the file";
    static constexpr const char* notKnownReason = "The plug-in is not in the list of known plug-ins";
    static constexpr int maxRecentFiles = 10;

    /** The highest node id the graph uses or reserves; higher stored ids are refused (the
        graph's renderer keeps ids just below 2^31 for itself). */
    static constexpr juce::uint32 maxNodeId = 0x7ff00000;

    /** knownPlugins and userSettings may be null: then only built-in formats are trusted,
        and the recent-file list is not kept. Both must outlive the graph. */
    PluginGraph (juce::AudioPluginFormatManager& formatManager, const juce::KnownPluginList* knownPlugins,
                 juce::PropertiesFile* userSettings, bool addDefaultNodes);
    ~PluginGraph() override;

    void newDocument (bool addDefaultNodes);

    /** Requests an instance and adds it as a node at the position once it arrives.
        Returns the id the node will have. */
    NodeID addPlugin (const juce::PluginDescription& description, juce::Point<double> position);

    /** Sets the node's "x" and "y", each clamped to 0..1. */
    void storeNodePosition (NodeID nodeId, juce::Point<double> position);

    /** The graph as "FILTERGRAPH": its nodes (the device nodes without their channels,
        which are the device's), its missing nodes, then every connection as
        one list in the connections' order: those the graph holds, those of missing nodes
        (their elements as read) and `waitingConnections` (connections kept elsewhere until
        the graph can hold them), each once. Which of them the graph holds at the moment
        does not show in the text. */
    std::unique_ptr<juce::XmlElement> createGraphXml (const std::vector<Connection>& waitingConnections = {}) const;
    void restoreGraphFromXml (const juce::XmlElement& xml);

    /** The connection a "CONNECTION" element names; missing attributes read as 0. */
    static Connection readConnectionXml (const juce::XmlElement& connection);

    /** Whether a stored description may be instantiated when a graph is opened. */
    bool isTrustedForRestore (const juce::PluginDescription& description, juce::String& reason) const;

    const std::vector<MissingNode>& getMissingNodes() const noexcept { return missingNodes; }
    bool isMissingNode (NodeID nodeId) const noexcept;

    /** No node added later gets an id up to this one; ids above maxNodeId are ignored. */
    void reserveNodeIdsUpTo (NodeID nodeId) noexcept;

    /** Shows a creation error; by default the "Couldn't create plugin" alert. */
    std::function<void (const juce::String& error)> onCreationError;

    /** When set, each requested instance that arrives is added to the graph inside this
        call (`addNode` adds it); a project uses it to tell the arrival of its default
        nodes from the user's edits. */
    std::function<void (const std::function<void()>& addNode)> aroundInstanceDelivery;

    //==============================================================================
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    /** The graph's own changes mark the document changed; a node's new latency rebuilds
        the graph's rendering (which delays the paths that meet) on the message thread. */
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioProcessorGraph graph;

private:
    NodeID takeNextNodeId() noexcept;
    void deleteAllWindows();
    void deliverInstance (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                          NodeID nodeId, juce::Point<double> position);
    void resumeChangeTrackingLater();
    void restoreNode (const juce::XmlElement& filter);
    void keepMissing (const juce::XmlElement& filter, NodeID nodeId, const juce::PluginDescription& description,
                      const juce::String& reason);
    void restoreWindowProperties (const juce::XmlElement& filter, juce::AudioProcessorGraph::Node& node);
    juce::AudioProcessorGraph::Node::Ptr addNodeToGraph (std::unique_ptr<juce::AudioPluginInstance> instance, NodeID nodeId);
    void handleAsyncUpdate() override;
    juce::RecentlyOpenedFilesList loadRecentFiles() const;

    juce::AudioPluginFormatManager& formatManager;
    const juce::KnownPluginList* knownPlugins;
    juce::PropertiesFile* userSettings;

    std::vector<MissingNode> missingNodes;
    std::set<NodeID> missingNodeIds;
    std::vector<std::pair<juce::uint32, int>> latenciesOfLastRebuild;
    std::vector<std::shared_ptr<const juce::XmlElement>> missingConnections;
    juce::uint32 lastNodeId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginGraph)
    JUCE_DECLARE_NON_COPYABLE (PluginGraph)
};
