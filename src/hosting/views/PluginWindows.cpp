/*
 * Keeps each graph's windows in two places: a list of open ones, and a teardown queue for those
 * closed but not yet deleted. A lookup returns an open window or makes one. Closing moves
 * ownership from the list to the queue, which hides the window and deletes it later in steps.
 * Deleting a graph's windows skips those steps and drops the graph's map entry too.
 */
#include "hosting/views/PluginWindows.h"

#include "hosting/InternalPluginFormat.h"
#include "hosting/views/PluginWindow.h"

#include <algorithm>
#include <utility>

namespace
{
std::unique_ptr<NodeWindow> makePluginWindow (PluginWindows& owner, PluginGraph& graph, juce::AudioProcessorGraph::Node& node,
                                              PluginWindowType type)
{
    return std::make_unique<PluginWindow> (owner, graph, juce::AudioProcessorGraph::Node::Ptr (&node), type);
}
} // namespace

PluginWindows::PluginWindows (MakeWindow makeWindowToUse)
    : makeWindow (makeWindowToUse != nullptr ? std::move (makeWindowToUse) : MakeWindow (makePluginWindow)),
      ownerBefore (std::exchange (PluginGraph::windowOwner, this))
{
}

PluginWindows::~PluginWindows()
{
    // deleteWindows erases the entry it is given, so begin() is another graph each round and the
    // loop ends.
    while (! graphs.empty())
        deleteWindows (graphs.begin());

    // An owner installed later and still in place stays; putting ownerBefore back would unseat it.
    if (PluginGraph::windowOwner == this)
        PluginGraph::windowOwner = ownerBefore;
}

PluginWindows::GraphWindows* PluginWindows::find (const PluginGraph& graph) const noexcept
{
    const auto it = graphs.find (&graph);
    return it != graphs.end() ? it->second.get() : nullptr;
}

NodeWindow* PluginWindows::getOrCreateWindowFor (PluginGraph& graph, Node* node, PluginWindowType type)
{
    if (node == nullptr)
        return nullptr;

    // Adds a null entry for a graph seen for the first time; the entry stays even when no window
    // is made below.
    auto& windows = graphs[&graph];

    if (windows == nullptr)
        windows = std::make_unique<GraphWindows>();

    for (auto& window : windows->open)
        if (window->nodeId == node->nodeID && window->type == type)
            return window.get();

    auto* processor = node->getProcessor();

    if (processor == nullptr)
        return nullptr;

    // A closing window of the node may still own the editor a new one would show.
    windows->closing.deleteWindowsOf (node->nodeID);

    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (processor))
        if (plugin->getPluginDescription().pluginFormatName == InternalPluginFormat::formatName)
            return nullptr;

    auto window = makeWindow (*this, graph, *node, type);

    if (window == nullptr)
        return nullptr;

    windows->open.push_back (std::move (window));
    return windows->open.back().get();
}

void PluginWindows::showWindow (PluginGraph& graph, Node& node, PluginWindowType type)
{
    if (auto* window = getOrCreateWindowFor (graph, &node, type))
        window->bringToFront();
}

void PluginWindows::closeWindow (NodeWindow* window)
{
    for (auto& [graph, windows] : graphs)
    {
        auto& open = windows->open;
        const auto it = std::find_if (open.begin(), open.end(), [window] (const auto& w) { return w.get() == window; });

        if (it != open.end())
        {
            // Moved out first, because erase would delete a window the list still owned. add()
            // only hides it and starts the timer, so the window still exists on return.
            auto closing = std::move (*it);
            open.erase (it);
            windows->closing.add (std::move (closing));
            return;
        }
    }
}

void PluginWindows::closeWindowsOfRemovedNodes (PluginGraph& graph)
{
    auto* windows = find (graph);

    if (windows == nullptr)
        return;

    auto& open = windows->open;

    // Runs from the back so that an erase shifts only entries already visited: with three windows,
    // erasing index 1 moves index 2 down, and index 0 comes next.
    for (auto i = open.size(); i-- > 0;)
    {
        // The graph is asked by id, since a window can keep its node alive after the graph has
        // dropped it.
        if (graph.graph.getNodeForId (open[i]->nodeId) == nullptr)
        {
            auto closing = std::move (open[i]);
            open.erase (open.begin() + (std::ptrdiff_t) i);
            windows->closing.add (std::move (closing));
        }
    }
}

void PluginWindows::deleteWindowsOf (PluginGraph& graph)
{
    if (const auto it = graphs.find (&graph); it != graphs.end())
        deleteWindows (it);
}

void PluginWindows::deleteWindows (Graphs::iterator it)
{
    auto& windows = *it->second;
    windows.closing.deleteAll();

    while (! windows.open.empty())
        windows.open.pop_back();

    // Comes last, because `windows` refers into this entry.
    graphs.erase (it);
}

int PluginWindows::getNumOpenWindows (const PluginGraph& graph) const noexcept
{
    const auto* windows = find (graph);
    return windows != nullptr ? (int) windows->open.size() : 0;
}

int PluginWindows::getNumClosingWindows (const PluginGraph& graph) const noexcept
{
    const auto* windows = find (graph);
    return windows != nullptr ? windows->closing.size() : 0;
}
