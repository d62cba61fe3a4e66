#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  The skin colour groups and skin colour ids: every colour the user can change in a skin
    is addressed by one of these ids, and every id belongs to one group.

    The texts are part of the skin file format (the "id" and "group" attributes of each
    colour) and of the stored "Appearance" settings: they stay exactly as written, case and
    misspellings included ("Diagram_Treshold", "FlatDesign__Surface_Bottom_line"), and the
    ids from "FlatDesign_Combo_Box_Background" on have one underscore after FlatDesign
    where the ones before have two.

    Constant names are the texts with "-" and doubled underscores written as one "_".
    Like the other keys they are inline, pooled once and immutable, so any thread may read them.
*/
namespace VxLib::SkinColourGroups
{
inline const juce::Identifier plakorisSkinGroup { "plakorisSkinGroup" };
inline const juce::Identifier ToolTipColourGroup { "ToolTipColourGroup" };
inline const juce::Identifier HostColourGroup { "HostColourGroup" };
inline const juce::Identifier SpectrumDisplayColourGroup { "SpectrumDisplayColourGroup" };
inline const juce::Identifier DiagramColourGroup { "DiagramColourGroup" };
inline const juce::Identifier ScrollingWaveform_DisplayGroup { "ScrollingWaveform_DisplayGroup" };
inline const juce::Identifier FlatDesignColourGroup { "FlatDesignColourGroup" };
} // namespace VxLib::SkinColourGroups

namespace VxLib::SkinColourIds
{
// "plakorisSkinGroup"
inline const juce::Identifier Editor_Background_Colour { "Editor_Background_Colour" };
inline const juce::Identifier Tabulator_Background_Colour { "Tabulator_Background_Colour" };
inline const juce::Identifier Tabulator_Text_Colour { "Tabulator_Text_Colour" };
inline const juce::Identifier Keyboard_Background_Colour { "Keyboard_Background_Colour" };
inline const juce::Identifier Button_Colour { "Button_Colour" };
inline const juce::Identifier Unassigned_Key_Inside_Colour { "Unassigned_Key_Inside_Colour" };
inline const juce::Identifier Disabled_Key_Line_Colour { "Disabled_Key_Line_Colour" };
inline const juce::Identifier Disabled_Key_Inside_Colour { "Disabled_Key_Inside_Colour" };
inline const juce::Identifier Editor_Pad_Colour { "Editor_Pad_Colour" };
inline const juce::Identifier Waveform_Background_Colour { "Waveform_Background_Colour" };
inline const juce::Identifier Waveform_Colour_RAM { "Waveform_Colour_RAM" };
inline const juce::Identifier Waveform_Colour_Not_In_RAM { "Waveform_Colour_Not_In_RAM" };
inline const juce::Identifier Connection_Wire_Colour { "Connection_Wire_Colour" };
inline const juce::Identifier Audio_Plug_in_Routing_Background_Colour { "Audio_Plug-in_Routing_Background_Colour" };
inline const juce::Identifier Plugin_Selector_Tabulator_Background { "Plugin_Selector_Tabulator_Background" };

// Never registered: the skin editor's background keeps its light grey fallback.
inline const juce::Identifier InternalSkinWindowBackground { "InternalSkinWindowBackground" };

// "ToolTipColourGroup"
inline const juce::Identifier Tool_Tip_Colour { "Tool_Tip_Colour" };

// "HostColourGroup"
inline const juce::Identifier Plugin_Host_Audio_Wire_Colour { "Plugin_Host_Audio_Wire_Colour" };
inline const juce::Identifier Plugin_Host_Midi_Wire_Colour { "Plugin_Host_Midi_Wire_Colour" };

// "SpectrumDisplayColourGroup"
inline const juce::Identifier Spectrum_Display_Background_Top { "Spectrum_Display_Background_Top" };
inline const juce::Identifier Spectrum_Display_Background_Bottom { "Spectrum_Display_Background_Bottom" };
inline const juce::Identifier Spectrum_Display_Outer_Background_Top { "Spectrum_Display_Outer_Background_Top" };
inline const juce::Identifier Spectrum_Display_Outer_Background_Bottom { "Spectrum_Display_Outer_Background_Bottom" };
inline const juce::Identifier Spectrum_Display_Outer_Background { "Spectrum_Display_Outer_Background" };
inline const juce::Identifier Spectrum_Display_Lines_and_Text { "Spectrum_Display_Lines_and_Text" };
inline const juce::Identifier Spectrum_Display_Spectrum { "Spectrum_Display_Spectrum" };
inline const juce::Identifier Spectrum_Display_Outline_Top { "Spectrum_Display_Outline_Top" };
inline const juce::Identifier Spectrum_Display_Outline_Bottom { "Spectrum_Display_Outline_Bottom" };
inline const juce::Identifier Spectrum_Display_Setup_Combo_Box_Background { "Spectrum_Display_Setup_Combo_Box_Background" };
inline const juce::Identifier Spectrum_Display_Setup_Combo_Box_Button { "Spectrum_Display_Setup_Combo_Box_Button" };
inline const juce::Identifier Spectrum_Display_Setup_Combo_Box_Text { "Spectrum_Display_Setup_Combo_Box_Text" };
inline const juce::Identifier Spectrum_Display_Setup_Button { "Spectrum_Display_Setup_Button" };
inline const juce::Identifier Spectrum_Display_Setup_Button_Active { "Spectrum_Display_Setup_Button_Active" };
inline const juce::Identifier Spectrum_Display_Setup_Button_Text { "Spectrum_Display_Setup_Button_Text" };

// "DiagramColourGroup"
inline const juce::Identifier Diagram_Background { "Diagram_Background" };
inline const juce::Identifier Diagram_Content { "Diagram_Content" };
inline const juce::Identifier Diagram_Lines { "Diagram_Lines" };
inline const juce::Identifier Diagram_Coordinates { "Diagram_Coordinates" };
inline const juce::Identifier Diagram_NegativeLines { "Diagram_NegativeLines" };
inline const juce::Identifier Diagram_Treshold { "Diagram_Treshold" };
inline const juce::Identifier Diagram_Outline { "Diagram_Outline" };
inline const juce::Identifier Diagram_Labels { "Diagram_Labels" };
inline const juce::Identifier Diagram_Button_Text { "Diagram_Button_Text" };
inline const juce::Identifier Diagram_Marker { "Diagram_Marker" };

// "ScrollingWaveform_DisplayGroup"
inline const juce::Identifier Scrolling_Waveform_Background { "Scrolling_Waveform_Background" };
inline const juce::Identifier Scrolling_Waveform_Waveform { "Scrolling_Waveform_Waveform" };
inline const juce::Identifier Scrolling_Waveform_Waveform1 { "Scrolling_Waveform_Waveform1" };
inline const juce::Identifier Scrolling_Waveform_Waveform2 { "Scrolling_Waveform_Waveform2" };
inline const juce::Identifier Scrolling_Waveform_Waveform3 { "Scrolling_Waveform_Waveform3" };
inline const juce::Identifier Scrolling_Waveform_Waveform4 { "Scrolling_Waveform_Waveform4" };
inline const juce::Identifier Scrolling_Waveform_Outline { "Scrolling_Waveform_Outline" };
inline const juce::Identifier Scrolling_Waveform_Labels { "Scrolling_Waveform_Labels" };

// "FlatDesignColourGroup"
inline const juce::Identifier FlatDesign_Text { "FlatDesign__Text" };
inline const juce::Identifier FlatDesign_Default_Background { "FlatDesign__Default_Background" };
inline const juce::Identifier FlatDesign_Default_Button { "FlatDesign__Default_Button" };
inline const juce::Identifier FlatDesign_Default_Button_Text { "FlatDesign__Default_Button_Text" };
inline const juce::Identifier FlatDesign_Default_Button_Active { "FlatDesign__Default_Button_Active" };
inline const juce::Identifier FlatDesign_Top_Gradient_1 { "FlatDesign__Top_Gradient_1" };
inline const juce::Identifier FlatDesign_Top_Gradient_2 { "FlatDesign__Top_Gradient_2" };
inline const juce::Identifier FlatDesign_Top_Bottom_Line { "FlatDesign__Top_Bottom_Line" };
inline const juce::Identifier FlatDesign_Surface_Top_Line { "FlatDesign__Surface_Top_Line" };
inline const juce::Identifier FlatDesign_Surface_Gradient_1 { "FlatDesign__Surface_Gradient_1" };
inline const juce::Identifier FlatDesign_Surface_Gradient_2 { "FlatDesign__Surface_Gradient_2" };
inline const juce::Identifier FlatDesign_Surface_Gradient_3 { "FlatDesign__Surface_Gradient_3" };
inline const juce::Identifier FlatDesign_Surface_Panel { "FlatDesign__Surface_Panel" };
inline const juce::Identifier FlatDesign_Surface_Bottom_line { "FlatDesign__Surface_Bottom_line" };
inline const juce::Identifier FlatDesign_Bottom_TopLine { "FlatDesign__Bottom_TopLine" };
inline const juce::Identifier FlatDesign_Bottom_Gradient_1 { "FlatDesign__Bottom_Gradient_1" };
inline const juce::Identifier FlatDesign_Bottom_Gradient_2 { "FlatDesign__Bottom_Gradient_2" };
inline const juce::Identifier FlatDesign_Surface_Text { "FlatDesign__Surface_Text" };
inline const juce::Identifier FlatDesign_Surface_Button_1 { "FlatDesign__Surface_Button_1" };
inline const juce::Identifier FlatDesign_Surface_Button_1_Text { "FlatDesign__Surface_Button_1_Text" };
inline const juce::Identifier FlatDesign_Surface_Button_1_Active { "FlatDesign__Surface_Button_1_Active" };
inline const juce::Identifier FlatDesign_Surface_Button_2 { "FlatDesign__Surface_Button_2" };
inline const juce::Identifier FlatDesign_Surface_Button_2_Text { "FlatDesign__Surface_Button_2_Text" };
inline const juce::Identifier FlatDesign_Surface_Button_2_Active { "FlatDesign__Surface_Button_2_Active" };
inline const juce::Identifier FlatDesign_Surface_Button_3 { "FlatDesign__Surface_Button_3" };
inline const juce::Identifier FlatDesign_Surface_Button_3_Text { "FlatDesign__Surface_Button_3_Text" };
inline const juce::Identifier FlatDesign_Surface_Button_3_Active { "FlatDesign__Surface_Button_3_Active" };
inline const juce::Identifier FlatDesign_Bottom_Button { "FlatDesign__Bottom_Button" };
inline const juce::Identifier FlatDesign_Bottom_Button_Text { "FlatDesign__Bottom_Button_Text" };
inline const juce::Identifier FlatDesign_Bottom_Button_Active { "FlatDesign__Bottom_Button_Active" };
inline const juce::Identifier FlatDesign_Top_Button { "FlatDesign__Top_Button" };
inline const juce::Identifier FlatDesign_Top_Button_Text { "FlatDesign__Top_Button_Text" };
inline const juce::Identifier FlatDesign_Top_Button_Active { "FlatDesign__Top_Button_Active" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Gradient_1 { "FlatDesign__Foldable_Panel_Gradient_1" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Gradient_2 { "FlatDesign__Foldable_Panel_Gradient_2" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Text { "FlatDesign__Foldable_Panel_Text" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Selection { "FlatDesign__Foldable_Panel_Selection" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Selection_Text { "FlatDesign__Foldable_Panel_Selection_Text" };
inline const juce::Identifier FlatDesign_Foldable_Panel_Selection_Active { "FlatDesign__Foldable_Panel_Selection_Active" };
inline const juce::Identifier FlatDesign_Slider { "FlatDesign__Slider" };
inline const juce::Identifier FlatDesign_Slider_Indicator { "FlatDesign__Slider_Indicator" };
inline const juce::Identifier FlatDesign_Slider_Marker { "FlatDesign__Slider_Marker" };
inline const juce::Identifier FlatDesign_Slider_Background { "FlatDesign__Slider_Background" };
inline const juce::Identifier FlatDesign_Slider_Thumb { "FlatDesign__Slider_Thumb" };
inline const juce::Identifier FlatDesign_Slider_Text { "FlatDesign__Slider_Text" };
inline const juce::Identifier FlatDesign_Fader_Gradient_1 { "FlatDesign__Fader_Gradient_1" };
inline const juce::Identifier FlatDesign_Fader_Gradient_2 { "FlatDesign__Fader_Gradient_2" };
inline const juce::Identifier FlatDesign_Fader_Gradient_3 { "FlatDesign__Fader_Gradient_3" };
inline const juce::Identifier FlatDesign_Fader_Outline { "FlatDesign__Fader_Outline" };
inline const juce::Identifier FlatDesign_Fader_Spike { "FlatDesign__Fader_Spike" };
inline const juce::Identifier FlatDesign_Fader_Marker { "FlatDesign__Fader_Marker" };
inline const juce::Identifier FlatDesign_Fader_Ripple { "FlatDesign__Fader_Ripple" };
inline const juce::Identifier FlatDesign_Fader_Knob { "FlatDesign__Fader_Knob" };
inline const juce::Identifier FlatDesign_Combo_Box_Background { "FlatDesign_Combo_Box_Background" };
inline const juce::Identifier FlatDesign_Combo_Box_Button { "FlatDesign_Combo_Box_Button" };
inline const juce::Identifier FlatDesign_Combo_Box_Outline { "FlatDesign_Combo_Box_Outline" };
inline const juce::Identifier FlatDesign_Combo_Box_Text { "FlatDesign_Combo_Box_Text" };
inline const juce::Identifier FlatDesign_Floating_Panel_Text { "FlatDesign_Floating_Panel_Text" };
inline const juce::Identifier FlatDesign_Floating_Panel_Slider { "FlatDesign_Floating_Panel_Slider" };
inline const juce::Identifier FlatDesign_Floating_Panel_Button { "FlatDesign_Floating_Panel_Button" };
inline const juce::Identifier FlatDesign_Floating_Panel_Button_Text { "FlatDesign_Floating_Panel_Button_Text" };
inline const juce::Identifier FlatDesign_Floating_Panel_Button_Active { "FlatDesign_Floating_Panel_Button_Active" };
inline const juce::Identifier FlatDesign_File_Tree_Text { "FlatDesign_File_Tree_Text" };
inline const juce::Identifier FlatDesign_File_Tree_Lines { "FlatDesign_File_Tree_Lines" };
inline const juce::Identifier FlatDesign_Level_Meter_Outline { "FlatDesign_Level_Meter_Outline" };
inline const juce::Identifier FlatDesign_Level_Meter_Green { "FlatDesign_Level_Meter_Green" };
inline const juce::Identifier FlatDesign_Level_Meter_Yellow { "FlatDesign_Level_Meter_Yellow" };
inline const juce::Identifier FlatDesign_Level_Meter_Red { "FlatDesign_Level_Meter_Red" };
inline const juce::Identifier FlatDesign_Level_Meter_Background { "FlatDesign_Level_Meter_Background" };
inline const juce::Identifier FlatDesign_Level_Meter_Panel_1 { "FlatDesign_Level_Meter_Panel_1" };
inline const juce::Identifier FlatDesign_Level_Meter_Panel_2 { "FlatDesign_Level_Meter_Panel_2" };
inline const juce::Identifier FlatDesign_Parameter_1 { "FlatDesign_Parameter_1" };
inline const juce::Identifier FlatDesign_Parameter_2 { "FlatDesign_Parameter_2" };
inline const juce::Identifier FlatDesign_Parameter_3 { "FlatDesign_Parameter_3" };
} // namespace VxLib::SkinColourIds

namespace VxLib
{
/** One skin colour group with its colour ids in the order they are registered. */
struct SkinColourGroup
{
    juce::Identifier key;
    std::vector<juce::Identifier> colourIds;
};

/** The seven groups: "plakorisSkinGroup", which the application registers at start-up,
    then the groups the skin store registers when it is created, in that order.
    Built on first use and never changed; safe to read from any thread. */
const std::vector<SkinColourGroup>& getSkinColourGroups();

/** The groups the skin store registers itself, in their order of registration. */
const std::vector<juce::Identifier>& getSkinStoreColourGroups();

/** The groups a skin of the application covers, in the order its skin client lists them. */
const std::vector<juce::Identifier>& getApplicationSkinClientGroups();

/** The groups a skin of the equalizer editor covers, in the order its skin client lists them. */
const std::vector<juce::Identifier>& getEqualizerEditorSkinClientGroups();

/** The colour ids of the given groups, group by group in the given order: what a skin of
    a client with these groups holds. Keys that name no group add nothing. */
std::vector<juce::Identifier> getSkinColourIdsOfGroups (const std::vector<juce::Identifier>& groupKeys);

/** The catalogued group with this key, or nullptr. */
const SkinColourGroup* findSkinColourGroup (const juce::Identifier& groupKey);

/** The group the colour id is registered in, or nullptr for a text that is no skin colour id
    (for example an id read from a damaged or foreign skin file). */
const SkinColourGroup* findGroupOfSkinColourId (const juce::Identifier& colourId);

/** Where catalogued colour ids are registered. The skin store implements it and supplies
    each colour's default itself; registration happens on the message thread. */
class SkinColourRegistry
{
public:
    virtual ~SkinColourRegistry() = default;
    virtual void registerColourId (const juce::Identifier& colourId, const juce::Identifier& groupKey) = 0;
};

/** Registers every colour id of the group with the registry, in the catalogue's order. */
void registerSkinColourGroup (SkinColourRegistry& registry, const SkinColourGroup& group);
} // namespace VxLib
