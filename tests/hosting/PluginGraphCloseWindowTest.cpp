// A window closed with its close button leaves the screen at once and the graph's open
// windows with it, but is deleted only on later turns of the message loop, after its
// teardown steps: the click itself deletes nothing, and the node's other windows stay.

#include "HostingTestSupport.h"

#include "hosting/PluginGraph.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
/** What happened to one window: hidden, the teardown steps taken, deleted. */
struct WindowLog
{
    bool hidden = false, deleted = false;
    int steps = 0;
};

/** A window that takes three steps to take apart and notes what happens to it. */
class LoggedWindow : public PluginGraph::NodeWindow
{
public:
    static constexpr int stepsToTakeApart = 3;

    LoggedWindow (NodeID node, PluginWindowType type, WindowLog& l) : NodeWindow (node, type), log (l) {}
    ~LoggedWindow() override { log.deleted = true; }

    void bringToFront() override {}
    void hideForClosing() override { log.hidden = true; }
    bool takeApartStep() override { return ++log.steps < stepsToTakeApart; }

private:
    WindowLog& log;
};

class PluginGraphCloseWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PluginGraph::windowFactory = [this] (PluginGraph&, juce::AudioProcessorGraph::Node& node, PluginWindowType type) {
            return std::make_unique<LoggedWindow> (node.nodeID, type, logs[type]);
        };

        amplifier = graph.addPlugin (VxLib::VLMAudioPluginFormat::makeDescription ("Amplifier"), { 0.5, 0.5 });
        ASSERT_TRUE (runMessageLoopUntil ([this] { return graph.graph.getNodeForId (amplifier) != nullptr; }));
    }

    void TearDown() override
    {
        graph.closeAllPluginWindows();
        PluginGraph::windowFactory = nullptr;
    }

    PluginGraph::NodeWindow* open (PluginWindowType type) { return graph.getOrCreateWindowFor (graph.graph.getNodeForId (amplifier), type); }

    const juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment = makeTestEnvironment();
    PluginGraph graph { environment->formatManager, &environment->knownPluginList, nullptr, false };
    NodeID amplifier;
    std::map<PluginWindowType, WindowLog> logs;
};
} // namespace

TEST_F (PluginGraphCloseWindow, TheClosedWindowIsHiddenAtOnceAndDeletedAfterItsStepsOnLaterTurnsOfTheLoop)
{
    auto* generic = open (PluginWindowType::Generic);
    ASSERT_NE (generic, nullptr);
    ASSERT_NE (open (PluginWindowType::Programs), nullptr);
    const auto& closed = logs[PluginWindowType::Generic];
    const auto& other = logs[PluginWindowType::Programs];

    graph.closeWindow (generic);

    // The click only hides it and hands it over.
    EXPECT_TRUE (closed.hidden);
    EXPECT_FALSE (closed.deleted) << "deleted at the click";
    EXPECT_EQ (closed.steps, 0) << "taken apart inside the click";
    EXPECT_EQ (graph.getNumOpenWindows(), 1);
    EXPECT_EQ (graph.getNumClosingWindows(), 1);

    // A window that is no longer open is not closed twice.
    graph.closeWindow (generic);
    EXPECT_EQ (graph.getNumClosingWindows(), 1);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumClosingWindows() == 0; }));
    EXPECT_TRUE (closed.deleted);
    EXPECT_EQ (closed.steps, LoggedWindow::stepsToTakeApart);

    // The node's other window stays open, untouched.
    EXPECT_FALSE (other.hidden);
    EXPECT_FALSE (other.deleted);
    EXPECT_EQ (other.steps, 0);
    EXPECT_EQ (graph.getNumOpenWindows(), 1);
}
