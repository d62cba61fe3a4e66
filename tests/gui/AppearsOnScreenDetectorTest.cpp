/*
 * Runs a detector against real components on the desktop and counts how often it reports that its
 * component came on screen. Each row of a table sets the starting visibilities and a list of
 * steps, and one parameterised test plays the steps, letting the message loop run for the
 * detector's delay after each. The count must stay put right after a change and may move only once
 * the delayed check has run. Two further tests delete the component or the detector while a check
 * is pending.
 */
#include <gtest/gtest.h>

#include "gui/AppearsOnScreenDetector.h"
#include "support/TestHelpers.h"

#include <functional>
#include <vector>

using namespace plakoris::test;

namespace
{
struct CountingDetector : public VxLib::AppearsOnScreenDetector
{
    using AppearsOnScreenDetector::AppearsOnScreenDetector;
    void appearedOnScreen() override { ++appearances; }
    int appearances = 0;
};

/** A window on the desktop holding a panel that holds the watched component. */
struct Scene
{
    Scene()
    {
        window.setBounds (100, 100, 300, 200);
        panel.setBounds (0, 0, 300, 200);
        watched.setBounds (10, 10, 50, 50);
        // addChildComponent does not make the child visible, so each test decides the visibility
        // of panel and watched itself.
        window.addChildComponent (panel);
        panel.addChildComponent (watched);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~Scene() { window.removeFromDesktop(); }

    // Waits until the window is showing, because watched can only count as showing once its whole
    // parent chain does.
    bool settle()
    {
        return runMessageLoopUntil ([this] { return window.isShowing(); });
    }

    // Destroyed in reverse order, so each child leaves its parent before the parent goes.
    juce::Component window, panel, watched;
};

struct Step
{
    std::function<void (Scene&)> action;
    // Running total since the detector was made, not the gain of this step: show, hide, show reads
    // 1, 1, 2.
    int appearancesAfterwards;
};

struct VisibilityCase
{
    const char* name;
    bool panelVisible, watchedVisible;   // before the detector is made
    std::vector<Step> steps;
};

const auto showWatched = [] (Scene& s) { s.watched.setVisible (true); };
const auto hideWatched = [] (Scene& s) { s.watched.setVisible (false); };
const auto showPanel = [] (Scene& s) { s.panel.setVisible (true); };
const auto hidePanel = [] (Scene& s) { s.panel.setVisible (false); };
// Both changes happen in one call with no turn of the message loop between them, so the pending
// check sees only the final state.
const auto blinkWatched = [] (Scene& s) { s.watched.setVisible (false); s.watched.setVisible (true); };
const auto moveAndResize = [] (Scene& s) { s.watched.setBounds (20, 30, 80, 40); s.panel.setBounds (5, 5, 290, 190); };

const std::vector<VisibilityCase> visibilityCases {
    { "ShownWhileTheParentShows", true, false, { { showWatched, 1 }, { hideWatched, 1 }, { showWatched, 2 } } },
    { "ShownInsideAHiddenParentWaitsForTheParent", false, false,
      { { showWatched, 0 }, { moveAndResize, 0 }, { showPanel, 1 }, { hidePanel, 1 }, { showPanel, 2 } } },
    { "ShowingAtConstructionNeedsAHideFirst", true, true, { { moveAndResize, 0 }, { hideWatched, 0 }, { showWatched, 1 } } },
    { "HiddenAndShownWithinTheDelayIsNoAppearance", true, true, { { blinkWatched, 0 }, { hideWatched, 0 }, { showWatched, 1 } } },
    { "ShownAndHiddenWithinTheDelayIsNoAppearance", true, false,
      { { [] (Scene& s) { s.watched.setVisible (true); s.watched.setVisible (false); }, 0 }, { showWatched, 1 } } },
    { "ABurstOfChangesIsOneCheck", false, false,
      { { [] (Scene& s) { s.watched.setVisible (true); s.panel.setVisible (true); s.panel.setVisible (false); s.panel.setVisible (true); }, 1 } } },
};

class AppearsOnScreenCases : public ::testing::TestWithParam<VisibilityCase> {};
} // namespace

TEST_P (AppearsOnScreenCases, CallsBackOnceEachTimeTheComponentBecomesShowing)
{
    const auto& c = GetParam();
    Scene scene;
    scene.panel.setVisible (c.panelVisible);
    scene.watched.setVisible (c.watchedVisible);
    ASSERT_TRUE (scene.settle());

    CountingDetector detector (scene.watched);
    ASSERT_TRUE (runMessageLoopForTimerTicks (VxLib::AppearsOnScreenDetector::checkDelayMs));
    EXPECT_EQ (detector.appearances, 0);

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const int before = detector.appearances;
        c.steps[i].action (scene);
        EXPECT_EQ (detector.appearances, before) << "step " << i << ": the check waits for the delay";
        const int expected = c.steps[i].appearancesAfterwards;
        // Waits only when a call is due. A timeout is not checked here, since the comparison after
        // the extra ticks reports it.
        if (expected > before)
            runMessageLoopUntil ([&] { return detector.appearances >= expected; });
        // Time enough for a wrong extra call.
        ASSERT_TRUE (runMessageLoopForTimerTicks (VxLib::AppearsOnScreenDetector::checkDelayMs));
        EXPECT_EQ (detector.appearances, expected) << "step " << i;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so
// every row name is one word.
INSTANTIATE_TEST_SUITE_P (Visibility, AppearsOnScreenCases, ::testing::ValuesIn (visibilityCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AppearsOnScreenDetector, AWatchedComponentDeletedBeforeTheCheckIsLeftAlone)
{
    Scene scene;
    auto watched = std::make_unique<juce::Component>();
    scene.panel.setVisible (true);
    scene.panel.addChildComponent (*watched);
    ASSERT_TRUE (scene.settle());

    CountingDetector detector (*watched);
    watched->setVisible (true);
    // Deletes the component with the check still pending, as the loop has not run since
    // setVisible.
    watched.reset();
    ASSERT_TRUE (runMessageLoopForTimerTicks (VxLib::AppearsOnScreenDetector::checkDelayMs));
    EXPECT_EQ (detector.appearances, 0);
}

TEST (AppearsOnScreenDetector, ADetectorDeletedBeforeTheCheckIsNeverCalled)
{
    Scene scene;
    scene.panel.setVisible (true);
    ASSERT_TRUE (scene.settle());

    auto detector = std::make_unique<CountingDetector> (scene.watched);
    scene.watched.setVisible (true);
    detector.reset();
    // A stray timer would call into freed memory under ASan.
    ASSERT_TRUE (runMessageLoopForTimerTicks (VxLib::AppearsOnScreenDetector::checkDelayMs));
    SUCCEED();
}
