/*
 * Checks how skins, presets and whole client states travel between a skin store and XML text, and
 * what reading them back does to colours, flags and preset order. The helpers build small skin
 * trees, turn trees into text and back, and imitate a user's edit. Many tests then write a state
 * from one store, read it into a second and compare texts or the colours in force. A skin can be
 * applied as user colours or as defaults, and only the first way touches the user flags. Factory
 * presets have to be installed before a stored state is restored, because a restore keeps this
 * run's factory presets and drops stored ones.
 */
#include "foundation/IdentifierKeys.h"
#include "foundation/XmlText.h"
#include "skins/FactorySkinPresets.h"
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"
#include "support/TestHelpers.h"

#include "DefaultColourTable.h"
#include "SkinTestSupport.h"

#include <cstring>
#include <map>

using namespace plakoris::test;
using VxLib::SkinDb::SkinStoreInternal;
using ApplyAs = SkinStoreInternal::ApplyAs;
namespace Keys = VxLib::Keys;

namespace
{
// The application's settings form: header, lines wrapped at 60, "\r\n".
juce::String toText (const juce::ValueTree& tree)
{
    // The tree must be valid, because an invalid one yields no XML element to call toString on.
    return tree.createXml()->toString();
}

juce::ValueTree fromText (const juce::String& text)
{
    // Text that does not parse gives an invalid tree instead of an error, so a caller with
    // doubtful text has to ask isValid first.
    auto xml = VxLib::XmlText::parseDocument (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Builds the layout Skin > Colours > c, with one c per property set. It gives the skin no name;
// tests that need a stored preset add the name themselves.
juce::ValueTree skinWith (std::initializer_list<juce::NamedValueSet> colours)
{
    juce::ValueTree skin (Keys::Skin), list (Keys::Colours);
    for (auto& properties : colours)
    {
        juce::ValueTree c (Keys::c);
        for (auto& property : properties)
            c.setProperty (property.name, property.value, nullptr);
        list.appendChild (c, nullptr);
    }
    skin.appendChild (list, nullptr);
    return skin;
}

// The colour is a var so that a test can pass a void value as well as text.
juce::NamedValueSet colourItem (const char* id, const juce::var& colour, const juce::var& initialized = juce::var())
{
    juce::NamedValueSet set;
    set.set (Keys::id, id);
    set.set (Keys::colour, colour);
    // A void flag leaves the property out altogether. That is not the same as "0": an absent flag
    // puts the colour in force, while "0" puts the default back.
    if (! initialized.isVoid())
        set.set (Keys::colourInitialized, initialized);
    return set;
}

// Lists the names in child order, which is what the ordering tests compare. Asking for a client
// that the store does not know creates it.
juce::StringArray presetNames (SkinStoreInternal& store, const VxLib::SkinDbClientDescription& client)
{
    juce::StringArray names;
    auto& entry = store.findOrCreateClient (client);
    for (int i = 0; i < entry.presets.getNumChildren(); ++i)
        names.add (entry.getPresetName (i));
    return names;
}

// Imitates an edit by the user: the colour and its flag are set first, then applyAndNotify passes
// them on, and the client is marked as differing from its preset.
void editColour (SkinStoreInternal& store, const VxLib::SkinDbClientDescription& client, const char* id, juce::uint32 argb)
{
    auto& entry = store.findOrCreateColourEntry (id);
    entry.colour = juce::Colour (argb);
    entry.colourInitialized = true;
    store.applyAndNotify();
    store.findOrCreateClient (client).setWasChanged (true);
}

// Returns the user colour if its flag is set and the default otherwise, without counting a use.
juce::uint32 effective (SkinStoreInternal& store, const char* id)
{
    return store.getColour (id, {}, false).getARGB();
}
} // namespace

// A client state written as settings text, read into a second store and written again gives
// the same text: colours, flags, presets and both preset properties survive.
TEST_F (FreshSkinStoreTest, AClientStateSurvivesItsTextRoundTripThroughASecondStore)
{
    const auto client = applicationClient();
    VxLib::registerApplicationSkinColours (*store);
    editColour (*store, client, "Editor_Background_Colour", 0xff102030);
    editColour (*store, client, "Tool_Tip_Colour", 0x0a00ff00);
    auto& entry = store->findOrCreateClient (client);
    // The preset is saved before Button_Colour is edited, so the preset and the current skin
    // differ. The restored store can show 0x00ffffff only if the current skin wins over the
    // selected preset.
    entry.addOrReplacePreset (store->createSkinTree (client), "Mine");
    editColour (*store, client, "Button_Colour", 0x00ffffff);
    // This stores the name only and applies nothing, so the edited colours stay.
    entry.setLastPresetSelected ("Mine");

    const auto text = toText (store->getCurrentState (client));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("colour=\"a00ff00\"")) << "alpha below 0x10 has fewer digits";
    EXPECT_TRUE (text.contains ("colour=\"ffffff\""));

    // A store of its own, not a second handle to the shared one, so whatever it holds afterwards
    // came from the text.
    SkinStoreInternal second;
    VxLib::registerApplicationSkinColours (second);
    second.restoreState (client, fromText (text));
    // Comparing whole texts covers flags, presets and both preset properties at once. The colours
    // checked next guard against an error that writing and reading have in common.
    EXPECT_EQ (toText (second.getCurrentState (client)), text);
    EXPECT_EQ (effective (second, "Button_Colour"), 0x00ffffffu);
    EXPECT_EQ (effective (second, "Tool_Tip_Colour"), 0x0a00ff00u);

    // The application's skin: tooltip, two wire colours and its own fifteen, in store order.
    const auto colours = store->createSkinTree (client).getChildWithName (Keys::Colours);
    ASSERT_EQ (colours.getNumChildren(), 18);
    EXPECT_EQ (colours.getChild (0)[Keys::id].toString(), juce::String ("Tool_Tip_Colour"));
    EXPECT_EQ (colours.getChild (3)[Keys::id].toString(), juce::String ("Editor_Background_Colour"));
    // A skin made from the store has no name; it gets one when it is saved as a preset.
    EXPECT_FALSE (store->createSkinTree (client).hasProperty (Keys::name));
    // 99 equalizer colours and 18 of the application's make 117 of the 125 entries, so some
    // entries appear in neither skin.
    EXPECT_EQ (store->createSkinTree (equalizerClient()).getChildWithName (Keys::Colours).getNumChildren(), 99);
}

TEST_F (FreshSkinStoreTest, ColourTextsAreReadDigitByDigitAndWrittenWithoutLeadingZeros)
{
    struct Case
    {
        juce::var text;
        juce::uint32 read;
    };
    // Characters that are not hex digits are skipped, and only the last eight digits count: each
    // digit moves the value up by four bits, so the leading 12 of "12ab3280b8" falls out and
    // ab3280b8 remains. Six digits leave alpha at 0.
    const Case cases[] {
        { "ff3280b8", 0xff3280b8 },    { "FF3280B8", 0xff3280b8 },   { "Ff3280b8", 0xff3280b8 },
        { "ffffff", 0x00ffffff },      { "0", 0 },                   { "", 0 },
        { "12ab3280b8", 0xab3280b8 },  { "#ff-32 80xb8;", 0xff3280b8 }, { "zz", 0 },
        { juce::var(), 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text.toString());
        // A recognisable colour goes in first, so that reading 0 proves the text was applied and
        // not skipped.
        store->findOrCreateColourEntry ("Diagram_Marker").colour = juce::Colour (0x12345678);
        store->applySkinTree (skinWith ({ colourItem ("Diagram_Marker", c.text, "1") }), ApplyAs::userColours);
        EXPECT_EQ (effective (*store, "Diagram_Marker"), c.read);
    }

    // The text is as short as the number allows: 0x0fffffff has seven digits, 0x00ffffff has six,
    // and zero is a single "0".
    const std::pair<juce::uint32, const char*> written[] { { 0xff3280b8, "ff3280b8" }, { 0x0fffffff, "fffffff" },
                                                           { 0x00ffffff, "ffffff" },   { 0x00000000, "0" },
                                                           { 0x80000000, "80000000" } };
    for (auto& [argb, text] : written)
    {
        SCOPED_TRACE (text);
        editColour (*store, equalizerClient(), "Diagram_Marker", argb);
        const auto tree = store->createSkinTree (equalizerClient());
        const auto c = tree.getChildWithName (Keys::Colours).getChildWithProperty (Keys::id, "Diagram_Marker");
        // Checked in the tree and again in the XML, since the short form has to survive both.
        EXPECT_EQ (c[Keys::colour].toString(), juce::String (text));
        EXPECT_TRUE (toText (tree).contains ("colour=\"" + juce::String (text) + "\""));

        // A new store for every row, so that the colour found can come only from this text.
        SkinStoreInternal second;
        second.applySkinTree (fromText (toText (tree)), ApplyAs::userColours);
        EXPECT_EQ (effective (second, "Diagram_Marker"), argb);
    }
}

TEST_F (FreshSkinStoreTest, AppliedSkinsSetUserColoursByFlagAcrossClientsAndIgnoreUnknownIds)
{
    // The entry starts with a user colour in force, so the flag "0" below has something to switch
    // off.
    auto& tip = store->findOrCreateColourEntry ("Tool_Tip_Colour");
    tip.colour = juce::Colour (0xff111111);
    tip.colourInitialized = true;

    // Flag "0" puts the default back and keeps the stored user colour; an absent flag is "1";
    // an equalizer colour in a skin applied for anyone changes too; strangers are ignored.
    juce::ValueTree skin = skinWith ({ colourItem ("Tool_Tip_Colour", "ffabcdef", "0"),
                                       colourItem ("Diagram_Marker", "ff0000aa"),
                                       colourItem ("FlatDesign__Text", "ff00aa00", "true"),
                                       colourItem ("No_Such_Id", "ff00aa00", "1") });
    // A node nested inside a colour item must not be read as a colour. Its ffeeeeee would
    // otherwise turn up somewhere in the checks below.
    skin.getChild (0).appendChild (juce::ValueTree ("notC").setProperty (Keys::colour, "ffeeeeee", nullptr), nullptr);
    const auto entries = store->getColourEntries().size();
    store->applySkinTree (skin, ApplyAs::userColours);

    // The skin carried ffabcdef for this id, but with flag "0" that value is dropped: the entry
    // keeps 0xff111111 and shows its default 0xff32cd32.
    EXPECT_FALSE (tip.colourInitialized);
    EXPECT_EQ (tip.colour.getARGB(), 0xff111111u);
    EXPECT_EQ (effective (*store, "Tool_Tip_Colour"), 0xff32cd32u);
    EXPECT_EQ (effective (*store, "Diagram_Marker"), 0xff0000aau);
    // The flag was the word "true" here, which counts the same as "1".
    EXPECT_EQ (effective (*store, "FlatDesign__Text"), 0xff00aa00u);
    // An unknown id must not create an entry, so the count taken before the call still holds.
    EXPECT_EQ (store->getColourEntries().size(), entries);
    EXPECT_EQ (store->findColourEntry ("No_Such_Id"), nullptr);

    // As defaults: the skin's colour and group become the registration; the flag is not read.
    auto withGroup = colourItem ("Diagram_Outline", "ff0a0b0c", "0");
    withGroup.set (Keys::group, "DiagramColourGroup");
    // Diagram_Labels is given no group on purpose. Applied as a default, it loses its registered
    // group and ends up in "unknownGroup".
    store->applySkinTree (skinWith ({ withGroup, colourItem ("Diagram_Labels", "ff010203") }), ApplyAs::defaults);
    EXPECT_EQ (store->findColourEntry ("Diagram_Outline")->defaultColour.getARGB(), 0xff0a0b0cu);
    EXPECT_FALSE (store->findColourEntry ("Diagram_Outline")->colourInitialized);
    EXPECT_EQ (store->findColourEntry ("Diagram_Labels")->group.toString(), juce::String ("unknownGroup"));

    // A skin without "Colours" changes nothing but still notifies.
    CountingChangeListener listener (*store);
    // Nothing has changed, but listeners still get one message, so they cannot take a message as
    // proof of a new colour.
    store->applySkinTree (juce::ValueTree (Keys::Skin), ApplyAs::userColours);
    runMessageLoopFor (20);
    EXPECT_EQ (listener.count, 1);
}

TEST_F (FreshSkinStoreTest, SelectingAPresetSetsTheFlagsOnlyForUserColours)
{
    const auto client = equalizerClient();
    auto& entry = store->findOrCreateClient (client);
    entry.addOrReplacePreset (skinWith ({ colourItem ("Diagram_Marker", "ff0000aa", "1") }), "Blue");
    // Both properties get values that a selection would overwrite, so it is visible when
    // selectPreset leaves them alone.
    entry.setLastPresetSelected ("Other");
    entry.setWasChanged (true);

    // Applied as defaults, the preset changes defaultColour but neither the remembered name nor
    // the edited mark.
    store->selectPreset (client, "Blue", ApplyAs::defaults);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Other"));
    EXPECT_TRUE (entry.getWasChanged());
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->defaultColour.getARGB(), 0xff0000aau);

    // An unknown name must not be remembered, or the client would point to a preset that it does
    // not have.
    store->selectPreset (client, "Missing", ApplyAs::userColours);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Other"));

    // Only this form records the name and clears the edited mark, since the user colours now equal
    // the preset.
    store->selectPreset (client, "Blue", ApplyAs::userColours);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Blue"));
    EXPECT_FALSE (entry.getWasChanged());

    // Names are exact: another case is another preset; replacing keeps one of a name.
    EXPECT_FALSE (entry.hasPreset ("blue"));
    entry.addOrReplacePreset (store->createSkinTree (client), "Blue");
    EXPECT_EQ (presetNames (*store, client), juce::StringArray ("Blue"));
    // An invalid tree under an existing name removes the preset and puts nothing in its place,
    // which leaves the list empty.
    entry.addOrReplacePreset ({}, "Blue");
    EXPECT_EQ (entry.presets.getNumChildren(), 0);
    // An index past the end gives an empty name, so a caller need not check the range first.
    EXPECT_EQ (entry.getPresetName (5), juce::String());
}

// Each built-in text parses to its fixed layout, is written back byte for byte in the
// toolkit's form, and applies: every colour it puts in force is in force afterwards.
TEST_F (FreshSkinStoreTest, EveryBuiltInSkinParsesHasItsLayoutAndApplies)
{
    // The name used for the preset can differ from the one written inside its text. The last
    // number counts the items whose flag puts their colour in force.
    struct Layout
    {
        const char* presetName;
        const char* nameInText;
        int colours, flat, spectrum, diagram, inForce;
    };
    // The three group counts add up to the total: 37 + 7 + 6 = 50 and 43 + 14 + 6 = 63. A colour
    // in a fourth group would break that sum. Jet Black sets all 63, Standard only 2.
    const Layout layouts[] { { "Classic", "Classic2", 50, 37, 7, 6, 25 },
                             { "Jet Black", "Jet Black 3", 63, 43, 14, 6, 63 },
                             { "Monochrome", "now Monochrome", 50, 37, 7, 6, 28 },
                             { "Pure Blue", "Pure Blue", 50, 37, 7, 6, 14 },
                             { "Standard", "new Default", 63, 43, 14, 6, 2 } };

    const auto& skins = VxLib::getFactorySkins();
    for (size_t i = 0; i < skins.size(); ++i)
    {
        // Rows and skins are paired by index, so a new built-in skin needs its row at the same
        // position in the table above.
        const auto& layout = layouts[i];
        SCOPED_TRACE (layout.presetName);
        EXPECT_EQ (skins[i].presetName, juce::String (layout.presetName));

        const auto tree = fromText (skins[i].xmlText);
        ASSERT_TRUE (tree.hasType (Keys::Skin));
        EXPECT_EQ (toText (tree), skins[i].xmlText);
        EXPECT_EQ (tree[Keys::name].toString(), juce::String (layout.nameInText));

        const auto colours = tree.getChildWithName (Keys::Colours);
        std::map<juce::String, int> groups;
        int inForce = 0;
        for (const auto& c : colours)
        {
            ++groups[c[Keys::group].toString()];
            inForce += (bool) c[Keys::colourInitialized] ? 1 : 0;
            // All eight digits have to be present, alpha included.
            EXPECT_EQ (c[Keys::colour].toString().length(), 8) << c[Keys::id].toString();
            // Applying a skin ignores unknown ids silently, so a misspelt id would show only here.
            EXPECT_NE (store->findColourEntry (c[Keys::id].toString()), nullptr) << c[Keys::id].toString();
        }
        EXPECT_EQ (colours.getNumChildren(), layout.colours);
        EXPECT_EQ (groups["FlatDesignColourGroup"], layout.flat);
        EXPECT_EQ (groups["SpectrumDisplayColourGroup"], layout.spectrum);
        EXPECT_EQ (groups["DiagramColourGroup"], layout.diagram);
        EXPECT_EQ (inForce, layout.inForce);

        // A new store for each skin; otherwise flags set by the previous skin could hide a colour
        // that this one fails to set.
        SkinStoreInternal fresh;
        fresh.applySkinTree (tree, ApplyAs::userColours);
        for (const auto& c : colours)
        {
            auto* entry = fresh.findColourEntry (c[Keys::id].toString());
            EXPECT_EQ (entry->colourInitialized, (bool) c[Keys::colourInitialized]);
            // The expected value is read by the toolkit's own hex parser, which checks the store's
            // digit reader by other means. An entry whose flag is off may hold any stored colour
            // and is left out.
            if (entry->colourInitialized)
                EXPECT_EQ (entry->colour.getARGB(), (juce::uint32) c[Keys::colour].toString().getHexValue32());
        }
    }
}

// What the equalizer does when it is constructed: the four visible factory presets, the
// hidden one's colours as defaults for the whole process, a second install behind the
// user's presets, and the stored state restored only once.
TEST_F (FreshSkinStoreTest, TheEqualizerSequenceInstallsFactoryPresetsAndTheProcessWideDefaults)
{
    const auto client = equalizerClient();
    EXPECT_EQ (client.clientName.toString(), juce::String ("EqualizerPluginGUI"));
    EXPECT_EQ (client.clientInfo, juce::String ("2"));

    // Adds the visible presets and also applies the hidden skin as defaults, which is why later
    // checks find changed defaults although no preset was selected.
    VxLib::installFactorySkins (*store, client);
    const juce::StringArray factory { "Classic", "Jet Black", "Monochrome", "Pure Blue" };
    EXPECT_EQ (presetNames (*store, client), factory);

    auto& entry = store->findOrCreateClient (client);
    for (auto& name : factory)
        EXPECT_TRUE (entry.isFactoryPreset (name)) << name;
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String());
    EXPECT_FALSE (entry.getWasChanged());

    // Another holder sees the changed defaults: 31 of them differ from the store's own.
    VxLib::SkinDb::SharedSkinStore other;
    // The handle just created refers to the same shared store, so it has to see what the first
    // handle installed.
    int changed = 0;
    for (size_t i = 0; i < 110; ++i)
    {
        const auto& row = expectedSkinColours[i];
        auto* e = other->findColourEntry (row.id);
        // The new values came in as defaults, so no entry may look as if the user had chosen its
        // colour.
        EXPECT_FALSE (e->colourInitialized) << row.id;
        // Counts the defaults that no longer match the table. The group is compared as well,
        // because applying a skin as defaults also replaces groups.
        changed += e->defaultColour.getARGB() != row.argb ? 1 : 0;
        EXPECT_EQ (e->group.toString(), juce::String (row.group));
    }
    EXPECT_EQ (changed, 31);
    EXPECT_EQ (effective (*other, "FlatDesign__Top_Gradient_1"), 0xff505050u);
    EXPECT_EQ (effective (*other, "FlatDesign__Fader_Spike"), 0x7f000000u);
    EXPECT_EQ (effective (*other, "Diagram_Lines"), 0xffe8e8e8u);
    // The tooltip colour belongs to the application, and the equalizer's installation leaves it at
    // its own default.
    EXPECT_EQ (effective (*other, "Tool_Tip_Colour"), 0xff32cd32u);

    // The state is built by hand without a current skin, so a colour change after the restore can
    // come only from the preset named as last selected.
    juce::ValueTree stored (Keys::CurrentState);
    juce::ValueTree presets (Keys::Presets);
    presets.setProperty (Keys::lastPresetSelected, "Mine", nullptr);
    presets.appendChild (skinWith ({ colourItem ("Diagram_Marker", "ff0000aa", "1") }).setProperty (Keys::name, "Mine", nullptr), nullptr);
    stored.appendChild (presets, nullptr);
    // True means that the state was really restored. "Mine" follows the four factory presets and,
    // being the last selected, is applied as well.
    EXPECT_TRUE (VxLib::restoreStateOncePerProcess (*store, client, stored));
    EXPECT_EQ (presetNames (*store, client), juce::StringArray ("Classic", "Jet Black", "Monochrome", "Pure Blue", "Mine"));
    EXPECT_EQ (effective (*store, "Diagram_Marker"), 0xff0000aau);

    // A second equalizer: the factory presets move behind the user's, nothing is restored.
    VxLib::installFactorySkins (*store, client);
    // The client's name is already recorded in restoredClients, so this call returns false and the
    // empty state is not applied. "Mine" comes first now because the factory presets were just
    // removed and added again at the end.
    EXPECT_FALSE (VxLib::restoreStateOncePerProcess (*store, client, juce::ValueTree (Keys::CurrentState)));
    EXPECT_EQ (presetNames (*store, client), juce::StringArray ("Mine", "Classic", "Jet Black", "Monochrome", "Pure Blue"));
    EXPECT_EQ (store->restoredClients, juce::StringArray ("EqualizerPluginGUI"));
}

TEST_F (FreshSkinStoreTest, RestoringPutsThisRunsFactoryPresetsFirstAndDropsStoredNamesakes)
{
    const auto client = equalizerClient();
    VxLib::installFactorySkins (*store, client);
    // A ValueTree is a handle to shared data, so a real copy is needed to notice later whether the
    // restore altered the preset.
    const auto classic = store->findOrCreateClient (client).findPreset ("Classic").createCopy();

    juce::ValueTree presets (Keys::Presets);
    auto addStored = [&] (const char* name, bool isFactory)
    {
        auto preset = skinWith ({ colourItem ("Diagram_Marker", "ff0000aa", "1") }).setProperty (Keys::name, name, nullptr);
        // A user preset has no factory property at all, which is how older user data looks
        // different from a stored factory preset.
        if (isFactory)
            preset.setProperty (Keys::factory, true, nullptr);
        presets.appendChild (preset, nullptr);
    };
    // Each stored preset covers one case: "Classic" is a user preset with the name of a factory
    // one, "Old Factory" is a factory preset that this run does not install, and "Jet Black" is a
    // stored copy of one that it does. Only A and B survive, in their stored order.
    addStored ("A", false);
    addStored ("Classic", false);
    addStored ("Old Factory", true);
    addStored ("Jet Black", true);
    addStored ("B", false);
    juce::ValueTree state (Keys::CurrentState);
    state.appendChild (presets, nullptr);

    // Going through text turns the factory mark from a bool into a string, as it is when settings
    // are read from disk.
    store->restoreState (client, fromText (toText (state)));
    EXPECT_EQ (presetNames (*store, client), juce::StringArray ("Classic", "Jet Black", "Monochrome", "Pure Blue", "A", "B"));
    // The name alone would not show which version won. The content must be that of the installed
    // preset, not the stored one with its single colour.
    EXPECT_TRUE (store->findOrCreateClient (client).findPreset ("Classic").isEquivalentTo (classic));

    // A state without "Presets" keeps the presets; the root's type is not examined.
    store->restoreState (client, juce::ValueTree ("Anything"));
    EXPECT_EQ (presetNames (*store, client).size(), 6);
}

// Damaged settings may hold a preset without a name: it is dropped, so it neither lists as an
// empty row nor matches an empty "lastPresetSelected" and gets applied at start-up.
TEST_F (FreshSkinStoreTest, AStoredPresetWithoutANameIsDroppedAndNeverApplied)
{
    const auto client = equalizerClient();
    VxLib::installFactorySkins (*store, client);
    // Measured after the installation, since installing the factory skins may change this default.
    const auto markerBefore = effective (*store, "Diagram_Marker");
    // If the colour already equalled that of the nameless preset, the final check could not tell
    // whether the preset had been applied.
    ASSERT_NE (markerBefore, 0xff0000aau);

    juce::ValueTree presets (Keys::Presets);
    // Three presets with different colours: the first has no name property, the second an empty
    // name, and only the third may be kept.
    presets.appendChild (skinWith ({ colourItem ("Diagram_Marker", "ff0000aa", "1") }), nullptr);
    presets.appendChild (skinWith ({ colourItem ("Diagram_Marker", "ff0000bb", "1") }).setProperty (Keys::name, "", nullptr),
                         nullptr);
    presets.appendChild (skinWith ({ colourItem ("Diagram_Marker", "ff0000cc", "1") }).setProperty (Keys::name, "Mine", nullptr),
                         nullptr);
    juce::ValueTree state (Keys::CurrentState);
    state.appendChild (presets, nullptr);

    // A deep copy, so that the property added next does not appear in the first state too.
    auto withEmptyLastPreset = state.createCopy();
    withEmptyLastPreset.getChildWithName (Keys::Presets).setProperty (Keys::lastPresetSelected, "", nullptr);

    // The first state has no lastPresetSelected and the second has an empty one. Both restores use
    // the same store, so the unchanged list also shows that a restore replaces the user's presets
    // instead of adding them again.
    for (const auto& stored : { state, withEmptyLastPreset })
    {
        store->restoreState (client, fromText (toText (stored)));
        EXPECT_EQ (presetNames (*store, client), juce::StringArray ("Classic", "Jet Black", "Monochrome", "Pure Blue", "Mine"));
        EXPECT_FALSE (store->findOrCreateClient (client).hasPreset ({}));
        EXPECT_EQ (effective (*store, "Diagram_Marker"), markerBefore);
    }
}

// After a restart an edited preset still shows as edited: the stored "wasChanged" comes back
// although selecting the stored last preset clears it.
TEST_F (FreshSkinStoreTest, AnEditedPresetIsStillEditedAfterARestart)
{
    const auto client = equalizerClient();
    VxLib::installFactorySkins (*store, client);
    // Starts from a known point, with no user colours in force and no preset selected.
    store->resetToDefault (client);
    store->selectPreset (client, "Jet Black", ApplyAs::userColours);
    // The edit comes after the selection, because selecting would clear the edited mark again.
    editColour (*store, client, "Diagram_Marker", 0xff123456);
    const auto text = toText (store->getCurrentState (client));

    SkinStoreInternal restarted;
    // The factory presets must be in place before the restore, which drops stored factory presets;
    // otherwise "Jet Black" could not be found.
    VxLib::installFactorySkins (restarted, client);
    restarted.restoreState (client, fromText (text));

    auto& entry = restarted.findOrCreateClient (client);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Jet Black"));
    EXPECT_TRUE (entry.getWasChanged());
    // The edited colour has to win over the one that Jet Black brings for this id.
    EXPECT_EQ (effective (restarted, "Diagram_Marker"), 0xff123456u);
    EXPECT_EQ (toText (restarted.getCurrentState (client)), text);

    // An unchanged preset comes back unchanged.
    store->selectPreset (client, "Jet Black", ApplyAs::userColours);
    // Another new store, because the previous one still carries the edited mark and would not show
    // where a false value came from.
    SkinStoreInternal again;
    VxLib::installFactorySkins (again, client);
    again.restoreState (client, fromText (toText (store->getCurrentState (client))));
    EXPECT_FALSE (again.findOrCreateClient (client).getWasChanged());
}

TEST_F (FreshSkinStoreTest, DamagedStoredTextChangesNothing)
{
    const auto client = applicationClient();
    VxLib::registerApplicationSkinColours (*store);
    // Gives the store a user colour and an edited mark, so that there is something for a bad
    // restore to destroy.
    editColour (*store, client, "Editor_Background_Colour", 0xff102030);
    const auto before = toText (store->getCurrentState (client));
    // Half of a real state, as left behind by a write that broke off.
    const auto text = before.substring (0, before.length() / 2);

    // The others are no text at all, unclosed elements, a document type with an entity, and bytes
    // that are not UTF-8. The first pointer refers to the text above, which outlives the loop.
    const char* damaged[] { text.toRawUTF8(), "", "<CurrentState><Skin>", "<!DOCTYPE x [<!ENTITY a \"b\">]><CurrentState/>",
                            "\xff\xfe<" };
    for (auto* t : damaged)
    {
        // Text that cannot be parsed stops here. If a tree does come out, it is restored, and the
        // comparison below still demands an unchanged state.
        if (auto tree = fromText (VxLib::XmlText::fromBytes (t, std::strlen (t))); tree.isValid())
            store->restoreState (client, tree);
        EXPECT_EQ (toText (store->getCurrentState (client)), before) << t;
    }
}
