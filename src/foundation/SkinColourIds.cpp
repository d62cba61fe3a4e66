/*
 * Holds the catalogue that assigns skin colour ids to groups, and the lookups over it.
 * getSkinColourGroups owns the one table; the find functions return pointers into it, and
 * getSkinColourIdsOfGroups copies ids out of it. Three short key lists choose which groups belong
 * to the skin store, the application and the equalizer editor, and their keys are resolved through
 * findSkinColourGroup. Registration goes one group at a time, so different callers can register
 * different groups. Order matters throughout: it decides the sequence of registration and of the
 * collected ids.
 */
#include "foundation/SkinColourIds.h"

namespace VxLib
{
const std::vector<SkinColourGroup>& getSkinColourGroups()
{
    using namespace SkinColourIds;

    // A function-local static: the first call builds the table, and the language makes concurrent
    // first calls wait for it. Nothing ties the table to the constants in the header, so a new id
    // has to be added here as well, or the lookups will not find it. InternalSkinWindowBackground
    // is left out on purpose, as it is never registered.
    static const std::vector<SkinColourGroup> groups {
        { SkinColourGroups::plakorisSkinGroup,
          {
              Editor_Background_Colour, Tabulator_Background_Colour, Tabulator_Text_Colour,
              Keyboard_Background_Colour, Button_Colour, Unassigned_Key_Inside_Colour,
              Disabled_Key_Line_Colour, Disabled_Key_Inside_Colour, Editor_Pad_Colour,
              Waveform_Background_Colour, Waveform_Colour_RAM, Waveform_Colour_Not_In_RAM,
              Connection_Wire_Colour, Audio_Plug_in_Routing_Background_Colour,
              Plugin_Selector_Tabulator_Background
          } },
        { SkinColourGroups::ToolTipColourGroup,
          {
              Tool_Tip_Colour
          } },
        { SkinColourGroups::HostColourGroup,
          {
              Plugin_Host_Audio_Wire_Colour, Plugin_Host_Midi_Wire_Colour
          } },
        { SkinColourGroups::SpectrumDisplayColourGroup,
          {
              Spectrum_Display_Background_Top, Spectrum_Display_Background_Bottom,
              Spectrum_Display_Outer_Background_Top, Spectrum_Display_Outer_Background_Bottom,
              Spectrum_Display_Outer_Background, Spectrum_Display_Lines_and_Text,
              Spectrum_Display_Spectrum, Spectrum_Display_Outline_Top,
              Spectrum_Display_Outline_Bottom, Spectrum_Display_Setup_Combo_Box_Background,
              Spectrum_Display_Setup_Combo_Box_Button, Spectrum_Display_Setup_Combo_Box_Text,
              Spectrum_Display_Setup_Button, Spectrum_Display_Setup_Button_Active,
              Spectrum_Display_Setup_Button_Text
          } },
        { SkinColourGroups::DiagramColourGroup,
          {
              Diagram_Background, Diagram_Content, Diagram_Lines, Diagram_Coordinates,
              Diagram_NegativeLines, Diagram_Treshold, Diagram_Outline, Diagram_Labels,
              Diagram_Button_Text, Diagram_Marker
          } },
        { SkinColourGroups::ScrollingWaveform_DisplayGroup,
          {
              Scrolling_Waveform_Background, Scrolling_Waveform_Waveform,
              Scrolling_Waveform_Waveform1, Scrolling_Waveform_Waveform2,
              Scrolling_Waveform_Waveform3, Scrolling_Waveform_Waveform4,
              Scrolling_Waveform_Outline, Scrolling_Waveform_Labels
          } },
        { SkinColourGroups::FlatDesignColourGroup,
          {
              FlatDesign_Text, FlatDesign_Default_Background, FlatDesign_Default_Button,
              FlatDesign_Default_Button_Text, FlatDesign_Default_Button_Active,
              FlatDesign_Top_Gradient_1, FlatDesign_Top_Gradient_2, FlatDesign_Top_Bottom_Line,
              FlatDesign_Surface_Top_Line, FlatDesign_Surface_Gradient_1,
              FlatDesign_Surface_Gradient_2, FlatDesign_Surface_Gradient_3,
              FlatDesign_Surface_Panel, FlatDesign_Surface_Bottom_line, FlatDesign_Bottom_TopLine,
              FlatDesign_Bottom_Gradient_1, FlatDesign_Bottom_Gradient_2, FlatDesign_Surface_Text,
              FlatDesign_Surface_Button_1, FlatDesign_Surface_Button_1_Text,
              FlatDesign_Surface_Button_1_Active, FlatDesign_Surface_Button_2,
              FlatDesign_Surface_Button_2_Text, FlatDesign_Surface_Button_2_Active,
              FlatDesign_Surface_Button_3, FlatDesign_Surface_Button_3_Text,
              FlatDesign_Surface_Button_3_Active, FlatDesign_Bottom_Button,
              FlatDesign_Bottom_Button_Text, FlatDesign_Bottom_Button_Active, FlatDesign_Top_Button,
              FlatDesign_Top_Button_Text, FlatDesign_Top_Button_Active,
              FlatDesign_Foldable_Panel_Gradient_1, FlatDesign_Foldable_Panel_Gradient_2,
              FlatDesign_Foldable_Panel_Text, FlatDesign_Foldable_Panel_Selection,
              FlatDesign_Foldable_Panel_Selection_Text, FlatDesign_Foldable_Panel_Selection_Active,
              FlatDesign_Slider, FlatDesign_Slider_Indicator, FlatDesign_Slider_Marker,
              FlatDesign_Slider_Background, FlatDesign_Slider_Thumb, FlatDesign_Slider_Text,
              FlatDesign_Fader_Gradient_1, FlatDesign_Fader_Gradient_2, FlatDesign_Fader_Gradient_3,
              FlatDesign_Fader_Outline, FlatDesign_Fader_Spike, FlatDesign_Fader_Marker,
              FlatDesign_Fader_Ripple, FlatDesign_Fader_Knob, FlatDesign_Combo_Box_Background,
              FlatDesign_Combo_Box_Button, FlatDesign_Combo_Box_Outline, FlatDesign_Combo_Box_Text,
              FlatDesign_Floating_Panel_Text, FlatDesign_Floating_Panel_Slider,
              FlatDesign_Floating_Panel_Button, FlatDesign_Floating_Panel_Button_Text,
              FlatDesign_Floating_Panel_Button_Active, FlatDesign_File_Tree_Text,
              FlatDesign_File_Tree_Lines, FlatDesign_Level_Meter_Outline,
              FlatDesign_Level_Meter_Green, FlatDesign_Level_Meter_Yellow,
              FlatDesign_Level_Meter_Red, FlatDesign_Level_Meter_Background,
              FlatDesign_Level_Meter_Panel_1, FlatDesign_Level_Meter_Panel_2,
              FlatDesign_Parameter_1, FlatDesign_Parameter_2, FlatDesign_Parameter_3
          } }
    };

    return groups;
}

const std::vector<juce::Identifier>& getSkinStoreColourGroups()
{
    using namespace SkinColourGroups;
    // Follows the table's order without its first group, plakorisSkinGroup. The list is written
    // out by hand, so a group added to the table does not appear here by itself.
    static const std::vector<juce::Identifier> keys { ToolTipColourGroup, HostColourGroup,
                                                      SpectrumDisplayColourGroup, DiagramColourGroup,
                                                      ScrollingWaveform_DisplayGroup, FlatDesignColourGroup };
    return keys;
}

const std::vector<juce::Identifier>& getApplicationSkinClientGroups()
{
    using namespace SkinColourGroups;
    // HostColourGroup comes before ToolTipColourGroup here, the reverse of the table. Ids
    // collected for this list follow this order, not the table's.
    static const std::vector<juce::Identifier> keys { plakorisSkinGroup, HostColourGroup, ToolTipColourGroup };
    return keys;
}

const std::vector<juce::Identifier>& getEqualizerEditorSkinClientGroups()
{
    using namespace SkinColourGroups;
    // Shares no group with the application's list. ScrollingWaveform_DisplayGroup is in neither of
    // the two client lists, though the skin store does register it.
    static const std::vector<juce::Identifier> keys { FlatDesignColourGroup, SpectrumDisplayColourGroup,
                                                      DiagramColourGroup };
    return keys;
}

const SkinColourGroup* findSkinColourGroup (const juce::Identifier& groupKey)
{
    // A linear search is enough for seven groups, and comparing identifiers is cheap because their
    // texts are pooled. The pointer returned refers to the static table, so callers may keep it
    // but must not delete it.
    for (auto& group : getSkinColourGroups())
        if (group.key == groupKey)
            return &group;

    return nullptr;
}

std::vector<juce::Identifier> getSkinColourIdsOfGroups (const std::vector<juce::Identifier>& groupKeys)
{
    // A fresh vector for each call, which the caller may change without touching the catalogue.
    std::vector<juce::Identifier> ids;

    // For the application's keys this gives 15 + 2 + 1 = 18 ids: the plakorisSkinGroup ones, then
    // host, then tool tip. A key given twice adds its ids twice, since duplicates are not
    // filtered.
    for (auto& key : groupKeys)
        if (auto* group = findSkinColourGroup (key))
            ids.insert (ids.end(), group->colourIds.begin(), group->colourIds.end());

    return ids;
}

const SkinColourGroup* findGroupOfSkinColourId (const juce::Identifier& colourId)
{
    // Matches the stored text, not the constant's name: "FlatDesign__Text" finds
    // FlatDesignColourGroup, while "FlatDesign_Text" with one underscore ends in nullptr. Case
    // counts too. Each id is listed in one group, so the first match is the only one.
    for (auto& group : getSkinColourGroups())
        for (auto& id : group.colourIds)
            if (id == colourId)
                return &group;

    return nullptr;
}

void registerSkinColourGroup (SkinColourRegistry& registry, const SkinColourGroup& group)
{
    // The colour id goes first and the group key second; both are identifiers, so the compiler
    // would not notice a swap. A group without ids makes no call.
    for (auto& id : group.colourIds)
        registry.registerColourId (id, group.key);
}
} // namespace VxLib
