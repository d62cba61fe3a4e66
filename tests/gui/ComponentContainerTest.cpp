/*
 * Checks how ComponentContainer and ScalableContainer place, paint and own the content they are
 * given. Layout tests set a size and read back the content's bounds; painting tests render with
 * paintComponent and probe single pixels or count them in a region, so their coordinates follow
 * from the size, margin, inset and title height set just before. makeContainer leaves the content
 * to the caller, while ownership is tested by calling the constructors directly. A container has
 * empty bounds until setSize is called.
 */
#include <gtest/gtest.h>

#include "gui/ComponentContainer.h"
#include "gui/ScalableContainer.h"
#include "gui/ScaleSizePatternLabel.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
// An id no skin registers, so the reference keeps the given colour.
VxLib::SkinColourReference plainColour (juce::uint32 argb)
{
    return VxLib::SkinColourReference ("ContainerTestColour", juce::Colour (argb));
}

std::unique_ptr<VxLib::ComponentContainer> makeContainer (juce::Component* content, bool keepAspect,
                                                          juce::BorderSize<int> inset, double ratio, float titleHeight,
                                                          juce::BorderSize<int> margin, int style = 3,
                                                          juce::uint32 colour = 0xffff0000, float fade = 0.0f,
                                                          const juce::String& title = {})
{
    // The leading false leaves the content to the caller. fade and titleHeight are both floats and
    // stand in a different order in this helper than in the constructor, so a swap would compile
    // unnoticed.
    return std::make_unique<VxLib::ComponentContainer> (false, content, keepAspect, inset, ratio, fade, titleHeight,
                                                        margin, style, plainColour (colour), title,
                                                        juce::Justification::centred);
}

bool isTransparent (juce::Colour c) { return c.getAlpha() == 0; }
} // namespace

TEST (ComponentContainer, LaysOutInsetMarginAndKeptAspectRatio)
{
    struct Case
    {
        const char* what;
        bool keepAspect;
        // BorderSize takes top, left, bottom, right, so { 1, 2, 3, 4 } with { 5, 6, 7, 8 } puts
        // the content at x 2 + 6 = 8 and y 1 + 5 + 12 = 18, the title height 12.9 counting as 12.
        juce::BorderSize<int> inset, margin;
        double ratio;
        float titleHeight;
        int width, height;
        juce::Rectangle<int> expected;
    };
    // With keepAspect the largest centred area of the given ratio (width over height) is found
    // first, and inset and margin are then taken off it: ratio 2 in 100 x 100 gives 100 x 50 at y
    // 25, and an inset of 5 leaves { 5, 30, 90, 40 }. The first row has no kept aspect, and its
    // title line adds to the top edge: y is 20 + 10 + 20 = 50 and the height 105 - 50 - 30 = 25.
    const Case cases[] {
        { "input box frame: borders and the title line", false, juce::BorderSize<int> (10), juce::BorderSize<int> (20),
          1.0, 20.0f, 300, 105, { 30, 50, 240, 25 } },
        { "uneven borders, title height truncated", false, { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, 1.0, 12.9f, 100, 80,
          { 8, 18, 80, 80 - 18 - 10 } },
        { "ratio 0 keeps a square", true, {}, {}, 0.0, 0.0f, 200, 100, { 50, 0, 100, 100 } },
        { "twice as wide, ratio 1: centred square, title ignored", true, {}, {}, 1.0, 20.0f, 200, 100,
          { 50, 0, 100, 100 } },
        { "wide ratio in a square: full width, centred vertically, then inset", true, juce::BorderSize<int> (5), {}, 2.0,
          0.0f, 100, 100, { 5, 30, 90, 40 } },
        { "kept aspect with margins on both sides", true, { 1, 2, 3, 4 }, { 10, 20, 30, 40 }, 1.0, 0.0f, 300, 200,
          { 50 + 22, 11, 200 - 22 - 44, 200 - 11 - 33 } },
        { "zero height counts as ratio 1", true, {}, {}, 0.5, 0.0f, 100, 0, { 50, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        juce::Component content;
        auto container = makeContainer (&content, c.keepAspect, c.inset, c.ratio, c.titleHeight, c.margin);
        EXPECT_EQ (container->getBounds(), juce::Rectangle<int>()) << "the container does not size itself";
        EXPECT_TRUE (content.isVisible());
        EXPECT_EQ (content.getParentComponent(), container.get());
        container->setSize (c.width, c.height);
        EXPECT_EQ (content.getBounds(), c.expected) << c.what;
        container.reset();
    }
}

TEST (ComponentContainer, OwnsOnlyWhatItWasGivenAndSurvivesContentDeletedElsewhere)
{
    auto* owned = new juce::Component();
    juce::Component::SafePointer<juce::Component> watch (owned);
    {
        VxLib::ComponentContainer container (true, owned, false, {}, 1.0, 0.0f, 0.0f, {}, 3, plainColour (0xff00ff00), {},
                                             juce::Justification::centred);
    }
    EXPECT_EQ (watch.getComponent(), nullptr);

    auto content = std::make_unique<juce::Component>();
    auto container = makeContainer (content.get(), false, {}, 1.0, 20.0f, {}, 3, 0xff000000, 0.0f, "Title");
    container->setSize (100, 60);
    // The caller deletes content that the container was still showing, so the resize and the
    // painting that follow must work without it.
    content.reset();
    container->setSize (120, 70); // lays out nothing
    const auto image = paintComponent ("container-content-gone", *container);
    // Title height 20 without inset or margin puts the title in the top 20 rows. The background is
    // black, so red above 200 can only come from light text.
    EXPECT_GT (countPixels (image, { 0, 0, 120, 20 }, [] (juce::Colour c) { return c.getRed() > 200; }), 0)
        << "the title is still written (white on black)";

    // Not owned: left alone when the container goes.
    juce::Component kept;
    makeContainer (&kept, false, {}, 1.0, 0.0f, {}).reset();
    EXPECT_EQ (kept.getParentComponent(), nullptr);
}

TEST (ComponentContainer, StyleThreeFillsAndBevelsTheMarginedArea)
{
    juce::Component content;
    auto container = makeContainer (&content, false, {}, 1.0, 0.0f, { 5, 0, 0, 15 }, 3, 0xffff0000);
    container->setSize (100, 60);
    content.setVisible (false);
    const auto image = paintComponent ("container-style3", *container);

    // Background area: x 0..84, y 5..59.
    EXPECT_TRUE (isTransparent (image.getPixelAt (50, 4))) << "nothing above the top margin";
    EXPECT_TRUE (isTransparent (image.getPixelAt (90, 30))) << "nothing right of the area";
    // The outer bevel is soft on the outside: its outermost line (y 5, x 84) has no opacity,
    // the one inside it is dark.
    EXPECT_TRUE (isTransparent (image.getPixelAt (50, 5)));
    EXPECT_FALSE (isTransparent (image.getPixelAt (50, 6))) << "the outer bevel starts 5 pixels down";
    EXPECT_LT (image.getPixelAt (50, 6).getRed(), 60) << "the outer bevel is dark";
    EXPECT_FALSE (isTransparent (image.getPixelAt (83, 30))) << "the outer bevel's right column";
    EXPECT_TRUE (isTransparent (image.getPixelAt (84, 30)));
    EXPECT_TRUE (coloursClose (image.getPixelAt (50, 30), juce::Colour (0xffff0000))) << "the fill inside";
    // The inner bevel: white at alpha 0x66 over the red fill, top-left.
    const auto inner = image.getPixelAt (50, 7);
    // The red fill has no green, so green here can only come from white laid over it; full
    // coverage at alpha 0x66 would give about 102.
    EXPECT_GT (inner.getGreen(), 20) << "the inner top edge is lightened";
}

TEST (ComponentContainer, StyleFiveFadesFromALighterTopOrFillsFlat)
{
    juce::Component content;
    // Fade 0 must give one flat colour, while fade 20 runs from a lighter top to the plain
    // background within the first 20 rows, which is why y 40 has the base colour in both rounds.
    for (float fade : { 0.0f, 20.0f })
    {
        auto container = makeContainer (&content, false, {}, 1.0, 0.0f, {}, 5, 0xff204080, fade);
        container->setSize (80, 60);
        content.setVisible (false);
        const auto image = paintComponent (fade > 0 ? "container-style5-fade" : "container-style5-flat", *container);
        const auto base = juce::Colour (0xff204080);

        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "rounded corner";
        EXPECT_TRUE (coloursClose (image.getPixelAt (40, 40), base)) << "below the fade the background colour";
        if (fade == 0.0f)
        {
            EXPECT_TRUE (coloursClose (image.getPixelAt (40, 1), base)) << "one colour without a fade";
        }
        else
        {
            const auto top = image.getPixelAt (40, 0);
            // The expected top colour is taken from the class itself, so this check follows a
            // change in lighterForFade; the two brightness checks below still demand that the
            // colour darkens from row 0 to row 10 and on to the base.
            const auto lighter = VxLib::ComponentContainer::lighterForFade (base);
            EXPECT_TRUE (coloursClose (top, lighter, 6)) << top.toDisplayString (true) << " vs "
                                                         << lighter.toDisplayString (true);
            EXPECT_GT (top.getPerceivedBrightness(), image.getPixelAt (40, 10).getPerceivedBrightness());
            EXPECT_GT (image.getPixelAt (40, 10).getPerceivedBrightness(), base.getPerceivedBrightness());
        }
    }

    // The content may be null. At a width of 1 style 5 paints nothing, so none of the 40 pixels
    // may have any opacity.
    auto tiny = makeContainer (nullptr, false, {}, 1.0, 0.0f, {}, 5, 0xff204080, 20.0f);
    tiny->setSize (1, 40);
    EXPECT_EQ (countPixels (paintComponent ("container-style5-tiny", *tiny), { 0, 0, 1, 40 },
                            [] (juce::Colour c) { return c.getAlpha() > 0; }),
               0);
}

TEST (ComponentContainer, TabStylesPaintTheAreaAndOtherStylesNothing)
{
    juce::Image images[3];
    // Index 0 holds style 2, index 1 style 4 and index 2 style 7, the unknown one; the checks
    // below rely on this order.
    const int styles[] { 2, 4, 7 };
    for (int i = 0; i < 3; ++i)
    {
        auto container = makeContainer (nullptr, false, {}, 1.0, 0.0f, juce::BorderSize<int> (4), styles[i], 0xff3070c0, 10.0f);
        container->setSize (80, 50);
        images[i] = paintComponent ("container-style" + juce::String (styles[i]), *container);
    }
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() > 0; };
    EXPECT_GT (countPixels (images[0], { 10, 10, 60, 30 }, opaque), 1500);
    EXPECT_EQ (countPixels (images[0], { 0, 0, 80, 3 }, opaque), 0) << "the margin stays empty";
    EXPECT_EQ (countPixels (images[2], { 0, 0, 80, 50 }, opaque), 0) << "an unknown style paints nothing";

    int differing = 0;
    for (int y = 30; y < 45; ++y)
        if (images[0].getPixelAt (40, y) != images[1].getPixelAt (40, y))
            ++differing;
    EXPECT_GT (differing, 0) << "style 4 has a light bottom, style 2 not";
}

TEST (ComponentContainer, TitleIsWrittenInTheContrastColour)
{
    // The first value is the background, the second whether light text must appear on it. The
    // background itself cannot count as text: 0x10 has a brightness of about 0.06, far from the
    // 0.8 limit, and 0xf0 about 0.94, far from the 0.2 limit.
    for (auto [background, expectLightText] : { std::pair { 0xff101010u, true }, std::pair { 0xfff0f0f0u, false } })
    {
        auto container = makeContainer (nullptr, false, juce::BorderSize<int> (2), 1.0, 24.0f, {}, 3, background, 0.0f,
                                        "Heading");
        container->setSize (120, 60);
        const auto image = paintComponent ("container-title", *container);
        // Copied because a lambda cannot capture a structured binding before C++20.
        const bool light = expectLightText;
        const auto textLike = [light] (juce::Colour c) {
            return light ? c.getBrightness() > 0.8f : c.getBrightness() < 0.2f;
        };
        // Inset 2 and title height 24 put the title on rows 2 to 25; the second region starts at
        // row 28, clear of it.
        EXPECT_GT (countPixels (image, { 4, 2, 112, 24 }, textLike), 20);
        EXPECT_EQ (countPixels (image, { 4, 28, 112, 28 }, textLike), 0) << "nothing below the title line";
    }
}

TEST (ScalableContainer, LaysTheContentOutAtTheInverseScale)
{
    auto* content = new juce::Component();
    juce::Component::SafePointer<juce::Component> watch (content);
    {
        VxLib::ScalableContainer container (content, true);
        // -1 stands for no scale set yet, and resizing in that state leaves the content with empty
        // bounds.
        EXPECT_EQ (container.getScale(), -1.0f);
        container.setSize (300, 200);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int>()) << "nothing before a scale is set";
        container.setScale (2.0f);
        // The content gets the container's size divided by the scale and is then enlarged by its
        // transform: 300 / 2 = 150 units, doubled, fill the 300 pixels again. At 301 x 201 the
        // halves 150.5 and 100.5 are cut to 150 and 100.
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 150, 100));
        EXPECT_EQ (content->getTransform(), juce::AffineTransform::scale (2.0f));
        container.setSize (301, 201);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 150, 100)) << "truncated";
        EXPECT_EQ (container.cornerButton.getBounds(), juce::Rectangle<int> (0, 0, 2, 2));
        EXPECT_TRUE (container.cornerButton.isVisible());
        EXPECT_EQ (container.cornerButton.getButtonText(), juce::String());
    }
    EXPECT_EQ (watch.getComponent(), nullptr) << "an owned content goes with the container";

    VxLib::ScaleSizePatternLabel label;
    label.setSize (70, 20);
    EXPECT_EQ (label.label.getBounds(), juce::Rectangle<int> (0, 0, 70, 20));
}
