// Needs the X display: the editors sit in windows of their own and get the pointer's
// events through their peers, as from the windowing system.

#include "ShapedTestProcessor.h"

#include "gui/MenuWatcher.h"
#include "gui/MouseTestSupport.h"
#include "hosting/views/GraphEditorPanel.h"
#include "hosting/views/PatchBay.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
/** Puts a component on the desktop as a window of its own, and takes it off again. */
struct OnDesktop
{
    OnDesktop (juce::Component& c, juce::Point<int> topLeft) : component (c)
    {
        component.setTopLeftPosition (topLeft);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~OnDesktop() { component.removeFromDesktop(); }

    juce::ComponentPeer& peer() const { return *component.getPeer(); }

    juce::Component& component;
};

void sendPeerRightClick (juce::ComponentPeer& peer, juce::Point<float> at)
{
    using Source = juce::MouseInputSource::InputSourceType;
    const auto now = juce::Time::currentTimeMillis();
    peer.handleMouseEvent (Source::mouse, at, {}, 0.0f, 0.0f, now);
    peer.handleMouseEvent (Source::mouse, at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, now + 10);
    peer.handleMouseEvent (Source::mouse, at, {}, 0.0f, 0.0f, now + 20);
}

TEST (ConnectionEditorsWindow, GraphPanelWiresRewiresAndMovesWithThePointer)
{
    juce::AudioPluginFormatManager formats;
    PluginGraph graph (formats, nullptr, nullptr, false);
    runMessageLoopFor (10);

    for (auto [id, y] : { std::pair<juce::uint32, double> { 10, 0.25 }, { 11, 0.75 } })
    {
        auto node = graph.graph.addNode (std::make_unique<ShapedTestProcessor> (ProcessorShape { "Fx", { 2 }, { 2 } }), NodeID (id));
        node->properties.set ("x", 0.25);
        node->properties.set ("y", y);
    }

    GraphEditorPanel panel (graph);
    panel.setSize (800, 600);
    OnDesktop window (panel, { 150, 100 });
    ASSERT_NE (panel.getPeer(), nullptr);
    graph.setChangedFlag (false);

    // From output pin 0 of the upper box (centre 183, 172) to input pin 0 of the lower one (183, 428).
    sendPeerDrag (window.peer(), { 183, 172 }, { 185, 430 });
    const juce::AudioProcessorGraph::Connection wire { { NodeID (10), 0 }, { NodeID (11), 0 } };
    EXPECT_TRUE (graph.graph.isConnected (wire));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getNumCableComponents() == 1; }));

    // The cable's middle, pulled into empty space: the connection stays removed.
    sendPeerDrag (window.peer(), { 183, 300 }, { 600, 300 });
    EXPECT_EQ (graph.graph.getConnections().size(), 0u);
    EXPECT_EQ (panel.getDraggedCable(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getNumCableComponents() == 0; }));

    // The upper box dragged by its middle: stored at its new place, the document changed.
    sendPeerDrag (window.peer(), { 200, 150 }, { 400, 150 });
    EXPECT_DOUBLE_EQ ((double) graph.graph.getNodeForId (NodeID (10))->properties["x"], 0.5);
    EXPECT_TRUE (graph.hasChangedSinceSaved());
}

TEST (ConnectionEditorsWindow, RightClickOpensTheNodeMenuButNoBackgroundMenu)
{
    MenuWatcher watcher;
    juce::AudioPluginFormatManager formats;
    PluginGraph graph (formats, nullptr, nullptr, false);
    runMessageLoopFor (10);
    auto node = graph.graph.addNode (std::make_unique<ShapedTestProcessor> (ProcessorShape { "Fx", { 2 }, { 2 } }), NodeID (10));
    node->properties.set ("x", 0.5);
    node->properties.set ("y", 0.5);

    GraphEditorPanel panel (graph);
    panel.setSize (400, 300);
    OnDesktop window (panel, { 150, 100 });

    sendPeerRightClick (window.peer(), { 350, 40 });
    runMessageLoopFor (200);
    EXPECT_EQ (watcher.opened, 0);

    sendPeerRightClick (window.peer(), { 200, 150 });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return watcher.opened > 0; }));
    ASSERT_NE (panel.getComponentForNode (NodeID (10))->getNodeMenu(), nullptr);
    EXPECT_EQ (panel.getComponentForNode (NodeID (10))->getNodeMenu()->getNumItems(), 5);

    // Dismissing the menu changes nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    auto& desktop = juce::Desktop::getInstance();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() == 1 && ! desktop.getAnimator().isAnimating(); }));
    EXPECT_EQ (graph.graph.getNumNodes(), 1);
}

TEST (ConnectionEditorsWindow, PatchBayConnectsWithThePointer)
{
    struct Counter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;

    VxLib::InOutPatchBay bay (2, 2);
    bay.setSize (200, 100);
    bay.addChangeListener (&counter);
    OnDesktop window (bay, { 150, 100 });

    sendPeerDrag (window.peer(), { 14, 14 }, { 186, 86 });
    EXPECT_EQ (bay.getConnections(), (std::vector<VxLib::PatchBay::Connection> { { 1, 0, 2, 1 } }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bay.getNumCables() == 1 && counter.changes == 1; }));

    // Pulled off near its destination end and dropped on the other output.
    sendPeerDrag (window.peer(), { 160, 81 }, { 186, 14 });
    EXPECT_EQ (bay.getConnections(), (std::vector<VxLib::PatchBay::Connection> { { 1, 0, 2, 0 } }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return counter.changes == 2; }));
    bay.removeChangeListener (&counter);
}
} // namespace
