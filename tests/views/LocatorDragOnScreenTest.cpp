#include <gtest/gtest.h>

#include "WaveformTestSupport.h"
#include "gui/MouseTestSupport.h"
#include "views/waveform/PlayPlanActionAssociatedWaveformViewContainerAndLocaters.h"

#include <cmath>

using namespace plakoris::test;

// Needs the X display: the view is a window on the desktop and the drag arrives as the
// windowing system's mouse events through its peer.
TEST (LocatorDragOnScreen, ALocatorDragSendsItsChangeMessageAndADragBesideItZooms)
{
    struct Listener : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }
        juce::Array<juce::ChangeBroadcaster*> sources;
    };

    WaveformColours colours;
    PoolWithFiles files;
    const int id = files.addFile ("screen.wav", 1, 44100, 44100.0, [] (int, int i) { return sineOf (0.5f, i); });
    VxLib::PlayPlanAction item (VxLib::PlayPlanAction::PlaySampleAction);
    item.codeNum = id;
    item.startPosition = 0.25;
    item.endPosition = 0.75;

    Listener listener;
    VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters view;
    view.setBounds (40, 900, 601, 223); // views of 600 x 200
    view.showItem (*files.pool, item, colours.backgroundRef, colours.ramRef, colours.notInRamRef, &listener);
    view.addToDesktop (0);
    view.setVisible (true);
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    runMessageLoopFor (100);

    auto* left = view.getLeftLocator();
    ASSERT_EQ (left->getX() + left->getLineX(), 150);

    // Grab the "L" handle 5 pixels right of its line, drag 100 pixels right and 30 down.
    sendPeerDrag (*peer, { 155.0f, 10.0f }, { 255.0f, 40.0f });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! listener.sources.isEmpty(); }));

    EXPECT_EQ (listener.sources.getLast(), left);
    EXPECT_NEAR (left->getCuePosition(), 250.0 / 600.0, 1e-12);
    EXPECT_EQ (left->getX() + left->getLineX(), 250);
    EXPECT_EQ (view.getRightLocator()->getCuePosition(), 0.75);
    EXPECT_EQ (view.getCueLayer()->getDraggedCuePoint(), nullptr) << "the release ends the drag";
    EXPECT_EQ (view.getVisibleLength(), 1.0) << "the drag went to the cue layer, not the zoom layer";

    // A drag upwards from empty space falls through the cue layer to the zoom layer.
    sendPeerDrag (*peer, { 300.0f, 150.0f }, { 300.0f, 30.0f });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view.getVisibleLength() < 1.0; }));
    EXPECT_NEAR (view.getVisibleLength(), std::pow (0.0001, 0.8 * 120.0 / 600.0), 0.002);
    EXPECT_NEAR (view.getVisibleStart() + 0.5 * view.getVisibleLength(), 0.5, 0.002) << "zoomed around the clicked point";
    EXPECT_NEAR (left->getCuePosition(), 250.0 / 600.0, 1e-12) << "the locator stays";

    view.removeFromDesktop();
}
