/*
 * Checks the software drawing of the spectrum by rendering hand-made results into images and
 * comparing pixels with colours worked out in the test. A typical test sets the configuration,
 * builds a result with makeOutput, hands it to the renderer with show() and draws it with
 * render(). Tests that change colours between two pictures call markColoursDirty() before the next
 * one. The Lab conversion and the table of render times are tested without a renderer, and the
 * last test counts the memory freed while a new result replaces an old one.
 */
#include "DisplayTestSupport.h"

#include "support/AllocationCounter.h"

#include <thread>

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
const juce::Colour white (0xffffffff);

struct RendererFixture : ::testing::Test
{
    RendererFixture()
    {
        // Two equal colours give a flat background, so a pixel can be compared with one value
        // wherever it lies.
        renderer.setBackgroundColours (white, white);
        // Fits the 200 x 100 pictures. The label test draws at 300 x 150 and sets its own
        // transformer, because the label positions are computed from it.
        analyser.thread.setDisplayTransformer (DisplayTransformer (200, 100, std::log (20.0f), std::log (20000.0f)));
    }

    RunningAnalyser analyser;
    // Declared after the analyser whose thread it points to, so it is destroyed first.
    SpectrumDisplayRenderer renderer { &analyser.thread };
};

bool isBackground (juce::Colour c, juce::Colour background) { return coloursClose (c, background, 1); }
} // namespace

TEST_F (RendererFixture, AnEmptyLevelRangeDrawsOnlyTheBackgroundAndTheFocusBand)
{
    const juce::Colour background (0xff204060);
    renderer.setBackgroundColours (background, background);
    // The span is given in fractions of the width: 0.25 to 0.5 of 200 pixels is columns 50 to 99.
    analyser.thread.setPeakSpan (0.25f, 0.5f);

    // The area and the contour both cross the full width, so either one, if drawn, would change
    // pixels outside the band as well as inside it.
    auto filled = [] (float minDb, float maxDb)
    {
        auto output = makeOutput (200, 100, 1, minDb, maxDb);
        output->areas[1].addWithoutMerging ({ 0.0f, 40.0f, 200.0f, 60.0f });
        output->contours.push_back (juce::Path());
        output->contours[0].addLineSegment ({ 0.0f, 20.0f, 200.0f, 20.0f }, 1.0f);
        return output;
    };

    show (renderer, filled (-20.0f, -20.0f));
    auto image = render (renderer, "renderer-empty-range", 200, 100);

    // The band: mid interpolated 0.22 of the way to its contrast colour (white on this dark blue).
    const auto band = background.interpolatedWith (juce::Colours::white, 0.22f);
    // The band colour comes to about (81, 106, 131), for example 32 + 0.22 x 223 = 81 for red.
    // Outside columns 50 to 99 each pixel must be background. Inside them the exact check starts
    // at row 20, because the caption takes up part of the rows above; more than 20 differing
    // pixels there show that it was written.
    EXPECT_EQ (countPixels (image, { 0, 0, 50, 100 }, [&] (juce::Colour c) { return ! isBackground (c, background); }), 0);
    EXPECT_EQ (countPixels (image, { 100, 0, 100, 100 }, [&] (juce::Colour c) { return ! isBackground (c, background); }), 0);
    EXPECT_EQ (countPixels (image, { 50, 20, 50, 80 }, [&] (juce::Colour c) { return ! coloursClose (c, band, 1); }), 0);
    EXPECT_GT (countPixels (image, { 50, 0, 50, 20 }, [&] (juce::Colour c) { return ! coloursClose (c, band, 1); }), 20)
        << "\" Peak Focus \" is written in the background's mid colour";

    // The same result with a real range fills its area.
    show (renderer, filled (-60.0f, 0.0f));
    image = render (renderer, "renderer-filled", 200, 100);
    // The pixel at (10, 70) is left of the band and inside the area, which begins at row 40. Its
    // fill shows that the first picture stayed empty because of the level range, not because the
    // result had nothing to draw.
    EXPECT_FALSE (isBackground (image.getPixelAt (10, 70), background));
}

TEST_F (RendererFixture, ChannelFillsFollowBrightnessAndAreRaisedAgainstADarkBackground)
{
    struct Case
    {
        juce::uint32 background, channel;
        float brightness;
        const char* what;
    };

    const Case cases[] = {
        { 0xffffffff, 0xff3060c0, 3.0f, "brightness 3: the channel colour itself" },
        { 0xffffffff, 0xff3060c0, 0.0f, "brightness 0 on white: 80 % background" },
        { 0xffc0c0c0, 0xff3060c0, 1.5f, "darker than the background: mixed half way, trace unraised" },
        { 0xff000000, 0xff101820, 3.0f, "dark channel on black: raised past 0.2 (trace 0.3)" },
        { 0xff000000, 0xff101820, 1.5f, "dark background lowers the mix by 0.5 - q" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Colour background (c.background), k (c.channel);
        renderer.setBackgroundColours (background, background);
        analyser.config.setChannelColours ({ k });
        analyser.config.setProperty (Keys::Brightness, c.brightness);
        // One renderer serves all the cases, so the colours worked out for the previous case have
        // to be dropped before the next picture.
        renderer.markColoursDirty();

        auto output = makeOutput (200, 100, 1);
        output->areas[1].addWithoutMerging ({ 0.0f, 50.0f, 200.0f, 50.0f });
        show (renderer, std::move (output));
        const auto image = render (renderer, "renderer-fill", 200, 100);
        // Stops the test before the indexing below if there is not exactly one entry.
        ASSERT_EQ (renderer.getChannelColours().size(), 1u);
        const auto fill = renderer.getChannelColours()[0].fill;
        const auto trace = renderer.getChannelColours()[0].trace;
        EXPECT_TRUE (coloursClose (image.getPixelAt (100, 75), fill, 1)) << image.getPixelAt (100, 75).toDisplayString (true);

        const float bk = SpectrumDisplayRenderer::brightness (k), bb = SpectrumDisplayRenderer::brightness (background);
        const float q = juce::jmax (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue());
        float mix = 1.0f - c.brightness / 3.0f;
        // The share of background in the fill. Brightness 0 on white gives 1, capped at 0.8 so
        // that the fill stays visible. Brightness 1.5 gives 0.5: on the light grey (q = 0.75) it
        // stays 0.5, while on black (q = 0) it drops by 0.5 to 0. Brightness 3 gives 0 on both, as
        // the result of the subtraction is kept from going negative.
        mix = q < 0.5f ? juce::jmax (0.0f, mix - (0.5f - q)) : juce::jmin (mix, 0.8f);

        // Only a channel brighter than its background is raised. The cases on white and grey come
        // through here with the trace unchanged, the two on black take the other branch.
        if (bk <= bb)
        {
            EXPECT_EQ (trace, k);
            EXPECT_TRUE (coloursClose (fill, k.interpolatedWith (background, mix), 1));
        }
        else
        {
            // Each step moves every channel 1/21 of the way to 255: at most one step past the threshold.
            const float bf = SpectrumDisplayRenderer::brightness (trace);
            EXPECT_GE (bf - bb, 0.3f);
            // A step adds at most 1/21 of the full range to a channel, about 0.048, so 0.06 leaves
            // some room for rounding.
            EXPECT_LT (bf - bb, 0.3f + 0.06f);
            EXPECT_GT (trace.getRed(), k.getRed());
            // The fill is raised to a smaller distance than the trace, 0.2 against 0.3, so the two
            // start from different colours and the fill has to be worked out separately. Only the
            // fill is then mixed with the background.
            const auto raised = SpectrumDisplayRenderer::raiseAgainst (k, background, 0.2f);
            EXPECT_GE (SpectrumDisplayRenderer::brightness (raised) - bb, 0.2f);
            EXPECT_LT (SpectrumDisplayRenderer::brightness (raised) - bb, 0.2f + 0.06f);
            EXPECT_TRUE (coloursClose (fill, raised.interpolatedWith (background, mix), 1));
        }

        // The label text is chosen against the finished fill, after raising and mixing, and not
        // against the configured channel colour.
        EXPECT_EQ (renderer.getLabelTextColours()[0], SpectrumDisplayRenderer::brightness (fill) > 0.5f ? juce::Colours::black : juce::Colours::white);
    }

    // The raising gives up after 100 steps: a colour that cannot get 0.9 brighter stops where
    // the truncated step no longer moves it (20 below 255, as 20 x 0.952381 truncates to 235).
    EXPECT_EQ (SpectrumDisplayRenderer::raiseAgainst (juce::Colour (0xff404040), juce::Colour (0xff202020), 0.9f), juce::Colour (0xffebebeb));
}

TEST_F (RendererFixture, SharedAreasMixInLabOrTakeTheHighestChannel)
{
    const juce::Colour c0 (0xffc03020), c1 (0xff2040c0);
    analyser.config.setChannelColours ({ c0, c1 });
    analyser.config.setProperty (Keys::Brightness, 3.0f);  // fills are the channel colours

    auto make = []
    {
        auto output = makeOutput (300, 100, 2);
        // The index is a bit mask of the channels present: 1 is channel 0 alone, 2 is channel 1
        // alone and 3 is where both overlap. Each takes one third of the width, so one picture
        // shows all three.
        output->areas[1].addWithoutMerging ({ 0.0f, 0.0f, 100.0f, 100.0f });
        output->areas[2].addWithoutMerging ({ 100.0f, 0.0f, 100.0f, 100.0f });
        output->areas[3].addWithoutMerging ({ 200.0f, 0.0f, 100.0f, 100.0f });
        return output;
    };

    show (renderer, make());
    auto image = render (renderer, "renderer-mixed", 300, 100);
    // No tolerance is needed here: at brightness 3 nothing of the background is mixed in, so the
    // fill is exactly the configured colour.
    EXPECT_TRUE (coloursClose (image.getPixelAt (50, 50), c0, 0));
    EXPECT_TRUE (coloursClose (image.getPixelAt (150, 50), c1, 0));

    double L0, a0, b0, L1, a1, b1, La, aa, ba;
    srgbToLab (c0, L0, a0, b0);
    srgbToLab (c1, L1, a1, b1);
    srgbToLab (c0.interpolatedWith (c1, 0.5f), La, aa, ba);
    // The tint (a and b) comes from the half-way RGB mix, but its lightness La is not used. The
    // lightness is instead the mean of the average and the higher of the two: 40 and 60 would give
    // (50 + 60) / 2 = 55. The cap keeps it within the Lab range of 0 to 100.
    const auto expected = labToSrgb (juce::jmin (((L0 + L1) / 2.0 + juce::jmax (L0, L1)) / 2.0, 100.0), aa, ba);
    EXPECT_TRUE (coloursClose (image.getPixelAt (250, 50), expected, 2))
        << image.getPixelAt (250, 50).toDisplayString (true) << " vs " << expected.toDisplayString (true);

    // Without mixing, the highest channel present in the mask owns the shared area, so the last
    // third turns into the same colour as the middle one.
    analyser.config.setProperty (Keys::MixColours, false);
    renderer.markColoursDirty();
    show (renderer, make());
    image = render (renderer, "renderer-unmixed", 300, 100);
    EXPECT_TRUE (coloursClose (image.getPixelAt (250, 50), c1, 0)) << "channel 1's fill";
}

TEST (LabColourConversion, MatchesTheStandardFormulas)
{
    struct Case
    {
        float L, a, b;
        juce::uint32 srgb;  // published values for the primaries and greys; 0 = from the reference formulas
    };

    const Case cases[] = {
        { 53.2408f, 80.0925f, 67.2032f, 0xffff0000 }, { 87.7347f, -86.1827f, 83.1793f, 0xff00ff00 },
        { 32.2970f, 79.1875f, -107.8602f, 0xff0000ff }, { 100.0f, 0.0f, 0.0f, 0xffffffff }, { 0.0f, 0.0f, 0.0f, 0xff000000 },
        { 50.0f, 0.0f, 0.0f, 0xff777777 }, { 60.0f, 20.0f, -30.0f, 0 }, { 30.0f, -40.0f, 10.0f, 0 }, { 75.0f, 5.0f, 60.0f, 0 },
        { 5.0f, 2.0f, -3.0f, 0 }, { 40.0f, 90.0f, -120.0f, 0 },  // out of gamut: clamped per channel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.L) + " " + juce::String (c.a) + " " + juce::String (c.b));
        const auto converted = LabColour (c.L, c.a, c.b, 1.0f).toColour();
        // Zero can mark a missing value because the listed colours are all opaque: even black is
        // 0xff000000 and not 0.
        const auto reference = c.srgb != 0 ? juce::Colour (c.srgb) : labToSrgb (c.L, c.a, c.b);
        EXPECT_TRUE (coloursClose (converted, reference, 1)) << converted.toDisplayString (true) << " vs " << reference.toDisplayString (true);
    }
}

TEST_F (RendererFixture, ShadingStripsSitAboveEachAreaWhenTheResultCarriesThem)
{
    analyser.config.setChannelColours ({ juce::Colour (0xff3060c0) });

    for (bool withShadows : { true, false })
    {
        SCOPED_TRACE (withShadows ? "with shadows" : "without");
        auto output = makeOutput (200, 100, 1);
        const juce::Rectangle<float> area (20.0f, 50.0f, 40.0f, 50.0f);
        output->areas[1].addWithoutMerging (area);

        if (withShadows)
        {
            // Two entries per list, for the masks 0 and 1 that a single channel can have; the
            // strips go to index 1, like the area they belong to.
            output->shadeAreas1.assign (2, {});
            output->shadeAreas2.assign (2, {});
            output->shadeAreas3.assign (2, {});
            // The strips are 1.5 rows high and stacked without a gap from 45.5 to 50, where the
            // area begins. Row 46 therefore lies wholly in the first, row 47 in the second and row
            // 49 in the third. Row 48 is shared by two strips, so its colour is not checked.
            output->shadeAreas1[1].addWithoutMerging ({ 20.0f, 45.5f, 40.0f, 1.5f });
            output->shadeAreas2[1].addWithoutMerging ({ 20.0f, 47.0f, 40.0f, 1.5f });
            output->shadeAreas3[1].addWithoutMerging ({ 20.0f, 48.5f, 40.0f, 1.5f });
        }

        show (renderer, std::move (output));
        const auto image = render (renderer, withShadows ? "renderer-shadows" : "renderer-no-shadows", 200, 100);

        if (withShadows)
        {
            // Black at 15, 31 and 46 of 255 over white: the rows wholly inside each strip.
            EXPECT_TRUE (coloursClose (image.getPixelAt (30, 46), juce::Colour::greyLevel (240.0f / 255.0f), 1));
            EXPECT_TRUE (coloursClose (image.getPixelAt (30, 47), juce::Colour::greyLevel (224.0f / 255.0f), 1));
            EXPECT_TRUE (coloursClose (image.getPixelAt (30, 49), juce::Colour::greyLevel (209.0f / 255.0f), 1));
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (30, 46), white);
            EXPECT_EQ (image.getPixelAt (30, 49), white);
        }

        EXPECT_EQ (image.getPixelAt (70, 46), white) << "beside the area";
    }
}

TEST_F (RendererFixture, ContourRmsAndHoldStrokes)
{
    const juce::Colour c0 (0xff00a000);
    analyser.config.setChannelColours ({ c0 });
    analyser.config.setProperty (Keys::Brightness, 3.0f);

    auto output = makeOutput (200, 100, 1);
    const auto line = [] (float y)
    {
        juce::Path p;
        p.startNewSubPath (0.0f, y);
        p.lineTo (200.0f, y);
        return p;
    };
    // Half-pixel positions put a stroke one pixel wide exactly on one row: 20.5 covers 20 to 21,
    // which is row 20. The RMS stroke is two pixels wide and so lies on a whole number: 60 covers
    // rows 59 and 60. Any other offset would spread the ink over neighbouring rows and blur the
    // colours compared below.
    output->contours.push_back (line (20.5f));
    output->contours.push_back (line (30.5f));  // a second contour: no configured colour, black
    output->rmsCurves.push_back (line (60.0f));
    output->holdCurve = line (80.5f);
    show (renderer, std::move (output));
    const auto image = render (renderer, "renderer-strokes", 200, 100);

    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 20), c0, 1)) << "contour: 1 pixel in the configured colour";
    EXPECT_EQ (image.getPixelAt (100, 19), white);
    EXPECT_EQ (image.getPixelAt (100, 21), white);
    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 30), juce::Colours::black, 1));
    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 59), c0, 1)) << "RMS: 2 pixels in the trace colour";
    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 60), c0, 1));
    EXPECT_EQ (image.getPixelAt (100, 58), white);
    // Black at alpha 128 over white leaves 255 - 128 = 127, the grey expected for the hold curve.
    EXPECT_EQ (renderer.getContrastHalf(), juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 80), juce::Colour::greyLevel (127.0f / 255.0f), 2)) << "hold: half-transparent contrast";
}

TEST_F (RendererFixture, CpuWarningAndStatisticsText)
{
    analyser.config.setProperty (Keys::ShowStatisticalData, true);
    show (renderer, makeOutput (200, 100, 1));
    const auto text = renderer.getStatisticsText();
    EXPECT_TRUE (text.contains ("fps lost Buffer: 0 Time Slice ")) << text;
    EXPECT_TRUE (text.contains ("% CPU ")) << text;
    EXPECT_TRUE (text.contains (" R:") && text.contains (" S:") && text.contains (" RR:1.00 ")) << text;
    EXPECT_TRUE (text.endsWith ("-10000.0dB ")) << "with no extra text it ends with the input peak: " << text;

    renderer.setCpuShare (0.98f);
    auto image = render (renderer, "renderer-cpu", 200, 100);
    // The box has 450 pixels. More than 250 pure red ones leave room for the letters and their
    // smoothed edges, and as pure red has no green, the green value picks out the white text.
    const juce::Rectangle<int> box (140, 10, 30, 15);
    const int red = countPixels (image, box, [] (juce::Colour c) { return c == juce::Colours::red; });
    const int light = countPixels (image, box, [] (juce::Colour c) { return c.getGreen() > 128; });
    EXPECT_GT (red, 250);
    EXPECT_GT (light, 10) << "\">CPU\" in white";
    // Counting by low red keeps the warning's red out of it: red pixels have the full value of
    // 255, black text has almost none.
    EXPECT_GT (countPixels (image, { 0, 70, 200, 20 }, [] (juce::Colour c) { return c.getRed() < 128; }), 50) << "statistics in black";

    // The two shares lie on either side of the warning's limit: it is drawn at 0.98 and gone at
    // 0.97.
    renderer.setCpuShare (0.97f);
    image = render (renderer, "renderer-no-cpu", 200, 100);
    EXPECT_EQ (countPixels (image, box, [] (juce::Colour c) { return c == juce::Colours::red; }), 0);
}

TEST_F (RendererFixture, GlyphTextIsSqueezedCentredAndSkipsUnknownCodes)
{
    // Returns the bounding box of the ink, or an empty rectangle if nothing was drawn. The limit
    // of 64 leaves out the faintest edge smoothing, which would make the box vary by a pixel.
    const auto ink = [&] (const juce::String& text, juce::Point<float> position, juce::Point<float> box, const juce::String& name)
    {
        const auto image = paintImage (name, 300, 60, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::white);
            renderer.drawGlyphText (g, juce::Font (20.0f), text, position, box);
        });
        juce::Rectangle<int> bounds;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 64)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    };

    // Centred: a wider box moves the ink by half the difference.
    const auto narrow = ink ("Hz", { 0.0f, 0.0f }, { 200.0f, 60.0f }, "glyph-centred");
    const auto wide = ink ("Hz", { 0.0f, 0.0f }, { 260.0f, 60.0f }, "glyph-centred-wide");
    ASSERT_FALSE (narrow.isEmpty());
    // The box is 60 wider, so the ink moves 30 to the right. The unchanged width shows that
    // neither box squeezed the text.
    EXPECT_NEAR (wide.getX() - narrow.getX(), 30, 1);
    EXPECT_EQ (wide.getWidth(), narrow.getWidth());
    EXPECT_NEAR (narrow.getCentreY(), 30, 4) << "vertically centred in the box";

    // Squeezed: text wider than its box starts at the box's left edge and stays inside it.
    const auto squeezed = ink ("WWWWWWWWWWWW", { 50.0f, 0.0f }, { 60.0f, 60.0f }, "glyph-squeezed");
    EXPECT_NEAR (squeezed.getX(), 50, 2);
    // The box runs from 50 to 110 and getRight() is the column after the last ink, so 111 allows
    // one column of smoothing. The minimum width in the next check shows that the text still fills
    // most of the box.
    EXPECT_LE (squeezed.getRight(), 111);
    EXPECT_GT (squeezed.getWidth(), 45);

    // Codes of 254 and above draw nothing and take no room.
    const auto plain = ink ("AB", { 0.0f, 0.0f }, { 300.0f, 60.0f }, "glyph-plain");
    // The literal is split before the last letter because B is also a hex digit and would be read
    // as part of the escape in front of it.
    const auto skipped = ink (juce::String::fromUTF8 ("A\xe4\xb8\x80\xc3\xbe" "B"), { 0.0f, 0.0f }, { 300.0f, 60.0f }, "glyph-skipped");
    EXPECT_EQ (plain, skipped);
}

TEST_F (RendererFixture, PeakLabelsAreDrawnInTheChannelColours)
{
    analyser.config.setChannelColours ({ juce::Colour (0xff3060c0) });
    analyser.config.setProperty (Keys::Brightness, 3.0f);
    analyser.thread.setDisplayTransformer (DisplayTransformer (300, 150, std::log (20.0f), std::log (20000.0f)));

    auto output = makeOutput (300, 150, 1, -60.0f, 0.0f);
    // The count goes with the two entries filled in below. They differ in the sign of the third
    // value: at 1 the label is still held, at -0.5 its hold has run out.
    output->numPeaks = 2;
    output->peaks[0] = { Peak { -20.0f, std::log (440.0f), 1.0f, 0 }, Peak { -30.0f, std::log (2000.0f), -0.5f, 0 } };
    show (renderer, std::move (output));
    const auto image = render (renderer, "renderer-labels", 300, 150);

    const juce::Colour fill (0xff3060c0);
    const auto label = renderer.markers.getMarkerLabelBounds (300, 150, Peak { -20.0f, std::log (440.0f), 1.0f, 0 },
                                                              analyser.thread.getDisplayTransformer());
    // -20 dB is 40 of the 60 dB above the bottom, so the peak is 150 x 40 / 60 = 100 pixels up, at
    // row 50.
    EXPECT_EQ (label.getBottom(), 150 - 100 + 0) << "the tip sits on the peak: 2/3 of the height for -20 dB of 60";
    const auto labelFill = fill.withAlpha (0.9f);
    // The label is 90 % opaque, so its colour is a blend with white: red 48 becomes about 69. Text
    // pixels are then those with more than 40 above that.
    const auto blended = white.overlaidWith (labelFill);
    const int filled = countPixels (image, label.withHeight (18), [&] (juce::Colour c) { return coloursClose (c, blended, 2); });
    const int text = countPixels (image, label.withHeight (18), [&] (juce::Colour c) { return c.getRed() > blended.getRed() + 40; });
    EXPECT_GT (filled, 300);
    EXPECT_GT (text, 20) << "white text on the blue label";

    // A marker whose hold ran out is drawn fully transparent.
    const auto faded = renderer.markers.getMarkerLabelBounds (300, 150, Peak { -30.0f, std::log (2000.0f), -0.5f, 0 },
                                                              analyser.thread.getDisplayTransformer());
    // The bounds are computed for the expired marker as if it were visible, and each pixel in them
    // must still be pure white.
    EXPECT_EQ (countPixels (image, faded, [&] (juce::Colour c) { return c != white; }), 0);
}

TEST (RenderTimeTable, EntriesAndSumsWhileRenderersComeAndGo)
{
    // The count at the end is compared with this one and not with zero, so entries held elsewhere
    // in the process do not matter.
    const int before = RenderTimeTable::getNumUsers();
    const int a = RenderTimeTable::addRenderer();
    const int b = RenderTimeTable::addRenderer();
    EXPECT_NE (a, b);
    RenderTimeTable::addMeasurement (a, 10.0f);
    RenderTimeTable::addMeasurement (b, 20.0f);
    // One measurement of 10 takes a fresh entry only to 1, a tenth of the way from 0. The 20
    // likewise gives 2, and the sum is 3.
    EXPECT_FLOAT_EQ (RenderTimeTable::get (a), 1.0f);
    EXPECT_FLOAT_EQ (RenderTimeTable::sum(), 3.0f);

    // One thread measures and sums while another creates and removes entries.
    std::atomic<bool> done { false };
    // The thread uses only entry a, which exists throughout, while the loop below keeps changing
    // the other entries that sum() has to pass over.
    std::thread drawing ([&]
    {
        while (! done)
        {
            RenderTimeTable::addMeasurement (a, 5.0f);
            (void) RenderTimeTable::sum();
        }
    });

    for (int i = 0; i < 2000; ++i)
        RenderTimeTable::removeRenderer (RenderTimeTable::addRenderer());

    done = true;
    // The thread measures into a until it ends, so it has to be joined before that entry is
    // removed.
    drawing.join();

    RenderTimeTable::removeRenderer (a);
    RenderTimeTable::removeRenderer (b);
    EXPECT_EQ (RenderTimeTable::getNumUsers(), before);
}

// The Outputs the renderer drops (older ones queued behind the newest, the result the
// newest replaces) go back to the analyser thread that made them, which frees them: freed
// here they would take the lock that thread, below normal priority, holds while it allocates.
TEST_F (RendererFixture, TheOutputsItDropsAreFreedByTheAnalyserThreadNotByTheDisplay)
{
    HeldResults ring;
    // Gives the renderer a current result, so that the call under test has two to drop: this one
    // and the older of the two queued next. The newest has one channel instead of two, which tells
    // it apart at the end.
    show (renderer, makeOutput (200, 100, 2));
    ASSERT_TRUE (ring.results.push (makeOutput (200, 100, 2).release()));
    ASSERT_TRUE (ring.results.push (makeOutput (200, 100, 1).release()));

    // Created after all the results are made and queued, so that only what consumeNewestOutput
    // does is counted.
    const ScopedAllocationCounter counter;
    ASSERT_TRUE (renderer.consumeNewestOutput (ring, {}));
    EXPECT_EQ (counter.getFreeCount(), 0);
    ASSERT_NE (renderer.getCurrentOutput(), nullptr);
    EXPECT_EQ (renderer.getCurrentOutput()->numChannels, 1) << "the newest";
}
