/*
 * Offers filter types in a popup menu and writes the choice to the band's host parameters. The
 * menu ids are the type numbers themselves, so a result goes straight from createFilterTypMenu
 * through the asynchronous menu to filterTypChosen; -1 stands for "none" and 0 for a menu closed
 * without a choice. The icon list has up to one entry per basic type, while the text list names
 * the shown variants of the band's current basic type. The menu rows and the panel's button take
 * their pictures from the same EqualizerArtwork icons.
 */
#include "equalizer/editor/FilterTypChooser.h"

#include "equalizer/EqualizerFilter.h"
#include "equalizer/editor/EqualizerArtwork.h"
#include "equalizer/editor/FilterBandParameterPanel.h"

namespace VxLib
{
// Passing true to the base lets a click on the entry choose it and close the menu without any
// mouse code here.
BasicFilterPopUpCustomComponent::BasicFilterPopUpCustomComponent (int type)
    : juce::PopupMenu::CustomComponent (true), basicType (type)
{
}

void BasicFilterPopUpCustomComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Wide enough for the label in the menu's font beside the picture.
    const auto labelWidth = getLookAndFeel().getPopupMenuFont().getStringWidthFloat (getEntryLabel (basicType));
    // paint leaves the text the width minus both label constants, so they are added back here. A
    // label 180.4 pixels wide needs 105 + 5 + 181 + 1 = 292; one of 100 needs only 211 and gets
    // the minimum of 250.
    idealWidth = juce::jmax (250, labelStart + labelEndMargin + (int) std::ceil (labelWidth) + 1);
    idealHeight = 40;
}

juce::String BasicFilterPopUpCustomComponent::getEntryLabel (int type)
{
    if (type == -1)
        return "none";

    return EqualizerFilterTypes::getBasicTypeName (type);
}

void BasicFilterPopUpCustomComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto& lf = getLookAndFeel();
    const auto highlighted = isItemHighlighted();

    if (highlighted)
        g.fillAll (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));

    const auto textColour = lf.findColour (highlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);
    const auto icon = EqualizerArtwork::getIcon (basicType);

    // The picture's lines take the text colour, so they show on light and dark menus alike.
    g.setColour (textColour);

    // The picture's box runs from x = 5 to 105, where the label starts. Without a valid icon the
    // box stays empty and the label keeps its place, so the rows stay aligned.
    if (icon.isValid())
        g.drawImageWithin (icon, 5, 5, 100, h - 10, juce::RectanglePlacement::centred, true);

    g.setFont (lf.getPopupMenuFont());
    g.drawText (getEntryLabel (basicType), labelStart, 5, w - labelStart - labelEndMargin, h - 10,
                juce::Justification::centredLeft, false);
}

//==============================================================================
BasicFilterTypButton::BasicFilterTypButton (int index)
    : juce::Button ("BasicFilterTypButton"), PluginParameterAssociated (index)
{
}

void BasicFilterTypButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto colour = findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, colour, isMouseOver, isButtonDown);

    // Unlike the menu rows, the button draws the icon in its own colours. It sits one pixel lower
    // while the button is pressed.
    const auto icon = EqualizerArtwork::getIcon (basicType);

    if (icon.isValid())
        g.drawImageWithin (icon, 5, 5 + (isButtonDown ? 1 : 0), getWidth() - 10, getHeight() - 10,
                           juce::RectanglePlacement::centred);
}

//==============================================================================
// The chooser of the band panel.

int EqualizerPluginGUI::FilterBandParameterPanel::getIconResultType (int basicType, int family)
{
    // First shown type of the wanted basic type, used when none of them belongs to the wanted
    // family. It stays 0 if the basic type has no shown type at all.
    int fallback = 0;

    // Lower type numbers win. If types 7 and 12 were the shown ones of a basic type, in families 1
    // and 2, then family 2 would give 12 and family 3, having no match, would give 7.
    for (int type = 1; type <= EqualizerFilterTypes::numFilterTypes; ++type)
    {
        if (EqualizerFilterTypes::getBasicType (type) != basicType
            || EqualizerFilterTypes::getVisibility (type) != EqualizerFilterTypes::shown)
            continue;

        if (EqualizerFilterTypes::getFamily (type) == family)
            return type;

        if (fallback == 0)
            fallback = type;
    }

    return fallback;
}

// Builds the menu without showing it. offerNone affects the icon list only; the text list has no
// "none" entry.
juce::PopupMenu EqualizerPluginGUI::FilterBandParameterPanel::createFilterTypMenu (bool showIcons,
                                                                                   const FilterBandParameterPanel& panel,
                                                                                   bool offerNone)
{
    juce::PopupMenu menu;
    const auto type = panel.getCurrentType();

    if (showIcons)
    {
        if (offerNone)
            menu.addCustomItem (-1, std::make_unique<BasicFilterPopUpCustomComponent> (-1), nullptr);

        // Keeps the band's present family where possible, so picking another picture changes the
        // shape and not the family too.
        const auto family = EqualizerFilterTypes::getFamily (type);

        // A basic type with no shown variant returns 0 and gets no entry, as 0 is also what a
        // dismissed menu reports.
        for (int basic = 1; basic <= 8; ++basic)
            if (const auto result = getIconResultType (basic, family); result > 0)
                menu.addCustomItem (result, std::make_unique<BasicFilterPopUpCustomComponent> (basic), nullptr);

        return menu;
    }

    // A band without a basic type (0) leaves the text menu empty, which showFilterTypChooser
    // answers with the icon list.
    const auto basic = EqualizerFilterTypes::getBasicType (type);

    for (int t = 1; t <= EqualizerFilterTypes::numFilterTypes; ++t)
        if (basic != 0 && EqualizerFilterTypes::getBasicType (t) == basic
            && EqualizerFilterTypes::getVisibility (t) == EqualizerFilterTypes::shown)
            menu.addItem (t, EqualizerFilterTypes::getFilterTypeName (t), true, false);

    return menu;
}

void EqualizerPluginGUI::FilterBandParameterPanel::showFilterTypChooser (bool showIcons, juce::Component* target,
                                                                         FilterBandParameterPanel* panel, bool offerNone,
                                                                         float frequency, float gain)
{
    if (panel == nullptr)
        return;

    auto menu = createFilterTypMenu (showIcons, *panel, offerNone);

    // The second call asks for icons, so it can't come back here and the recursion ends after one
    // step.
    if (! showIcons && menu.getNumItems() == 0)
    {
        showFilterTypChooser (true, target, panel, offerNone, frequency, gain);
        return;
    }

    auto options = juce::PopupMenu::Options();
    if (target != nullptr)
        options = options.withTargetComponent (target);
    else
        options = options.withMousePosition();

    // The call returns before a choice is made, and the panel may be deleted meanwhile. The
    // callback therefore holds a safe pointer, tested in filterTypChosen, and its own copy of the
    // frequency and gain.
    juce::Component::SafePointer<FilterBandParameterPanel> safePanel (panel);
    const FilterTypChooseParameters parameters { frequency, gain };
    menu.showMenuAsync (options, [safePanel, parameters] (int result) { filterTypChosen (result, safePanel, parameters); });
}

void EqualizerPluginGUI::FilterBandParameterPanel::filterTypChosen (int result,
                                                                    juce::Component::SafePointer<FilterBandParameterPanel> panel,
                                                                    FilterTypChooseParameters parameters)
{
    if (panel == nullptr)
        return;

    auto& processor = panel->getProcessor();
    const auto band = panel->getBand();
    const auto typeIndex = BandSlot::parameterIndex (band, BandSlot::filterType);

    if (result > 0)
    {
        processor.beginParameterGesture (typeIndex);
        // The type number becomes a host value by division: type 50 is sent as 0.25.
        processor.setParameterNotifyingHost (typeIndex, (float) result / 200.0f);

        // A frequency of 0 or less means that only the type changes, and the gain passed with it
        // is ignored. Otherwise both are plain values and are normalised before they are sent.
        if (parameters.frequency > 0.0f)
        {
            const auto frequencyIndex = BandSlot::parameterIndex (band, BandSlot::frequency);
            processor.beginParameterGesture (frequencyIndex);
            processor.setParameterNotifyingHost (frequencyIndex, EqualizerPlugin::normaliseParameterValue (frequencyIndex, parameters.frequency));

            const auto gainIndex = BandSlot::parameterIndex (band, BandSlot::gain);
            processor.beginParameterGesture (gainIndex);
            processor.setParameterNotifyingHost (gainIndex, EqualizerPlugin::normaliseParameterValue (gainIndex, parameters.gain));
        }
    }
    else if (result == -1)
    {
        // "none" is stored as type 0. A result of 0 reaches neither branch, so closing the menu
        // changes nothing.
        processor.beginParameterGesture (typeIndex);
        processor.setParameterNotifyingHost (typeIndex, 0.0f);
    }
}
} // namespace VxLib
