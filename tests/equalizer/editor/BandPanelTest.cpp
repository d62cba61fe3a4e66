/*
 * Checks how one band's parameter panel in the equalizer editor mirrors its band: which sliders
 * show, row sizes, bypass look, channel mode, colours and wrapped type names. Each test opens an
 * editor on its own EditorFixture. Where a test changes a band, it writes the parameters through
 * the equalizer and then calls the panel's changeListenerCallback itself, so the new state can be
 * read at once. Button clicks are the exception: they arrive through the message loop, which has
 * to run before the result is checked.
 */
#include "EqualizerEditorFixture.h"

#include "chrome/StandardBasicGuiElements.h"
#include "gui/FlatLookAndFeel.h"

#include <set>

using namespace plakoris::test;
using VxLib::BandSlot::parameterIndex;
namespace Slot = VxLib::BandSlot;
using Panel = VxLib::EqualizerPluginGUI::FilterBandParameterPanel;

namespace
{
// The slots whose sliders visibleSlots asks about; a slider left out here is not noticed by the
// visibility test, whether shown or hidden.
const int valueSlots[] = { Slot::frequency, Slot::q, Slot::gain, Slot::bandwidth, Slot::slope, Slot::order,
                           Slot::rippleDb, Slot::stopDb, Slot::transitionWidth };

// Reads each slider's own visible flag, which does not depend on the editor being on screen. The
// set makes the comparison independent of the order in valueSlots.
std::set<int> visibleSlots (Panel& panel)
{
    std::set<int> slots;
    for (int slot : valueSlots)
        if (panel.getSlider (slot)->isVisible())
            slots.insert (slot);
    return slots;
}

/** The items of a menu as (id, text, ticked, enabled); separators as id 0. */
struct Item
{
    int id;
    juce::String text;
    bool ticked, enabled;
};

// Flattens the menu so that a test can index it. The iterator stays on the top level, so a submenu
// counts as one item and its contents are not listed.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.isSeparator ? 0 : item.itemID, item.text, item.isTicked, item.isEnabled });
    }
    return items;
}
} // namespace

// Each slider is shown exactly when the band's design has its value.
TEST (EqualizerBandPanel, ShowsTheSlidersOfTheBandsDesign)
{
    EditorFixture f;
    f.open();
    const struct
    {
        int type;
        std::set<int> slots;
    } cases[] = {
        { 0, {} },
        { 1, { Slot::frequency, Slot::q } },                                          // RBJ low pass
        { 3, { Slot::frequency, Slot::bandwidth } },                                  // RBJ band pass
        { 6, { Slot::frequency, Slot::gain, Slot::slope } },                          // RBJ low shelf
        { 10, { Slot::frequency, Slot::gain, Slot::q } },                             // peak
        { 21, { Slot::frequency, Slot::order } },                                     // Butterworth low cut
        { 20, { Slot::frequency, Slot::order, Slot::bandwidth, Slot::gain } },        // Butterworth band shelf
    };

    auto& panel = f.panel (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        f.setType (1, c.type);
        // Both listeners are called by hand, editor first, so the checks below need no message
        // loop.
        f.editor->changeListenerCallback (&f.eq.changeBroadcaster);
        panel.changeListenerCallback (&f.eq.changeBroadcaster);
        EXPECT_EQ (visibleSlots (panel), c.slots);
        EXPECT_EQ (panel.typeNameButton.getButtonText(), VxLib::EqualizerPlugin::getFilterTypeName (c.type));
        EXPECT_EQ (panel.typeIconButton.basicType, VxLib::EqualizerPlugin::getBasicType (c.type));
    }

    // The last row of the table left a named type in the band, so this shows that going back to
    // type 0 clears both the text and the icon.
    f.setType (1, 0);
    panel.changeListenerCallback (&f.eq.changeBroadcaster);
    EXPECT_TRUE (panel.typeNameButton.getButtonText().isEmpty());
    EXPECT_EQ (panel.typeIconButton.basicType, 0);
}

TEST (EqualizerBandPanel, RowSizesFollowThePanelWidthAndHeight)
{
    EditorFixture f;
    f.open();
    // Type 21 has an order slider, which the height check at the end of the loop needs.
    f.setType (1, 21);
    auto& panel = f.panel (1);
    panel.changeListenerCallback (&f.eq.changeBroadcaster);

    // The type buttons grow with the panel height between 200 and 250 and stay constant outside:
    // 225 is halfway, giving 24 + 16 / 2 = 32. The order slider depends on the width instead,
    // dropping from 120 to 90 somewhere between 104 and 106.
    const struct
    {
        int panelWidth, height, typeButtonHeight, orderHeight;
    } cases[] = { { 86, 199, 24, 120 }, { 86, 200, 24, 120 }, { 86, 225, 32, 120 }, { 86, 250, 40, 120 },
                  { 86, 600, 40, 120 }, { 104, 600, 40, 120 }, { 106, 600, 40, 90 }, { 200, 600, 40, 90 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.panelWidth) + " x " + juce::String (c.height));
        // The width is set on the bands panel as well as on the panel itself. The explicit
        // resized() is needed because setSize only triggers a layout when the size really changes.
        f.editor->getBandsPanel().panelWidth = c.panelWidth;
        panel.setSize (c.panelWidth, c.height);
        panel.resized();
        EXPECT_EQ (panel.typeIconButton.getHeight(), c.typeButtonHeight);
        EXPECT_EQ (panel.typeNameButton.getHeight(), c.typeButtonHeight);
        EXPECT_EQ (panel.typeIconButton.getWidth(), c.panelWidth - 4);
        EXPECT_EQ (panel.typeNameButton.getY(), panel.typeIconButton.getBottom()) << "the two type buttons join";
        EXPECT_EQ (panel.onOffButton.getBounds(), juce::Rectangle<int> (2, 3, 30, 15));
        if (c.height >= 400)
            EXPECT_EQ (panel.getSlider (Slot::order)->getHeight(), c.orderHeight);
    }
}

// A bypassed band without an order (a standard design) is drawn half transparent.
TEST (EqualizerBandPanel, BypassTextAndTransparency)
{
    EditorFixture f;
    f.open();
    auto& panel = f.panel (2);
    const auto bypass = parameterIndex (2, Slot::bypass);

    // Type 21 has an order, so it stays opaque although bypassed. The parameter is inverted
    // against the text: 1 means bypassed and reads "Off".
    const struct
    {
        int type;
        float bypassValue;
        const char* text;
        float alpha;
    } cases[] = { { 10, 1.0f, "Off", 128.0f / 255.0f }, { 21, 1.0f, "Off", 1.0f }, { 10, 0.0f, "On", 1.0f }, { 0, 1.0f, "Off", 128.0f / 255.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        f.setType (2, c.type);
        f.eq.setParameterNotifyingHost (bypass, c.bypassValue);
        panel.changeListenerCallback (&f.eq.changeBroadcaster);
        EXPECT_EQ (panel.onOffButton.getButtonText(), juce::String (c.text));
        EXPECT_NEAR (panel.getAlpha(), c.alpha, 0.01f);
    }

    // The on/off button flips the bypass parameter.
    f.setType (2, 10);
    f.eq.setParameterNotifyingHost (bypass, 0.0f);
    // triggerClick only posts the click, so the message loop must run before the parameter is
    // read.
    panel.onOffButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (f.hostValue (bypass), 1.0f);
    panel.onOffButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (f.hostValue (bypass), 0.0f);
}

TEST (EqualizerBandPanel, MsModeTextMenuAndResults)
{
    EditorFixture f;
    f.open();
    auto& panel = f.panel (4);
    const auto msIndex = parameterIndex (4, Slot::msMode);
    // The parameter takes a host value from 0 to 1, so the mode is divided by the highest mode.
    auto setMode = [&] (int mode)
    {
        f.eq.setParameterNotifyingHost (msIndex, (float) mode / (float) Slot::maxMsMode);
        panel.changeListenerCallback (&f.eq.changeBroadcaster);
    };

    // Modes 3 and 4 name the first and second input channel, hence channel index = mode - 3. Mode
    // 12 has no channel in this equalizer and must still give a text.
    const struct
    {
        int mode;
        juce::String text;
    } texts[] = { { 0, "All" }, { 1, "Mid" }, { 2, "Side" }, { 3, f.eq.getInputChannelDisplayName (0, false) },
                  { 4, f.eq.getInputChannelDisplayName (1, false) }, { 12, "unknown" } };
    for (const auto& c : texts)
    {
        setMode (c.mode);
        EXPECT_EQ (panel.msModeButton.getButtonText(), c.text) << c.mode;
    }

    // A stereo equalizer: "All", "Mid", "Side", two channels, a separator and the pages item.
    setMode (4);
    const auto items = itemsOf (panel.createMsMenu());
    // Stops here on a wrong count, since the checks below index up to items[6].
    ASSERT_EQ (items.size(), 7u);
    const juce::String names[] = { "All", "Mid", "Side", f.eq.getInputChannelDisplayName (0, false), f.eq.getInputChannelDisplayName (1, false) };
    for (int k = 0; k < 5; ++k)
    {
        // Item ids are the mode plus one, because a menu returns 0 when it is dismissed. Mode 4 is
        // therefore id 5, at index 4, and is the one ticked.
        EXPECT_EQ (items[(size_t) k].id, k + 1);
        EXPECT_EQ (items[(size_t) k].text, names[k]);
        EXPECT_EQ (items[(size_t) k].ticked, k == 4);
    }
    EXPECT_EQ (items[5].id, 0);
    EXPECT_EQ (items[6].id, Panel::msPagesItemId);
    EXPECT_EQ (items[6].text, "active M/S Channels");

    // Id 3 selects mode 3 - 1 = 2. The 0 that follows stands for a dismissed menu and must leave
    // that mode in place.
    panel.msMenuItemChosen (3);
    EXPECT_EQ (f.eq.getBand (4).getMsMode(), 2);
    panel.msMenuItemChosen (0);
    EXPECT_EQ (f.eq.getBand (4).getMsMode(), 2);

    panel.msMenuItemChosen (Panel::msPagesItemId);
    EXPECT_EQ (f.editor->getChrome().switcher.getCurrentComponent(), static_cast<juce::Component*> (f.editor->getMsChannelPage (4)));
}

TEST (EqualizerBandPanel, ColoursFollowTheBandHue)
{
    EditorFixture f;
    f.open();
    // Band 0: light red with black text.
    auto& first = f.panel (0);
    EXPECT_EQ (first.getBandColour(), juce::Colour (0xffff0000));
    const auto iconColour = first.typeIconButton.findColour (juce::TextButton::buttonColourId);
    // The icon button keeps the band's hue at half saturation and full brightness, so pure red
    // turns into light red.
    EXPECT_NEAR (iconColour.getSaturation(), 0.5f, 0.01f);
    EXPECT_NEAR (iconColour.getBrightness(), 1.0f, 0.01f);
    EXPECT_EQ (first.typeNameButton.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));

    // The hue advances by 0.18 per band and wraps at 1: band 7 gives 1.26, so 0.26, and band 49
    // gives 8.82, so 0.82.
    for (int band : { 1, 7, 49 })
        EXPECT_NEAR (f.panel (band).getBandColour().getHue(), std::fmod (band * 0.18f, 1.0f), 0.01f) << band;

    // The highlighted band's panel is filled with its colour at half alpha.
    f.editor->highlightedBand = 0;
    first.setSize (86, 300);
    juce::Image image (juce::Image::ARGB, 86, 300, true);
    {
        juce::Graphics g (image);
        first.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (40, 150).getAlpha(), 0x80);
    // The image stores colours premultiplied by alpha, so red read back at half alpha may fall
    // slightly short of 0xff.
    EXPECT_GE (image.getPixelAt (40, 150).getRed(), 0xfc);
    EXPECT_EQ (image.getPixelAt (40, 150).getGreen(), 0);
}

// In a narrow panel a long type name goes onto two lines, broken only between words.
TEST (EqualizerBandPanel, TypeNamesBreakBetweenWordsInANarrowPanel)
{
    EditorFixture f;
    f.open();
    auto& panel = f.panel (1);
    // A cast to a reference throws if the button uses another look-and-feel, so the test cannot go
    // on with the wrong layout code.
    auto& look = dynamic_cast<VxLib::FlatLookAndFeel&> (panel.typeNameButton.getLookAndFeel());
    f.editor->getBandsPanel().panelWidth = 70;

    std::vector<int> shown;
    for (int type = 1; type <= VxLib::EqualizerFilterTypes::numFilterTypes; ++type)
        if (VxLib::EqualizerPlugin::getVisibility (type) == VxLib::EqualizerPlugin::shown)
            shown.push_back (type);

    const int columns = 8, cellW = 70, cellH = 44;
    // Rounds up so that a partly filled last row gets its space: 9 names in 8 columns need (9 + 7)
    // / 8 = 2 rows.
    const int rows = ((int) shown.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellW, rows * cellH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);
    int twoLines = 0;

    for (size_t i = 0; i < shown.size(); ++i)
    {
        f.setType (1, shown[i]);
        panel.changeListenerCallback (&f.eq.changeBroadcaster);
        panel.setSize (70, 400);
        // The size is the same for every type, so setSize lays out nothing after the first pass;
        // this call does it for each new name.
        panel.resized();

        auto& button = panel.typeNameButton;
        const auto name = button.getButtonText();
        SCOPED_TRACE (name);
        ASSERT_EQ (button.getWidth(), 66);

        // Asks the look-and-feel for the line breaks themselves, so the check does not have to
        // examine pixels.
        const auto layout = look.getButtonTextLayout (button);
        ASSERT_LE (layout.lines.size(), 2);
        twoLines += layout.lines.size() == 2 ? 1 : 0;

        // The lines hold the name's words, whole and in order.
        auto words = juce::StringArray::fromTokens (name, " ", {});
        words.removeEmptyStrings();
        juce::StringArray lineWords;
        for (auto& line : layout.lines)
        {
            auto parts = juce::StringArray::fromTokens (line, " ", {});
            parts.removeEmptyStrings();
            lineWords.addArray (parts);
        }
        // A break inside a word would leave two fragments where the name has one word, and the
        // lists would differ.
        EXPECT_EQ (lineWords, words);

        // setOrigin adds to the current origin, so without save and restore each cell would be
        // offset by the ones before it. The 2 pixel shift centres the 66 wide button in its 70
        // wide cell.
        g.saveState();
        g.setOrigin ((int) (i % columns) * cellW + 2, (int) (i / columns) * cellH + 2);
        button.paintEntireComponent (g, false);
        g.restoreState();
    }

    keepImage (sheet.rescaled (sheet.getWidth() * 2, sheet.getHeight() * 2, juce::Graphics::lowResamplingQuality),
               "type-names-in-a-70-pixel-panel");
    // Without this the test would also pass if no name ever wrapped.
    EXPECT_GT (twoLines, 0) << "some names need two lines at this width";
}
