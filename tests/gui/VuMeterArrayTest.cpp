/*
 * Exercises the multi-channel level meter through its public calls: channel counts and levels go
 * in, and bar geometry, stored positions, repaint counts and painted pixels come out. Levels are
 * amplitudes turned into positions from 0 at the bottom of the dB range to 1 at the top, and the
 * colour zones, peak line and clip strip follow from those. Changes from clicks and settings
 * arrive through the message loop, so those tests run it before checking. Settings and listeners
 * held as locals are detached before they go out of scope.
 */
#include <gtest/gtest.h>

#include "gui/LevelControl.h"
#include "gui/VuMeterArrayComponent.h"
#include "support/TestHelpers.h"

#include "MouseTestSupport.h"
#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::VuMeterArrayComponent;

namespace
{
// Only the look and the scale vary between tests. The seventh argument, the channel name source,
// stays null here.
std::unique_ptr<VuMeterArrayComponent> makeMeter (bool flat, bool showScale = false)
{
    return std::make_unique<VuMeterArrayComponent> (false, 0, 0, juce::Colours::white, flat, showScale, nullptr, false, true);
}

// Change messages are delivered asynchronously, so count moves only once the message loop has run.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (VuMeterArray, BarCountsAreLimitedAndSurplusBarsHidden)
{
    auto meter = makeMeter (true);
    meter->setSize (200, 300);
    EXPECT_EQ (meter->getNumberOfBars(), 0);
    meter->setNumberOfChannels (0);
    // Zero and negative counts leave the array empty instead of failing.
    meter->setNumberOfChannels (-3);
    EXPECT_EQ (meter->getNumberOfChannels(), 0);
    EXPECT_EQ (meter->getNumberOfBars(), 0);

    // Requests above 500 are cut to 500, for the channel count and the bars alike.
    meter->setNumberOfChannels (600);
    EXPECT_EQ (meter->getNumberOfChannels(), 500);
    EXPECT_EQ (meter->getNumberOfBars(), 500);

    auto small = makeMeter (true);
    small->setSize (200, 300);
    small->setNumberOfChannels (8);
    // Shrinking hides bars 2 to 7 but keeps them, so the bar count stays 8 while only two are
    // visible. Growing again shows the same number of bars without adding more.
    small->setNumberOfChannels (2);
    EXPECT_EQ (small->getNumberOfBars(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (small->getBar (i)->isVisible(), i < 2) << i;
    small->setNumberOfChannels (8);
    EXPECT_EQ (small->getNumberOfBars(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (small->getBar (i)->isVisible());
        EXPECT_EQ (small->getBar (i)->getChannelText(), juce::String (i + 1));
        EXPECT_TRUE (small->getBar (i)->isOpaque());
        bool self = true, children = true;
        // The bars let clicks through, which leaves mouse handling to the array behind them.
        small->getBar (i)->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
}

TEST (VuMeterArray, LevelPeakAndClipArithmetic)
{
    auto meter = makeMeter (true);
    meter->setSize (100, 300);
    meter->setNumberOfChannels (1);
    auto& bar = *meter->getBar (0);

    // The default range runs from -60 to +12 dB, 72 dB in all. Red starts at 0 dB, 60 / 72 = 5/6
    // of the way up, and yellow at -12 dB, 48 / 72 = 2/3.
    EXPECT_FLOAT_EQ (bar.getRedFrom(), 5.0f / 6.0f);
    EXPECT_FLOAT_EQ (bar.getYellowFrom(), 2.0f / 3.0f);

    meter->setLevel (0, 1.0f, 1.0f, -1.0f);
    // Compared exactly, not approximately: full scale has to land on the red limit itself, because
    // the zones are chosen with a strict greater-than.
    EXPECT_EQ (bar.getLevel(), bar.getRedFrom()); // exactly 0 dB
    EXPECT_EQ (bar.getPeak(), bar.getRedFrom());
    // A peak of exactly 1.0 is not a clip; 1.01 below is.
    EXPECT_FALSE (bar.isClipped());
    EXPECT_EQ (bar.getMarker(), 0.0f);

    meter->setLevel (0, 0.5f, 1.01f, -1.0f);
    EXPECT_TRUE (bar.isClipped());
    // An amplitude of 0.5 is -6.02 dB, so the position is 53.98 / 72, about 0.75.
    EXPECT_NEAR (bar.getLevel(), (20.0 * std::log10 (0.5) + 60.0) / 72.0, 1e-6);
    meter->setLevel (0, 0.5f, 0.5f, -1.0f);
    // The clip state is not held by the bar: the next peak at or below full scale clears it.
    EXPECT_FALSE (bar.isClipped());

    meter->setLevel (0, 0.0f, 0.0f, -1.0f);
    EXPECT_LT (bar.getLevel(), -1.0e6f); // silence: far below the bar

    // A marker as a power ratio: 0.5 is -3 dB, +3 dB more with a sine reference.
    meter->setLevel (0, 0.0f, 0.0f, 0.5f);
    // Power uses 10 * log10 where amplitude uses 20, so 0.5 is -3.01 dB here and the position is
    // 56.99 / 72, about 0.79.
    EXPECT_NEAR (bar.getMarker(), (10.0 * std::log10 (0.5) + 60.0) / 72.0, 1e-5);

    // Channels outside the bars are ignored.
    meter->setLevel (1, 1.0f, 1.0f, -1.0f);
    meter->setLevel (-1, 1.0f, 1.0f, -1.0f);
}

TEST (VuMeterArray, RepeatedInputsRepaintNothing)
{
    auto meter = makeMeter (true);
    meter->setSize (100, 300);
    meter->setNumberOfChannels (2);
    auto& bar = *meter->getBar (0);

    meter->setLevel (0, 0.3f, 0.6f, -1.0f);
    // The count serves as the baseline: later checks compare with it, so the number of requests
    // made during layout and the first level does not matter.
    const int afterFirst = bar.getRepaintRequestCount();
    EXPECT_GE (afterFirst, 1);

    // The device feed sends the same values 20 times a second with marker -1.
    for (int i = 0; i < 20; ++i)
        meter->setLevel (0, 0.3f, 0.6f, -1.0f);
    EXPECT_EQ (bar.getRepaintRequestCount(), afterFirst);
    // Marker values 0 and -1 both mean that no marker is drawn, so switching between them is no
    // visible change.
    meter->setLevel (0, 0.3f, 0.6f, 0.0f);
    EXPECT_EQ (bar.getRepaintRequestCount(), afterFirst);
    EXPECT_EQ (meter->getBar (1)->getRepaintRequestCount(), 0);

    // From 0.3 to 0.31 is about 0.28 dB, just over one pixel on a bar 300 pixels high, so exactly
    // one more request is due.
    meter->setLevel (0, 0.31f, 0.6f, -1.0f);
    EXPECT_EQ (bar.getRepaintRequestCount(), afterFirst + 1);
    meter->setLevel (0, 0.31f, 0.6f, 0.5f);
    EXPECT_EQ (bar.getRepaintRequestCount(), afterFirst + 2);

    // After a sound the device feed's levels decay for minutes below the bar's range: once
    // level and peak are out of sight nothing changes on screen, down to silence and back.
    meter->setLevel (0, 1.0e-4f, 1.0e-4f, -1.0f); // -80 dB, below the -60 dB bottom
    const int outOfSight = bar.getRepaintRequestCount();
    EXPECT_GT (outOfSight, afterFirst + 2) << "the bar went empty";

    // The peak is twice the level and starts at 2e-4, about -74 dB, so it is below the bar from
    // the first step on. Halving stops near the smallest normal float.
    for (float amplitude = 1.0e-4f; amplitude > 1.0e-37f; amplitude *= 0.5f)
        meter->setLevel (0, amplitude, amplitude * 2.0f, -1.0f);

    meter->setLevel (0, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ (bar.getRepaintRequestCount(), outOfSight);
    EXPECT_LT (bar.getLevel(), -1.0e6f) << "silence is still stored as such";

    // Only the peak returns while the level stays silent, which shows that visibility is judged
    // for each of them and not for the level alone.
    meter->setLevel (0, 0.0f, 0.01f, -1.0f); // the peak back on the bar at -40 dB
    EXPECT_EQ (bar.getRepaintRequestCount(), outOfSight + 1);
}

TEST (VuMeterArray, ColourZonesInTheImage)
{
    auto meter = makeMeter (true);
    meter->setSize (25, 300);
    meter->setNumberOfChannels (1);
    auto& bar = *meter->getBar (0);
    const int h = bar.getHeight();
    ASSERT_EQ (h, 300);

    // +6 dB: green to -12 dB (2/3), yellow to 0 dB (5/6), red above, background above the level.
    meter->setLevel (0, 2.0f, 0.25f, -1.0f);
    // Level 2.0 is +6.02 dB, position 0.917, so the sample at 0.86 falls inside the red zone and
    // the one at 0.95 above the level. The peak 0.25 is -12.04 dB, a hair under the yellow limit,
    // and therefore green.
    const auto image = paintComponent ("vumeter_zones", bar);
    const int x = bar.getWidth() / 2;
    // Positions count upwards but image rows count downwards: 0.75 on 300 rows gives 300 - 1 - 225
    // = row 74.
    const auto rowFor = [h] (double position) { return h - 1 - (int) (h * position); };
    EXPECT_EQ (image.getPixelAt (x, rowFor (0.3)), juce::Colour (0xff32cd32));
    EXPECT_EQ (image.getPixelAt (x, rowFor (0.75)), juce::Colour (0xffffff00));
    EXPECT_EQ (image.getPixelAt (x, rowFor (0.86)), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (x, rowFor (0.95)), juce::Colour (0xff000000));
    // The peak line of -12 dB in green: the two rows at its pixel.
    const int peakPx = (int) (h * bar.getPeak());
    EXPECT_EQ (image.getPixelAt (x, h - peakPx), juce::Colour (0xff32cd32));

    // A clip lights the top 14 rows red.
    meter->setLevel (0, 0.1f, 1.5f, -1.0f);
    const auto clipped = paintComponent ("vumeter_clip", bar);
    EXPECT_EQ (clipped.getPixelAt (x, 5), juce::Colour (0xffff0000));
    // Row 20 is below the 14-row clip strip and above the peak line of 1.5, which lies at row 36,
    // so the background shows.
    EXPECT_EQ (clipped.getPixelAt (x, 20), juce::Colour (0xff000000));

    // The marker: a 3-pixel line at its position.
    meter->setLevel (0, 0.0f, 0.0f, 0.5f);
    const auto marked = paintComponent ("vumeter_marker", bar);
    // The position 0.7915 times 300 is cut to 237, which puts the line at row 63; the row four
    // above it must be clear.
    const int markerPx = (int) (h * bar.getMarker());
    EXPECT_EQ (marked.getPixelAt (1, h - markerPx), juce::Colour (0xffff0000));
    EXPECT_EQ (marked.getPixelAt (1, h - markerPx - 4), juce::Colour (0xff000000));

    // The striped look draws grey rows in the background.
    auto striped = makeMeter (false);
    striped->setSize (25, 300);
    striped->setNumberOfChannels (1);
    const auto stripes = paintComponent ("vumeter_striped", *striped);
    EXPECT_NE (stripes.getPixelAt (12, 100), stripes.getPixelAt (12, 101));
}

TEST (VuMeterArray, FlatStripedAndWideLayouts)
{
    struct Case
    {
        bool flat, scale;
        int width, height, channels, groups;
        std::vector<juce::Rectangle<int>> bars;
    };
    // Two flat bars take 40 of 100 pixels each. The striped look insets each bar by 2 at the sides
    // and 1 at top and bottom, hence 36 by 298. In the 800-pixel case bars stop at 50 wide with
    // gaps of 16, leaving the rest empty. With the scale, 200 pixels remain for four bars of 40,
    // so the gaps are 13.33 and the left edges 69.33 and 122.67 are cut to 69 and 122.
    const Case cases[] {
        { true, false, 100, 300, 2, 0, { { 0, 0, 40, 300 }, { 60, 0, 40, 300 } } },
        { false, false, 100, 300, 2, 0, { { 2, 1, 36, 298 }, { 62, 1, 36, 298 } } },
        { true, false, 800, 100, 3, 0, { { 0, 0, 50, 100 }, { 66, 0, 50, 100 }, { 132, 0, 50, 100 } } },
        // A scale takes 16 px on the left (not with two channels).
        { true, true, 216, 300, 4, 0, { { 16, 0, 40, 300 }, { 69, 0, 40, 300 }, { 122, 0, 40, 300 }, { 176, 0, 40, 300 } } },
        // Groups of two packed together.
        { true, false, 200, 300, 4, 2, { { 0, 0, 12, 300 }, { 13, 0, 12, 300 }, { 106, 0, 12, 300 }, { 119, 0, 12, 300 } } },
    };
    for (const auto& c : cases)
    {
        auto meter = makeMeter (c.flat, c.scale);
        meter->setBarsPerGroup (c.groups);
        meter->setSize (c.width, c.height);
        meter->setNumberOfChannels (c.channels);
        for (size_t i = 0; i < c.bars.size(); ++i)
            EXPECT_EQ (meter->getBar ((int) i)->getBounds(), c.bars[i]) << c.width << "x" << c.height << " bar " << i;
    }
}

TEST (VuMeterArray, ClicksMenusAndHeader)
{
    auto meter = makeMeter (true);
    meter->setSize (100, 300);
    meter->setNumberOfChannels (2);
    ChangeCounter counter;
    meter->addChangeListener (&counter);

    meter->mouseDown (mouseEvent (*meter, { 10.0f, 100.0f }));
    // Sent before the loop runs, so this click and the one before share a single message. Without
    // settings a right click sends just like a left one.
    meter->mouseDown (mouseEvent (*meter, { 10.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    runMessageLoopFor (30);
    EXPECT_EQ (counter.count, 1); // coalesced: one message each time the loop runs
    meter->mouseDown (mouseEvent (*meter, { 10.0f, 100.0f }));
    runMessageLoopFor (30);
    EXPECT_EQ (counter.count, 2);

    // With settings a modified click opens the menu instead of sending.
    VxLib::VuMeterSettings settings ("TestMeterSettings");
    meter->setSettings (&settings);
    meter->mouseDown (mouseEvent (*meter, { 10.0f, 100.0f }, juce::ModifierKeys::shiftModifier));
    runMessageLoopFor (30);
    EXPECT_EQ (counter.count, 2);
    // Closing a menu also finishes through the message loop, so it runs once more before the
    // header is tested.
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (30);

    // The header's reset label shows while hovered and a click on it requests the resets.
    meter->setShowHeader (true);
    // The header covers 44 rows. The bars start 8 rows further down, at 52.
    EXPECT_EQ (meter->getHeaderArea(), juce::Rectangle<int> (0, 0, 100, 44));
    meter->mouseMove (mouseEvent (*meter, { 50.0f, 20.0f }));
    EXPECT_TRUE (meter->getResetLabel().isVisible());
    meter->mouseMove (mouseEvent (*meter, { 50.0f, 200.0f }));
    EXPECT_FALSE (meter->getResetLabel().isVisible());
    meter->mouseDown (mouseEvent (*meter, { 50.0f, 20.0f }));
    EXPECT_TRUE (meter->isResetPeakRequested());
    EXPECT_TRUE (meter->isResetRmsRequested());
    EXPECT_EQ (meter->getBar (0)->getY(), 52);
    // settings and counter are declared after the meter and so are destroyed before it; both have
    // to be detached while they still exist.
    meter->setSettings (nullptr);
    meter->removeChangeListener (&counter);
}

TEST (VuMeterArray, SettingsRangeRebuildsBarsAndFeedsLevelControls)
{
    juce::Component parent;
    auto meter = makeMeter (true);
    // The meter and the control share this parent, so their bounds are in the same coordinates and
    // can be compared directly.
    parent.addAndMakeVisible (*meter);
    meter->setBounds (10, 20, 100, 300);
    meter->setNumberOfChannels (2);
    auto* oldBar = meter->getBar (0);

    VxLib::LevelControl control (false, 8);
    parent.addAndMakeVisible (control);
    meter->addAttachedLevelControl (&control);
    // The control matches the meter's left edge and width but reaches 4 pixels past it at top and
    // bottom, hence 300 + 8 = 308.
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (10, 20 - 4, 100, 308));
    ASSERT_TRUE (control.hasConverters());

    VxLib::VuMeterSettings settings ("TestMeterSettings");
    settings.defaultBottomDb = -60.0f;
    settings.defaultTopDb = 12.0f;
    meter->setSettings (&settings);
    // After the range changes below, the test fetches bar 0 again and no longer touches oldBar.
    EXPECT_EQ (meter->getBar (0), oldBar); // same range: the bars stay

    settings.setDbRange (-24.0f, 6.0f);
    settings.setBool (VxLib::VuMeterSettings::sinusWeightedKey, true);
    // Settings reach the meter through the message loop, so the test waits for both changes before
    // it reads anything derived from them.
    runMessageLoopUntil ([&] { return meter->getMinDb() == -24.0f && meter->isSineWeighted(); });
    EXPECT_EQ (meter->getMaxDb(), 6.0f);
    EXPECT_EQ (meter->getNumberOfBars(), 2);
    // 0 dB is now 24 dB up a 30 dB range, so red starts at 0.8.
    EXPECT_FLOAT_EQ (meter->getBar (0)->getRedFrom(), 1.0f - 6.0f / 30.0f);

    // The control's converters follow the new range: -24 dB at the bottom of 300 px, +6 at the top.
    control.setLevelDb (-24.0);
    EXPECT_NEAR (control.getThumbCentre(), 300.0, 1e-9);
    control.setLevelDb (6.0);
    EXPECT_NEAR (control.getThumbCentre(), 0.0, 1e-9);

    // With a control attached, clicks beside the bars pass through.
    EXPECT_TRUE (meter->hitTest (5, 100));
    EXPECT_FALSE (meter->hitTest (50, 100));
    meter->setSettings (nullptr);
}

TEST (VuMeterArray, StripedBarMatchesTheStepByStepPainting)
{
    // The striped bar is put together row by row; the same picture painted step by step
    // (ground, zones, peak line, stripes and edge shading, clip strip) is the reference.
    const auto reference = [] (const VxLib::VuMeterComponent& bar)
    {
        const int w = bar.getWidth(), h = bar.getHeight();
        return paintImage ("vumeter_reference", w, h, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xff383838));
            g.setColour (juce::Colour (0xff555555));
            for (int y = 0; y < h; y += 2)
                g.fillRect (0, y, w, 1);
            // Silence is stored as a hugely negative position, and converting an out-of-range
            // float to int is undefined. The product is therefore raised to -1 before the cast and
            // then limited to 0 to h.
            const int levelPx = juce::jlimit (0, h, (int) juce::jmax (-1.0f, h * bar.getLevel()));
            const int yellowPx = (int) (h * bar.getYellowFrom()), redPx = (int) (h * bar.getRedFrom());
            g.setColour (juce::Colour (0xff32cd32));
            const int greenPx = bar.getYellowFrom() > bar.getLevel() ? levelPx : yellowPx;
            g.fillRect (0, h - greenPx, w, greenPx);
            if (bar.getLevel() > bar.getYellowFrom())
            {
                g.setColour (juce::Colour (0xffffff00));
                // Yellow is filled right up to the level, including the part that belongs to red,
                // so the red fill has to come after it.
                g.fillRect (0, h - levelPx, w, levelPx - yellowPx);
            }
            if (bar.getLevel() > bar.getRedFrom())
            {
                g.setColour (juce::Colour (0xffff0000));
                g.fillRect (0, h - levelPx, w, levelPx - redPx);
            }
            const float p = bar.getPeak();
            g.setColour (juce::Colour (p > bar.getRedFrom() ? 0xffff0000 : (p > bar.getYellowFrom() ? 0xffffff00 : 0xff32cd32)));
            // A peak below the bar or one reaching the top row draws no line. Testing p first also
            // keeps the cast away from the huge negative value of silence.
            if (p >= 0.0f && h - (int) (h * p) > 0)
                g.fillRect (0, h - (int) (h * p), w, 2);
            // The shading is translucent and darkens what is already there, so it must follow the
            // zones and the peak line. The top row starts at x = 1 because column 0 has already
            // darkened the corner.
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
            for (int y = 1; y < h; y += 2)
                g.fillRect (juce::Rectangle<float> (0.0f, (float) y, (float) w, 1.0f));
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, (float) h));
            g.fillRect (juce::Rectangle<float> (1.0f, 0.0f, (float) (w - 1), 1.0f));
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
            g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, 1.0f, (float) (h - 1)));
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
            g.fillRect (juce::Rectangle<float> (2.0f, 1.0f, 1.0f, (float) (h - 1)));
            // Opaque and last, so the strip covers the stripes and edge shading.
            if (bar.isClipped())
            {
                g.setColour (juce::Colour (0xffff0000));
                g.fillRect (0, 0, w, 14);
            }
        });
    };

    auto meter = makeMeter (false);
    meter->setSize (30, 104);
    meter->setNumberOfChannels (1);
    auto& bar = *meter->getBar (0);
    ASSERT_EQ (bar.getBounds(), juce::Rectangle<int> (2, 1, 20, 102));

    // The pairs reach different branches: a level in red with a green peak, a level just into
    // yellow with a yellow peak, a green level with a clipping peak, and silence, which leaves
    // only ground and shading.
    for (auto [level, peak] : { std::pair { 2.0f, 0.25f }, { 0.3f, 0.9f }, { 0.01f, 1.5f }, { 0.0f, 0.0f } })
    {
        meter->setLevel (0, level, peak, -1.0f);
        const auto ours = paintComponent ("vumeter_rows", bar);
        const auto expected = reference (bar);
        // Mismatches are counted and reported once for each pair instead of once for each pixel;
        // the tolerance of 2 leaves room for rounding in the blending.
        int differing = 0;
        for (int y = 0; y < bar.getHeight(); ++y)
            for (int x = 0; x < bar.getWidth(); ++x)
                differing += coloursClose (ours.getPixelAt (x, y), expected.getPixelAt (x, y), 2) ? 0 : 1;
        EXPECT_EQ (differing, 0) << level << " " << peak;
    }
}
