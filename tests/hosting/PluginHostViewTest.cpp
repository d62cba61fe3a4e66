#include "HostViewTestSupport.h"
#include "HostingTestSupport.h"

#include "foundation/AudioMemoryLock.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/views/PluginHostComponent.h"
#include "support/DisplayInput.h"
#include "support/PointerHover.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/mman.h>

using namespace plakoris::test;
using VxLib::PluginHostComponent;
using VxLib::PluginTree;
using VxLib::PluginTreeViewItem;

namespace
{
juce::PluginDescription describe (const juce::String& name, const juce::String& format, const juce::String& file,
                                  const juce::String& category, const juce::String& maker, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.fileOrIdentifier = file;
    d.category = category;
    d.manufacturerName = maker;
    d.uniqueId = d.deprecatedUid = uid;
    d.numInputChannels = d.numOutputChannels = 2;
    return d;
}

/** Four entries: one VST3 whose bundle exists, one whose file is gone, the test player of a
    built-in format, and one of a format this program lacks. */
void fillKnownList (juce::KnownPluginList& list)
{
    list.addType (describe ("Alpha Echo", "VST3", getGoodFixture().getFullPathName(), "Delay", "Zeta Audio", 11));
    list.addType (describe ("Beta Comp", "VST3", "/nowhere/Beta Comp.vst3", "Dynamics", "Alpha Works", 12));
    auto player = TestPlayerFormat::makeDescription (2);
    player.category = "Player";
    player.manufacturerName = "Plakoris";
    list.addType (player);
    list.addType (describe ("Gamma Ghost", "AudioUnit", "Gamma", "Delay", "Mid Maker", 14));
}

juce::StringArray namesOf (const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (auto& type : list.getTypes())
        names.add (type.name);
    names.sort (false);
    return names;
}

/** "name" of every child of a menu node, in order. */
juce::StringArray childNames (const juce::ValueTree& node)
{
    juce::StringArray names;
    for (const auto& child : node)
        names.add (child["name"].toString());
    return names;
}

void openAll (juce::TreeViewItem& item)
{
    item.setOpen (true);
    for (int i = 0; i < item.getNumSubItems(); ++i)
        openAll (*item.getSubItem (i));
}

PluginTreeViewItem* findItem (juce::TreeViewItem& item, const juce::String& name)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = dynamic_cast<PluginTreeViewItem*> (item.getSubItem (i));
        if (sub->getUniqueName() == name)
            return sub;
        if (auto* found = findItem (*sub, name))
            return found;
    }
    return nullptr;
}

void select (PluginTree& tree, const juce::String& name)
{
    openAll (*tree.getRootItem());
    auto* item = findItem (*tree.getRootItem(), name);
    ASSERT_NE (item, nullptr) << name;
    item->setSelected (true, true);
}

struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool operator== (const MenuEntry& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

std::ostream& operator<< (std::ostream& s, const MenuEntry& e)
{
    return s << e.id << " \"" << e.text << "\"" << (e.enabled ? "" : " (disabled)");
}

/** The menu's entries; a separator reads as id -1. */
std::vector<MenuEntry> readMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        EXPECT_FALSE (item.isTicked) << item.text;
        entries.push_back (item.isSeparator ? MenuEntry { -1, {}, true } : MenuEntry { item.itemID, item.text, item.isEnabled });
    }
    return entries;
}

int indexOfFormat (juce::AudioPluginFormatManager& manager, const juce::String& name)
{
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat (i)->getName() == name)
            return i;
    return -1;
}

class PluginHostViewTest : public ::testing::Test
{
protected:
    void makeView (MultiProcessPropertiesFileWrapper* settings = nullptr)
    {
        environment = makeTestEnvironment (2, settings);
        document = std::make_unique<VxLib::PluginHostDocument> (*environment, nullptr, true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return document->getPluginGraph().graph.getNumNodes() == 4; }));
        view = PluginHostComponent::create (*document, *environment);
    }

    void TearDown() override
    {
        view.reset();
        document.reset();
        environment.reset();
    }

    std::unique_ptr<VxLib::PluginHostEnvironment> environment;
    std::unique_ptr<VxLib::PluginHostDocument> document;
    std::unique_ptr<PluginHostComponent> view;
};
} // namespace

TEST_F (PluginHostViewTest, LayoutAtSeveralSizes)
{
    makeView();

    struct Row
    {
        int w, h;
        juce::Rectangle<int> panel, column, bar, keyboard;
    };

    const Row rows[] = {
        { 1000, 700, { 0, 0, 800, 640 }, { 800, 0, 200, 640 }, { 0, 620, 1000, 20 }, { 0, 640, 800, 60 } },
        { 640, 480, { 0, 0, 440, 420 }, { 440, 0, 200, 420 }, { 0, 400, 640, 20 }, { 0, 420, 440, 60 } },
        { 1600, 1000, { 0, 0, 1400, 940 }, { 1400, 0, 200, 940 }, { 0, 920, 1600, 20 }, { 0, 940, 1400, 60 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.w) + " x " + juce::String (row.h));
        view->setSize (row.w, row.h);
        EXPECT_EQ (view->getGraphPanel().getBounds(), row.panel);
        EXPECT_EQ (view->getRightColumn().getBounds(), row.column);
        EXPECT_EQ (view->getTooltipBar().getBounds(), row.bar);
        EXPECT_EQ (view->getKeyboard().getBounds(), row.keyboard);

        // The tree fills the column below the tab bar, 3 pixels inside.
        auto& tree = view->getPluginTree();
        const auto treeInColumn = view->getRightColumn().getLocalArea (&tree, tree.getLocalBounds());
        EXPECT_TRUE (tree.isShowing() || ! view->isShowing());
        EXPECT_GE (treeInColumn.getY(), 30);
        EXPECT_LE (treeInColumn.getRight(), 200);
        EXPECT_GT (treeInColumn.getHeight(), row.column.getHeight() - 30 - 20);
        EXPECT_EQ (tree.getTreeView().getBounds(), juce::Rectangle<int> (0, 30, tree.getWidth(), tree.getHeight() - 30));
    }

    // The tooltip bar lies over the lower edge of the panel and the column.
    EXPECT_GT (view->getIndexOfChildComponent (&view->getTooltipBar()),
               view->getIndexOfChildComponent (&view->getGraphPanel()));
    bool clicks = true, childClicks = true;
    view->getTooltipBar().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
}

TEST_F (PluginHostViewTest, TellsAboveTheTooltipBarWhenTheAudioMemoryCouldNotBeLocked)
{
    // The refusal is the process's: the next view in this process starts without it.
    struct ForgottenAtTheEnd
    {
        ~ForgottenAtTheEnd() { VxLib::AudioMemoryLock::forgetShortfall(); }
    } forgotten;

    makeView();
    view->setSize (1000, 700);
    auto& notice = view->getMemoryNotice();
    ASSERT_TRUE (VxLib::AudioMemoryLock::getShortfallMessage().isEmpty());
    EXPECT_FALSE (notice.isVisible());

    // The system refuses a range that is not mapped, as it refuses one over its limit.
    const size_t bytes = 1 << 16;
    void* gone = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (gone, MAP_FAILED);
    munmap (gone, bytes);
    EXPECT_FALSE (VxLib::AudioMemoryLock::lockRange (gone, bytes));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return notice.isVisible(); }));
    EXPECT_EQ (notice.getText(), VxLib::AudioMemoryLock::getShortfallMessage());
    EXPECT_TRUE (notice.getText().contains ("ulimit -l"));
    // Above the tooltip bar, as tall as its whole text needs, and the graph ends where it starts.
    const auto noticeHeight = notice.heightFor (800);
    EXPECT_GE (noticeHeight, 3 * (int) notice.getFont().getHeight()) << "the text takes three lines at this width";
    EXPECT_EQ (notice.getBounds(), juce::Rectangle<int> (0, 620 - noticeHeight, 800, noticeHeight));
    EXPECT_EQ (view->getGraphPanel().getBottom(), 640 - noticeHeight);

    // On screen: a pale band with dark text in it.
    const auto image = paintToImage (*view, "HostViewMemoryNotice");
    const auto band = notice.getBounds();
    EXPECT_EQ (image.getPixelAt (band.getX() + 1, band.getY() + 1), notice.findColour (juce::Label::backgroundColourId));
    int dark = 0;

    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            dark += image.getPixelAt (x, y).getBrightness() < 0.3f ? 1 : 0;

    EXPECT_GT (dark, 100) << "no text drawn in the notice";
}

TEST_F (PluginHostViewTest, PaintsTheTreeInItsColumn)
{
    makeView();
    fillKnownList (environment->knownPluginList);
    view->getPluginTree().rebuild (juce::KnownPluginList::sortByCategory);
    view->setSize (1000, 700);
    select (view->getPluginTree(), "Test Player");
    runMessageLoopFor (50);  // the tree lays its rows out asynchronously

    const auto image = paintToImage (*view, "HostView");
    const auto tree = view->getLocalArea (&view->getPluginTree(), view->getPluginTree().getLocalBounds());
    const auto treeView = view->getLocalArea (&view->getPluginTree().getTreeView(),
                                              view->getPluginTree().getTreeView().getLocalBounds());

    // The column's background is the fallback grey; the options button reads "Options".
    EXPECT_EQ (view->getPluginTree().getOptionsButton().getButtonText(), "Options");
    const auto columnPixel = image.getPixelAt (view->getWidth() - 2, view->getHeight() - 70);
    EXPECT_EQ (columnPixel.getRed(), 128);
    EXPECT_EQ (columnPixel.getGreen(), 128);

    // Some row text is drawn in white inside the tree view.
    int whitePixels = 0;
    for (int y = treeView.getY(); y < treeView.getY() + 200; ++y)
        for (int x = treeView.getX(); x < treeView.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.95f)
                ++whitePixels;
    EXPECT_GT (whitePixels, 50);
    EXPECT_TRUE (tree.contains (treeView));
}

TEST_F (PluginHostViewTest, AcceptsOnlyTreeEntriesDroppedOnThePanel)
{
    makeView();
    view->setSize (1000, 700);
    using Details = juce::DragAndDropTarget::SourceDetails;

    struct Row
    {
        juce::var description;
        juce::Point<int> position;
        bool accepted;
    };

    const Row rows[] = {
        { "PluginTreeViewItem", { 400, 320 }, true },
        { "PluginTreeViewItem", { 0, 0 }, true },
        { "PluginTreeViewItem", { 799, 639 }, true },
        { "PluginTreeViewItem", { 900, 300 }, false },  // over the column
        { "PluginTreeViewItem", { 300, 660 }, false },  // over the keyboard
        { "PluginTreeViewItem ", { 400, 320 }, false },
        { "AudioFileTree", { 400, 320 }, false },
        { juce::var(), { 400, 320 }, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (view->isInterestedInDragSource (Details (row.description, nullptr, row.position)), row.accepted)
            << row.description.toString() << " at " << row.position.toString();
}

TEST_F (PluginHostViewTest, DropAddsTheEntryAsShownAtTheDropPlace)
{
    makeView();
    view->setSize (1000, 700);
    auto& list = environment->knownPluginList;
    fillKnownList (list);
    auto& tree = view->getPluginTree();
    tree.rebuild (juce::KnownPluginList::sortAlphabetically);
    select (tree, "Test Player");

    // The list changes elsewhere after the tree was built: the entry's index now names
    // another plug-in or none, but the drop adds what the row shows.
    list.removeType (list.getTypes()[0]);
    list.removeType (list.getTypes()[0]);

    auto& graph = document->getPluginGraph().graph;
    view->itemDropped ({ "PluginTreeViewItem", nullptr, { 200, 480 } });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 5; }));

    auto added = graph.getNodes().getLast();
    EXPECT_EQ (added->getProcessor()->getName(), "Test Player");
    EXPECT_DOUBLE_EQ ((double) added->properties["x"], 200.0 / 800.0);
    EXPECT_DOUBLE_EQ ((double) added->properties["y"], 480.0 / 640.0);

    // A drop outside the panel adds nothing.
    view->itemDropped ({ "PluginTreeViewItem", nullptr, { 900, 100 } });
    runMessageLoopFor (100);
    EXPECT_EQ (graph.getNumNodes(), 5);
}

TEST_F (PluginHostViewTest, OptionsMenuForEmptyAndFilledList)
{
    makeView();
    auto& tree = view->getPluginTree();
    const int vst3 = indexOfFormat (environment->formatManager, "VST3");
    ASSERT_GE (vst3, 0);
    const MenuEntry scan { 10000 + vst3, "Scan for new or updated VST3 plugins...", true };

    EXPECT_EQ (tree.getOptionsButton().getButtonText(), "Scan for plugins");
    EXPECT_EQ (readMenu (tree.createOptionsMenu()), std::vector<MenuEntry> { scan });

    fillKnownList (environment->knownPluginList);
    tree.rebuild (tree.getSortMethod());
    EXPECT_EQ (tree.getOptionsButton().getButtonText(), "Options");

    for (const bool selected : { false, true })
    {
        if (selected)
            select (tree, "Beta Comp");

        const std::vector<MenuEntry> expected {
            { 2, "Sort alphabetically", true },
            { 3, "Sort by category", true },
            { 4, "Sort by manufacturer", true },
            { 5, "Sort by filesystem location", true },
            { -1, {}, true },
            scan,
            { -1, {}, true },
            { 11, "Clear list", true },
            { 15, "Remove selected plugin from list", selected },
            { 16, "Show folder containing selected plugin", selected },
            { 17, "Remove any plugins whose files no longer exist", true },
        };
        EXPECT_EQ (readMenu (tree.createOptionsMenu()), expected) << "selected " << selected;
    }
}

TEST_F (PluginHostViewTest, MenuResultsChangeTheListAndTheTree)
{
    struct Row
    {
        const char* what;
        juce::String selection;  // a row to select first, empty for none
        int result;
        juce::StringArray namesAfter;
        juce::KnownPluginList::SortMethod sortAfter;
        juce::StringArray topLevel;  // the tree's first level afterwards, empty to skip
    };

    const juce::StringArray all { "Alpha Echo", "Beta Comp", "Gamma Ghost", "Test Player" };
    const Row rows[] = {
        { "dismissed", {}, 0, all, juce::KnownPluginList::sortByCategory, { "Delay", "Dynamics", "Player" } },
        { "alphabetically", {}, 2, all, juce::KnownPluginList::sortAlphabetically, all },
        { "by category", {}, 3, all, juce::KnownPluginList::sortByCategory, { "Delay", "Dynamics", "Player" } },
        { "by manufacturer", {}, 4, all, juce::KnownPluginList::sortByManufacturer,
          { "Alpha Works", "Mid Maker", "Plakoris", "Zeta Audio" } },
        { "by location", {}, 5, all, juce::KnownPluginList::sortByFileSystemLocation, {} },
        { "clear", {}, 11, {}, juce::KnownPluginList::sortByCategory, {} },
        { "remove selected", "Beta Comp", 15, { "Alpha Echo", "Gamma Ghost", "Test Player" },
          juce::KnownPluginList::sortByCategory, { "Delay", "Player" } },
        { "remove with a folder selected", "Delay", 15, all, juce::KnownPluginList::sortByCategory, {} },
        { "remove missing", {}, 17, { "Alpha Echo", "Test Player" }, juce::KnownPluginList::sortByCategory,
          { "Delay", "Player" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        makeView();
        auto& list = environment->knownPluginList;
        fillKnownList (list);
        list.addToBlacklist ("/somewhere/Crashed.vst3");
        auto& tree = view->getPluginTree();
        tree.rebuild (tree.getSortMethod());

        if (row.selection.isNotEmpty())
            select (tree, row.selection);

        tree.handleMenuResult (row.result);

        EXPECT_EQ (namesOf (list), row.namesAfter);
        EXPECT_EQ (tree.getSortMethod(), row.sortAfter);
        EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/somewhere/Crashed.vst3"));
        EXPECT_EQ (tree.getShownTypes().size(), list.getNumTypes());
        EXPECT_EQ (tree.getOptionsButton().getButtonText(), list.getNumTypes() == 0 ? "Scan for plugins" : "Options");

        if (! row.topLevel.isEmpty())
            EXPECT_EQ (childNames (tree.getMenuTree()), row.topLevel);

        TearDown();
    }
}

TEST_F (PluginHostViewTest, TreeRowsNameFoldersAndEntriesAndDescribeTheSelection)
{
    makeView();
    fillKnownList (environment->knownPluginList);
    auto& tree = view->getPluginTree();
    tree.rebuild (juce::KnownPluginList::sortByCategory);

    // Folders have id 0; entries the menu id of their index in the snapshot.
    const auto delay = tree.getMenuTree().getChild (0);
    EXPECT_EQ (delay["name"].toString(), "Delay");
    EXPECT_EQ ((int) delay["id"], 0);
    for (const auto& entry : delay)
    {
        const int index = (int) entry["id"] - PluginTree::firstPluginMenuId;
        ASSERT_TRUE (juce::isPositiveAndBelow (index, tree.getShownTypes().size()));
        EXPECT_EQ (tree.getShownTypes()[index].name, entry["name"].toString());
    }

    // The root is hidden; folders start closed and get their rows when opened.
    EXPECT_FALSE (tree.getTreeView().isRootItemVisible());
    auto* folder = dynamic_cast<PluginTreeViewItem*> (tree.getRootItem()->getSubItem (0));
    ASSERT_NE (folder, nullptr);
    EXPECT_FALSE (folder->isOpen());
    EXPECT_EQ (folder->getNumSubItems(), 0);
    EXPECT_TRUE (folder->mightContainSubItems());
    EXPECT_EQ (folder->getItemHeight(), 20);
    EXPECT_EQ (folder->getItemWidth(), -1);
    EXPECT_EQ (folder->getDragSourceDescription().toString(), "PluginTreeViewItem");

    EXPECT_EQ (tree.getSelectedDescription().name, "");
    select (tree, "Delay");
    EXPECT_EQ (tree.getSelectedDescription().name, "");
    select (tree, "Alpha Echo");
    EXPECT_EQ (tree.getSelectedDescription().name, "Alpha Echo");
    EXPECT_EQ (folder->getNumSubItems(), 2);
    folder->setOpen (false);
    EXPECT_EQ (folder->getNumSubItems(), 2);
}

TEST_F (PluginHostViewTest, ShowFolderHandsTheFolderOverAsOneArgumentWithoutAShell)
{
    TemporaryFolder temp;
    const auto record = temp.getChildFile ("arguments.txt");
    writeExecutableScript (temp.getChildFile ("bin/xdg-open"),
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$PLAKORIS_OPENER_RECORD\"; done\n"
                           "echo '--end--' >> \"$PLAKORIS_OPENER_RECORD\"");
    ScopedEnvironmentVariable path ("PATH", temp.getChildFile ("bin").getFullPathName() + ":" + juce::String (std::getenv ("PATH")));
    ScopedEnvironmentVariable recordTo ("PLAKORIS_OPENER_RECORD", record.getFullPathName());

    // Would run commands if anything handed the name to a shell.
    const auto work = temp.getChildFile ("work");
    work.createDirectory();
    const auto oldDirectory = juce::File::getCurrentWorkingDirectory();
    work.setAsCurrentWorkingDirectory();
    const auto folder = temp.getChildFile ("plug $(touch PWNED1) `touch PWNED2` \"q\" 'sq' ;touch PWNED3");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Odd Plug.so");
    ASSERT_TRUE (file.replaceWithText ("x"));

    makeView();
    auto& list = environment->knownPluginList;
    list.addType (describe ("Odd Plug", "VST3", file.getFullPathName(), "Fx", "Odd", 21));
    list.addType (describe ("Bundle Plug", "VST3", getGoodFixture().getFullPathName(), "Fx", "Odd", 22));
    list.addType (describe ("Named Plug", "VST3", "NotAPath", "Fx", "Odd", 23));
    auto& tree = view->getPluginTree();
    tree.rebuild (tree.getSortMethod());

    // A bundle folder and an identifier that is not a path have no folder to show.
    for (auto name : { "Bundle Plug", "Named Plug" })
    {
        select (tree, name);
        tree.handleMenuResult (PluginTree::showFolder);
    }

    select (tree, "Odd Plug");
    tree.handleMenuResult (PluginTree::showFolder);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return record.loadFileAsString().contains ("--end--"); }));
    runMessageLoopFor (200);  // a fixed window: an opener that does not run is no event to wait for

    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n--end--\n");
    for (auto* name : { "PWNED1", "PWNED2", "PWNED3" })
    {
        EXPECT_FALSE (work.getChildFile (name).exists()) << name;
        EXPECT_FALSE (temp.getChildFile (name).exists()) << name;
    }

    oldDirectory.setAsCurrentWorkingDirectory();
}

TEST_F (PluginHostViewTest, ScanOfTheFixtureFolderRunsOutOfProcessAndRebuildsTheTree)
{
    TemporaryFolder temp;
    const auto settingsFile = temp.getChildFile ("settings folder/Plakoris.settings");
    auto settings = makeSettings (settingsFile);
    juce::VST3PluginFormat vst3Format;
    juce::PluginListComponent::setLastSearchPath (settings->getPropertiesFile(), vst3Format,
                                                  juce::FileSearchPath (getFixtureFolder().getFullPathName()));
    settings->saveIfNeeded();
    ScopedEnvironmentVariable scanSettings ("PLAKORIS_SCAN_SETTINGS", settingsFile.getFullPathName());

    makeView (settings.get());
    environment->setScanExecutable (juce::File (PLAKORIS_TEST_SCANNER));
    environment->setScanTimeout (60000);
    auto& tree = view->getPluginTree();
    tree.handleMenuResult (PluginTree::sortAlphabetically);
    EXPECT_EQ (tree.getMenuTree().getNumChildren(), 0);

    const int vst3 = indexOfFormat (environment->formatManager, "VST3");
    tree.handleMenuResult (PluginTree::firstScanItem + vst3);
    EXPECT_TRUE (tree.isScanPending());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tree.isScanPending(); }, 120000));

    EXPECT_EQ (childNames (tree.getMenuTree()), juce::StringArray ("Plakoris Test Gain"));
    EXPECT_EQ (tree.getSortMethod(), juce::KnownPluginList::sortAlphabetically);
    EXPECT_EQ (tree.getOptionsButton().getButtonText(), "Options");
    EXPECT_TRUE (environment->knownPluginList.getBlacklistedFiles().contains (getCrashingFixture().getFullPathName()));
}

TEST_F (PluginHostViewTest, ANewViewSortsByCategoryAgain)
{
    makeView();
    fillKnownList (environment->knownPluginList);
    view->getPluginTree().handleMenuResult (PluginTree::sortByManufacturer);
    EXPECT_EQ (view->getPluginTree().getSortMethod(), juce::KnownPluginList::sortByManufacturer);

    view = PluginHostComponent::create (*document, *environment);
    EXPECT_EQ (view->getPluginTree().getSortMethod(), juce::KnownPluginList::sortByCategory);
    EXPECT_EQ (childNames (view->getPluginTree().getMenuTree()), juce::StringArray ({ "Delay", "Dynamics", "Player" }));
}

TEST_F (PluginHostViewTest, BusChangeDisconnectsTheProcessorsNode)
{
    makeView();
    auto& graph = document->getPluginGraph().graph;
    auto* player = graph.getNodeForId (juce::AudioProcessorGraph::NodeID (VxLib::PluginHostDocument::playerNodeId));
    ASSERT_NE (player, nullptr);
    const auto countConnections = [&] (juce::AudioProcessorGraph::NodeID id) {
        int n = 0;
        for (auto& c : graph.getConnections())
            n += (c.source.nodeID == id || c.destination.nodeID == id) ? 1 : 0;
        return n;
    };
    constexpr int midi = juce::AudioProcessorGraph::midiChannelIndex;
    graph.addConnection ({ { juce::AudioProcessorGraph::NodeID (VxLib::PluginHostDocument::midiInputNodeId), midi },
                           { player->nodeID, midi } });
    ASSERT_GT (countConnections (player->nodeID), 0);
    const auto others = graph.getConnections().size() - (size_t) countConnections (player->nodeID);

    view->getGraphPanel().updateComponents();
    EXPECT_EQ (view->getGraphPanel().getNumCableComponents(), (int) graph.getConnections().size());

    view->busLayoutChanged (player->getProcessor());
    EXPECT_EQ (countConnections (player->nodeID), 0);
    EXPECT_EQ (graph.getConnections().size(), others);
    EXPECT_EQ (view->getGraphPanel().getNumCableComponents(), (int) others);

    // A processor of no node changes nothing.
    TestPlayerProcessor stranger (2);
    const auto before = graph.getConnections().size();
    view->busLayoutChanged (&stranger);
    EXPECT_EQ (graph.getConnections().size(), before);
}

TEST_F (PluginHostViewTest, TooltipBarShowsTheTipOfTheHoveredPin)
{
    const ScopedDisplayInput pointer;
    makeView();
    view->setSize (1000, 700);
    view->addToDesktop (0);
    view->setTopLeftPosition ({ 50, 50 });
    view->setVisible (true);
    auto& panel = view->getGraphPanel();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return view->isShowing() && panel.getNumNodeComponents() == 4; }));

    auto* box = panel.getComponentForNode (juce::AudioProcessorGraph::NodeID (VxLib::PluginHostDocument::playerNodeId));
    ASSERT_NE (box, nullptr);
    ASSERT_GT (box->getNumPins(), 0);
    auto* pin = box->getPin (0);
    const auto tip = pin->getTooltip();
    ASSERT_TRUE (tip.isNotEmpty());

    EXPECT_TRUE (hoverUntil (*pin, [&] { return view->getTooltipBar().getShownText() == tip; }))
        << view->getTooltipBar().getShownText();
    paintToImage (*view, "HostViewWithTip");

    // Off the pin, over the empty panel, the bar empties again.
    EXPECT_TRUE (hoverUntil (panel, panel.getLocalBounds().getCentre() + juce::Point<int> (0, 150),
                             [&] { return view->getTooltipBar().getShownText().isEmpty(); }));
    view->removeFromDesktop();
}
