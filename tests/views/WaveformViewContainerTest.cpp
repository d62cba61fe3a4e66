/*
 * Tests the container that shows a window of an audio file through stacked views, with a scroll
 * bar and a zoom slider to move it. Start and length are fractions of the file, and the window is
 * never shorter than 0.0001. The tests move the window by direct calls, through the controls or by
 * dragging, and let the message loop run before they read it back, because the controls report
 * asynchronously. Views are made with new and handed over to the container, which deletes a view
 * when another takes its index.
 */
#include <gtest/gtest.h>

#include "gui/MouseTestSupport.h"
#include "support/TestHelpers.h"
#include "views/waveform/WaveformViewContainer.h"

#include <cmath>

using VxLib::WaveformViewContainer;
using VxLib::WaveformViewContainerDraggingComponent;
using namespace plakoris::test;

namespace
{
// A view that counts the hooks it gets.
struct CountingView : public juce::Component, public VxLib::ZoomableWaveformViewModel
{
    void visibleRangeChanged() override { ++hooks; }
    int hooks = 0;
};

struct ChangeCounter : public juce::ChangeListener
{
    // A ChangeBroadcaster merges messages that are still pending, so this counts deliveries and
    // not calls. The tests settle after each change to keep the two equal.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Lets the scroll bar's and slider's asynchronous notifications arrive.
void settle()
{
    runMessageLoopFor (30);
}
} // namespace

TEST (WaveformViewContainer, SetVisibleRangeLimitsTheWindowToTheFile)
{
    struct Case
    {
        double start, length, expectedStart, expectedLength;
    };

    // The length is brought into 0.0001 to 1 and the start gives way to it: 0.1 from 0.95 would
    // end at 1.05, so the window starts at 0.9 and keeps its length.
    const Case cases[] = {
        { 0.5, 2.0, 0.0, 1.0 },
        { -0.2, 0.5, 0.0, 0.5 },
        { 1.3, 0.2, 0.8, 0.2 },
        { 0.2, 0.00001, 0.2, 0.0001 },
        { 0.95, 0.1, 0.9, 0.1 },
        { 0.25, 0.5, 0.25, 0.5 },
        { 0.0, 0.0, 0.0, 0.0001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.length));
        WaveformViewContainer container;
        container.setVisibleRange (c.start, c.length);
        EXPECT_NEAR (container.getVisibleStart(), c.expectedStart, 1e-12);
        EXPECT_NEAR (container.getVisibleLength(), c.expectedLength, 1e-12);
        EXPECT_GE (container.getVisibleStart(), 0.0);
        // The margin allows for rounding in the sum, as with 0.8 + 0.2.
        EXPECT_LE (container.getVisibleStart() + container.getVisibleLength(), 1.0 + 1e-12);
    }
}

TEST (WaveformViewContainer, EqualValuesCallNoHookAndSendNoMessage)
{
    WaveformViewContainer container;
    auto* view = new CountingView();
    container.setView (view, 0);
    ChangeCounter counter;
    container.addChangeListener (&counter);
    // Adding the view may have caused notifications of its own. They are let through before the
    // counters go back to zero.
    settle();
    view->hooks = 0;
    counter.changes = 0;

    container.setVisibleRange (0.25, 0.5);
    settle();
    EXPECT_EQ (view->hooks, 1);
    EXPECT_EQ (counter.changes, 1);

    container.setVisibleRange (0.25, 0.5);
    settle();
    EXPECT_EQ (view->hooks, 1) << "a repeated range calls no hook";
    EXPECT_EQ (counter.changes, 1) << "a repeated range sends no change message";
    // The counter is destroyed before the container, being declared after it, so it has to be
    // taken off the list first.
    container.removeChangeListener (&counter);
}

TEST (WaveformViewContainer, SetViewIgnoresUnsuitableViewsAndReplacesByIndex)
{
    WaveformViewContainer container;
    // Not a ZoomableWaveformViewModel, so the container has to refuse it. It lives on the stack
    // and must not be owned by anyone.
    juce::Component plain;
    container.setView (nullptr, 0);
    container.setView (&plain, 0);
    EXPECT_EQ (container.getNumViews(), 0);

    auto* first = new CountingView();
    // Becomes null when the view is deleted, which a plain pointer could not show.
    juce::Component::SafePointer<juce::Component> firstWatch (first);
    container.setView (first, 0);
    // Setting the same view at its own index again must not delete it as if it were being
    // replaced.
    container.setView (first, 0);
    EXPECT_EQ (container.getNumViews(), 1);
    EXPECT_EQ (first->getContainer(), &container);

    auto* top = new CountingView();
    // With one view present, index 7 comes down to index 1.
    container.setView (top, 7);
    EXPECT_EQ (container.getNumViews(), 2) << "an index past the end appends";
    EXPECT_EQ (container.getView (1), top);
    EXPECT_GT (container.getIndexOfChildComponent (top), container.getIndexOfChildComponent (first)) << "higher indexes lie on top";

    container.setView (new CountingView(), 0);
    EXPECT_EQ (firstWatch.getComponent(), nullptr) << "the replaced view is deleted";
}

TEST (WaveformViewContainer, LayoutAtSeveralSizes)
{
    struct Case
    {
        int width, height;
        // At 400 x 200, W' is 399 and B is 119 after integer division, so the scroll bar gets the
        // remaining 280. The views end at 177, three pixels above the scroll bar at 180.
        juce::Rectangle<int> scrollBar, zoom, right, view;
    };

    // Scroll bar 20 high, right slider 1 wide; W' = W - 1, B = 3 W' / 10.
    const Case cases[] = {
        { 400, 200, { 0, 180, 280, 20 }, { 280, 180, 119, 20 }, { 399, 0, 1, 180 }, { 0, 0, 399, 177 } },
        { 1001, 300, { 0, 280, 700, 20 }, { 700, 280, 300, 20 }, { 1000, 0, 1, 280 }, { 0, 0, 1000, 277 } },
        { 101, 40, { 0, 20, 70, 20 }, { 70, 20, 30, 20 }, { 100, 0, 1, 20 }, { 0, 0, 100, 17 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        WaveformViewContainer container;
        auto* below = new CountingView();
        auto* above = new CountingView();
        container.setView (below, 0);
        container.setView (above, 1);
        container.setSize (c.width, c.height);

        EXPECT_EQ (container.getScrollBar().getBounds(), c.scrollBar);
        EXPECT_EQ (container.getZoomSlider().getBounds(), c.zoom);
        EXPECT_EQ (container.getRightSlider().getBounds(), c.right);
        EXPECT_EQ (below->getBounds(), c.view);
        // Both views fill the same area, so they lie over each other instead of sharing the space.
        EXPECT_EQ (above->getBounds(), c.view);
        EXPECT_EQ (container.getZoomSlider().getName(), "ZoomSliderBottom");
        EXPECT_EQ (container.getRightSlider().getName(), "zoomSliderRight");
    }
}

TEST (WaveformViewContainer, ZoomSliderAndScrollBarMoveTheRange)
{
    WaveformViewContainer container;
    container.setView (new CountingView(), 0);
    container.setSize (400, 200);
    settle();

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // The steps run on one container, so each expected range builds on the one before.
        double start, length;
    };

    // The length is 0.0001 to the power of the slider value, so 0.5 gives 0.01, and the middle of
    // the window stays put. In the fifth step the slider rounds 0.0602 to 0.06, a length of about
    // 0.575. Around the middle at 0.205 that would start below 0, so the start becomes 0.
    const Step steps[] = {
        { "zoom slider at 1: one ten-thousandth, centred", [&] { container.getZoomSlider().setValue (1.0, juce::sendNotificationSync); }, 0.49995, 0.0001 },
        { "zoom slider at 0: the whole file", [&] { container.getZoomSlider().setValue (0.0, juce::sendNotificationSync); }, 0.0, 1.0 },
        { "zoom slider at 0.5: a hundredth, centred", [&] { container.getZoomSlider().setValue (0.5, juce::sendNotificationSync); }, 0.495, 0.01 },
        { "scroll bar moved", [&] { container.getScrollBar().setCurrentRangeStart (0.2, juce::sendNotificationSync); }, 0.2, 0.01 },
        { "zoom out near the start stays inside the file", [&] { container.getZoomSlider().setValue (0.0602, juce::sendNotificationSync); }, 0.0, std::pow (0.0001, 0.06) },
        { "right slider changes nothing", [&] { container.getRightSlider().setValue (0.3, juce::sendNotificationSync); }, 0.0, std::pow (0.0001, 0.06) },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        settle();
        EXPECT_NEAR (container.getVisibleStart(), step.start, 1e-9);
        EXPECT_NEAR (container.getVisibleLength(), step.length, 1e-9);
        // The scroll bar has to follow whichever control moved the range.
        EXPECT_NEAR (container.getScrollBar().getCurrentRangeStart(), step.start, 1e-9);
        EXPECT_NEAR (container.getScrollBar().getCurrentRangeSize(), step.length, 1e-9);
    }
}

TEST (WaveformViewContainer, DragZoomsAroundTheClickedPointAndPans)
{
    struct Case
    {
        const char* what;
        double startBefore, lengthBefore;
        float downX, dx, dy;
        double start, length;
    };

    // A 400-pixel view; dy = -200 is half the width up: zoom exponent +0.4.
    const double l04 = std::pow (0.0001, 0.4);
    // Zooming keeps the file position under the mouse: at a quarter of the view, start + length *
    // 0.25 is the same before and after.
    const double l08 = std::pow (0.0001, 0.8);
    // Panning by 100 of 400 pixels moves the window by a quarter of its length, here 0.05. Panning
    // past the end differs from setVisibleRange(): the start moves on to 0.9 and the length is cut
    // from 0.2 to 0.1, instead of the start being held back.
    const Case cases[] = {
        { "zoom in around the middle", 0.0, 1.0, 200.0f, 0.0f, -200.0f, 0.5 - l04 * 0.5, l04 },
        { "zoom in around the left quarter", 0.0, 1.0, 100.0f, 0.0f, -200.0f, 0.25 - l04 * 0.25, l04 },
        { "zoom out around a point", 0.3, l08, 100.0f, 0.0f, 200.0f, 0.3 + (l08 - l04) * 0.25, l04 },
        { "zoom out beyond the file shows it all", 0.0, 0.5, 200.0f, 0.0f, 800.0f, 0.0, 1.0 },
        { "pan left by a quarter of the view", 0.4, 0.2, 200.0f, -100.0f, 0.0f, 0.45, 0.2 },
        { "pan right by a quarter of the view", 0.4, 0.2, 200.0f, 100.0f, 0.0f, 0.35, 0.2 },
        { "pan past the start keeps the right edge", 0.1, 0.2, 200.0f, 200.0f, 0.0f, 0.0, 0.2 },
        { "pan past the end ends the window at the end", 0.7, 0.2, 200.0f, -400.0f, 0.0f, 0.9, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WaveformViewContainer container;
        auto* dragger = new WaveformViewContainerDraggingComponent();
        container.setView (dragger, 0);
        // One pixel goes to the right slider, and 23 to the scroll bar and the gap above it.
        container.setSize (401, 223); // views 400 x 200
        ASSERT_EQ (dragger->getWidth(), 400);
        // The starting range is set through the scroll bar with a synchronous notification, so the
        // container takes it over as if the user had moved the bar.
        container.getScrollBar().setCurrentRange (c.startBefore, c.lengthBefore, juce::sendNotificationSync);
        settle();
        ASSERT_NEAR (container.getVisibleLength(), c.lengthBefore, 1e-12);

        const juce::Point<float> down (c.downX, 100.0f);
        dragger->mouseDown (mouseEvent (*dragger, down));
        // The event carries the mouse-down point as well, so its distance from the start of the
        // drag is exactly dx, dy.
        dragger->mouseDrag (mouseEvent (*dragger, down + juce::Point<float> (c.dx, c.dy), juce::ModifierKeys::leftButtonModifier, down));
        settle();

        // The zoom slider's steps of 0.001 recentre by a hair when it reports back.
        EXPECT_NEAR (container.getVisibleLength(), c.length, c.length * 0.003);
        // The tolerance grows with the window, so a narrow window is held to its position as
        // strictly as a wide one.
        EXPECT_NEAR (container.getVisibleStart(), c.start, c.length * 0.003 + 1e-9);
        EXPECT_LE (container.getVisibleStart() + container.getVisibleLength(), 1.0 + 1e-12);
    }
}

TEST (WaveformViewContainer, DragUpFromTheWholeFileKeepsTheClickedPointUnderTheMouse)
{
    WaveformViewContainer container;
    auto* dragger = new WaveformViewContainerDraggingComponent();
    container.setView (dragger, 0);
    container.setSize (401, 223);
    settle();

    const juce::Point<float> down (200.0f, 50.0f);
    dragger->mouseDown (mouseEvent (*dragger, down));
    // The mouse ends above the top of the view, 200 pixels up from where it went down, as can
    // happen in a real drag.
    dragger->mouseDrag (mouseEvent (*dragger, { 200.0f, -150.0f }, juce::ModifierKeys::leftButtonModifier, down));
    settle();

    // An exponent of 0.4 gives a length of about 0.0251. Half of it on each side of the clicked
    // middle, 0.5, makes 0.487 to 0.513.
    EXPECT_NEAR (container.getVisibleStart(), 0.487, 0.001);
    EXPECT_NEAR (container.getVisibleStart() + container.getVisibleLength(), 0.513, 0.001);
    // The zoom slider has to show the zoom reached by dragging, to within half of its 0.001 step.
    EXPECT_NEAR (container.getZoomSlider().getValue(), 0.4, 0.0005);
}
