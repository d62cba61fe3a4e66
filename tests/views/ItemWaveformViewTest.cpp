/*
 * Checks how a sample item's times and positions, given partly in seconds and partly as shares of
 * the file, become six cue points, seven fades and a stack of three views. The tests pass items to
 * showItem and then read the locators, the fade list or painted pixels. Positions on the view are
 * shares of the file from 0 to 1, which the unzoomed view spreads over 600 columns. One pool with
 * two files, a long stereo one and a short mono one, serves the fixture's tests, so switching
 * files also changes the number of waveform rows.
 */
#include <gtest/gtest.h>

#include "WaveformTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "views/waveform/CachedAudioBufferView.h"
#include "views/waveform/PlayPlanActionAssociatedWaveformViewContainerAndLocaters.h"

using VxLib::PlayPlanAction;
using ItemView = VxLib::PlayPlanActionAssociatedWaveformViewContainerAndLocaters;
using namespace plakoris::test;

namespace
{
struct ItemWaveformViewTest : public ::testing::Test
{
    ItemWaveformViewTest()
    {
        view.setSize (601, 223); // views of 600 x 200
        // Ten seconds in two channels of different level, so that a painted row shows which
        // channel it belongs to.
        fileA = files.addFile ("a.wav", 2, 441000, 44100.0, [] (int ch, int i) { return sineOf (ch == 0 ? 0.8f : 0.4f, i); });
        fileB = files.addFile ("b.wav", 1, 100000, 44100.0, [] (int, int i) { return sineOf (0.5f, i); });
    }

    static PlayPlanAction sampleItem (int poolId, double start, double end, double attack = 0.0, double release = 0.0,
                                      double crossFade = 0.0)
    {
        PlayPlanAction item (PlayPlanAction::PlaySampleAction);
        item.codeNum = poolId;
        item.startPosition = start;
        item.endPosition = end;
        item.attackTime = attack;
        item.releaseTime = release;
        item.xFadeTime = crossFade;
        return item;
    }

    void show (const PlayPlanAction& item)
    {
        // The listener is passed with each item, so a change message caused by showing it would
        // reach cueListener. Such messages are posted rather than sent at once, hence the short
        // run of the message loop, which also lets the layout settle before a test reads
        // coordinates.
        view.showItem (*files.pool, item, colours.backgroundRef, colours.ramRef, colours.notInRamRef, &cueListener);
        runMessageLoopFor (30);
    }

    struct Listener : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }
        juce::Array<juce::ChangeBroadcaster*> sources;
    };

    WaveformColours colours;
    PoolWithFiles files;
    int fileA = -1, fileB = -1;
    Listener cueListener;
    // Declared last so that it is destroyed first, while the colours, the pool and the listener
    // handed to showItem still exist.
    ItemView view;
};
} // namespace

TEST_F (ItemWaveformViewTest, TheSixCuePointsStandForTheItemsValues)
{
    struct Case
    {
        const char* what;
        PlayPlanAction item;
        // Expected positions as shares of the file. In the first case 1 s of attack moves 0.25 to
        // 0.35, 2 s of release move 0.75 to 0.95, and 0.5 s of cross-fade put its handles 0.05
        // before the start and the end, at 0.2 and 0.7. A cross-fade of 10 s would be 1.0 of the
        // file, so it is cut to what lies before the start (0.25) or to the section's length (0.1
        // for 0.6 to 0.7). The locators are clamped to 0 and 1, but the fade handles count from
        // the unclamped values: -0.1 plus 0.1 gives 0.
        double left, right, fadeIn, fadeOut, crossStart, crossEnd;
    };

    // File a: 441000 samples at 44100 Hz, so one second is 0.1 of the file.
    const Case cases[] = {
        { "fades and cross-fade", sampleItem (fileA, 0.25, 0.75, 1.0, 2.0, 0.5), 0.25, 0.75, 0.35, 0.95, 0.2, 0.7 },
        { "cross-fade limited by the start", sampleItem (fileA, 0.25, 0.75, 1.0, 2.0, 10.0), 0.25, 0.75, 0.35, 0.95, 0.0, 0.5 },
        { "cross-fade limited by the section", sampleItem (fileA, 0.6, 0.7, 0.0, 0.0, 10.0), 0.6, 0.7, 0.6, 0.7, 0.5, 0.6 },
        { "start at 0: no cross-fade", sampleItem (fileA, 0.0, 0.75, 1.0, 2.0, 0.5), 0.0, 0.75, 0.1, 0.95, 0.0, 0.75 },
        { "start below 0", sampleItem (fileA, -0.1, 0.75, 1.0, 0.0, 0.5), 0.0, 0.75, 0.0, 0.75, 0.0, 0.75 },
        { "release beyond the file's end", sampleItem (fileA, 0.25, 0.75, 0.0, 10.0, 0.0), 0.25, 0.75, 0.25, 1.75, 0.25, 0.75 },
        { "end beyond 1 is shown at 1", sampleItem (fileA, 0.5, 1.2, 0.0, 0.0, 0.0), 0.5, 1.0, 0.5, 1.2, 0.5, 1.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.item);
        // The accessors below return null when the view has no cue points, so the count is checked
        // before they are used.
        ASSERT_EQ (view.getFixedCuePointCount(), 6);
        EXPECT_NEAR (view.getLeftLocator()->getCuePosition(), c.left, 1e-9);
        EXPECT_NEAR (view.getRightLocator()->getCuePosition(), c.right, 1e-9);
        EXPECT_NEAR (view.getFadeInHandle()->getCuePosition(), c.fadeIn, 1e-9);
        EXPECT_NEAR (view.getFadeOutHandle()->getCuePosition(), c.fadeOut, 1e-9);
        EXPECT_NEAR (view.getCrossFadeStartHandle()->getCuePosition(), c.crossStart, 1e-9);
        EXPECT_NEAR (view.getCrossFadeEndHandle()->getCuePosition(), c.crossEnd, 1e-9);

        // Laid out by the layer's command: "L" on its column, a handle beyond the file parked.
        auto* left = view.getLeftLocator();
        // A position maps to a column by truncation, 0.25 to column 150. A position of exactly 1
        // would give 600, one past the last column, and is drawn on 599 instead.
        EXPECT_EQ (left->getX() + left->getLineX(), (int) (c.left * 600.0) - (c.left == 1.0 ? 1 : 0));
        // A handle past the end is moved out of sight: with integer division the expected x is
        // -100 - 40 = -140. This applies to the releases ending at 1.75 and at 1.2.
        if (c.fadeOut > 1.0)
            EXPECT_EQ (view.getFadeOutHandle()->getX(), -100 - 81 / 2);
    }

    EXPECT_TRUE (cueListener.sources.isEmpty()) << "moving to the item's values sends no change message";
}

TEST_F (ItemWaveformViewTest, TheStackHoldsTheFileTheDragLayerAndTheCueLayerWithSevenFades)
{
    // The cross-fade curve is the one thing that differs between the two rounds. A fresh view in
    // each keeps the fades of the first round out of the second.
    for (const bool constantPower : { false, true })
    {
        SCOPED_TRACE (constantPower ? "constant power" : "linear");
        ItemView own;
        own.setSize (601, 223);
        auto item = sampleItem (fileA, 0.25, 0.75, 1.0, 2.0, 0.5);
        item.xFadeConstantPower = constantPower;
        own.showItem (*files.pool, item, colours.backgroundRef, colours.ramRef, colours.notInRamRef, &cueListener);

        ASSERT_EQ (own.getNumViews(), 3);
        ASSERT_NE (own.getBufferView(), nullptr);
        EXPECT_EQ (own.getBufferView()->getPoolItemId(), fileA);
        EXPECT_NE (dynamic_cast<VxLib::WaveformViewContainerDraggingComponent*> (own.getView (1)), nullptr);
        EXPECT_EQ (own.getView (1)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
        auto* layer = own.getCueLayer();
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

        // The order matters, since the fades below refer to their cue points by index into this
        // list: 4 is the left locator, 5 the right one, 2 and 3 are the fade handles, 0 and 1 the
        // cross-fade handles.
        const char* names[] = { "X-Fade", "X-Fade", "Fade-In", "Fade-Out", "L", "R" };
        ASSERT_EQ (layer->getNumCuePoints(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (layer->getCuePoint (i)->getCueName(), names[i]);

        EXPECT_EQ (layer->getCuePoint (4), own.getLeftLocator());
        EXPECT_TRUE (own.getLeftLocator()->isHandleAtTop());
        EXPECT_FALSE (own.getFadeOutHandle()->drawsLineOverHeight());

        struct Fade
        {
            int first, second, type;
            juce::uint32 fill, line;
            double from, to;
        };

        // Linear cross-fades use type 1 for both curves and swap the gains of the falling one to 1
        // and 0. With constant power the curves are told apart by type, 2 and 3, and both run from
        // 0 to 1.
        const int in = constantPower ? 2 : 1, out = constantPower ? 3 : 1;
        const double outFrom = constantPower ? 0.0 : 1.0;
        // The first three entries are the item's envelope: rise from L to Fade-In, fall from R to
        // Fade-Out, and the level part between Fade-In and R. The other four are the two
        // cross-fade regions, each listed once per curve. The second curve of a region has a fully
        // transparent fill, so the region is tinted once and not twice.
        const Fade expected[] = {
            { 4, 2, 1, 0x3300adff, 0xff00adff, 0.0, 1.0 },
            { 5, 3, 1, 0x3300adff, 0xff00adff, 1.0, 0.0 },
            { 2, 5, 1, 0x3300adff, 0xff00adff, 1.0, 1.0 },
            { 0, 4, in, 0x54800080, 0xffa448a4, 0.0, 1.0 },
            { 1, 5, in, 0x54800080, 0xffa448a4, 0.0, 1.0 },
            { 0, 4, out, 0x00000000, 0xffa448a4, outFrom, 1.0 - outFrom },
            { 1, 5, out, 0x00000000, 0xffa448a4, outFrom, 1.0 - outFrom },
        };

        const auto& fades = layer->getFades();
        // A wrong count must stop the test here, because the loop indexes seven elements.
        ASSERT_EQ (fades.size(), 7u);
        for (size_t i = 0; i < 7; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (fades[i].firstIndex, expected[i].first);
            EXPECT_EQ (fades[i].secondIndex, expected[i].second);
            EXPECT_EQ (fades[i].type, expected[i].type);
            EXPECT_EQ (fades[i].fillColour, expected[i].fill);
            EXPECT_EQ (fades[i].lineColour, expected[i].line);
            EXPECT_EQ (fades[i].fromGain, expected[i].from);
            EXPECT_EQ (fades[i].toGain, expected[i].to);
            EXPECT_EQ (fades[i].rows, 2);
        }
    }

    // Making a colour brighter by 0.4 divides each channel's distance from 255 by 1.4. For 0x80
    // that is 127 / 1.4, about 90.7, which leaves 164 or 0xa4; for 0 it is about 182.1, which
    // leaves 72 or 0x48.
    EXPECT_EQ (juce::Colour (0xff800080).brighter (0.4f).getARGB(), 0xffa448a4u) << "the cross-fade line is purple made brighter";
}

TEST_F (ItemWaveformViewTest, TheSameFileKeepsZoomAndMarkersAnotherFileShowsItsWhole)
{
    show (sampleItem (fileA, 0.25, 0.75));
    auto* bufferView = view.getBufferView();
    ASSERT_NE (bufferView, nullptr);
    // Zooms to a tenth of the file, so that a reset to the whole file would show in the length as
    // well as in the start.
    view.getScrollBar().setCurrentRange (0.2, 0.1, juce::sendNotificationSync);
    runMessageLoopFor (20);
    ASSERT_NEAR (view.getVisibleLength(), 0.1, 1e-12);

    const std::vector<VxLib::AudioPool::PlayingVoiceInfo> voices (1, [&] { VxLib::AudioPool::PlayingVoiceInfo v; v.itemId = fileA; v.progress = 0.22f; v.serial = 5; return v; }());
    // One playing voice of the shown file adds one marker to the six fixed cue points.
    view.showPlayPositions ({ fileA, voices, nullptr });
    ASSERT_EQ (view.getCueLayer()->getNumCuePoints(), 7);

    show (sampleItem (fileA, 0.3, 0.6));
    EXPECT_EQ (view.getBufferView(), bufferView) << "same file: the stack stays";
    EXPECT_NEAR (view.getVisibleStart(), 0.2, 1e-12);
    EXPECT_NEAR (view.getVisibleLength(), 0.1, 1e-12);
    EXPECT_EQ (view.getCueLayer()->getNumCuePoints(), 7) << "the play marker stays";
    EXPECT_EQ (view.getLeftLocator()->getCuePosition(), 0.3);
    EXPECT_EQ (view.getLeftLocator()->getX() + view.getLeftLocator()->getLineX(), 600) << "0.3 in the window 0.2 .. 0.3";

    // The other file resets what the same file kept: zoom, position and play marker. With the
    // whole file in view again, 0.1 falls on column 60.
    show (sampleItem (fileB, 0.1, 0.9));
    ASSERT_NE (view.getBufferView(), nullptr);
    EXPECT_EQ (view.getBufferView()->getPoolItemId(), fileB);
    EXPECT_NEAR (view.getVisibleStart(), 0.0, 1e-12);
    EXPECT_NEAR (view.getVisibleLength(), 1.0, 1e-12);
    EXPECT_EQ (view.getZoomSlider().getValue(), 0.0);
    EXPECT_EQ (view.getCueLayer()->getNumCuePoints(), 6) << "a new cue layer without the old markers";
    EXPECT_EQ (view.getCueLayer()->getFades().front().rows, 1) << "one row for a mono file";
    EXPECT_EQ (view.getLeftLocator()->getX() + view.getLeftLocator()->getLineX(), 60);
}

TEST_F (ItemWaveformViewTest, AnItemWithoutAFileInThePoolEmptiesTheView)
{
    show (sampleItem (fileA, 0.25, 0.75));
    ASSERT_EQ (view.getNumViews(), 3);

    PlayPlanAction stopAll (PlayPlanAction::StopAllNowAction);
    // The action type decides here, not the number, although that number would find a file in the
    // pool.
    stopAll.codeNum = fileA; // not a sample item: its number names no file

    const PlayPlanAction withoutFile[] = { sampleItem (999, 0.1, 0.2), stopAll };

    for (const auto& item : withoutFile)
    {
        // A file is shown before each item, otherwise the second round would start from a view
        // that is already empty and would prove nothing.
        show (sampleItem (fileA, 0.25, 0.75));
        ASSERT_NE (view.getBufferView(), nullptr);

        show (item);
        EXPECT_EQ (view.getNumViews(), 0) << "no waveform of another file under this item";
        EXPECT_EQ (view.getFixedCuePointCount(), 0);
        EXPECT_EQ (view.getLeftLocator(), nullptr);
        EXPECT_EQ (view.getCueLayer(), nullptr);

        const std::vector<VxLib::AudioPool::PlayingVoiceInfo> none;
        view.showPlayPositions ({ fileA, none, nullptr }); // no cue layer: nothing happens
        paintComponent ("item-view-without-file", view);
    }

    // The next item with a file builds the stack again.
    show (sampleItem (fileB, 0.5, 0.6));
    ASSERT_NE (view.getBufferView(), nullptr);
    EXPECT_EQ (view.getLeftLocator()->getCuePosition(), 0.5);
}

TEST_F (ItemWaveformViewTest, PaintsTheFileUnderItsLocatorsAndFades)
{
    // The samples must be in memory before painting, as parts not yet loaded are drawn in another
    // colour.
    ASSERT_TRUE (files.loadAllOnPoolThread (fileA));
    show (sampleItem (fileA, 0.25, 0.75, 1.0, 1.0, 0.5));
    const auto image = paintComponent ("item-view", view);

    // Channel 0 (0.8) in the top half, channel 1 (0.4) in the bottom half, both in RAM white.
    EXPECT_TRUE (coloursClose (image.getPixelAt (90, 15), juce::Colours::white, 10));
    // Each row is 100 high. Around the middle at 50, a level of 0.8 reaches from 10 to 90, so 15
    // is inside and 5 outside; around 150, a level of 0.4 reaches from 130 to 170, so 135 is
    // inside and 115 outside. Column 90 lies left of the cross-fade, which starts at 0.2 or column
    // 120, so no tint changes these colours.
    EXPECT_TRUE (coloursClose (image.getPixelAt (90, 5), juce::Colours::black, 10));
    EXPECT_TRUE (coloursClose (image.getPixelAt (90, 135), juce::Colours::white, 10));
    EXPECT_TRUE (coloursClose (image.getPixelAt (90, 115), juce::Colours::black, 10));

    // The red "L" line on column 150 over the waveform, the "R" line on 450.
    EXPECT_TRUE (coloursClose (image.getPixelAt (150, 60), juce::Colours::red, 10));
    EXPECT_TRUE (coloursClose (image.getPixelAt (450, 60), juce::Colours::red, 10));

    // Between "Fade-In" (0.35) and "R" the sustain fills each row from its top: tinted white.
    const auto sustain = image.getPixelAt (300, 50);
    // The fill 0x3300adff covers a fifth of the white: red drops from 255 to about 204, while blue
    // stays at 255.
    EXPECT_LT (sustain.getRed(), 240) << sustain.toString();
    EXPECT_GT (sustain.getBlue(), 200) << sustain.toString();
}

TEST_F (ItemWaveformViewTest, AnEmptyFileShowsTheBackgroundAndPutsTheCrossFadeHandlesOnTheLocators)
{
    const int empty = files.addFile ("empty.wav", 1, 0, 44100.0, [] (int, int) { return 0.0f; });
    ASSERT_GT (empty, 0) << "a file without samples is still registered";
    ASSERT_EQ (files.pool->getItemLengthInSamples (empty), 0);

    // With a length of 0, seconds cannot be turned into a share of the file. The cross-fade
    // handles therefore fall on the item's own start and end, and the end of 1.3 shows that they
    // skip the clamping applied to the right locator.
    show (sampleItem (empty, 0.2, 1.3, 1.0, 1.0, 0.5));
    ASSERT_NE (view.getBufferView(), nullptr);
    EXPECT_EQ (view.getBufferView()->getNumPartViews(), 0);
    EXPECT_EQ (view.getLeftLocator()->getCuePosition(), 0.2);
    EXPECT_EQ (view.getRightLocator()->getCuePosition(), 1.0);
    EXPECT_EQ (view.getCrossFadeStartHandle()->getCuePosition(), 0.2);
    EXPECT_EQ (view.getCrossFadeEndHandle()->getCuePosition(), 1.3) << "not limited";
    EXPECT_EQ (view.getFadeInHandle()->getCuePosition(), -1.0) << "the fade handles stay where they were made";
    EXPECT_EQ (view.getFadeOutHandle()->getCuePosition(), -1.0);

    const auto image = paintComponent ("item-view-empty-file", view);
    // No waveform: nothing white between the locators (the fade regions tint the background).
    EXPECT_EQ (countPixels (image, { 130, 30, 400, 140 }, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 0);
}
