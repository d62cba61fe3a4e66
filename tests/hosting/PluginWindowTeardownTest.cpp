// Closed plug-in windows leave the screen at once and are taken apart one step per turn of
// the message loop, which serves what came meanwhile between two steps; a window whose node
// gets a new one, or every window at shutdown, goes at once.

#include "hosting/views/PluginWindowTeardown.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using plakoris::test::runMessageLoopUntil;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
/** Stands in for input that arrives while windows come apart: each post leaves one message
    in the queue, which counts itself when the message thread serves it. A message posted
    by a step is served before the next step only if the loop got a turn between the two. */
struct Input
{
    ~Input() { *alive = false; }

    void post()
    {
        juce::MessageManager::callAsync ([this, alive = alive] {
            if (*alive)
                ++served;
        });
    }

    int served = 0;  // message thread only

private:
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

/** What happened to one window: hidden, each step taken (with the number of messages the
    loop had served by then), deleted. */
struct WindowLog
{
    bool hidden = false, deleted = false;
    std::vector<int> messagesServedAtEachStep;
};

/** A window that takes `steps` steps to take apart and notes them in its log. */
class SteppedWindow : public NodeWindow
{
public:
    SteppedWindow (NodeID node, int steps, WindowLog& l, Input& i)
        : NodeWindow (node, PluginWindowType::Normal), stepsLeft (steps), log (l), input (i)
    {
    }

    ~SteppedWindow() override { log.deleted = true; }

    void bringToFront() override {}
    void hideForClosing() override { log.hidden = true; }

    bool takeApartStep() override
    {
        log.messagesServedAtEachStep.push_back (input.served);
        input.post();
        return --stepsLeft > 0;
    }

private:
    int stepsLeft;
    WindowLog& log;
    Input& input;
};

} // namespace

TEST (PluginWindowTeardown, AClosedWindowLeavesAtOnceAndGoesInStepsWithInputServedBetweenThem)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Input input;
    PluginWindowTeardown teardown;
    WindowLog first, second;
    constexpr int firstSteps = 6, secondSteps = 3;

    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), firstSteps, first, input));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (2), secondSteps, second, input));
    input.post();  // what arrived with the close

    // Nothing of either is taken apart inside the close: only hidden.
    EXPECT_TRUE (first.hidden);
    EXPECT_TRUE (second.hidden);
    EXPECT_TRUE (first.messagesServedAtEachStep.empty());
    EXPECT_FALSE (first.deleted);
    EXPECT_EQ (teardown.size(), 2);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return teardown.size() == 0; }));
    EXPECT_TRUE (first.deleted);
    EXPECT_TRUE (second.deleted);
    ASSERT_EQ ((int) first.messagesServedAtEachStep.size(), firstSteps);
    ASSERT_EQ ((int) second.messagesServedAtEachStep.size(), secondSteps);

    // One window after the other, first in first, and the loop served input before the
    // first step and between every two.
    std::vector<int> steps = first.messagesServedAtEachStep;
    steps.insert (steps.end(), second.messagesServedAtEachStep.begin(), second.messagesServedAtEachStep.end());
    EXPECT_GT (steps.front(), 0);

    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GT (steps[i], steps[i - 1]) << "no input served between steps " << i - 1 << " and " << i;
}

TEST (PluginWindowTeardown, ANodesClosingWindowsAndAllAtShutdownGoAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Input input;
    PluginWindowTeardown teardown;
    WindowLog ofOne, ofTwo, alsoOfOne;

    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), 100, ofOne, input));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (2), 100, ofTwo, input));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), 100, alsoOfOne, input));

    teardown.deleteWindowsOf (NodeID (1));
    EXPECT_TRUE (ofOne.deleted);
    EXPECT_TRUE (alsoOfOne.deleted);
    EXPECT_FALSE (ofTwo.deleted);
    EXPECT_EQ (teardown.size(), 1);

    teardown.deleteAll();
    EXPECT_TRUE (ofTwo.deleted);
    EXPECT_EQ (teardown.size(), 0);
    EXPECT_TRUE (ofOne.messagesServedAtEachStep.empty() && ofTwo.messagesServedAtEachStep.empty()
                 && alsoOfOne.messagesServedAtEachStep.empty())
        << "taken apart in steps instead of at once";
}
