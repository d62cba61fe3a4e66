/*
 * Checks a composite of a fader, a value label and a meter. One test resizes a fresh component for
 * each table row and compares the child bounds and visibility; the other sends values through the
 * fader and reads the label back. The label must be visible when the fader changes, otherwise it
 * keeps its old text.
 */
#include <gtest/gtest.h>

#include "gui/VolumeFaderAndMeter.h"

using VxLib::VolumeFaderAndMeter;

TEST (VolumeFaderAndMeter, LayoutThresholds)
{
    struct Case
    {
        int width, height;
        bool labelVisible;
        int faderWidth;
        bool faderVisible;
        int faderHeight;
    };
    // With the label shown, 30 rows go to it and the rest to the fader: 130 - 30 = 100 keeps the
    // fader visible, 129 - 30 = 99 hides it. Without the label the full 129 rows count, so it
    // shows. The width is 80 at 240 and 75 at 200, where a third would be 66.
    const Case cases[] {
        { 240, 400, true, 80, true, 370 },
        { 200, 400, true, 75, true, 370 },
        { 240, 129, true, 80, false, 99 },
        { 240, 130, true, 80, true, 100 },
        { 240, 129, false, 80, true, 129 },
        { 240, 99, false, 80, false, 99 },
    };
    for (const auto& c : cases)
    {
        VolumeFaderAndMeter v;
        v.getValueLabel().setVisible (c.labelVisible);
        v.setSize (c.width, c.height);
        EXPECT_EQ (v.getMeter().getBounds(), juce::Rectangle<int> (c.faderWidth, 4, c.width - c.faderWidth, c.height - 7));
        EXPECT_EQ (v.getFader().isVisible(), c.faderVisible) << c.width << "x" << c.height;
        EXPECT_EQ (v.getFader().getBounds(), juce::Rectangle<int> (0, 0, c.faderWidth, c.faderHeight));
        if (c.labelVisible)
            EXPECT_EQ (v.getValueLabel().getBounds(), juce::Rectangle<int> (0, c.faderHeight, c.width / 2 + 3, 30));
    }
}

TEST (VolumeFaderAndMeter, LabelFollowsTheFader)
{
    VolumeFaderAndMeter v;
    v.setSize (240, 400);
    EXPECT_EQ (v.getValueLabel().getName(), "ValueLabelText");
    EXPECT_TRUE (v.getValueLabel().getText().startsWith ("-oo"));
    EXPECT_TRUE (v.getValueLabel().getText().endsWith ("dB"));

    const auto& options = v.getFader().getOptions();
    EXPECT_TRUE (options.vertical);
    EXPECT_TRUE (options.scaleLeftOrTop);
    EXPECT_EQ (options.scaleWidth, 42);
    EXPECT_EQ (options.thumbStyle, 3);

    v.getFader().setValue ({ -6.0, false }, true);
    EXPECT_EQ (v.getValueLabel().getText(), "-6dB");

    // A hidden label keeps its text and takes the next value once shown again.
    v.getValueLabel().setVisible (false);
    v.getFader().setValue ({ -12.0, false }, true);
    EXPECT_EQ (v.getValueLabel().getText(), "-6dB");
    v.getValueLabel().setVisible (true);
    v.getFader().setValue ({ 0.0, false }, true);
    EXPECT_EQ (v.getValueLabel().getText(), "0dB");

    // The meter is the application's: no bars until fed, clip indicators on.
    EXPECT_EQ (v.getMeter().getNumberOfBars(), 0);
    // Bars come into being here, so getBar (0) can only be used after this call.
    v.getMeter().setNumberOfChannels (2);
    EXPECT_TRUE (v.getMeter().getBar (0)->getStyle().showClipIndicator);
    EXPECT_FALSE (v.getMeter().getBar (0)->getStyle().flatDesign);
}
