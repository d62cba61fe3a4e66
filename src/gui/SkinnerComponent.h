#pragma once

#include "gui/CategoryArrangerComponent.h"
#include "gui/ColourSelectorBox.h"
#include "gui/NonModalInputBox.h"
#include "gui/SVGButton.h"
#include "gui/VXLookAndFeel.h"
#include "skins/SkinStore.h"

namespace VxLib
{
/** The content of the skin editor window: the colours of one skin client on three pages.
    "Presets" chooses, saves, deletes, orders and exports the client's skin presets;
    "Colours" has one colour box per colour of the client's groups that something has used;
    "Options" resets the client's colours or transforms them all at once. Every edit goes
    straight into the skin store; there is no undo.

    It listens to the store's own broadcaster (so the boxes follow changes made anywhere)
    and to its boxes, whose edits arrive on the next turn of the message loop. Preset rows
    never rebuild the row list inside their own handlers: they post rebuildPresets to the
    editor. Message thread only.
*/
class SkinnerComponent : public CategoryArrangerComponent,
                         public juce::ChangeListener,
                         public juce::Button::Listener
{
public:
    /** Command messages the editor handles. */
    enum Command
    {
        saveNewPreset = 1,
        rebuildPresets = 2
    };

    /** The pages, by category id. */
    enum Page
    {
        coloursPage = 1,
        presetsPage = 2,
        optionsPage = 3
    };

    /** One row of the "Presets" page: a tick box, the preset's name with its marks and a
        cog-wheel button with the row's options. The "Default" row has an empty name. */
    class PresetSelector : public juce::Component,
                           public juce::Button::Listener
    {
    public:
        /** Results of the options menu. */
        enum Option
        {
            deletePreset = 1,
            moveUp = 2,
            moveDown = 3,
            exportToClipboard = 4
        };

        PresetSelector (const juce::String& presetName, SkinnerComponent* owner);
        ~PresetSelector() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        /** The options this row offers, in menu order. */
        juce::PopupMenu createOptionsMenu() const;

        /** Runs an option; nothing happens for a deleted row (null) or a dismissed menu (0). */
        static void optionsMenuResult (int result, PresetSelector* row);

        /** The text the row shows: the name, its factory mark and "*" for an edited preset. */
        juce::String getDisplayedText() const;
        bool isTicked() const;

        const juce::String& getPresetName() const noexcept { return presetName; }

        OptionsButton optionsButton;

    private:
        void movePreset (int offset);
        void exportPreset();

        const juce::String presetName;
        SkinnerComponent* const owner;

        JUCE_DECLARE_NON_COPYABLE (PresetSelector)
    };

    explicit SkinnerComponent (const SkinDbClientDescription& description);
    ~SkinnerComponent() override;

    void handleCommandMessage (int commandId) override;
    void updateShownItem (juce::Component*) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    /** Replaces the preset rows by one row per preset of the client, in list order. */
    void rebuildPresetRows();

    const juce::OwnedArray<ColourSelectorBox>& getColourBoxes() const noexcept { return colourBoxes; }
    PresetSelector& getDefaultRow() noexcept { return *defaultRow; }
    const juce::OwnedArray<PresetSelector>& getPresetRows() const noexcept { return presetRows; }
    const SkinDbClientDescription& getDescription() const noexcept { return description; }
    SkinDb::SkinStoreInternal& getStore() const noexcept { return *store; }
    SkinDb::SkinStoreInternal::ClientEntry& getClient() const { return store->findOrCreateClient (description); }

    /** The caption of a colour box: the id with every "_" shown as a blank. */
    static juce::String captionForColourId (const juce::String& colourId);

    /** The name a new preset gets: the typed one ("new preset" when empty), followed by
        " 2", " 3" and so on while the client has a preset of that name. */
    static juce::String uniquePresetName (const SkinDb::SkinStoreInternal::ClientEntry& client, const juce::String& typed);

private:
    void saveCurrentColoursAsPreset();
    void takeColourFromBox (ColourSelectorBox& box);

    juce::OwnedArray<ColourSelectorBox> colourBoxes;
    std::unique_ptr<PresetSelector> defaultRow;
    juce::OwnedArray<PresetSelector> presetRows;

public:
    juce::TextButton addPresetButton { "Add new Preset" };
    juce::TextButton resetButton { "Reset" };
    juce::TextButton darkerButton { "Darker" };
    juce::TextButton brighterButton { "Brighter" };
    juce::TextButton invertButton { "Invert" };
    juce::TextButton rotatePlus30Button { "rotate plus 30 degree" };
    juce::TextButton rotatePlus1Button { "rotate plus 1 degree" };
    juce::TextButton rotateMinus1Button { "rotate minus 1 degree" };

private:
    SkinDb::SharedSkinStore store;
    const SkinDbClientDescription description;

public:
    NonModalInputBox nameBox;

private:
    VXLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (SkinnerComponent)
};
} // namespace VxLib
