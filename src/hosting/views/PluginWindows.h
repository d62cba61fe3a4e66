#pragma once

#include "hosting/PluginGraph.h"
#include "hosting/views/NodeWindow.h"
#include "hosting/views/PluginWindowTeardown.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The windows that show the nodes of plug-in graphs: at most one per node and window type,
    none for nodes of the built-in "Internal" format. It owns the open windows and, per
    graph, a PluginWindowTeardown for the closed ones on their way out. While it exists it
    is the graphs' window owner (PluginGraph::windowOwner), so a restored graph shows its
    windows stored open, and a graph's removed nodes, restore and deletion take their
    windows with them. The application makes one at start-up; tests make their own, with
    stand-in windows where they need no real ones.

    Threads: message thread only. Either it or a graph may go first: a graph that goes
    takes its windows with it, and the destructor deletes every window left. */
class PluginWindows : public PluginGraph::WindowOwner
{
public:
    using Node = juce::AudioProcessorGraph::Node;
    using MakeWindow = std::function<std::unique_ptr<NodeWindow> (PluginWindows&, PluginGraph&, Node&, PluginWindowType)>;

    /** Installs itself as PluginGraph::windowOwner until it goes; without makeWindow its
        windows are PluginWindow's. */
    explicit PluginWindows (MakeWindow makeWindow = {});
    ~PluginWindows() override;

    /** The node's open window of that type, made when there is none; null for a node
        without a processor or of the "Internal" format. */
    NodeWindow* getOrCreateWindowFor (PluginGraph& graph, Node* node, PluginWindowType type);

    /** Closes one window (its close button): it leaves the screen at once and is taken apart
        and deleted in steps on later turns of the message loop (PluginWindowTeardown), so
        that keys pressed meanwhile wait for none of it. */
    void closeWindow (NodeWindow* window);

    int getNumOpenWindows (const PluginGraph& graph) const noexcept;
    /** Closed windows of the graph not yet deleted. */
    int getNumClosingWindows (const PluginGraph& graph) const noexcept;

    void showWindow (PluginGraph& graph, Node& node, PluginWindowType type) override;
    void closeWindowsOfRemovedNodes (PluginGraph& graph) override;
    /** Deletes every window of the graph at once, closing ones included (shutdown, a new
        graph). */
    void deleteWindowsOf (PluginGraph& graph) override;

private:
    struct GraphWindows
    {
        std::vector<std::unique_ptr<NodeWindow>> open;
        PluginWindowTeardown closing;
    };

    using Graphs = std::map<const PluginGraph*, std::unique_ptr<GraphWindows>>;

    GraphWindows* find (const PluginGraph& graph) const noexcept;
    void deleteWindows (Graphs::iterator graph);

    const MakeWindow makeWindow;
    Graphs graphs;
    PluginGraph::WindowOwner* const ownerBefore;

    JUCE_DECLARE_NON_COPYABLE (PluginWindows)
};
