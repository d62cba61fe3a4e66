#include "foundation/SkinColourIds.h"
#include "gui/ContrastColour.h"
#include "gui/TooltipBar.h"
#include "skins/SkinDefaultColours.h"
#include "support/DisplayInput.h"
#include "support/PointerHover.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using VxLib::TooltipBar;

namespace
{
struct Tipped : public juce::Component, public juce::SettableTooltipClient
{
    explicit Tipped (const juce::String& tip) { setTooltip (tip); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

/** A window with a tipped and an untipped panel side by side and the bar across the bottom. */
struct Scene : public juce::Component
{
    Scene()
    {
        addAndMakeVisible (tipped);
        addAndMakeVisible (plain);
        addAndMakeVisible (bar);
        setSize (400, 200);
        tipped.setBounds (0, 0, 200, 180);
        plain.setBounds (200, 0, 200, 180);
        bar.setBounds (0, 180, 400, 20);
    }

    Tipped tipped { "Gain of the left channel" };
    juce::Component plain;
    TooltipBar bar;
};

/** Hovers over the component until the toolkit finds it under the pointer and the bar shows the text. */
bool hoverShows (juce::Component& target, TooltipBar& bar, const juce::String& text)
{
    return hoverUntil (target, [&]
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &target
               && bar.getShownText() == text;
    });
}
} // namespace

TEST (TooltipBar, TextForTheHoveredComponent)
{
    Scene scene;
    auto& bar = scene.bar;
    bar.idleText = "";

    EXPECT_EQ (bar.textFor (&scene.tipped), "Gain of the left channel");
    EXPECT_EQ (bar.textFor (&scene.plain), "");
    EXPECT_EQ (bar.textFor (nullptr), "");

    bar.idleText = "Ready";
    EXPECT_EQ (bar.textFor (&scene.plain), "Ready");
    scene.tipped.setTooltip ({});
    EXPECT_EQ (bar.textFor (&scene.tipped), "Ready");
    scene.tipped.setTooltip ("Gain of the left channel");

    // A modal component elsewhere blocks the tip; inside the modal one it shows.
    Tipped dialogButton ("Close the dialog");
    juce::Component dialog;
    dialog.addAndMakeVisible (dialogButton);
    dialog.enterModalState (false);
    EXPECT_EQ (bar.textFor (&scene.tipped), "Ready");
    EXPECT_EQ (bar.textFor (&dialogButton), "Close the dialog");
    dialog.exitModalState (0);
    EXPECT_EQ (bar.textFor (&scene.tipped), "Gain of the left channel");
}

TEST (TooltipBar, PaintsTheTextInBoldFromTenPixelsIn)
{
    TooltipBar bar;
    bar.setSize (300, 20);
    bar.idleText = "WWWWWWWW";
    bar.poll();
    EXPECT_EQ (bar.getShownText(), "WWWWWWWW");

    juce::Image image (juce::Image::ARGB, 300, 20, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }

    // No background; ink in the tooltip green starts at x 10.
    int left = 300, inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x)
            if (auto c = image.getPixelAt (x, y); c.getAlpha() > 128)
            {
                left = juce::jmin (left, x);
                ++inked;
                EXPECT_GT (c.getGreen(), c.getRed() + 40);
            }
    EXPECT_GE (left, 10);
    EXPECT_LE (left, 12);
    EXPECT_GT (inked, 100);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
}

TEST (TooltipBar, FollowsTheHoveredComponentOnScreen)
{
    const ScopedDisplayInput pointer;
    Scene scene;
    scene.addToDesktop (0);
    scene.setTopLeftPosition ({ 100, 100 });
    scene.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return scene.isShowing() && scene.getPeer() != nullptr; }));

    EXPECT_TRUE (hoverShows (scene.tipped, scene.bar, "Gain of the left channel")) << scene.bar.getShownText();
    EXPECT_TRUE (hoverShows (scene.plain, scene.bar, {})) << scene.bar.getShownText();
    EXPECT_TRUE (hoverShows (scene.tipped, scene.bar, "Gain of the left channel")) << scene.bar.getShownText();

    // Over the bar itself: it takes no mouse, the component behind it counts.
    scene.removeFromDesktop();
}

TEST (TooltipBar, ItsTextReadsWellOnTheHostViewsBackgrounds)
{
    namespace Ids = VxLib::SkinColourIds;
    TooltipBar bar;
    bar.setSize (300, 20);
    bar.idleText = "Drag a plug-in onto the graph";
    bar.poll();
    const auto text = bar.getTextColour();

    // The graph area (the window background) and the host window around it.
    for (const auto* id : { &Ids::Tabulator_Background_Colour, &Ids::Audio_Plug_in_Routing_Background_Colour })
    {
        const auto background = VxLib::findDefaultSkinColour (*id);
        ASSERT_TRUE (background.has_value());
        EXPECT_GE (VxLib::contrastRatio (text, *background), VxLib::minimumTextContrast) << id->toString();

        juce::Image image (juce::Image::ARGB, 300, 20, true);
        {
            juce::Graphics g (image);
            g.fillAll (*background);
            bar.paintEntireComponent (g, false);
        }
        keepTestArtefact (image.rescaled (1200, 80, juce::Graphics::lowResamplingQuality), "TooltipBarOn" + id->toString());

        // The glyphs' cores carry the full contrast (edges are blended by anti-aliasing).
        double best = 1.0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 300; ++x)
                best = juce::jmax (best, VxLib::contrastRatio (image.getPixelAt (x, y), *background));
        EXPECT_GE (best, VxLib::minimumTextContrast) << id->toString();
    }
}
