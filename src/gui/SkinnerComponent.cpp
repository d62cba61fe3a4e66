/*
 * Connects the controls of a skin editor to one client's entry in the shared skin store. A colour
 * edit goes from its box through takeColourFromBox into the store, whose change message then
 * brings all boxes up to date. Preset actions change the client's preset list or selection and
 * then post a command, and handleCommandMessage rebuilds the rows from that list. The rows keep
 * only a name: tick and star are worked out at paint time from the client's last selected preset
 * and its changed flag.
 */
#include "gui/SkinnerComponent.h"

#include "foundation/SkinColourIds.h"

namespace VxLib
{
namespace
{
using ApplyAs = SkinDb::SkinStoreInternal::ApplyAs;

constexpr int rowHeight = 30;
constexpr int itemWidthLimit = 1000;
constexpr int captionWidth = 200;
const juce::BorderSize<int> rowMargins { 3, 10, 3, 10 };
const juce::BorderSize<int> buttonMargins { 10, 10, 20, 10 };

// The page is the category id the item appears under, so that category has to be added first.
std::unique_ptr<CategoryArrangerComponent::Item> itemFor (juce::Component& component, juce::BorderSize<int> margins,
                                                          int page, const juce::String& caption = {})
{
    return std::make_unique<CategoryArrangerComponent::Item> (&component, rowHeight, itemWidthLimit, false, caption,
                                                              margins, page);
}
} // namespace

//==============================================================================
SkinnerComponent::PresetSelector::PresetSelector (const juce::String& name, SkinnerComponent* editor)
    : presetName (name), owner (editor)
{
    addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
}

SkinnerComponent::PresetSelector::~PresetSelector()
{
    optionsButton.removeListener (this);
}

// The "Default" row has an empty name, so it is ticked while the client's last selected name is
// empty.
bool SkinnerComponent::PresetSelector::isTicked() const
{
    return presetName == owner->getClient().getLastPresetSelected();
}

juce::String SkinnerComponent::PresetSelector::getDisplayedText() const
{
    const auto& client = owner->getClient();
    auto text = presetName.isEmpty() ? juce::String ("Default") : presetName;

    if (presetName.isNotEmpty() && client.isFactoryPreset (presetName))
        text << " (factory preset)";

    // Only the selected row can carry the star, since the changed flag belongs to the client and
    // not to a preset. An edited factory preset called "Dark" reads "Dark (factory preset)*".
    if (client.getWasChanged() && presetName == client.getLastPresetSelected())
        text << "*";

    return text;
}

void SkinnerComponent::PresetSelector::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    lookAndFeel.drawTickBox (g, *this, 0.0f, 0.0f, (float) rowHeight, (float) rowHeight, isTicked(), true, false, false);

    g.setColour (lookAndFeel.findColour (juce::ToggleButton::textColourId));
    g.setFont (juce::Font ((float) getHeight() * 0.5f));
    // The text starts after the 30 pixel tick box and ends 10 pixels before the options button: in
    // a row 400 wide it spans 30 to 360 and the button 370 to 400.
    g.drawText (getDisplayedText(), juce::Rectangle<int> (rowHeight, 0, getWidth() - 70, getHeight()),
                juce::Justification::centredLeft, true);
}

void SkinnerComponent::PresetSelector::resized()
{
    optionsButton.setBounds (getWidth() - rowHeight, 0, rowHeight, getHeight());
}

void SkinnerComponent::PresetSelector::mouseDown (const juce::MouseEvent&)
{
    auto& store = owner->getStore();
    // The reset runs for every row and is all that the "Default" row does; a named preset is then
    // applied on top of the defaults.
    store.resetToDefault (owner->getDescription());

    if (presetName.isNotEmpty())
        store.selectPreset (owner->getDescription(), presetName, ApplyAs::userColours);

    // Posted, because the rebuild deletes the preset rows, and this one is still running its mouse
    // handler.
    owner->postCommandMessage (rebuildPresets);
}

juce::PopupMenu SkinnerComponent::PresetSelector::createOptionsMenu() const
{
    // Factory presets and the "Default" row can be neither deleted nor exported.
    const bool ownPreset = presetName.isNotEmpty() && ! owner->getClient().isFactoryPreset (presetName);

    juce::PopupMenu menu;
    if (ownPreset)
        menu.addItem (deletePreset, "delete");
    menu.addItem (moveUp, "move up");
    menu.addItem (moveDown, "move down");
    if (ownPreset)
        menu.addItem (exportToClipboard, "export to clipboard");
    return menu;
}

void SkinnerComponent::PresetSelector::buttonClicked (juce::Button*)
{
    // The menu returns at once and answers later. forComponent watches the row, so one that was
    // deleted in the meantime arrives as null.
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                       juce::ModalCallbackFunction::forComponent (optionsMenuResult, this));
}

void SkinnerComponent::PresetSelector::optionsMenuResult (int result, PresetSelector* row)
{
    if (row == nullptr)
        return;

    switch (result)
    {
        case deletePreset:
            // The row stays alive through this call, and its presetName with it, because the
            // rebuild is only posted.
            row->owner->getStore().removePreset (row->owner->getDescription(), row->presetName);
            row->owner->postCommandMessage (rebuildPresets);
            break;
        case moveUp:
            row->movePreset (-1);
            break;
        case moveDown:
            row->movePreset (1);
            break;
        case exportToClipboard:
            row->exportPreset();
            break;
        default:
            break;
    }
}

// Changes the order in the client's own list, from which the rows are then rebuilt. A name that
// the list does not hold moves nothing.
void SkinnerComponent::PresetSelector::movePreset (int offset)
{
    auto& presets = owner->getClient().presets;
    const auto preset = owner->getClient().findPreset (presetName);

    if (preset.isValid())
    {
        const int index = presets.indexOf (preset);
        const int last = presets.getNumChildren() - 1;
        // With three presets, moving index 0 up gives -1 and so becomes 2, while moving index 2
        // down gives 3 and is held at 2.
        int target = index + offset;

        // Up from the top wraps round to the end; down from the bottom stays.
        if (target < 0)
            target = last;
        else if (target > last)
            target = last;

        presets.moveChild (index, target, nullptr);
    }

    owner->postCommandMessage (rebuildPresets);
}

void SkinnerComponent::PresetSelector::exportPreset()
{
    // Stays empty when the preset is no longer found; the clipboard is written in either case.
    juce::String text;

    if (const auto preset = owner->getClient().findPreset (presetName); preset.isValid())
        if (auto xml = preset.createXml())
            text = xml->toString();

    juce::SystemClipboard::copyTextToClipboard (text);
}

//==============================================================================
SkinnerComponent::SkinnerComponent (const SkinDbClientDescription& clientDescription)
    : CategoryArrangerComponent (30, 0,
                                 SkinColourReference (SkinColourIds::InternalSkinWindowBackground, juce::Colour (0xffd3d3d3)),
                                 "undefined"),
      description (clientDescription)
{
    setLookAndFeel (&lookAndFeel);
    // The store is shared and can outlive this editor, so the destructor has to take the
    // registration back.
    store->addChangeListener (this);

    addCategory (std::make_unique<Category> (coloursPage, "Colours", false, captionWidth));
    addCategory (std::make_unique<Category> (presetsPage, "Presets", false, captionWidth));
    addCategory (std::make_unique<Category> (optionsPage, "Options", false, captionWidth));

    // Runs only at construction: a colour that is first used while the editor is open gets its box
    // when the next editor is built.
    for (auto& entry : store->getColourEntries())
    {
        if (entry->useCount <= 0 || ! description.colourGroups.contains (entry->group))
            continue;

        // True for a default such as 0x80ffffff, whose alpha is 128; false for an opaque one.
        const bool translucentDefault = entry->defaultColour.getAlpha() != 255;
        auto* box = colourBoxes.add (std::make_unique<ColourSelectorBox> (entry->getEffectiveColour(),
                                                                          entry->id.toString(), translucentDefault));
        box->addChangeListener (this);
        addItem (std::make_unique<Item> (box, rowHeight, itemWidthLimit, false, captionForColourId (entry->id.toString()),
                                         juce::BorderSize<int> (3), coloursPage));
    }

    addPresetButton.addListener (this);
    addItem (itemFor (addPresetButton, buttonMargins, presetsPage));
    addLabel ("Presets:", {}, rowHeight, itemWidthLimit, presetsPage, juce::BorderSize<int> (10));
    // Kept apart from presetRows, so rebuilding the preset rows never removes it.
    defaultRow = std::make_unique<PresetSelector> (juce::String(), this);
    addItem (itemFor (*defaultRow, rowMargins, presetsPage));

    for (auto* button : { &resetButton, &darkerButton, &brighterButton, &invertButton, &rotatePlus30Button,
                          &rotatePlus1Button, &rotateMinus1Button })
    {
        button->addListener (this);
        addItem (itemFor (*button, buttonMargins, optionsPage));
    }

    // Comes after the default row has been added, so the preset rows are added behind it, here as
    // in later rebuilds.
    rebuildPresetRows();
    showCategories (presetsPage, coloursPage, optionsPage);
}

SkinnerComponent::~SkinnerComponent()
{
    store->removeChangeListener (this);

    for (auto* box : colourBoxes)
        box->removeChangeListener (this);

    // lookAndFeel is the last member and so the first to be destroyed, while the component still
    // exists. JUCE expects no component to be using it by then.
    setLookAndFeel (nullptr);
}

juce::String SkinnerComponent::captionForColourId (const juce::String& colourId)
{
    return colourId.replaceCharacter ('_', ' ');
}

juce::String SkinnerComponent::uniquePresetName (const SkinDb::SkinStoreInternal::ClientEntry& client,
                                                 const juce::String& typed)
{
    const auto name = typed.isEmpty() ? juce::String ("new preset") : typed;
    auto candidate = name;

    // The number is always added to the typed name, not to the last candidate: with "Dark" and
    // "Dark 2" present, typing "Dark" gives "Dark 3".
    for (int n = 2; client.hasPreset (candidate); ++n)
        candidate = name + " " + juce::String (n);

    return candidate;
}

void SkinnerComponent::rebuildPresetRows()
{
    // The arranger's items point at the rows, so they are removed before clear() deletes the rows
    // themselves.
    for (auto* row : presetRows)
        removeItemForComponent (row);

    presetRows.clear();

    const auto& client = getClient();

    for (int i = 0; i < client.presets.getNumChildren(); ++i)
    {
        auto* row = presetRows.add (std::make_unique<PresetSelector> (client.getPresetName (i), this));
        addItem (itemFor (*row, rowMargins, presetsPage));
    }
}

// Reached by command message, when no row is inside a handler of its own, so it can rebuild the
// rows directly.
void SkinnerComponent::saveCurrentColoursAsPreset()
{
    auto& client = getClient();
    // The name is free in this client, so the call below adds a preset and does not replace one.
    const auto name = uniquePresetName (client, nameBox.editor->getText());

    client.addOrReplacePreset (store->createSkinTree (description), name);
    // Name and flag are set before the rebuild, so the new row shows up ticked and without a star.
    client.setLastPresetSelected (name);
    client.setWasChanged (false);
    rebuildPresetRows();
}

// The input box sends -1 for Cancel, which matches neither command, so cancelling changes nothing.
void SkinnerComponent::handleCommandMessage (int commandId)
{
    if (commandId == saveNewPreset)
        saveCurrentColoursAsPreset();
    else if (commandId == rebuildPresets)
        rebuildPresetRows();
}

void SkinnerComponent::buttonClicked (juce::Button* button)
{
    if (button == &addPresetButton)
    {
        // Returns before the user has answered. "Done" sends saveNewPreset to this component, and
        // the name is read from the box only then.
        nameBox.showInputBox ("Enter Preset Name", "new Preset", this, this, saveNewPreset, -1);
        return;
    }

    if (button == &resetButton)
    {
        store->resetToDefault (description);
        postCommandMessage (rebuildPresets);
        return;
    }

    // The position in this array is the mode handed to the store: darker is 0, invert 2 and rotate
    // minus 1 is 5. Reordering it would change what the buttons do.
    const juce::Button* transforms[] { &darkerButton, &brighterButton, &invertButton, &rotatePlus30Button,
                                       &rotatePlus1Button, &rotateMinus1Button };

    for (int mode = 0; mode < (int) std::size (transforms); ++mode)
        if (button == transforms[mode])
            store->transformClientColours (mode, description);
}

void SkinnerComponent::takeColourFromBox (ColourSelectorBox& box)
{
    auto& entry = store->findOrCreateColourEntry (box.getColourId());

    // An entry without a colour of its own is written even when the values match, which fixes the
    // chosen colour in it. A box that reports the colour already stored causes no further store
    // notification.
    if (entry.colour != box.getColour() || ! entry.colourInitialized)
    {
        entry.colour = box.getColour();
        entry.colourInitialized = true;
        store->applyAndNotify();
    }

    // Also when the chosen colour equals the one in force: the user edited.
    getClient().setWasChanged (true);
}

void SkinnerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A store change can affect any colour, so all boxes are refreshed; a change from a box
    // concerns that box alone.
    if (source == static_cast<juce::ChangeBroadcaster*> (&store.get()))
    {
        for (auto* box : colourBoxes)
        {
            // The box's present colour is the fallback, so a box whose id the store does not know
            // keeps what it shows. The last argument is false so that refreshing the editor does
            // not count as a use.
            box->setColour (store->getColour (box->getColourId(), box->getColour(), false));
            box->repaint();
        }
        return;
    }

    for (auto* box : colourBoxes)
        if (source == box)
            takeColourFromBox (*box);
}
} // namespace VxLib
