/*
 * Checks an overlay whose centred refresh symbol turns on a timer while a wait is in progress. The
 * tests cover its layout and hidden start, the path from a worker's hide request through the
 * message loop to the hidden, upright state, and the symbol's colour following the skin store.
 * Results that arrive asynchronously are checked only after the message loop has run.
 */
#include <gtest/gtest.h>

#include "gui/WaitComponent.h"
#include "support/TestHelpers.h"

#include <thread>

using namespace plakoris::test;

namespace
{
// Counts calls before passing them on, so a test can tell one hide from several that end in the
// same state.
struct CountingWaitComponent : public VxLib::WaitComponent
{
    void hideAndStop() override
    {
        ++hides;
        WaitComponent::hideAndStop();
    }
    int hides = 0;
};
} // namespace

TEST (WaitComponent, CentresItsSymbolAndStartsHidden)
{
    VxLib::WaitComponent overlay;
    EXPECT_FALSE (overlay.isVisible());
    overlay.setBounds (0, 0, 300, 200);
    // A 100 by 100 symbol centred in 300 by 200: x = (300 - 100) / 2 = 100, y = (200 - 100) / 2 =
    // 50.
    EXPECT_EQ (overlay.getRefreshButton().getBounds(), juce::Rectangle<int> (100, 50, 100, 100));
    EXPECT_TRUE (overlay.getRefreshButton().isVisible());
    EXPECT_EQ (overlay.getRefreshButton().findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (overlay.getRefreshButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff000000u);
}

TEST (WaitComponent, HideRequestsFromAWorkerHideItOnceAndPutTheSymbolUpright)
{
    CountingWaitComponent overlay;
    overlay.setBounds (0, 0, 300, 200);
    overlay.showAndStart();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.getRefreshButton().isTimerRunning());
    EXPECT_EQ (overlay.getRefreshButton().getTimerInterval(), 40);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return overlay.getRefreshButton().getRotationAngle() > 0.0f; }));

    // Five triggers are pending before the message loop runs again, and they must merge into a
    // single hideAndStop() call.
    std::thread worker ([&] { for (int i = 0; i < 5; ++i) overlay.triggerAsyncUpdate(); });
    worker.join();
    EXPECT_TRUE (overlay.isVisible()) << "hidden only on the message thread";

    runMessageLoopFor (30);
    EXPECT_EQ (overlay.hides, 1);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.getRefreshButton().isTimerRunning());
    EXPECT_EQ (overlay.getRefreshButton().getRotationAngle(), 0.0f);
    EXPECT_TRUE (overlay.getRefreshButton().getSymbolTransform().isIdentity());

    // A hide request while nothing turns only hides.
    overlay.setVisible (true);
    overlay.hideAndStop();
    EXPECT_FALSE (overlay.isVisible());
}

TEST (WaitComponent, FollowsTheSkinsTextColourAlsoWhileHidden)
{
    VxLib::WaitComponent overlay;
    VxLib::SkinDb::SharedSkinStore store;
    auto& entry = store->findOrCreateColourEntry (VxLib::SkinColourIds::FlatDesign_Text);
    const auto previous = entry.colourInitialized;
    entry.colour = juce::Colour (0xff3366cc);
    entry.colourInitialized = true;
    store->applyAndNotify();

    EXPECT_FALSE (overlay.isVisible());
    runMessageLoopFor (20);
    EXPECT_EQ (overlay.getRefreshButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff3366ccu);

    entry.colourInitialized = previous;
    store->applyAndNotify();
    runMessageLoopFor (20);
}
