/*
 * Checks the skin preset menu that the store builds for a client: its items, ticks and change
 * marks, and what choosing an item does. No menu is shown; itemsOf reads the items and choose runs
 * an item's action directly, while EditorWindowsSpy takes the place of the skin editor's window
 * calls. The fixture's presets A and B set Diagram_Marker to different colours, so reading that
 * colour tells which of them is in force.
 */
#include "foundation/IdentifierKeys.h"
#include "skins/FactorySkinPresets.h"
#include "skins/SkinStore.h"

#include "SkinTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace plakoris::test;
using VxLib::SkinDb::SkinStoreInternal;
using ApplyAs = SkinStoreInternal::ApplyAs;

namespace
{
struct MenuItem
{
    juce::String text;
    bool ticked;
};

// Also checks what must hold for each item, so the tests compare only text and tick: enabled, not
// a header, separator or sub-menu, and driven by an action.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_EQ (item.itemID, -1) << item.text;
        EXPECT_TRUE (item.action != nullptr) << item.text;
        EXPECT_FALSE (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr);
        items.push_back ({ item.text, item.isTicked });
    }
    return items;
}

// Runs the action of the first item with exactly this text, including the "*" of a changed preset:
// after an edit on top of B the caller must ask for "B*".
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().action();

    ADD_FAILURE() << "no item " << text;
}

/** Stands in for the skin editor window: counts what the menu asks of it. */
struct EditorWindowsSpy
{
    EditorWindowsSpy()
    {
        SkinStoreInternal::setEditorWindowCalls ({ [this] { ++closed; },
                                                   [this] (const VxLib::SkinDbClientDescription& d, juce::Component* t)
                                                   {
                                                       shownFor = d.clientName.toString();
                                                       shownOver = t;
                                                   } });
    }
    // The installed calls capture this, so they must be replaced before the spy is gone.
    ~EditorWindowsSpy() { SkinStoreInternal::setEditorWindowCalls ({}); }

    int closed = 0;
    juce::String shownFor;
    juce::Component* shownOver = nullptr;
};

class SkinMenuTest : public FreshSkinStoreTest
{
protected:
    void SetUp() override
    {
        FreshSkinStoreTest::SetUp();
        // Installed before A and B are added, and the menu keeps that order: the four factory
        // skins, then A and B.
        VxLib::installFactorySkins (*store, client);
        auto& entry = store->findOrCreateClient (client);
        for (const juce::String name : { "A", "B" })
            entry.addOrReplacePreset (skinWith (name == "A" ? 0xff0000aa : 0xff00bb00), name);
    }

    // Builds a skin that sets Diagram_Marker alone, with the colour as hex text: 0xff0000aa
    // becomes "ff0000aa". Colours it leaves out show their defaults once the preset is chosen,
    // which the test of the reset relies on.
    static juce::ValueTree skinWith (juce::uint32 marker)
    {
        juce::ValueTree skin (VxLib::Keys::Skin), colours (VxLib::Keys::Colours), c (VxLib::Keys::c);
        c.setProperty (VxLib::Keys::id, "Diagram_Marker", nullptr);
        c.setProperty (VxLib::Keys::colour, juce::String::toHexString (marker), nullptr);
        colours.appendChild (c, nullptr);
        skin.appendChild (colours, nullptr);
        return skin;
    }

    // Stands for a user's edit: the colour is written and published, then the client is marked as
    // changed, which puts the "*" on its selected preset.
    void editColour (const char* id, juce::uint32 argb)
    {
        auto& entry = store->findOrCreateColourEntry (id);
        entry.colour = juce::Colour (argb);
        entry.colourInitialized = true;
        store->applyAndNotify();
        store->findOrCreateClient (client).setWasChanged (true);
    }

    // Asks the store itself and not a cached reference, so the tests need no message loop turn
    // before a check.
    juce::uint32 effective (const char* id) { return store->getColour (id, {}, false).getARGB(); }

    VxLib::SkinDbClientDescription client = equalizerClient();
    juce::Component target;
    EditorWindowsSpy editor;
};
} // namespace

TEST_F (SkinMenuTest, ItemsTicksAndMarksFollowTheSelectedPresetAndTheChangedFlag)
{
    struct Case
    {
        const char* lastPreset;
        bool changed;
        std::vector<const char*> texts;
        // An index into texts, or -1 when nothing is to be ticked, as for the unknown preset
        // "Gone", which gets no "*" either.
        int tickedIndex;
    };
    const Case cases[] {
        { "", false, { "Default", "Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B", "Custom" }, 0 },
        { "", true, { "Default*", "Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B", "Custom" }, 0 },
        { "B", false, { "Default", "Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B", "Custom" }, 6 },
        { "B", true, { "Default", "Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B*", "Custom" }, 6 },
        { "Classic", true, { "Default", "Classic*", "Jet Black", "Monochrome", "Pure Blue", "A", "B", "Custom" }, 1 },
        { "Gone", true, { "Default", "Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B", "Custom" }, -1 },
    };

    auto& entry = store->findOrCreateClient (client);
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lastPreset) + (c.changed ? " changed" : ""));
        entry.setLastPresetSelected (c.lastPreset);
        entry.setWasChanged (c.changed);

        const auto items = itemsOf (store->createPopup (client, &target));
        ASSERT_EQ (items.size(), c.texts.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, juce::String (c.texts[i]));
            EXPECT_EQ (items[i].ticked, (int) i == c.tickedIndex) << items[i].text;
        }
    }

    // A client never seen before: "Default" ticked and "Custom".
    const auto fresh = itemsOf (store->createPopup (applicationClient(), &target));
    ASSERT_EQ (fresh.size(), 2u);
    EXPECT_EQ (fresh[0].text, juce::String ("Default"));
    EXPECT_TRUE (fresh[0].ticked);
    EXPECT_EQ (fresh[1].text, juce::String ("Custom"));
    EXPECT_FALSE (fresh[1].ticked);
}

TEST_F (SkinMenuTest, ChoosingClosesTheEditorAndResetsBeforeSelecting)
{
    store->selectPreset (client, "A", ApplyAs::userColours);
    // Neither A nor B sets Diagram_Lines, so this edit would survive the choice of B if the
    // defaults were not restored first.
    editColour ("Diagram_Lines", 0xff445566);

    // Plain "B", because the "*" of the edit is on A, the selected preset.
    choose (store->createPopup (client, &target), "B");
    EXPECT_EQ (editor.closed, 1);
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff00bb00u);
    EXPECT_EQ (effective ("Diagram_Lines"), 0xffe8e8e8u) << "colours the preset does not set show their defaults";
    auto& entry = store->findOrCreateClient (client);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("B"));
    EXPECT_FALSE (entry.getWasChanged());

    // The preset in force again: applied anew from the defaults, "*" gone.
    editColour ("Diagram_Marker", 0xff010101);
    choose (store->createPopup (client, &target), "B*");
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff00bb00u);
    EXPECT_FALSE (entry.getWasChanged());

    choose (store->createPopup (client, &target), "Default");
    // One for each preset chosen so far: B, B again and Default. "Custom" below opens the editor
    // and adds none.
    EXPECT_EQ (editor.closed, 3);
    EXPECT_EQ (effective ("Diagram_Marker"), 0xffff0000u);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String());

    choose (store->createPopup (client, &target), "Custom");
    EXPECT_EQ (editor.closed, 3);
    EXPECT_EQ (editor.shownFor, juce::String ("EqualizerPluginGUI"));
    EXPECT_EQ (editor.shownOver, &target);
}

// The list changes while the menu is open: the item of a preset that is gone does nothing,
// rather than applying whichever preset took its place.
TEST_F (SkinMenuTest, AVanishedPresetOrADeletedTargetDoesNothing)
{
    editColour ("Diagram_Marker", 0xff010101);
    const auto menu = store->createPopup (client, &target);
    // Removed after the menu was built, so the menu still lists A, while B has moved up one place
    // in the store's list.
    store->removePreset (client, "A");

    choose (menu, "A");
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff010101u);
    EXPECT_TRUE (store->findOrCreateClient (client).getWasChanged());
    EXPECT_EQ (editor.closed, 0);

    choose (menu, "B");
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff00bb00u) << "a preset still there is found by its name";

    auto doomed = std::make_unique<juce::Component>();
    editColour ("Diagram_Marker", 0xff010101);
    const auto orphaned = store->createPopup (client, doomed.get());
    doomed.reset();
    // "B*" because B was chosen above and a colour edited since. The target is gone, so the three
    // actions must stop before they touch the colours or the editor.
    for (auto* text : { "Default", "B*", "Custom" })
        choose (orphaned, text);
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff010101u);
    // Still the 1 from choosing B.
    EXPECT_EQ (editor.closed, 1);
    EXPECT_EQ (editor.shownOver, nullptr);

    // A menu built without a target shows its items, and none of them acts.
    const auto untargeted = store->createPopup (client, nullptr);
    // Default, the four factory skins, B and Custom; A was removed above.
    EXPECT_EQ (itemsOf (untargeted).size(), 7u);
    choose (untargeted, "Default");
    EXPECT_EQ (effective ("Diagram_Marker"), 0xff010101u);
}
