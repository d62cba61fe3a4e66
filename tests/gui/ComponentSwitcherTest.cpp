#include <gtest/gtest.h>

#include "gui/ComponentSwitcher.h"
#include "support/TestHelpers.h"

using namespace plakoris::test;

namespace
{
/** JUCE's timer thread counts a new timer down from its own last wake-up, so a timer
    started after a long idle spell fires early. A quick timer keeps the thread awake,
    so the switcher's 185 ms come out as 185 ms. */
struct KeepTimerThreadAwake : public juce::Timer
{
    KeepTimerThreadAwake() { startTimer (5); }
    ~KeepTimerThreadAwake() override { stopTimer(); }
    void timerCallback() override {}
};

struct SwitcherFixture : public ::testing::Test
{
    SwitcherFixture()
    {
        editor.setSize (400, 300);
        for (auto* p : { &pageA, &pageB, &origin })
            editor.addChildComponent (p);
        origin.setBounds (10, 250, 40, 20);
        origin.setVisible (true);
        switcher.addComponent (&pageA, nullptr);
        switcher.addComponent (&pageB, &origin);
        switcher.setItemBounds (&pageA, { 20, 40, 200, 100 });
        switcher.setItemBounds (&pageB, { 50, 60, 120, 80 });
    }

    void waitForLayoutPass()
    {
        const int before = switcher.getLayoutPassCount();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return switcher.getLayoutPassCount() > before; }));
    }

    KeepTimerThreadAwake awake;
    juce::Component editor, pageA, pageB, origin;
    VxLib::ComponentSwitcher switcher;
};
} // namespace

TEST_F (SwitcherFixture, ShowingFadesInFromTheTopEdgeOrTheOrigin)
{
    switcher.showComponent (&pageA);
    EXPECT_EQ (switcher.getCurrentComponent(), &pageA);
    EXPECT_TRUE (pageA.isVisible());
    EXPECT_TRUE (switcher.getAnimator().isAnimating (&pageA));
    EXPECT_EQ (pageA.getBounds(), juce::Rectangle<int> (20, 0, 200, 100)) << "starts at the top edge";
    EXPECT_EQ (pageA.getAlpha(), 0.0f);
    waitForLayoutPass();
    EXPECT_EQ (pageA.getBounds(), juce::Rectangle<int> (20, 40, 200, 100));
    EXPECT_EQ (pageA.getAlpha(), 1.0f);

    // Another page: A fades out towards the top edge, B grows out of its origin.
    switcher.showComponent (&pageB);
    EXPECT_EQ (pageB.getBounds(), origin.getBounds());
    EXPECT_TRUE (switcher.getAnimator().isAnimating (&pageA));
    EXPECT_EQ (switcher.getAnimator().getComponentDestination (&pageA), juce::Rectangle<int> (20, 0, 200, 100));
    waitForLayoutPass();
    EXPECT_FALSE (pageA.isVisible());
    EXPECT_TRUE (pageB.isVisible());
    EXPECT_EQ (pageB.getBounds(), juce::Rectangle<int> (50, 60, 120, 80));
}

TEST_F (SwitcherFixture, ASecondShowOfTheSamePageHidesIt)
{
    switcher.showComponent (&pageB);
    waitForLayoutPass();
    switcher.showComponent (&pageB);
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
    EXPECT_EQ (switcher.getAnimator().getComponentDestination (&pageB), origin.getBounds()) << "shrinks into its origin";
    waitForLayoutPass();
    EXPECT_FALSE (pageB.isVisible());

    // Without an origin the page stays put until the layout pass hides it.
    switcher.showComponent (&pageA);
    waitForLayoutPass();
    switcher.showComponent (&pageA);
    EXPECT_FALSE (switcher.getAnimator().isAnimating (&pageA));
    EXPECT_TRUE (pageA.isVisible());
    waitForLayoutPass();
    EXPECT_FALSE (pageA.isVisible());

    // Null with nothing shown: nothing changes, a layout pass still follows.
    switcher.showComponent (nullptr);
    waitForLayoutPass();
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
}

TEST_F (SwitcherFixture, TwoQuickCallsRunOneLayoutPassAfterTheLast)
{
    const int before = switcher.getLayoutPassCount();
    switcher.showComponent (&pageA);
    runMessageLoopFor (60);  // a fixed window, well inside the delay: the second call must come later
    EXPECT_EQ (switcher.getLayoutPassCount(), before) << "the first call's pass has not run yet";
    switcher.showComponent (&pageB);
    EXPECT_EQ (switcher.getTimerInterval(), VxLib::ComponentSwitcher::layoutDelayMs) << "restarted by the second call";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return switcher.getLayoutPassCount() > before; }));
    ASSERT_TRUE (runMessageLoopForTimerTicks (VxLib::ComponentSwitcher::layoutDelayMs));
    EXPECT_EQ (switcher.getLayoutPassCount(), before + 1);
    EXPECT_FALSE (switcher.isTimerRunning());
}

TEST_F (SwitcherFixture, BoundsPagesWithoutBoundsAndPagesNeverAdded)
{
    juce::Component noBounds;
    editor.addChildComponent (noBounds);
    switcher.addComponent (&noBounds, nullptr);
    switcher.showComponent (&noBounds);
    waitForLayoutPass();
    EXPECT_TRUE (noBounds.isVisible());
    EXPECT_EQ (noBounds.getBounds(), juce::Rectangle<int>()) << "shown with size zero";

    // setItemBounds on a hidden page waits for its next showing; on the shown page it moves it.
    switcher.setItemBounds (&pageA, { 1, 2, 30, 40 });
    EXPECT_FALSE (pageA.isVisible());
    EXPECT_NE (pageA.getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
    switcher.setItemBounds (&noBounds, { 5, 6, 70, 80 });
    EXPECT_EQ (noBounds.getBounds(), juce::Rectangle<int> (5, 6, 70, 80));
    switcher.showComponent (&pageA);
    waitForLayoutPass();
    EXPECT_EQ (pageA.getBounds(), juce::Rectangle<int> (1, 2, 30, 40));

    // A page never added becomes current and comes to the front, unmoved and unfaded, and the
    // layout pass hides every registered page.
    juce::Component stranger;
    editor.addChildComponent (stranger);
    stranger.setBounds (7, 7, 7, 7);
    switcher.showComponent (&stranger);
    EXPECT_EQ (switcher.getCurrentComponent(), &stranger);
    EXPECT_EQ (editor.getChildren().getLast(), &stranger);
    EXPECT_FALSE (stranger.isVisible());
    EXPECT_EQ (stranger.getBounds(), juce::Rectangle<int> (7, 7, 7, 7));
    waitForLayoutPass();
    EXPECT_FALSE (pageA.isVisible());
    EXPECT_FALSE (noBounds.isVisible());
    EXPECT_FALSE (stranger.isVisible());

    // Null page: the bounds go to items whose page is gone.
    {
        auto gone = std::make_unique<juce::Component>();
        switcher.addComponent (gone.get(), nullptr);
    }
    switcher.setItemBounds (nullptr, { 9, 9, 9, 9 });
    EXPECT_EQ (switcher.getItems().getLast()->bounds, juce::Rectangle<int> (9, 9, 9, 9));
    EXPECT_EQ (switcher.getItems()[0]->bounds, juce::Rectangle<int> (1, 2, 30, 40));
}

TEST_F (SwitcherFixture, ADetachablePageCarriesTheButtonsAndMovesIntoAWindow)
{
    editor.setBounds (100, 100, 400, 300);
    editor.addToDesktop (0);
    editor.setVisible (true);
    switcher.setDetachable (&pageA, true);
    switcher.showComponent (&pageA);
    waitForLayoutPass();
    EXPECT_EQ (switcher.closeButton.getParentComponent(), &pageA);
    EXPECT_EQ (switcher.closeButton.getBounds(), juce::Rectangle<int> (200 - 20, 5, 15, 15));
    EXPECT_EQ (switcher.detachButton.getBounds(), juce::Rectangle<int> (200 - 35, 5, 15, 15));
    EXPECT_TRUE (switcher.closeButton.getProperties().contains ("__QLayout_Ignore__"));

    switcher.buttonClicked (&switcher.detachButton);
    auto* window = switcher.getItems()[0]->window.get();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getContentComponent(), &pageA);
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
    EXPECT_EQ (switcher.closeButton.getParentComponent(), nullptr) << "the buttons stay behind";

    // Showing a detached page only brings its window up; closing the window returns it hidden.
    switcher.showComponent (&pageA);
    EXPECT_EQ (switcher.getCurrentComponent(), nullptr);
    window->closeButtonPressed();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return switcher.getItems()[0]->window == nullptr; }));
    EXPECT_EQ (pageA.getParentComponent(), &editor);
    EXPECT_FALSE (pageA.isVisible());
    editor.removeFromDesktop();
}

TEST (PreventKeyboardFocus, ReachesEveryDescendantButNotTheComponent)
{
    juce::Component top, child, grandChild;
    top.addAndMakeVisible (child);
    child.addAndMakeVisible (grandChild);
    for (auto* c : { &top, &child, &grandChild })
        c->setWantsKeyboardFocus (true);
    VxLib::preventKeyboardFocusRecursively (&top);
    EXPECT_TRUE (top.getWantsKeyboardFocus());
    EXPECT_FALSE (child.getWantsKeyboardFocus());
    EXPECT_FALSE (grandChild.getWantsKeyboardFocus());
    EXPECT_FALSE (grandChild.getMouseClickGrabsKeyboardFocus());
    VxLib::preventKeyboardFocusRecursively (nullptr);
}
