/*
 * Exercises the page whose eight toggles switch a band's M/S processing per channel pair. State
 * flows both ways: a click writes the toggles into the band's flags, and the band's change message
 * brings the toggles up to date. Those messages arrive asynchronously, so the tests run the
 * message loop between a change and the checks that depend on it. A page switcher shows the page
 * and takes it away again.
 */
#include "CurveTestSupport.h"

#include "../../gui/MouseTestSupport.h"
#include "../../gui/PaintTestSupport.h"
#include "equalizer/editor/MSChannelSwitch.h"
#include "gui/ComponentSwitcher.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace VxLib;
using namespace plakoris::test;

namespace
{
// Counts a broadcaster's messages for as long as it lives; the broadcaster must outlive it. JUCE
// merges change messages that are still pending, so several changes made before the loop runs
// count as one.
struct ChangeCounter : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** An editor stand-in holding the page hidden, registered with a page switcher. */
struct PageFixture
{
    // Without a band the page gets a null pointer but keeps the index; the processor still has
    // that band, so a test can check that it stayed untouched.
    explicit PageFixture (int bandIndex, bool withBand = true)
        : page (withBand ? &processor.getBand (bandIndex) : nullptr, bandIndex, switcher)
    {
        // A cleared band processes the first pair only; the page hears of it by message.
        processor.clearBands();
        runMessageLoopFor (20);
        editor.setSize (600, 500);
        editor.addChildComponent (page);
        switcher.addComponent (&page, &editor);
        page.setBounds (50, 50, 500, 400);
    }

    std::vector<bool> toggles()
    {
        std::vector<bool> states;

        for (int pair = 0; pair < MSChannelSwitch::numPairs; ++pair)
            states.push_back (page.getPairToggle (pair).getToggleState());

        return states;
    }

    // Reads band 6 whatever the page's own index is, so it fits fixtures built with 6.
    std::vector<bool> flags()
    {
        std::vector<bool> states;

        for (int pair = 0; pair < MSChannelSwitch::numPairs; ++pair)
            states.push_back (processor.getBand (6).isMsChannelActive (pair));

        return states;
    }

    // The page's constructor takes a band of the processor and the switcher, so both are declared
    // before it. Destruction runs in reverse and removes the page first.
    EqualizerPlugin processor;
    juce::Component editor;
    ComponentSwitcher switcher;
    MSChannelSwitch page;
};
} // namespace

TEST (MSChannelSwitch, TitleTogglesAndLayout)
{
    PageFixture f (6);

    // Texts count from 1 and the code from 0: band index 6 reads as 7, and pair 0 as "Channel
    // 1/2".
    EXPECT_EQ (f.page.getTitleLabel().getText(), "M/S Processing for Filter Band 7");
    EXPECT_EQ (f.page.getDoneButton().getButtonText(), "Done");

    for (int pair = 0; pair < MSChannelSwitch::numPairs; ++pair)
        EXPECT_EQ (f.page.getPairToggle (pair).getButtonText(),
                   "Channel " + juce::String (2 * pair + 1) + "/" + juce::String (2 * pair + 2));

    // One row each: title, the eight toggles, then "Done" below a wider gap.
    EXPECT_EQ (f.page.getTitleLabel().getBounds(), juce::Rectangle<int> (10, 10, 480, 20));

    // Rows are 20 high with 10 between them. The last toggle, pair 7, spans y 255 to 275, which
    // leaves 35 down to the "Done" button at 310.
    for (int pair = 0; pair < MSChannelSwitch::numPairs; ++pair)
        EXPECT_EQ (f.page.getPairToggle (pair).getBounds(), juce::Rectangle<int> (10, 45 + 30 * pair, 480, 20)) << pair;

    EXPECT_EQ (f.page.getDoneButton().getBounds(), juce::Rectangle<int> (10, 310, 150, 30));

    // Too low a page shrinks its rows to fit.
    f.page.setSize (300, 200);
    // At full size the button ends at 340. Here it must end within the 200 available yet below
    // 150, so the rows shrink without collapsing.
    EXPECT_LE (f.page.getDoneButton().getBoundsInParent().getBottom(), 200);
    EXPECT_GT (f.page.getDoneButton().getBoundsInParent().getBottom(), 150);

    f.page.setSize (500, 400);
    f.page.setVisible (true);
    const auto image = paintComponent ("ms_channel_page", f.page);
    // This point lies below the "Done" button's end at 340, so it shows the bare page: white at 80
    // percent opacity.
    EXPECT_TRUE (coloursClose (image.getPixelAt (250, 395), juce::Colour (0xccffffff), 3)) << image.getPixelAt (250, 395).toString();

    // Dark texts on the light page.
    const auto dark = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.3f; };
    EXPECT_GT (countPixels (image, f.page.getTitleLabel().getBounds(), dark), 30);
    EXPECT_GT (countPixels (image, f.page.getPairToggle (7).getBounds(), dark), 30);
}

TEST (MSChannelSwitch, TogglesAndFlagsAgree)
{
    PageFixture f (6);
    auto& band = f.processor.getBand (6);

    const std::vector<bool> firstOnly { true, false, false, false, false, false, false, false };
    EXPECT_EQ (f.toggles(), firstOnly);
    EXPECT_EQ (f.flags(), firstOnly);

    // Ticking pair 3/4 writes all eight flags: one changes, one change message.
    {
        ChangeCounter messages (band);
        // The synchronous notification runs the click at once; the band's message follows when the
        // loop runs.
        f.page.getPairToggle (1).setToggleState (true, juce::sendNotificationSync);
        runMessageLoopFor (30);

        EXPECT_EQ (f.flags(), (std::vector<bool> { true, true, false, false, false, false, false, false }));
        EXPECT_EQ (messages.count, 1);
    }

    // Clicks that change no flag send nothing.
    {
        ChangeCounter messages (band);
        // Calls the handler without changing the toggle, so the page writes back the flags the
        // band already has.
        f.page.buttonClicked (&f.page.getPairToggle (4));
        runMessageLoopFor (30);
        EXPECT_EQ (messages.count, 0);
    }

    // A change made elsewhere (a restored state) shows without being written back.
    {
        ChangeCounter messages (band);
        // Both flags change before the loop runs, so one message covers them. If the page wrote
        // altered flags back, a second would be counted.
        band.setMsChannelActive (0, false);
        band.setMsChannelActive (7, true);
        runMessageLoopFor (30);

        EXPECT_EQ (f.toggles(), (std::vector<bool> { false, true, false, false, false, false, false, true }));
        EXPECT_EQ (f.flags(), f.toggles());
        EXPECT_EQ (messages.count, 1);
    }
}

TEST (MSChannelSwitch, DoneAndTheBackgroundHandThePageBack)
{
    PageFixture f (0);

    f.switcher.showComponent (&f.page);
    ASSERT_EQ (f.switcher.getCurrentComponent(), &f.page);
    // triggerClick() only posts the click, hence the wait for the switcher to let go of the page.
    f.page.getDoneButton().triggerClick();
    runMessageLoopUntil ([&] { return f.switcher.getCurrentComponent() == nullptr; });
    EXPECT_EQ (f.switcher.getCurrentComponent(), nullptr);

    f.switcher.showComponent (&f.page);
    // A point below the "Done" button, on the page's background. The handler is called directly,
    // so the result is there without running the loop.
    f.page.mouseDown (mouseEvent (f.page, { 250.0f, 390.0f }));
    EXPECT_EQ (f.switcher.getCurrentComponent(), nullptr);
}

TEST (MSChannelSwitch, APageWithoutABandShowsEveryPairOffAndWritesNothing)
{
    PageFixture f (3, false);

    EXPECT_EQ (f.toggles(), std::vector<bool> (8, false));
    // The toggle itself may change; what counts is that the processor's band 3 keeps its flag.
    f.page.getPairToggle (2).setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (f.processor.getBand (3).isMsChannelActive (2));
}
