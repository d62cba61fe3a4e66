/*
 * Holds the default colours of the skin ids and describes the two clients that use the store. A
 * fixed table pairs ids with ARGB values; findDefaultSkinColour searches it, and the store's
 * registerColourId takes its defaults from there. The client functions supply a name and a group
 * list, by which the store picks the preset tree and the colours an operation touches. At start-up
 * the application's group has to be registered before toolkit colours are bound.
 */
#include "skins/SkinDefaultColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
namespace
{
// One row of the default table. The group is not part of it, as registerColourId receives the
// group from its caller.
struct DefaultColour
{
    // Points at the catalogue's own identifier rather than copying it, so that object must live as
    // long as the table does.
    const juce::Identifier* id;
    // Packed as alpha, red, green, blue from the top byte down: 0xff32cd32 is opaque with red 50,
    // green 205 and blue 50, while 0x80000000 is black at alpha 128 of 255.
    juce::uint32 argb;
};

// Every catalogued id with its default, in registration order: the store's own colours
// first, the application's last.
const std::vector<DefaultColour>& getDefaultColourTable()
{
    using namespace SkinColourIds;

    // Built on the first call and shared by later ones. The search stops at the first match, so a
    // second row for an id would have no effect. An id without a row gets the fully transparent
    // zero colour from registerColourId.
    static const std::vector<DefaultColour> table {
        { &Tool_Tip_Colour, 0xff32cd32 },
        { &Plugin_Host_Audio_Wire_Colour, 0xffffa500 },
        { &Plugin_Host_Midi_Wire_Colour, 0xff87cefa },
        { &FlatDesign_Text, 0xff000000 },
        { &FlatDesign_Default_Background, 0xffffffff },
        { &FlatDesign_Default_Button, 0xffd4d4d4 },
        { &FlatDesign_Default_Button_Text, 0xff000000 },
        { &FlatDesign_Default_Button_Active, 0xffffffff },
        { &FlatDesign_Top_Gradient_1, 0xff2c7eba },
        { &FlatDesign_Top_Gradient_2, 0xff8095e5 },
        { &FlatDesign_Top_Bottom_Line, 0xff000000 },
        { &FlatDesign_Surface_Top_Line, 0xffffffff },
        { &FlatDesign_Surface_Gradient_1, 0xffdedede },
        { &FlatDesign_Surface_Gradient_2, 0xfff6f6f6 },
        { &FlatDesign_Surface_Gradient_3, 0xffebebeb },
        { &FlatDesign_Surface_Panel, 0x80000000 },
        { &FlatDesign_Surface_Bottom_line, 0xff000000 },
        { &FlatDesign_Bottom_TopLine, 0xff000000 },
        { &FlatDesign_Bottom_Gradient_1, 0xff2c7eba },
        { &FlatDesign_Bottom_Gradient_2, 0xff2c7eba },
        { &FlatDesign_Surface_Text, 0xff000000 },
        { &FlatDesign_Surface_Button_1, 0xffd4d4d4 },
        { &FlatDesign_Surface_Button_1_Text, 0xff000000 },
        { &FlatDesign_Surface_Button_1_Active, 0xffffffff },
        { &FlatDesign_Surface_Button_2, 0xffbfbfbf },
        { &FlatDesign_Surface_Button_2_Text, 0xff000000 },
        { &FlatDesign_Surface_Button_2_Active, 0xffffffff },
        { &FlatDesign_Surface_Button_3, 0xffd9d9d9 },
        { &FlatDesign_Surface_Button_3_Text, 0xff000000 },
        { &FlatDesign_Surface_Button_3_Active, 0xffffffff },
        { &FlatDesign_Bottom_Button, 0xfff2f2f2 },
        { &FlatDesign_Bottom_Button_Text, 0xff000000 },
        { &FlatDesign_Bottom_Button_Active, 0xffffffff },
        { &FlatDesign_Top_Button, 0xfff2f2f2 },
        { &FlatDesign_Top_Button_Text, 0xff000000 },
        { &FlatDesign_Top_Button_Active, 0xffa6a6a6 },
        { &FlatDesign_Foldable_Panel_Gradient_1, 0xffdedede },
        { &FlatDesign_Foldable_Panel_Gradient_2, 0xfff6f6f6 },
        { &FlatDesign_Foldable_Panel_Text, 0xff000000 },
        { &FlatDesign_Foldable_Panel_Selection, 0xff0000ff },
        { &FlatDesign_Foldable_Panel_Selection_Text, 0xffffffff },
        { &FlatDesign_Foldable_Panel_Selection_Active, 0xffff0000 },
        { &FlatDesign_Slider, 0xffffffff },
        { &FlatDesign_Slider_Indicator, 0x80000000 },
        { &FlatDesign_Slider_Marker, 0xff000000 },
        { &FlatDesign_Slider_Background, 0xffffffff },
        { &FlatDesign_Slider_Thumb, 0xffadd8e6 },
        { &FlatDesign_Slider_Text, 0xff000000 },
        { &FlatDesign_Fader_Gradient_1, 0xffb9b9b9 },
        { &FlatDesign_Fader_Gradient_2, 0xffffffff },
        { &FlatDesign_Fader_Gradient_3, 0xff848484 },
        { &FlatDesign_Fader_Outline, 0x80808080 },
        { &FlatDesign_Fader_Spike, 0x80000000 },
        { &FlatDesign_Fader_Marker, 0xff000000 },
        { &FlatDesign_Fader_Ripple, 0xff808080 },
        { &FlatDesign_Fader_Knob, 0xffd3d3d3 },
        { &FlatDesign_Combo_Box_Background, 0xffd3d3d3 },
        { &FlatDesign_Combo_Box_Button, 0xffadd8e6 },
        { &FlatDesign_Combo_Box_Outline, 0xff0000ff },
        { &FlatDesign_Combo_Box_Text, 0xff000000 },
        { &FlatDesign_Floating_Panel_Text, 0xff000000 },
        { &FlatDesign_Floating_Panel_Slider, 0xff808080 },
        { &FlatDesign_Floating_Panel_Button, 0xffffffff },
        { &FlatDesign_Floating_Panel_Button_Text, 0xff000000 },
        { &FlatDesign_Floating_Panel_Button_Active, 0xffadd8e6 },
        { &FlatDesign_File_Tree_Text, 0xff000000 },
        { &FlatDesign_File_Tree_Lines, 0xff000000 },
        { &FlatDesign_Level_Meter_Outline, 0x00000000 },
        { &FlatDesign_Level_Meter_Green, 0xff32cd32 },
        { &FlatDesign_Level_Meter_Yellow, 0xffffff00 },
        { &FlatDesign_Level_Meter_Red, 0xffff0000 },
        { &FlatDesign_Level_Meter_Background, 0xff000000 },
        { &FlatDesign_Level_Meter_Panel_1, 0xff000000 },
        { &FlatDesign_Level_Meter_Panel_2, 0xff000000 },
        { &FlatDesign_Parameter_1, 0xffff0000 },
        { &FlatDesign_Parameter_2, 0xffffff00 },
        { &FlatDesign_Parameter_3, 0xff008000 },
        { &Spectrum_Display_Background_Top, 0xffffffff },
        { &Spectrum_Display_Background_Bottom, 0xffffffff },
        { &Spectrum_Display_Outer_Background_Top, 0xffffffff },
        { &Spectrum_Display_Outer_Background_Bottom, 0xffffffff },
        { &Spectrum_Display_Outer_Background, 0xffffffff },
        { &Spectrum_Display_Lines_and_Text, 0xff000000 },
        { &Spectrum_Display_Spectrum, 0xff808080 },
        { &Spectrum_Display_Outline_Top, 0xff000000 },
        { &Spectrum_Display_Outline_Bottom, 0xff000000 },
        { &Spectrum_Display_Setup_Combo_Box_Background, 0xffd3d3d3 },
        { &Spectrum_Display_Setup_Combo_Box_Button, 0xff808080 },
        { &Spectrum_Display_Setup_Combo_Box_Text, 0xff000000 },
        { &Spectrum_Display_Setup_Button, 0xffd3d3d3 },
        { &Spectrum_Display_Setup_Button_Active, 0xff808080 },
        { &Spectrum_Display_Setup_Button_Text, 0xffffffff },
        { &Diagram_Background, 0xffffffff },
        { &Diagram_Content, 0xff000000 },
        { &Diagram_Lines, 0xff000000 },
        { &Diagram_Coordinates, 0xff000000 },
        { &Diagram_NegativeLines, 0xffff0000 },
        { &Diagram_Treshold, 0xffff0000 },
        { &Diagram_Outline, 0xff000000 },
        { &Diagram_Labels, 0xff000000 },
        { &Diagram_Button_Text, 0xff000000 },
        { &Diagram_Marker, 0xffff0000 },
        { &Scrolling_Waveform_Background, 0xffffffff },
        { &Scrolling_Waveform_Waveform, 0xff32cd32 },
        { &Scrolling_Waveform_Waveform1, 0xffadd8e6 },
        { &Scrolling_Waveform_Waveform2, 0xffff0000 },
        { &Scrolling_Waveform_Waveform3, 0xff32cd32 },
        { &Scrolling_Waveform_Waveform4, 0xffffa500 },
        { &Scrolling_Waveform_Outline, 0xff000000 },
        { &Scrolling_Waveform_Labels, 0xff000000 },
        { &Editor_Background_Colour, 0xff222222 },
        { &Tabulator_Background_Colour, 0xff444240 },
        { &Tabulator_Text_Colour, 0xffffffff },
        { &Keyboard_Background_Colour, 0xff6c6968 },
        { &Button_Colour, 0xffd3d3d3 },
        { &Unassigned_Key_Inside_Colour, 0xffbab4ad },
        { &Disabled_Key_Line_Colour, 0xff2e3033 },
        { &Disabled_Key_Inside_Colour, 0xff827e7a },
        { &Editor_Pad_Colour, 0xff575450 },
        { &Waveform_Background_Colour, 0xff000000 },
        { &Waveform_Colour_RAM, 0xffffffff },
        { &Waveform_Colour_Not_In_RAM, 0xfff7f7f7 },
        { &Connection_Wire_Colour, 0xfffbb03b },
        { &Audio_Plug_in_Routing_Background_Colour, 0xff262626 },
        { &Plugin_Selector_Tabulator_Background, 0xff262626 },
    };

    return table;
}
} // namespace

std::optional<juce::Colour> findDefaultSkinColour (const juce::Identifier& colourId)
{
    for (auto& row : getDefaultColourTable())
        if (*row.id == colourId)
            return juce::Colour (row.argb);

    // Empty rather than a zero colour, because zero is a real default:
    // FlatDesign_Level_Meter_Outline is 0x00000000. The caller can thus tell a transparent default
    // from an id without a row.
    return std::nullopt;
}

namespace
{
// Copies a group list into a description, keeping its order. An empty list gives a client whose
// reset and transform touch no colour, since the store tests each entry's group against this list.
SkinDbClientDescription makeClient (const char* name, const char* info, const std::vector<juce::Identifier>& groups)
{
    SkinDbClientDescription client { name, info, {} };
    for (auto& group : groups)
        client.colourGroups.add (group);
    return client;
}
} // namespace

// The name is the key under which findOrCreateClient keeps the presets, so changing it would lead
// to a new, empty client entry. Each call builds a fresh description, yet equal names reach the
// same entry.
SkinDbClientDescription getApplicationSkinClient()
{
    return makeClient ("plakoris", "", getApplicationSkinClientGroups());
}

// Its separate name gives this client its own presets tree and wasChanged flag, so resetting it
// leaves the application's selection alone.
SkinDbClientDescription getEqualizerEditorSkinClient()
{
    return makeClient ("EqualizerPluginGUI", "2", getEqualizerEditorSkinClientGroups());
}

void registerApplicationSkinColours (SkinDb::SkinStoreInternal& store)
{
    // Comes before the bindings: bindJuceColourId counts a use only for an id that already has an
    // entry, and without one it writes unregisteredBindingColour into the look-and-feel. The group
    // must exist in the catalogue, as the lookup result is dereferenced directly.
    registerSkinColourGroup (store, *findSkinColourGroup (SkinColourGroups::plakorisSkinGroup));

    // Each bind rewrites all bindings made so far and counts a use for each. Starting with no
    // bindings, zero counts and both skin ids registered, the four calls bring the use count of
    // Button_Colour to 2, 5, 7 and then 9.
    store.bindJuceColourId (juce::ComboBox::buttonColourId, SkinColourIds::Button_Colour);
    store.bindJuceColourId (juce::TextButton::buttonColourId, SkinColourIds::Button_Colour);
    store.bindJuceColourId (juce::TabbedComponent::outlineColourId, SkinColourIds::Tabulator_Background_Colour);
    store.bindJuceColourId (juce::ResizableWindow::backgroundColourId, SkinColourIds::Tabulator_Background_Colour);
}
} // namespace VxLib
