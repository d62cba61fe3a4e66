#pragma once

#include "foundation/QLayout.h"
#include "gui/NonModalInputBox.h"
#include "gui/SVGButton.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace VxLib
{
/** A list-style preset browser: one row per preset of a store, grouped under header rows,
    narrowed by the hash tags found in the preset names, with a ticked box at the active
    preset and "*" behind it once it was edited. It saves the current state under a typed
    name and deletes presets. It owns no preset data: every storage question goes through
    the pure virtual storage interface, which a file store or a settings store implements.

    Rows and headers are rebuilt asynchronously after every change (tag click, deletion,
    new preset, settle timeout); the chosen tags survive rebuilds.

    A rebuild reads the store's names and groups into a plain list of rows; only the rows
    in the list's view are components (each row carries a button drawn from an image), made
    as they scroll into view and let go as they leave it, so a store of tens of thousands
    of presets costs a rebuild no more components than a short one. Rows that leave the
    view are taken out at once and deleted on the next turn of the message loop, as the
    scroll may come from inside one of their own callbacks.

    Not a juce::ListBox, which does this differently in each point the rows need: it hands
    a row's component on to other rows as the view scrolls, or deletes it there and then,
    where a row is made for one preset and goes a loop turn later; and each of its rows is a
    mouse target over its whole pitch with a selection, keyboard focus and arrow and return
    keys of its own, where the rows here are 25 pixels on a 32-pixel pitch whose borders
    belong to no row and keep the keyboard focus away (the program's keys play items).
    Message thread only.
*/
class PresetBox : public juce::Component,
                  public juce::AsyncUpdater,
                  public juce::Button::Listener,
                  public juce::Timer
{
public:
    /** What a save did: whether it stored anything, and the key it stored the preset under
        (the text that getPresetPath answers for it). */
    struct SaveAnswer
    {
        bool saved = false;
        juce::String key;
    };

    class Item;
    class GroupItem;
    class PortContent;
    class HashTagTable;

    struct HashTagEntry
    {
        juce::String tag; // lower case, without "#"
        bool inView = true;
    };

    static constexpr int buttonHeight = 25;
    static constexpr int rowPitch = 32;
    static constexpr int rowHeight = 25;
    static constexpr int editButtonWidth = 50;
    static constexpr int settleMs = 3000;
    static constexpr int addPresetCommand = 1;
    static constexpr int cancelCommand = -1;

    explicit PresetBox (const juce::String& typeName);
    ~PresetBox() override;

    //==============================================================================
    // The storage interface.
    virtual int getNumPresets() = 0;
    /** The key of a preset, compared with the active preset name; empty when out of range. */
    virtual juce::String getPresetPath (int index) = 0;
    /** The stored name with its hash tags; empty when out of range. */
    virtual juce::String getPresetName (int index) = 0;
    virtual bool isFactoryPreset (int index) = 0;
    /** False while a preset loads; stepping does nothing then. */
    virtual bool isIdle() = 0;
    virtual juce::String getActivePresetName() = 0;
    virtual void setActivePresetName (const juce::String& name) = 0;
    virtual bool isActivePresetModified() = 0;
    virtual void setActivePresetModified (bool modified) = 0;
    virtual void loadPreset (int index) = 0;
    virtual void deletePreset (int index) = 0;
    /** Stores the current state as a new preset; may rewrite name. Reports a failure to the
        user itself. */
    virtual SaveAnswer savePreset (juce::String& name, const juce::String& group) = 0;
    virtual bool isNameAllowed (const juce::String& name) = 0;
    virtual juce::String getPresetGroup (int index) = 0;
    virtual bool hasEditButton() = 0;
    virtual void editButtonPressed (juce::Button* button) = 0;
    virtual juce::String getDisplayName (const juce::String& storedName) { return storedName; }

    //==============================================================================
    /** Loads the preset, makes it active and unmodified and hides the "*" for 3 s. */
    void selectPreset (int index);
    /** The next or previous preset after the active one, wrapping; the first without one. */
    void stepPreset (bool forward);
    /** Deletes the preset and rebuilds; when it was the active one, none is active after it,
        so stepping starts again at the first preset. */
    void removePreset (int index);
    /** Whether a new preset of that name in that group would collide (or is reserved). */
    bool presetExists (const juce::String& name, const juce::String& group);

    /** Splits a preset name into the text outside its hash tags and the tags, each written
        as a blank and the tag without "#"; both trimmed. A tag runs from "#" to the next
        blank or tab. */
    static std::pair<juce::String, juce::String> splitNameAndTags (const juce::String& text);

    /** The tags a preset name carries: tokens (split at blanks and tabs) that begin with "#",
        without it, lower-cased. */
    static juce::StringArray tagsOf (const juce::String& storedName);

    /** Starts adding a preset: asks for its name. */
    void startAddingPreset();
    /** Saves under the name, made unique for the top level; answers what was saved. */
    SaveAnswer addPreset (const juce::String& typedName);

    /** Flips a tag between chosen and not chosen, then rebuilds. */
    void toggleTag (const juce::String& tag);

    //==============================================================================
    // What the box shows, for its owner and tests.
    /** The preset rows and the header rows that exist now (those in view), in list order. */
    const juce::Array<Item*>& getItems() const noexcept { return items; }
    const juce::Array<GroupItem*>& getGroupItems() const noexcept { return groupItems; }
    /** Rows of the whole list, headers included, in view or not. */
    int getNumListedRows() const noexcept { return (int) listedRows.size(); }
    /** The list's rows (numbered from 0 at the top) that lie in its view. */
    juce::Range<int> getRowsInView() const;
    /** Where the list places its row `row` in a list `width` pixels wide: borders of 5
        (top, left, right) and 2 (bottom) around 25 pixels, one row every 32 pixels. */
    static juce::Rectangle<int> getRowBounds (int row, int width);
    const juce::Array<HashTagEntry>& getHashTags() const noexcept { return hashTags; }
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    HashTagTable& getHashTagTable() noexcept { return *hashTagTable; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getPortContent() noexcept;
    bool isSettled() const noexcept { return settled; }
    NonModalInputBox& getNameInputBox() noexcept { return nameInputBox; }

    //==============================================================================
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    juce::TextButton addButton, editButton;

protected:
    /** Places a component the store supplies under the list (owned). */
    void setFooter (std::unique_ptr<juce::Component> newFooter);

    /** Ends the quiet time after a choice at once, leaving the modified flag alone. */
    void cancelSettling();

private:
    /** A row of the list: a header (no preset, the group's name) or a listed preset. */
    struct ListedRow
    {
        int presetIndex = -1;
        juce::String group;
    };

    /** The list's view, which tells the box whenever what it shows changes. */
    struct ListViewport : public juce::Viewport
    {
        void visibleAreaChanged (const juce::Rectangle<int>&) override;
        PresetBox* owner = nullptr;
    };

    /** Rows that left the view, deleted on the next turn of the message loop. */
    struct RetiredRows : public juce::AsyncUpdater
    {
        void handleAsyncUpdate() override { rows.clear(); }
        std::vector<std::unique_ptr<juce::Component>> rows;
    };

    void rebuild();
    /** Makes the rows in view that are missing, lets those out of view go, places them. */
    void updateShownRows();
    std::unique_ptr<juce::Component> makeRow (const ListedRow& row);

    int listGap = 0;
    std::unique_ptr<HashTagTable> hashTagTable;
    std::vector<ListedRow> listedRows;
    std::map<int, std::unique_ptr<juce::Component>> shownRows; // by row number
    RetiredRows retiredRows;
    juce::Array<Item*> items;
    juce::Array<GroupItem*> groupItems;
    ListViewport viewport;
    std::unique_ptr<juce::Component> footer;
    std::unique_ptr<PortContent> portContent;
    NonModalInputBox nameInputBox;
    bool settled = true;

public:
    SkinColourReference textColour { "FlatDesign__Text" };
    const bool editable = true;

private:
    juce::StringArray selectedTags;
    juce::Array<HashTagEntry> hashTags;

    JUCE_DECLARE_NON_COPYABLE (PresetBox)
};

/** One listed preset: tick box, name with its tags at half alpha, options button. */
class PresetBox::Item : public juce::Component,
                        public juce::Button::Listener
{
public:
    Item (PresetBox& owner, int presetIndex);
    ~Item() override;

    int getPresetIndex() const noexcept { return index; }
    bool isTicked() const;
    /** The texts painted: the name part with its suffix, and the tag part (may be empty). */
    std::pair<juce::String, juce::String> getShownTexts() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Runs what the options menu's "delete" does. */
    void deleteFromMenu();

    OptionsButton optionsButton;

private:
    PresetBox& owner;
    const int index;
    JUCE_DECLARE_NON_COPYABLE (Item)
};

/** A header row: the group's name in bold. */
class PresetBox::GroupItem : public juce::Component
{
public:
    GroupItem (PresetBox& owner, const juce::String& groupName);
    void paint (juce::Graphics&) override;
    const juce::String name;

private:
    PresetBox& owner;
};

/** Parent of the rows inside the viewport: one row every 32 pixels, as tall as the whole
    list, holding the rows in view. */
class PresetBox::PortContent : public juce::Component
{
public:
    explicit PortContent (PresetBox& owner);
    void resized() override;

private:
    PresetBox& owner;
};

/** The tag buttons above the list, flowing in wrapping lines. */
class PresetBox::HashTagTable : public juce::Component
{
public:
    class Tag;

    explicit HashTagTable (PresetBox& owner);
    ~HashTagTable() override;
    void resized() override;

    juce::OwnedArray<Tag> tags;
    QLayout layout;
};

class PresetBox::HashTagTable::Tag : public juce::Component
{
public:
    Tag (PresetBox& owner, const juce::String& tagText, bool isSelected);
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const bool selected;

private:
    PresetBox& owner;
    SkinColourReference colour { "FlatDesign__Text" };
};
} // namespace VxLib
