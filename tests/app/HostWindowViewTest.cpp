/*
 * Checks that the environment window's content follows whichever project the application currently
 * holds, and that the window passes its key listeners on to plugin windows. Both tests build the
 * ProjectFixture before the window, so the window is destroyed ahead of the objects it was built
 * from. Whatever arrives later, through posted messages or a timer, is awaited by running the
 * message loop.
 */
#include "app/Pk_HostWindow.h"
#include "foundation/StartupStatics.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/views/PluginHostComponent.h"
#include "hosting/views/PluginWindow.h"
#include "hosting/views/PluginWindows.h"

#include "ProjectFixture.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Returns false so that a counted press is not consumed and goes on to other listeners.
struct CountingKeys : public juce::KeyListener
{
    bool keyPressed (const juce::KeyPress&, juce::Component*) override
    {
        ++presses;
        return false;
    }
    int presses = 0;
};
} // namespace

TEST (EnvironmentWindow, ShowsTheHostViewOfTheCurrentProjectAndDisconnectsOnBusChanges)
{
    ProjectFixture f;
    Pk_HostWindow host (f.global, f.environment);

    // The second round repeats the checks on the project that newProject() put in at the end of
    // the first, so a view still tied to the old document fails there.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto* view = dynamic_cast<VxLib::PluginHostComponent*> (host.getContentComponent());
        ASSERT_NE (view, nullptr);
        auto& document = f.project().getPluginHostDocument();
        EXPECT_EQ (&view->getHostDocument(), &document);
        EXPECT_EQ (view->getPluginTree().getSortMethod(), juce::KnownPluginList::sortByCategory);

        // A bus change of the player cuts its node's cables in this project's graph.
        auto& graph = document.getPluginGraph().graph;
        const NodeID player (VxLib::PluginHostDocument::playerNodeId);
        ASSERT_NE (graph.getNodeForId (player), nullptr);
        constexpr int midi = juce::AudioProcessorGraph::midiChannelIndex;
        const juce::AudioProcessorGraph::Connection cable { { NodeID (VxLib::PluginHostDocument::midiInputNodeId), midi },
                                                            { player, midi } };
        graph.addConnection (cable);
        // Had the cable never been added, the last check of the round would pass for nothing.
        ASSERT_TRUE (graph.isConnected (cable));
        VxLib::notifyBusLayoutChanged (graph.getNodeForId (player)->getProcessor());
        EXPECT_FALSE (graph.isConnected (cable));

        f.global.newProject (nullptr);
        // The content is fetched afresh at each poll: the old view may be deleted meanwhile, so
        // its pointer must not be used here.
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            auto* next = dynamic_cast<VxLib::PluginHostComponent*> (host.getContentComponent());
            return next != nullptr && &next->getHostDocument() == &f.project().getPluginHostDocument();
        }));
    }
}

TEST (EnvironmentWindow, GivesPluginWindowsItsKeyListenersOnce)
{
    ProjectFixture f;
    Pk_HostWindow host (f.global, f.environment);
    CountingKeys keys;
    host.keyListeners.add (&keys);
    PluginWindows windows;

    auto& pluginGraph = f.project().getPluginHostDocument().getPluginGraph();
    auto* node = pluginGraph.graph.getNodeForId (NodeID (VxLib::PluginHostDocument::playerNodeId));
    ASSERT_NE (node, nullptr);
    auto* window = dynamic_cast<PluginWindow*> (windows.getOrCreateWindowFor (pluginGraph, node, PluginWindowType::Generic));
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getPeer() != nullptr; }));

    // The window's timer runs once a second; three ticks give the listener once.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        window->getPeer()->handleKeyPress (juce::KeyPress ('q'));
        const bool reached = keys.presses > 0;
        return reached;
    }));
    // The loop above may press several times before the listener is reached, so counting starts
    // again. After two more ticks one press must still count as 1; 2 would mean that it reaches
    // the listener twice.
    keys.presses = 0;
    ASSERT_TRUE (runMessageLoopForTimerTicks (1000));  // the window's timer ticks twice meanwhile
    window->getPeer()->handleKeyPress (juce::KeyPress ('q'));
    EXPECT_EQ (keys.presses, 1);
}
