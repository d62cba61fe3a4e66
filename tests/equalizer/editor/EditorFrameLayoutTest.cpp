/*
 * Checks the editor's geometry by computing the expected bounds from the window size and the
 * number of bands in use, then comparing them with the laid-out components. The table test uses a
 * new fixture for each size, so no stored size or split carries over from one case to the next.
 * The second test covers the size and split of an editor opened with nothing stored.
 */
#include "EqualizerEditorFixture.h"

#include "chrome/StandardBasicGuiElements.h"
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"
#include "gui/DiagramWithAxes.h"
#include "processor/oversampling/OversamplingSetupButton.h"

using namespace plakoris::test;
using VxLib::BandSlot::Slot;

namespace
{
// Finds the bounds registered for a page by comparing component pointers. An unregistered page
// records a failure and yields an empty rectangle, so the test carries on.
juce::Rectangle<int> switcherBounds (VxLib::EqualizerPluginGUI& editor, juce::Component* page)
{
    for (auto* item : editor.getChrome().switcher.getItems())
        if (item->component.get() == page)
            return item->bounds;
    ADD_FAILURE() << "page not registered";
    return {};
}

// usedBands is a count, so the highest band in use has index usedBands - 1.
struct SizeCase
{
    int width, height, usedBands;
};
} // namespace

// Every size of the table is laid out by the rules of the frame: bottom strip, panel widths,
// vertical split, odd frame height and the pages' bounds.
TEST (EqualizerEditorLayout, FollowsTheRulesOverATableOfSizes)
{
    // Width 40 reaches the branch for very narrow windows; setSize does not go through the
    // constrainer, whose minimum is 300.
    const SizeCase cases[] = { { 800, 600, 1 }, { 830, 700, 1 }, { 1000, 600, 3 }, { 1206, 900, 6 },
                               { 300, 550, 12 }, { 640, 551, 12 }, { 1200, 900, 50 }, { 40, 600, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", bands " + juce::String (c.usedBands));
        EditorFixture f;
        f.setType (c.usedBands - 1, 10);
        auto& editor = f.open();
        editor.setSize (c.width, c.height);

        const auto w = c.width, h = c.height;
        // Quarter step of the bottom strip. Width 800 gives 770 / 4 = 192 and buttons 182 wide at
        // x 212, 404 and 596. Width 40 gives 2, and the button width is held at 0 instead of going
        // negative.
        const auto e = (w < 41 ? 10 : w - 30) / 4;
        const auto bw = std::max (0, e - 10);
        EXPECT_EQ (editor.getOversamplingButton().getBounds(), juce::Rectangle<int> (e + 20, h - 25, bw, 20));
        EXPECT_EQ (editor.getOutputGainButton().getBounds(), juce::Rectangle<int> (2 * e + 20, h - 25, bw, 20));
        EXPECT_EQ (editor.getAddBandButton().getBounds(), juce::Rectangle<int> (3 * e + 20, h - 25, bw, 20));
        EXPECT_EQ (editor.getResizeCorner().getBounds(), juce::Rectangle<int> (w - 20, h - 20, 20, 20));

        const auto shown = std::max (6, c.usedBands);
        EXPECT_EQ (editor.getBandsPanel().shownPanels, shown);
        // Panels share the width less 6, at most 200 each, rounded down to even and never below
        // 70. Width 830 with six panels gives 137, so 136; width 300 with twelve gives 24, so 70,
        // and the panels overflow the viewport.
        auto width = std::min ((w - 6) / shown, 200);
        width = width <= 70 ? 70 : width - width % 2;
        EXPECT_EQ (editor.getBandsPanel().panelWidth, width);
        EXPECT_EQ (editor.getBandsPanel().getWidth(), shown * width);
        EXPECT_EQ (editor.getBandPanel (0).getWidth(), width);

        const auto top = editor.getChrome().topBarHeight + 5;
        auto& frame = editor.getCurveFrame();
        EXPECT_EQ (frame.getY(), top);
        EXPECT_EQ (frame.getHeight() % 2, 1);
        EXPECT_EQ (editor.getLayoutSpacer().getHeight(), 4);
        EXPECT_EQ (editor.getResizerBar().getHeight(), 7);
        EXPECT_EQ (editor.getResizerBar().getBottom(), editor.getBandViewport().getY());
        EXPECT_EQ (editor.getBandViewport().getBottom(), h - 30);

        // The viewport is centred over the panels when they are narrower than it.
        const auto inner = w - 6;
        const auto total = shown * width;
        // Only the left edge moves in. At width 830 the panels take 816 of 824, so the viewport
        // starts at 3 + 4 = 7 and keeps its right edge.
        const auto spare = total < inner ? (inner - total) / 2 : 0;
        EXPECT_EQ (editor.getBandViewport().getX(), 3 + spare);
        EXPECT_EQ (editor.getBandViewport().getWidth(), inner - spare);

        const auto bottom = frame.getBottom();
        // The page sits under the curve frame if more than 309 pixels remain there, otherwise it
        // starts at two fifths of the height: 240 for a height of 600. Both forms end 10 above the
        // bottom.
        const auto analyser = h - bottom > 309 ? juce::Rectangle<int> (50, bottom, w - 100, h - bottom - 10)
                                               : juce::Rectangle<int> (50, 2 * h / 5, w - 100, h - 2 * h / 5 - 10);
        EXPECT_EQ (switcherBounds (editor, &editor.getAnalyzerSettingsPage()), analyser);
        for (int band : { 0, 49 })
            EXPECT_EQ (switcherBounds (editor, editor.getMsChannelPage (band)), juce::Rectangle<int> (50, 50, w - 100, h - 100));

        EXPECT_EQ (f.configuration().getInt (VxLib::Keys::GuiWidth2, 0), w);
        EXPECT_EQ (f.configuration().getInt (VxLib::Keys::GuiHeight2, 0), h);
    }
}

TEST (EqualizerEditorLayout, FreshEditorOpensAt800x600WithThe43To57Split)
{
    EditorFixture f;
    auto& editor = f.open();
    EXPECT_EQ (editor.getWidth(), 800);
    EXPECT_EQ (editor.getHeight(), 600);

    // The 35 is the gap of 5 above the frame plus the bottom strip of 30; 4 and 7 are the spacer
    // and the resizer bar.
    const auto space = 600 - editor.getChrome().topBarHeight - 35 - 4 - 7;
    // The tolerance covers rounding and the adjustment to an odd frame height.
    EXPECT_NEAR (editor.getCurveFrame().getHeight(), space * 0.43, 2.0);
    EXPECT_NEAR (editor.getBandViewport().getHeight(), space * 0.57, 2.0);
    EXPECT_FALSE (editor.getSpectrumDisplay()->isVisible());
    EXPECT_TRUE (editor.getCurve().isOpaque());
    EXPECT_EQ (editor.getBoundsConstrainer()->getMinimumWidth(), 300);
    EXPECT_EQ (editor.getBoundsConstrainer()->getMaximumHeight(), 900);
}
