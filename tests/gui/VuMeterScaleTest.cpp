/*
 * Checks how the meter's dB scale is built as a path and placed. The first test calls the static
 * tick builder directly with a gap rectangle and a range; the others build whole meters and
 * examine the resulting scale paths, the painted pixels or the bounds of an attached diagram. The
 * tick count and label height are passed by reference, so one gap can settle them and later gaps
 * of the same build can reuse them.
 */
#include <gtest/gtest.h>

#include "gui/DiagramWithAxes.h"
#include "gui/VuMeterArrayComponent.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::VuMeterArrayComponent;

namespace
{
// Accepts any tick value, so the counts depend on the range and the gap height alone.
const VuMeterArrayComponent::TickFilter all = [] (float) { return true; };

// Paints nothing; it only gives the axes a display to hold, since the test looks at bounds.
struct NullDiagram : public VxLib::DiagramDisplay
{
    void paintContent (juce::Graphics&) override {}
};

struct Names : public VxLib::ChannelNameSource
{
    juce::String getChannelName (int channel, bool) override { return "In " + juce::String (channel); }
    juce::String getAlternateChannelName (int channel, bool) override { return "Alt " + juce::String (channel); }
};
} // namespace

TEST (VuMeterScale, TickCountHalvesToFitTheLabels)
{
    struct Case
    {
        float bottom, top;
        int gapWidth, gapHeight, ticks;
    };
    // Both ends carry a tick, so there is one more tick than steps: 72 dB in steps of 6 is 12
    // steps and 13 ticks, 25 pixels apart on 300. The next finer choice, 24 steps, would leave
    // 12.5 pixels.
    const Case cases[] {
        { -60.0f, 12.0f, 16, 300, 13 }, // 24 steps do not fit 8-px labels; 12 do (every 6 dB)
        { -60.0f, 12.0f, 16, 600, 25 }, // every 3 dB
        { -6.0f, 6.0f, 16, 300, 13 },   // below 18 dB: one step per dB
        { -6.0f, 6.0f, 16, 100, 4 },    // 12 -> 6 -> 3 steps
    };
    for (const auto& c : cases)
    {
        juce::Path path;
        int tickCount = 0;
        float labelHeight = 0.0f;
        VuMeterArrayComponent::addScaleTicks (path, { 0, 0, c.gapWidth, c.gapHeight }, false, true, false, c.bottom, c.top,
                                              false, tickCount, labelHeight, all);
        EXPECT_EQ (tickCount, c.ticks) << c.gapHeight;
        // The label height comes back through the reference as half the gap width, 8 for a gap of
        // 16.
        EXPECT_EQ (labelHeight, 0.5f * c.gapWidth);

        // Left ticks only: one quarter-width tick per value, bottom to top of the gap.
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), 0.0f, 1e-3f);
        EXPECT_NEAR (bounds.getWidth(), 0.25f * c.gapWidth, 1e-3f);
        // The end ticks stay inside the gap: the path spans it exactly and does not stick out by
        // half a line thickness.
        EXPECT_NEAR (bounds.getBottom(), (float) c.gapHeight, 1e-3f);
        EXPECT_NEAR (bounds.getY(), 0.0f, 1e-3f);
    }

    // A second gap of the same build takes the shared count.
    juce::Path path;
    // Seven differs from the 13 that this range and height give when worked out afresh, so an
    // unchanged value proves that the count passed in was used.
    int tickCount = 7;
    float labelHeight = 4.0f;
    VuMeterArrayComponent::addScaleTicks (path, { 0, 0, 16, 300 }, false, false, false, -60.0f, 12.0f, true, tickCount,
                                          labelHeight, all);
    EXPECT_EQ (tickCount, 7);
}

TEST (VuMeterScale, LabelsBetweenTwoBarsOrAtTheLeft)
{
    auto two = std::make_unique<VuMeterArrayComponent> (false, 0, 0, juce::Colours::white, true, true, nullptr, false, true);
    two->setSize (100, 300);
    two->setNumberOfChannels (2);
    const auto gap2 = two->getScalePath().getBounds();
    // With two channels the scale sits in the gap between the bars, x = 40 to 60, and no margin is
    // taken at the left. Half a pixel of slack allows for fractional path edges.
    EXPECT_GE (gap2.getX(), (float) two->getBar (0)->getRight() - 0.5f);
    EXPECT_LE (gap2.getRight(), (float) two->getBar (1)->getX() + 0.5f);
    EXPECT_GT (gap2.getWidth(), 15.0f);

    auto three = std::make_unique<VuMeterArrayComponent> (false, 0, 0, juce::Colours::white, true, true, nullptr, false, true);
    three->setSize (216, 300);
    three->setNumberOfChannels (3);
    const auto& path = three->getScalePath();
    const auto bars = std::vector<juce::Rectangle<int>> { three->getBar (0)->getBounds(), three->getBar (1)->getBounds(),
                                                          three->getBar (2)->getBounds() };
    EXPECT_LE (path.getBounds().getRight(), (float) bars[2].getX() + 0.5f);
    EXPECT_TRUE (path.contains (8.0f, 150.0f) || path.getBounds().getX() < 16.0f); // labels left of bar 0
    // Full lines across the gaps 0-1 and 1-2: the middle of each gap is covered on the -60 dB row.
    const float bottomRow = (float) bars[0].getBottom() - 0.5f;
    EXPECT_TRUE (path.contains ((float) (bars[0].getRight() + bars[1].getX()) / 2.0f, bottomRow));
    EXPECT_TRUE (path.contains ((float) (bars[1].getRight() + bars[2].getX()) / 2.0f, bottomRow));
    // Lines join neighbouring bars only, so nothing continues past the last one.
    EXPECT_FALSE (path.contains ((float) bars[2].getRight() + 1.0f, bottomRow));

    const auto image = paintImage ("vumeter_scale", 216, 300, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::darkgrey);
        three->paintEntireComponent (g, true);
    });
    // The first 16 columns are the margin left of bar 0. On the dark grey ground only the white
    // scale exceeds a brightness of 0.8, so the count measures label ink.
    EXPECT_GT (countPixels (image, { 0, 0, 16, 300 }, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 50);
}

TEST (VuMeterScale, SymmetricalScaleSplitsAtZero)
{
    VxLib::VuMeterSettings settings ("TestMeterSettings");
    settings.setDbRange (-12.0f, 12.0f);
    auto meter = std::make_unique<VuMeterArrayComponent> (false, 0, 0, juce::Colours::white, true, true, nullptr, false, true);
    meter->setSettings (&settings);
    meter->setSymmetricalScale (true);
    meter->setSize (216, 300);
    meter->setNumberOfChannels (3);

    // The range is even about zero, so 0 dB lies halfway up the 300 rows, at 150.
    const float zeroY = (float) meter->getBar (0)->getY() + 150.0f;
    const auto positive = meter->getPositiveScalePath().getBounds();
    const auto negative = meter->getScalePath().getBounds();
    ASSERT_FALSE (positive.isEmpty());
    ASSERT_FALSE (negative.isEmpty());
    // The two paths may overlap by up to 10 pixels on either side of zero, which leaves room for a
    // label centred near the split.
    EXPECT_LE (positive.getBottom(), zeroY + 10.0f);
    EXPECT_GE (negative.getY(), zeroY - 10.0f);
    EXPECT_LT (positive.getY(), 10.0f);
    meter->setSettings (nullptr);
}

TEST (VuMeterScale, ChannelNamesAndAttachedDiagram)
{
    // Declared before the meter and so destroyed after it, which keeps the name source valid for
    // the meter's whole life.
    Names names;
    juce::Component parent;
    VuMeterArrayComponent meter (true, 0, 20, juce::Colours::white, true, false, &names, true, true);
    parent.addAndMakeVisible (meter);
    meter.setBounds (30, 40, 100, 320);
    meter.setNumberOfChannels (2);
    // The 20 passed to the constructor is kept free below the bars: 320 - 20 = 300. The names are
    // looked for in those last rows.
    EXPECT_EQ (meter.getBar (0)->getBounds(), juce::Rectangle<int> (0, 0, 40, 300));

    const auto image = paintImage ("vumeter_names", 100, 320, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        meter.paintEntireComponent (g, true);
    });
    EXPECT_GT (countPixels (image, { 0, 300, 40, 20 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }), 5);

    // Adding a child to a juce::Component does not transfer ownership, so the test has to delete
    // the axes itself.
    auto* axes = new VxLib::DiagramWithAxes (new NullDiagram(), nullptr, 30, 10, true, true, true, false);
    parent.addAndMakeVisible (axes);
    meter.setAttachedDiagram (axes);
    // From the first bar to just beyond the array's right edge, over the bars' rows.
    EXPECT_EQ (axes->getBounds(), juce::Rectangle<int> (30, 40, 100 + 30 + 4, 300));
    // Moving the meter by 20 pixels must carry the attached axes along without another call.
    meter.setTopLeftPosition (50, 40);
    EXPECT_EQ (axes->getX(), 50);
    // The component leaves its parent as it is destroyed, but the meter is not told through
    // setAttachedDiagram, so the next move has to notice by itself.
    delete axes;
    meter.setTopLeftPosition (60, 40); // a deleted diagram is skipped
}
