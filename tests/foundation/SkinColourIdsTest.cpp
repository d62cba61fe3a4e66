/*
 * Pins the catalogue of skin colour ids: which groups exist, which ids they hold, and in what
 * order. A table written out by hand is compared with getSkinColourGroups. The later tests rest on
 * the same numbers when they check the group lists for the application, the equalizer editor and
 * the skin store, the lookups by key, and the registration calls. Texts are compared exactly, odd
 * spellings included, because skins store them. Adding, moving or renaming an id therefore means
 * changing the table and perhaps the totals and fixed positions further down.
 */
#include <gtest/gtest.h>

#include "foundation/SkinColourIds.h"

#include <set>

namespace
{
using namespace VxLib;

// One expected group. The count is written next to the ids so that a line lost from or doubled in
// the table fails by itself, before the catalogue is looked at.
struct GroupCase
{
    const char* key;
    size_t count;
    std::vector<const char*> ids;
};

// The catalogue as stored in skins: group texts and colour id texts in registration order.
const GroupCase groupTable[] {
    { "plakorisSkinGroup", 15,
        {
          "Editor_Background_Colour", "Tabulator_Background_Colour", "Tabulator_Text_Colour",
          "Keyboard_Background_Colour", "Button_Colour", "Unassigned_Key_Inside_Colour",
          "Disabled_Key_Line_Colour", "Disabled_Key_Inside_Colour", "Editor_Pad_Colour",
          "Waveform_Background_Colour", "Waveform_Colour_RAM", "Waveform_Colour_Not_In_RAM",
          "Connection_Wire_Colour", "Audio_Plug-in_Routing_Background_Colour",
          "Plugin_Selector_Tabulator_Background"
        } },
    { "ToolTipColourGroup", 1,
        {
          "Tool_Tip_Colour"
        } },
    { "HostColourGroup", 2,
        {
          "Plugin_Host_Audio_Wire_Colour", "Plugin_Host_Midi_Wire_Colour"
        } },
    { "SpectrumDisplayColourGroup", 15,
        {
          "Spectrum_Display_Background_Top", "Spectrum_Display_Background_Bottom",
          "Spectrum_Display_Outer_Background_Top", "Spectrum_Display_Outer_Background_Bottom",
          "Spectrum_Display_Outer_Background", "Spectrum_Display_Lines_and_Text",
          "Spectrum_Display_Spectrum", "Spectrum_Display_Outline_Top",
          "Spectrum_Display_Outline_Bottom", "Spectrum_Display_Setup_Combo_Box_Background",
          "Spectrum_Display_Setup_Combo_Box_Button", "Spectrum_Display_Setup_Combo_Box_Text",
          "Spectrum_Display_Setup_Button", "Spectrum_Display_Setup_Button_Active",
          "Spectrum_Display_Setup_Button_Text"
        } },
    { "DiagramColourGroup", 10,
        {
          "Diagram_Background", "Diagram_Content", "Diagram_Lines", "Diagram_Coordinates",
          "Diagram_NegativeLines", "Diagram_Treshold", "Diagram_Outline", "Diagram_Labels",
          "Diagram_Button_Text", "Diagram_Marker"
        } },
    { "ScrollingWaveform_DisplayGroup", 8,
        {
          "Scrolling_Waveform_Background", "Scrolling_Waveform_Waveform",
          "Scrolling_Waveform_Waveform1", "Scrolling_Waveform_Waveform2",
          "Scrolling_Waveform_Waveform3", "Scrolling_Waveform_Waveform4",
          "Scrolling_Waveform_Outline", "Scrolling_Waveform_Labels"
        } },
    { "FlatDesignColourGroup", 74,
        {
          "FlatDesign__Text", "FlatDesign__Default_Background", "FlatDesign__Default_Button",
          "FlatDesign__Default_Button_Text", "FlatDesign__Default_Button_Active",
          "FlatDesign__Top_Gradient_1", "FlatDesign__Top_Gradient_2", "FlatDesign__Top_Bottom_Line",
          "FlatDesign__Surface_Top_Line", "FlatDesign__Surface_Gradient_1",
          "FlatDesign__Surface_Gradient_2", "FlatDesign__Surface_Gradient_3",
          "FlatDesign__Surface_Panel", "FlatDesign__Surface_Bottom_line",
          "FlatDesign__Bottom_TopLine", "FlatDesign__Bottom_Gradient_1",
          "FlatDesign__Bottom_Gradient_2", "FlatDesign__Surface_Text",
          "FlatDesign__Surface_Button_1", "FlatDesign__Surface_Button_1_Text",
          "FlatDesign__Surface_Button_1_Active", "FlatDesign__Surface_Button_2",
          "FlatDesign__Surface_Button_2_Text", "FlatDesign__Surface_Button_2_Active",
          "FlatDesign__Surface_Button_3", "FlatDesign__Surface_Button_3_Text",
          "FlatDesign__Surface_Button_3_Active", "FlatDesign__Bottom_Button",
          "FlatDesign__Bottom_Button_Text", "FlatDesign__Bottom_Button_Active",
          "FlatDesign__Top_Button", "FlatDesign__Top_Button_Text", "FlatDesign__Top_Button_Active",
          "FlatDesign__Foldable_Panel_Gradient_1", "FlatDesign__Foldable_Panel_Gradient_2",
          "FlatDesign__Foldable_Panel_Text", "FlatDesign__Foldable_Panel_Selection",
          "FlatDesign__Foldable_Panel_Selection_Text",
          "FlatDesign__Foldable_Panel_Selection_Active", "FlatDesign__Slider",
          "FlatDesign__Slider_Indicator", "FlatDesign__Slider_Marker",
          "FlatDesign__Slider_Background", "FlatDesign__Slider_Thumb", "FlatDesign__Slider_Text",
          "FlatDesign__Fader_Gradient_1", "FlatDesign__Fader_Gradient_2",
          "FlatDesign__Fader_Gradient_3", "FlatDesign__Fader_Outline", "FlatDesign__Fader_Spike",
          "FlatDesign__Fader_Marker", "FlatDesign__Fader_Ripple", "FlatDesign__Fader_Knob",
          "FlatDesign_Combo_Box_Background", "FlatDesign_Combo_Box_Button",
          "FlatDesign_Combo_Box_Outline", "FlatDesign_Combo_Box_Text",
          "FlatDesign_Floating_Panel_Text", "FlatDesign_Floating_Panel_Slider",
          "FlatDesign_Floating_Panel_Button", "FlatDesign_Floating_Panel_Button_Text",
          "FlatDesign_Floating_Panel_Button_Active", "FlatDesign_File_Tree_Text",
          "FlatDesign_File_Tree_Lines", "FlatDesign_Level_Meter_Outline",
          "FlatDesign_Level_Meter_Green", "FlatDesign_Level_Meter_Yellow",
          "FlatDesign_Level_Meter_Red", "FlatDesign_Level_Meter_Background",
          "FlatDesign_Level_Meter_Panel_1", "FlatDesign_Level_Meter_Panel_2",
          "FlatDesign_Parameter_1", "FlatDesign_Parameter_2", "FlatDesign_Parameter_3"
        } }
};

// Turns keys into their texts, keeping order and repeats, so a whole group list can be compared
// with literals in one expectation.
std::vector<juce::String> texts (const std::vector<juce::Identifier>& keys)
{
    std::vector<juce::String> result;

    for (auto& key : keys)
        result.push_back (key.toString());

    return result;
}
} // namespace

TEST (SkinColourIds, GroupsHoldTheirIdsInRegistrationOrder)
{
    const auto& groups = getSkinColourGroups();
    // Has to be an ASSERT: the loop below runs to the catalogue's size while indexing groupTable,
    // so a longer catalogue would read past the table.
    ASSERT_EQ (groups.size(), std::size (groupTable));

    std::set<juce::String> allIds;

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& expected = groupTable[g];
        EXPECT_EQ (groups[g].key.toString(), juce::String (expected.key));
        // Both sizes are settled before the inner loop indexes the two lists up to count.
        ASSERT_EQ (expected.ids.size(), expected.count) << expected.key;
        ASSERT_EQ (groups[g].colourIds.size(), expected.count) << expected.key;

        for (size_t i = 0; i < expected.count; ++i)
        {
            EXPECT_EQ (groups[g].colourIds[i].toString(), juce::String (expected.ids[i])) << expected.key << " " << i;
            allIds.insert (expected.ids[i]);
        }
    }

    // The counts add up to 15 + 1 + 2 + 15 + 10 + 8 + 74 = 125. The set drops repeats, so reaching
    // that size shows that no id occurs twice, within a group or across groups, and that a lookup
    // by id has a single possible group.
    EXPECT_EQ (allIds.size(), 125u);
}

TEST (SkinColourIds, NamedConstantsKeepTheOddSpellings)
{
    // A constant's name and its text can differ: here the name has one underscore after FlatDesign
    // and the text has two, and the hyphen in Audio_Plug-in cannot be part of a C++ name. The
    // combo box id has a single underscore in both. Making the texts uniform would change the
    // keys.
    EXPECT_EQ (SkinColourIds::FlatDesign_Surface_Bottom_line.toString(), juce::String ("FlatDesign__Surface_Bottom_line"));
    EXPECT_EQ (SkinColourIds::Diagram_Treshold.toString(), juce::String ("Diagram_Treshold"));
    EXPECT_EQ (SkinColourIds::FlatDesign_Fader_Knob.toString(), juce::String ("FlatDesign__Fader_Knob"));
    EXPECT_EQ (SkinColourIds::FlatDesign_Combo_Box_Background.toString(), juce::String ("FlatDesign_Combo_Box_Background"));
    EXPECT_EQ (SkinColourIds::Audio_Plug_in_Routing_Background_Colour.toString(),
               juce::String ("Audio_Plug-in_Routing_Background_Colour"));
    EXPECT_EQ (SkinColourGroups::ScrollingWaveform_DisplayGroup.toString(), juce::String ("ScrollingWaveform_DisplayGroup"));
}

TEST (SkinColourIds, ClientsCoverTheirGroupsAndNoneOwnsTheScrollingWaveform)
{
    // The order counts in these comparisons. The application's list puts HostColourGroup before
    // ToolTipColourGroup, the reverse of the catalogue, and the ids gathered below follow the
    // list.
    EXPECT_EQ (texts (getApplicationSkinClientGroups()),
               (std::vector<juce::String> { "plakorisSkinGroup", "HostColourGroup", "ToolTipColourGroup" }));
    EXPECT_EQ (texts (getEqualizerEditorSkinClientGroups()),
               (std::vector<juce::String> { "FlatDesignColourGroup", "SpectrumDisplayColourGroup", "DiagramColourGroup" }));
    // The store's list is the catalogue in its own order without plakorisSkinGroup, and it does
    // include the scrolling waveform group.
    EXPECT_EQ (texts (getSkinStoreColourGroups()),
               (std::vector<juce::String> { "ToolTipColourGroup", "HostColourGroup", "SpectrumDisplayColourGroup",
                                            "DiagramColourGroup", "ScrollingWaveform_DisplayGroup", "FlatDesignColourGroup" }));

    const auto applicationIds = getSkinColourIdsOfGroups (getApplicationSkinClientGroups());
    // 15 + 2 + 1 = 18 ids: positions 0 to 14 come from plakorisSkinGroup, 15 and 16 from
    // HostColourGroup, and 17 from ToolTipColourGroup. Stopping on a wrong size also guards the
    // fixed index 15.
    ASSERT_EQ (applicationIds.size(), 18u);
    EXPECT_EQ (applicationIds.front().toString(), juce::String ("Editor_Background_Colour"));
    EXPECT_EQ (applicationIds[15].toString(), juce::String ("Plugin_Host_Audio_Wire_Colour"));
    EXPECT_EQ (applicationIds.back().toString(), juce::String ("Tool_Tip_Colour"));

    const auto equalizerIds = getSkinColourIdsOfGroups (getEqualizerEditorSkinClientGroups());
    // 74 + 15 + 10 = 99 ids, so position 74 is the first after the FlatDesign block and position
    // 98 is the last of the Diagram block.
    ASSERT_EQ (equalizerIds.size(), 99u);
    EXPECT_EQ (equalizerIds.front().toString(), juce::String ("FlatDesign__Text"));
    EXPECT_EQ (equalizerIds[74].toString(), juce::String ("Spectrum_Display_Background_Top"));
    EXPECT_EQ (equalizerIds.back().toString(), juce::String ("Diagram_Marker"));

    for (auto& id : equalizerIds)
        EXPECT_FALSE (id.toString().startsWith ("Scrolling_Waveform"));

    // Listing pointers avoids the copies that an initializer list of the vectors themselves would
    // make.
    for (auto* clientGroups : { &getApplicationSkinClientGroups(), &getEqualizerEditorSkinClientGroups() })
        for (auto& key : *clientGroups)
            EXPECT_NE (key, SkinColourGroups::ScrollingWaveform_DisplayGroup);
}

TEST (SkinColourIds, LookupIsExactAndCaseSensitive)
{
    // Built from run-time text instead of a constant: JUCE identifiers are equal when their texts
    // are, so such a key must find its group as well.
    const juce::Identifier fromSkinFile (juce::String ("Diagram_Treshold"));
    auto* group = findGroupOfSkinColourId (fromSkinFile);
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->key, SkinColourGroups::DiagramColourGroup);

    // The near misses are a corrected spelling, a capital L, a second underscore and a group key
    // in lower case. All four must give null, not a closest match.
    EXPECT_EQ (findGroupOfSkinColourId (juce::Identifier ("Diagram_Threshold")), nullptr);
    EXPECT_EQ (findGroupOfSkinColourId (juce::Identifier ("FlatDesign__Surface_Bottom_Line")), nullptr);
    EXPECT_EQ (findGroupOfSkinColourId (juce::Identifier ("FlatDesign__Combo_Box_Background")), nullptr);
    EXPECT_EQ (findSkinColourGroup (juce::Identifier ("plakorisskingroup")), nullptr);
}

TEST (SkinColourIds, RegistrationHandsEveryIdWithItsGroupInOrder)
{
    // Keeps the id and group of each call as text, in the order received, so a position in calls
    // is a position in the registration order.
    struct RecordingRegistry : SkinColourRegistry
    {
        std::vector<std::pair<juce::String, juce::String>> calls;

        void registerColourId (const juce::Identifier& colourId, const juce::Identifier& groupKey) override
        {
            calls.emplace_back (colourId.toString(), groupKey.toString());
        }
    };

    RecordingRegistry registry;

    // The dereference relies on each key in the store's list being in the catalogue, since
    // findSkinColourGroup gives null for an unknown key.
    for (auto& key : getSkinStoreColourGroups())
        registerSkinColourGroup (registry, *findSkinColourGroup (key));

    // The store's list lacks plakorisSkinGroup with its 15 ids, which leaves 110 calls.
    ASSERT_EQ (registry.calls.size(), 125u - 15u);
    EXPECT_EQ (registry.calls.front(), std::make_pair (juce::String ("Tool_Tip_Colour"), juce::String ("ToolTipColourGroup")));
    // Position 3 follows 1 tool tip id and 2 host ids, so the third group starts here; a change in
    // the order or size of the first two would show.
    EXPECT_EQ (registry.calls[3], std::make_pair (juce::String ("Spectrum_Display_Background_Top"),
                                                  juce::String ("SpectrumDisplayColourGroup")));
    EXPECT_EQ (registry.calls.back(), std::make_pair (juce::String ("FlatDesign_Parameter_3"),
                                                      juce::String ("FlatDesignColourGroup")));
}
