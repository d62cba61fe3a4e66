/*
 * Checks how a band's filter type is chosen: the lookup from an icon and a family to a result id,
 * the menus built from those ids, what a chosen id does to the band, and how the icons are
 * painted. The panel's static functions are called directly, so no menu is opened; a built menu is
 * flattened into plain entries and compared with a literal list. Where a band is needed, the
 * fixture opens an editor, the test sets the band's type, and the outcome is read back from the
 * processor. The painting tests draw into an image and count pixels in it.
 */
#include "EqualizerEditorFixture.h"

#include "equalizer/editor/EqualizerArtwork.h"
#include "gui/ContrastColour.h"
#include "gui/FlatLookAndFeel.h"

using namespace plakoris::test;
using VxLib::BandSlot::parameterIndex;
namespace Slot = VxLib::BandSlot;
using Panel = VxLib::EqualizerPluginGUI::FilterBandParameterPanel;

namespace
{
/** (result id, basic type of the icon entry or 0 for a text item, text) of every item. */
struct Entry
{
    // The "none" icon has -1 in both fields, which leaves 0 in basicType free to mean a text item.
    int id, basicType;
    juce::String text;
    // EXPECT_EQ on two lists needs this operator; comparing vectors also makes the order of the
    // entries count.
    bool operator== (const Entry& o) const { return id == o.id && basicType == o.basicType && text == o.text; }
};

// The iterator does not descend into submenus by default, so the list holds the top level in menu
// order.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A text item has no such custom component, so the cast gives null and the basic type
        // becomes 0.
        auto* icon = dynamic_cast<VxLib::BasicFilterPopUpCustomComponent*> (item.customComponent.get());
        entries.push_back ({ item.itemID, icon != nullptr ? icon->basicType : 0, item.text });
    }
    return entries;
}
} // namespace

TEST (EqualizerFilterTypChooser, IconResultsPerFamilyWithTheirFallbacks)
{
    const struct
    {
        int family;
        int results[8];
    } cases[] = { { VxLib::EqualizerPlugin::noFamily, { 2, 6, 10, 7, 1, 3, 5, 9 } },
                  { VxLib::EqualizerPlugin::standard, { 2, 6, 10, 7, 1, 3, 5, 9 } },
                  { VxLib::EqualizerPlugin::butterworth, { 21, 22, 20, 23, 14, 16, 17, 9 } },
                  { VxLib::EqualizerPlugin::chebyshevI, { 2, 6, 10, 7, 1, 3, 5, 9 } } };

    for (const auto& c : cases)
        for (int basic = 1; basic <= 8; ++basic)
            EXPECT_EQ (Panel::getIconResultType (basic, c.family), c.results[basic - 1]) << c.family << " " << basic;

    // Bessel and Legendre bands get their own cuts and band filters and the standard rest.
    for (auto family : { VxLib::EqualizerPlugin::bessel, VxLib::EqualizerPlugin::legendre })
        for (int basic = 1; basic <= 8; ++basic)
        {
            // No literal ids here: the result must lead back to the basic type it was asked for
            // and must be a shown type, whichever family it came from.
            const auto result = Panel::getIconResultType (basic, family);
            EXPECT_EQ (VxLib::EqualizerPlugin::getBasicType (result), basic);
            EXPECT_EQ (VxLib::EqualizerPlugin::getVisibility (result), VxLib::EqualizerPlugin::shown);
            // These four must come from the band's own family. For 2, 3, 4 and 8 the family of the
            // result is left unchecked.
            const auto own = basic == 1 || basic == 5 || basic == 6 || basic == 7;
            if (own)
                EXPECT_EQ (VxLib::EqualizerPlugin::getFamily (result), family) << basic;
        }
}

TEST (EqualizerFilterTypChooser, MenusOfTheBand)
{
    EditorFixture f;
    f.open();
    auto& panel = f.panel (3);

    // An empty band: icons with "none" first; its text list is empty (the chooser then opens
    // the icon list).
    f.setType (3, 0);
    // With type 0 the ids are those of the standard row in the test above, in basic type order. An
    // icon item carries no item text, hence the empty strings.
    const std::vector<Entry> icons = { { -1, -1, {} }, { 2, 1, {} }, { 6, 2, {} }, { 10, 3, {} }, { 7, 4, {} },
                                       { 1, 5, {} }, { 3, 6, {} }, { 5, 7, {} }, { 9, 8, {} } };
    EXPECT_EQ (entriesOf (Panel::createFilterTypMenu (true, panel, true)), icons);
    // The last argument decides whether the "none" entry leads the icons; without it the list
    // starts at basic type 1.
    EXPECT_EQ (entriesOf (Panel::createFilterTypMenu (true, panel, false)), std::vector<Entry> (icons.begin() + 1, icons.end()));
    // Even with "none" asked for, the text list of an empty band stays empty.
    EXPECT_EQ (Panel::createFilterTypMenu (false, panel, true).getNumItems(), 0);

    // A bell band: the shown bells of every family, never the deprecated 8 or the hidden ones.
    f.setType (3, 10);
    // The "none" flag is true here as well and adds nothing to a text list. The outer parentheses
    // keep the macro from splitting its arguments at the commas between the braces.
    EXPECT_EQ (entriesOf (Panel::createFilterTypMenu (false, panel, true)),
               (std::vector<Entry> { { 10, 0, VxLib::EqualizerPlugin::getFilterTypeName (10) },
                                     { 20, 0, VxLib::EqualizerPlugin::getFilterTypeName (20) } }));

    // A Butterworth band: its own family first.
    f.setType (3, 14);
    const auto butterworth = entriesOf (Panel::createFilterTypMenu (true, panel, true));
    // Index 0 is "none", so basic type 1 sits at index 1 and has the Butterworth id 21. The last
    // entry, basic type 8, is the standard 9.
    EXPECT_EQ (butterworth[1].id, 21);
    EXPECT_EQ (butterworth.back().id, 9);
}

TEST (EqualizerFilterTypChooser, ResultsSetTypeFrequencyAndGain)
{
    EditorFixture f;
    f.open();
    const auto type = parameterIndex (5, Slot::filterType);
    const auto frequency = parameterIndex (5, Slot::frequency);
    const auto gain = parameterIndex (5, Slot::gain);
    // A SafePointer turns null when its component is deleted, so a result that arrives late can be
    // told from one for a living panel.
    juce::Component::SafePointer<Panel> panel (&f.panel (5));

    f.setType (5, 0);
    // Moves the gain away from 0 first; otherwise the 0 dB passed with the result could not be
    // seen to arrive.
    f.setPlain (5, Slot::gain, 6.0f);
    // The last argument is a frequency and gain pair that is applied along with the type.
    Panel::filterTypChosen (3, panel, { 1000.0f, 0.0f });
    EXPECT_EQ (f.eq.getBand (5).getParameters().type, 3);
    EXPECT_NEAR (f.eq.getBand (5).getParameters().frequency, 1000.0, 0.5);
    EXPECT_FLOAT_EQ (f.hostValue (gain), VxLib::EqualizerPlugin::normaliseParameterValue (gain, 0.0f));

    // Without a frequency only the type changes.
    f.setPlain (5, Slot::frequency, 200.0f);
    Panel::filterTypChosen (10, panel, {});
    EXPECT_EQ (f.eq.getBand (5).getParameters().type, 10);
    EXPECT_NEAR (f.eq.getBand (5).getParameters().frequency, 200.0, 0.5);

    // Dismissed: nothing; "none": no filter.
    Panel::filterTypChosen (0, panel, { 500.0f, 3.0f });
    EXPECT_EQ (f.eq.getBand (5).getParameters().type, 10);
    Panel::filterTypChosen (-1, panel, {});
    EXPECT_EQ (f.hostValue (type), 0.0f);
    EXPECT_EQ (f.eq.getBand (5).getParameters().type, 0);

    // A panel that is gone ignores the result.
    const auto frequencyBefore = f.hostValue (frequency);
    // The empty braces make a null SafePointer. The band has type 0 from the step before, so a
    // result applied by mistake would show as type 3.
    Panel::filterTypChosen (3, {}, { 1000.0f, 0.0f });
    EXPECT_EQ (f.eq.getBand (5).getParameters().type, 0);
    EXPECT_EQ (f.hostValue (frequency), frequencyBefore);
}

// The eight icons are drawn once, kept as PNG, and painted into the entries and buttons.
TEST (EqualizerFilterTypChooser, IconsArePaintedIntoEntriesAndButtons)
{
    for (int basic = 1; basic <= 8; ++basic)
    {
        const auto image = VxLib::EqualizerArtwork::getIcon (basic);
        ASSERT_TRUE (image.isValid()) << basic;
        EXPECT_EQ (image.getWidth(), VxLib::EqualizerArtwork::iconWidth);
        EXPECT_EQ (image.getHeight(), VxLib::EqualizerArtwork::iconHeight);
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "transparent background";
        int black = 0;
        // Counts nearly opaque pixels; the threshold of 200 leaves out the faint, smoothed edges
        // of the strokes.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 200)
                    ++black;
        EXPECT_GT (black, 500) << basic;
    }
    // Basic types run from 1 to 8; the values on either side, and the -1 of "none", give an
    // invalid image instead of failing.
    for (int outside : { -1, 0, 9 })
        EXPECT_FALSE (VxLib::EqualizerArtwork::getIcon (outside).isValid());

    // A sheet of the entries as the chooser shows them, and of the panel's icon buttons.
    juce::Image sheet (juce::Image::ARGB, 260, 9 * 40 + 60, true);
    {
        // The block ends the drawing context before the sheet is kept and its pixels are read.
        juce::Graphics g (sheet);
        g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::PopupMenu::backgroundColourId));
        for (int i = 0; i < 9; ++i)
        {
            VxLib::BasicFilterPopUpCustomComponent entry (i == 0 ? -1 : i);
            entry.setSize (250, 40);
            // setOrigin() is relative to the current origin. Without restoring the state the
            // offsets would add up, and entry 2 would start at 40 + 80 = 120 instead of 80.
            g.saveState();
            g.setOrigin (5, i * 40);
            entry.paint (g);
            g.restoreState();
        }
        VxLib::BasicFilterTypButton button (1);
        button.basicType = 3;
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::pink);
        button.setSize (82, 40);
        // The button covers x 5 to 86 and y 370 to 409, below the nine entries that end at 360.
        g.setOrigin (5, 9 * 40 + 10);
        button.paintButton (g, false, false);
    }
    keepImage (sheet, "filter-type-chooser-entries");

    // The bell's picture lies inside the button (black pixels there).
    int dark = 0;
    // Scans y 375 to 404 and x 10 to 81, which is 5 pixels inside the button on each side, so its
    // border is not counted.
    for (int y = 9 * 40 + 15; y < 9 * 40 + 45; ++y)
        for (int x = 10; x < 82; ++x)
            if (sheet.getPixelAt (x, y).getBrightness() < 0.3f)
                ++dark;
    EXPECT_GT (dark, 20);
}

// Each entry is wide enough for its label, and its picture takes the menu's text colour, so
// it shows on the editor's light menus and on a dark one alike.
TEST (EqualizerFilterTypChooser, EntriesFitTheirLabelsAndTheirPicturesShowOnLightAndDarkMenus)
{
    VxLib::FlatLookAndFeel light;
    juce::LookAndFeel_V4 dark;
    // Guards the premise of the second pass: if this look's menus were not dark, the loop would
    // test light menus twice.
    ASSERT_LT (VxLib::relativeLuminance (dark.findColour (juce::PopupMenu::backgroundColourId)), 0.1);

    for (auto* look : { static_cast<juce::LookAndFeel*> (&light), static_cast<juce::LookAndFeel*> (&dark) })
    {
        const auto background = look->findColour (juce::PopupMenu::backgroundColourId);
        const auto font = look->getPopupMenuFont();
        std::vector<std::unique_ptr<VxLib::BasicFilterPopUpCustomComponent>> entries;
        int menuWidth = 0;

        for (int basic : { -1, 1, 2, 3, 4, 5, 6, 7, 8 })
        {
            auto entry = std::make_unique<VxLib::BasicFilterPopUpCustomComponent> (basic);
            entry->setLookAndFeel (look);
            int w = 0, h = 0;
            entry->getIdealSize (w, h);
            const auto label = VxLib::BasicFilterPopUpCustomComponent::getEntryLabel (basic);
            // The label has the ideal width less the space before it and the margin after it.
            EXPECT_LE (font.getStringWidthFloat (label),
                       (float) (w - VxLib::BasicFilterPopUpCustomComponent::labelStart - VxLib::BasicFilterPopUpCustomComponent::labelEndMargin))
                << label;
            EXPECT_EQ (h, 40);
            menuWidth = juce::jmax (menuWidth, w);
            // The entries are kept because painting has to wait until the widest one is known.
            entries.push_back (std::move (entry));
        }

        // The menu makes every entry as wide as the widest.
        juce::Image sheet (juce::Image::ARGB, menuWidth, 9 * 40, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (background);
            for (size_t i = 0; i < entries.size(); ++i)
            {
                entries[i]->setSize (menuWidth, 40);
                g.saveState();
                g.setOrigin (0, (int) i * 40);
                entries[i]->paint (g);
                g.restoreState();
            }
        }
        keepImage (sheet, look == &light ? "filter-type-chooser-light-menu" : "filter-type-chooser-dark-menu");

        // Row i holds basic type i; row 0 is the "none" entry and is not counted.
        for (int i = 1; i < 9; ++i)
        {
            int ink = 0;
            // Looks at the left 100 pixels of the row, 5 pixels in from its edges. A pixel counts
            // when it stands out from the menu's background by a contrast of 3 or more, whichever
            // of the two is lighter.
            for (int y = i * 40 + 5; y < i * 40 + 35; ++y)
                for (int x = 5; x < 105; ++x)
                    if (VxLib::contrastRatio (sheet.getPixelAt (x, y), background) >= 3.0)
                        ++ink;
            EXPECT_GT (ink, 60) << "picture of entry " << i;
        }

        // setLookAndFeel() takes no ownership, so the entries are detached from the look before
        // they are destroyed.
        for (auto& entry : entries)
            entry->setLookAndFeel (nullptr);
    }
}

TEST (EqualizerFilterTypChooser, ControlsCarryTheirParameterIndex)
{
    EditorFixture f;
    auto& editor = f.open();
    auto& panel = f.panel (7);
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&panel.typeIconButton), parameterIndex (7, Slot::filterType));
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&panel.onOffButton), parameterIndex (7, Slot::bypass));
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&panel.msModeButton), parameterIndex (7, Slot::msMode));
    auto& q = *panel.getSlider (Slot::q);
    // Asks the knob inside the ParameterSlider, not the ParameterSlider around it.
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&q.rotarySlider), parameterIndex (7, Slot::q));
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&editor.getOutputGainButton()), 801);
    // The panel holds controls for many parameters and stands for none itself, which is reported
    // as -1.
    EXPECT_EQ (VxLib::PluginParameterAssociated::findParameterIndex (&panel), -1);
}
