/*
 * Shows the known plug-ins as a tree by letting JUCE sort them into a popup menu that is never
 * shown, copying that menu into nested value tree nodes and wrapping the nodes in rows. The menu
 * ids survive the copy and lead from a selected row back to its entry in shownTypes, so the
 * snapshot and the nodes must be replaced together, as rebuild() does. The options menu ends in
 * handleMenuResult(), which edits the list and rebuilds, or leaves a scan to the timer.
 */
#include "hosting/views/PluginTree.h"

#include "foundation/SystemOpener.h"
#include "hosting/PluginHostEnvironment.h"

namespace VxLib
{
namespace
{
/** The menu's entries as nested "menu" nodes: "name" the entry's text, "id" its menu id
    (0 for a sub-menu, whose entries become the node's children). */
void addMenuEntries (juce::ValueTree& parent, const juce::PopupMenu& menu)
{
    // Recurses into sub-menus, so a category "Synth" holding the first plug-in of the snapshot
    // becomes a node with id 0 and one child with id 843383796. Separators and headers get no
    // node, as they would show up as rows.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();

        if (entry.isSeparator || entry.isSectionHeader)
            continue;

        juce::ValueTree child ("menu");
        child.setProperty (Keys::name, entry.text, nullptr);
        child.setProperty (Keys::id, entry.subMenu != nullptr ? 0 : entry.itemID, nullptr);

        if (entry.subMenu != nullptr)
            addMenuEntries (child, *entry.subMenu);

        parent.appendChild (child, nullptr);
    }
}
} // namespace

//==============================================================================
juce::String PluginTreeViewItem::getUniqueName() const
{
    return node.getProperty (Keys::name).toString();
}

void PluginTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    // Rows are made once: without the check on existing sub-items, closing and opening a folder
    // again would add its children a second time. The tree item owns the rows it is given.
    if (! isNowOpen || getNumSubItems() > 0)
        return;

    for (const auto& child : node)
        addSubItem (new PluginTreeViewItem (child));
}

int PluginTreeViewItem::getItemWidth() const
{
    // Nodes made from the menu have no "width", so the answer is -1, which tells the tree view to
    // use the full available width.
    return node.getProperty ("width", -1);
}

void PluginTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
        g.fillAll (juce::Colours::blue.withAlpha ((juce::uint8) 0x4c));

    g.setColour (juce::Colours::white);
    // A row of 20 pixels gives a font height of 14.
    g.setFont ((float) height * 0.7f);
    g.drawText (getUniqueName(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

//==============================================================================
PluginTree::PluginTree (PluginHostEnvironment& env)
    : formatManager (&env.formatManager), environment (&env)
{
    addAndMakeVisible (treeView);
    addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    rebuild (juce::KnownPluginList::sortByCategory);
}

PluginTree::~PluginTree()
{
    optionsButton.removeListener (this);
    // The tree view does not own its root item, so it lets go of it before rootItem is deleted.
    treeView.setRootItem (nullptr);
    stopTimer();
}

void PluginTree::resized()
{
    optionsButton.setBounds (0, 0, getWidth(), 30);
    treeView.setBounds (0, 30, getWidth(), getHeight() - 30);
}

void PluginTree::rebuild (juce::KnownPluginList::SortMethod method)
{
    auto& list = environment->knownPluginList;
    const auto buttonText = list.getNumTypes() == 0 ? "Scan for plugins" : "Options";

    if (optionsButton.getButtonText() != buttonText)
    {
        optionsButton.setButtonText (buttonText);
        optionsButton.repaint();
    }

    sortMethod = method;
    // The same copy is kept and passed to addToMenu(), because the menu ids are indexes into the
    // array passed there, whatever the sort order. Reading the list a second time could give
    // indexes that do not fit the snapshot.
    shownTypes = list.getTypes();

    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, shownTypes, sortMethod);

    // Detached first, since replacing rootItem below deletes the item the view would still point
    // to.
    treeView.setRootItem (nullptr);
    menuTree.removeAllChildren (nullptr);
    addMenuEntries (menuTree, menu);

    rootItem = std::make_unique<PluginTreeViewItem> (menuTree);
    // With the root hidden, setRootItem() opens it at once, which makes the first level of rows;
    // the folders below stay closed until the user opens them.
    treeView.setRootItemVisible (false);
    treeView.setDefaultOpenness (false);
    treeView.setRootItem (rootItem.get());
}

juce::PluginDescription PluginTree::getSelectedDescription() const
{
    if (auto* item = dynamic_cast<PluginTreeViewItem*> (treeView.getSelectedItem (0)))
    {
        // Id 843383798 gives index 2. A folder's id 0 gives a negative index and so falls through
        // to the empty description, as does having no selection.
        const int index = item->getMenuId() - firstPluginMenuId;

        // The snapshot, not the list: the list may have changed since the tree was built.
        if (juce::isPositiveAndBelow (index, shownTypes.size()))
            return shownTypes.getReference (index);
    }

    return {};
}

juce::PopupMenu PluginTree::createOptionsMenu() const
{
    const bool listed = environment->knownPluginList.getNumTypes() > 0;
    const bool selected = treeView.getNumSelectedItems() > 0;
    juce::PopupMenu menu;

    if (listed)
    {
        menu.addItem (sortAlphabetically, "Sort alphabetically");
        menu.addItem (sortByCategory, "Sort by category");
        menu.addItem (sortByManufacturer, "Sort by manufacturer");
        menu.addItem (sortByFileSystemLocation, "Sort by filesystem location");
        menu.addSeparator();
    }

    // The item id holds the format's index among all formats, including those that cannot scan, so
    // timerCallback() can use it directly: format 2 is item 10002 even if format 0 has no entry.
    for (int i = 0; i < formatManager->getNumFormats(); ++i)
        if (auto* format = formatManager->getFormat (i); format->canScanForPlugins())
            menu.addItem (firstScanItem + i, "Scan for new or updated " + format->getName() + " plugins...");

    if (listed)
    {
        menu.addSeparator();
        menu.addItem (clearList, "Clear list");
        // Enabled for any selected row, folders too; the handlers check for a real plug-in entry
        // themselves.
        menu.addItem (removeSelected, "Remove selected plugin from list", selected);
        menu.addItem (showFolder, "Show folder containing selected plugin", selected);
        menu.addItem (removeMissing, "Remove any plugins whose files no longer exist");
    }

    return menu;
}

void PluginTree::buttonClicked (juce::Button* button)
{
    if (button != &optionsButton)
        return;

    // The menu answers later, when the tree may already be deleted; the safe pointer is null then
    // and the result is dropped.
    juce::Component::SafePointer<PluginTree> tree (this);
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                                       [tree] (int result) {
                                           if (tree != nullptr)
                                               tree->handleMenuResult (result);
                                       });
}

void PluginTree::handleMenuResult (int result)
{
    auto& list = environment->knownPluginList;

    // Sorting rebuilds with its new method and returns. The list actions break out of the switch
    // to the shared rebuild at the end, which keeps the current sort method.
    switch (result)
    {
        case 0:
            return;

        case sortAlphabetically:        rebuild (juce::KnownPluginList::sortAlphabetically); return;
        case sortByCategory:            rebuild (juce::KnownPluginList::sortByCategory); return;
        case sortByManufacturer:        rebuild (juce::KnownPluginList::sortByManufacturer); return;
        case sortByFileSystemLocation:  rebuild (juce::KnownPluginList::sortByFileSystemLocation); return;

        case clearList:
            if (list.getNumTypes() > 0)
                list.clear();
            break;

        case removeSelected:
        {
            auto* item = dynamic_cast<PluginTreeViewItem*> (treeView.getSelectedItem (0));

            // Checked here as well, so that a folder row does not send an empty description to
            // removeType().
            if (item != nullptr && juce::isPositiveAndBelow (item->getMenuId() - firstPluginMenuId, shownTypes.size()))
                list.removeType (getSelectedDescription());
            break;
        }

        case showFolder:
            showSelectedPluginFolder();
            break;

        case removeMissing:
            removeMissingPlugins();
            break;

        default:
            // Item 10002 stores format index 2. Unknown results below firstScanItem do nothing.
            if (result >= firstScanItem)
            {
                scanFormatIndex = result - firstScanItem;
                startTimer (1);
            }
            return;
    }

    rebuild (sortMethod);
}

void PluginTree::showSelectedPluginFolder()
{
    // The path is tested before a File is made from it, because juce::File expects an absolute
    // path.
    const auto path = getSelectedDescription().fileOrIdentifier;

    // An identifier that is not a path, or a bundle folder, has no folder to show.
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    if (file.existsAsFile() && file.getParentDirectory().isDirectory())
        openWithSystemHandler (file.getParentDirectory());
}

void PluginTree::removeMissingPlugins()
{
    auto& list = environment->knownPluginList;
    // Works on a copy of the current list, not on the tree's snapshot, so removing types does not
    // disturb the loop.
    const auto types = list.getTypes();

    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        juce::AudioPluginFormat* format = nullptr;

        for (auto* f : formatManager->getFormats())
            if (f->getName() == type.pluginFormatName)
            {
                format = f;
                break;
            }

        // A type whose format is not registered with the format manager is removed too, even if
        // its file exists.
        if (format == nullptr || ! format->doesPluginStillExist (type))
            list.removeType (type);
    }
}

void PluginTree::timerCallback()
{
    // Stopped first to make the timer fire once per request, since the scan below can take far
    // longer than the interval.
    stopTimer();

    if (auto* format = formatManager->getFormat (scanFormatIndex))
        environment->scanPluginsOfFormat (*format, true);

    rebuild (sortMethod);
}
} // namespace VxLib
