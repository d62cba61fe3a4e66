#pragma once

#include "foundation/IdentifierKeys.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
class PluginHostEnvironment;

/** One row of the plug-in tree: a folder (category, maker or folder name, "id" 0) or a
    plug-in entry ("id" = the toolkit's menu id of its index in the tree's snapshot). Its
    sub-items are made when it is first opened. Rows are 20 pixels high and drag as
    "PluginTreeViewItem". Message thread only. */
class PluginTreeViewItem : public juce::TreeViewItem
{
public:
    static constexpr const char* dragDescription = "PluginTreeViewItem";

    explicit PluginTreeViewItem (const juce::ValueTree& menuNode) : node (menuNode) {}
    ~PluginTreeViewItem() override = default;

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::var getDragSourceDescription() override { return dragDescription; }

    /** "id" of the node, -1 when it has none. */
    int getMenuId() const { return node.getProperty (Keys::id, -1); }

    juce::ValueTree node;

private:
    JUCE_DECLARE_NON_COPYABLE (PluginTreeViewItem)
};

/** The known plug-ins as a tree, with an options menu that sorts the tree, scans a format
    and edits the known-plug-in list.

    The tree shows a snapshot of the list taken at its last rebuild (after each menu action,
    each scan and at construction); it does not listen to the list. Every action on an entry
    acts on the entry as shown: a removed or dropped entry is the plug-in the row names, even
    when the list has changed since.

    A scan runs out of process and blocks the message thread until it ends; it starts on a
    1 ms timer so the menu has closed first.

    Threads: message thread only. The environment outlives the tree.
*/
class PluginTree : public juce::Component,
                   public juce::Button::Listener,
                   private juce::Timer
{
public:
    /** The toolkit's first plug-in menu id: entry i of the snapshot has this id + i. */
    static constexpr int firstPluginMenuId = 843383796;

    enum MenuItem
    {
        sortAlphabetically = 2,
        sortByCategory = 3,
        sortByManufacturer = 4,
        sortByFileSystemLocation = 5,
        clearList = 11,
        removeSelected = 15,
        showFolder = 16,
        removeMissing = 17,
        firstScanItem = 10000
    };

    explicit PluginTree (PluginHostEnvironment& environment);
    ~PluginTree() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Rebuilds the tree from the known list, sorted by the method. */
    void rebuild (juce::KnownPluginList::SortMethod method);

    /** The description of the selected plug-in entry as shown, or an empty one. */
    juce::PluginDescription getSelectedDescription() const;

    /** The options menu for the list as it is now. */
    juce::PopupMenu createOptionsMenu() const;

    /** Runs a menu result (0: the menu was dismissed). */
    void handleMenuResult (int result);

    juce::KnownPluginList::SortMethod getSortMethod() const noexcept { return sortMethod; }
    const juce::ValueTree& getMenuTree() const noexcept { return menuTree; }
    const juce::Array<juce::PluginDescription>& getShownTypes() const noexcept { return shownTypes; }
    juce::TreeView& getTreeView() noexcept { return treeView; }
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }
    PluginTreeViewItem* getRootItem() const noexcept { return rootItem.get(); }
    bool isScanPending() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    void removeMissingPlugins();
    void showSelectedPluginFolder();

    juce::AudioPluginFormatManager* formatManager;
    PluginHostEnvironment* environment;
    juce::ValueTree menuTree { "menu" };
    std::unique_ptr<PluginTreeViewItem> rootItem;
    juce::TreeView treeView;
    juce::TextButton optionsButton;
    int scanFormatIndex = 0;
    juce::KnownPluginList::SortMethod sortMethod = juce::KnownPluginList::sortByCategory;
    juce::Array<juce::PluginDescription> shownTypes;

    JUCE_DECLARE_NON_COPYABLE (PluginTree)
};
} // namespace VxLib
