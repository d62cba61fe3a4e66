// Closed plug-in windows leave the screen at once and are taken apart one step per turn of
// the message loop, which serves what came meanwhile between two steps; a window whose node
// gets a new one, or every window at shutdown, goes at once.

#include "hosting/views/PluginWindowTeardown.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using plakoris::test::runMessageLoopUntil;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
/** What happened to one window: hidden, each step taken (with the number of messages the
    loop had served by then), deleted. */
struct WindowLog
{
    bool hidden = false, deleted = false;
    std::vector<int> messagesServedAtEachStep;
};

/** A window that takes `steps` steps to take apart and notes them in its log. */
class SteppedWindow : public PluginGraph::NodeWindow
{
public:
    SteppedWindow (NodeID node, int steps, WindowLog& l, const int& served)
        : NodeWindow (node, PluginWindowType::Normal), stepsLeft (steps), log (l), messagesServed (served)
    {
    }

    ~SteppedWindow() override { log.deleted = true; }

    void bringToFront() override {}
    void hideForClosing() override { log.hidden = true; }

    bool takeApartStep() override
    {
        log.messagesServedAtEachStep.push_back (messagesServed);
        return --stepsLeft > 0;
    }

private:
    int stepsLeft;
    WindowLog& log;
    const int& messagesServed;
};

/** Stands in for input: a thread posts a message every millisecond, as the display's
    events arrive from outside; the message thread counts those it served. */
struct BusyInput
{
    BusyInput()
    {
        poster = std::thread ([this]
        {
            while (! stop.load())
            {
                juce::MessageManager::callAsync ([this, alive = alive] {
                    if (*alive)
                        ++served;
                });
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~BusyInput()
    {
        stop.store (true);
        poster.join();
        *alive = false;
    }

    int served = 0;  // message thread only

private:
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::atomic<bool> stop { false };
    std::thread poster;
};
} // namespace

TEST (PluginWindowTeardown, AClosedWindowLeavesAtOnceAndGoesInStepsWithInputServedBetweenThem)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    BusyInput input;
    PluginWindowTeardown teardown;
    WindowLog first, second;
    constexpr int firstSteps = 6, secondSteps = 3;

    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), firstSteps, first, input.served));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (2), secondSteps, second, input.served));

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
    const int served = 0;
    PluginWindowTeardown teardown;
    WindowLog ofOne, ofTwo, alsoOfOne;

    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), 100, ofOne, served));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (2), 100, ofTwo, served));
    teardown.add (std::make_unique<SteppedWindow> (NodeID (1), 100, alsoOfOne, served));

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
