#include "app/ApplicationSkin.h"

#include "foundation/SkinColourIds.h"
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"

namespace ApplicationSkin
{
namespace Ids = VxLib::SkinColourIds;

const std::array<ColourDefault, 15>& getColourDefaults()
{
    static const std::array<ColourDefault, 15> colours { {
        { Ids::Editor_Background_Colour, 0xff222222 },
        { Ids::Tabulator_Background_Colour, 0xff444240 },
        { Ids::Tabulator_Text_Colour, 0xffffffff },
        { Ids::Keyboard_Background_Colour, 0xff6c6968 },
        { Ids::Button_Colour, 0xffd3d3d3 },
        { Ids::Unassigned_Key_Inside_Colour, 0xffbab4ad },
        { Ids::Disabled_Key_Line_Colour, 0xff2e3033 },
        { Ids::Disabled_Key_Inside_Colour, 0xff827e7a },
        { Ids::Editor_Pad_Colour, 0xff575450 },
        { Ids::Waveform_Background_Colour, 0xff000000 },
        { Ids::Waveform_Colour_RAM, 0xffffffff },
        { Ids::Waveform_Colour_Not_In_RAM, 0xfff7f7f7 },
        { Ids::Connection_Wire_Colour, 0xfffbb03b },
        { Ids::Audio_Plug_in_Routing_Background_Colour, 0xff262626 },
        { Ids::Plugin_Selector_Tabulator_Background, 0xff262626 },
    } };
    return colours;
}

const std::array<Binding, 4>& getBindings()
{
    static const std::array<Binding, 4> bindings { {
        { juce::ComboBox::buttonColourId, Ids::Button_Colour },
        { juce::TextButton::buttonColourId, Ids::Button_Colour },
        { juce::TabbedComponent::outlineColourId, Ids::Tabulator_Background_Colour },
        { juce::ResizableWindow::backgroundColourId, Ids::Tabulator_Background_Colour },
    } };
    return bindings;
}

const std::array<FixedColour, 8>& getFixedColours()
{
    static const std::array<FixedColour, 8> colours { {
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xffffffff },
        { juce::TreeView::linesColourId, 0xffd3d3d3 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0x80add8e6 },
        { juce::TextEditor::highlightColourId, 0x80add8e6 },
        { juce::ComboBox::backgroundColourId, 0xff333333 },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::Label::textColourId, 0xffffffff },
        { juce::ToggleButton::textColourId, 0xffffffff },
    } };
    return colours;
}

void NoSkinStore::registerColour (const juce::Identifier& id, const juce::Identifier&, juce::Colour defaultColour)
{
    defaults.set (id, (juce::int64) defaultColour.getARGB());
}

void NoSkinStore::bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId)
{
    if (const auto* value = defaults.getVarPointer (skinColourId))
        juce::LookAndFeel::getDefaultLookAndFeel().setColour (toolkitColourId, juce::Colour ((juce::uint32) (juce::int64) *value));
}

struct StoreSkinSteps::Holder
{
    VxLib::SkinDb::SharedSkinStore store;
};

StoreSkinSteps::StoreSkinSteps() : holder (std::make_unique<Holder>()) {}
StoreSkinSteps::~StoreSkinSteps() = default;

void StoreSkinSteps::registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour)
{
    holder->store->registerColour (id, group, defaultColour);
}

void StoreSkinSteps::bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId)
{
    holder->store->bindJuceColourId (toolkitColourId, skinColourId);
}

void StoreSkinSteps::restoreState (const juce::ValueTree& state)
{
    holder->store->restoreState (VxLib::getApplicationSkinClient(), state);
}

void StoreSkinSteps::resetToDefault()
{
    holder->store->resetToDefault (VxLib::getApplicationSkinClient());
}

juce::ValueTree StoreSkinSteps::getCurrentState()
{
    return holder->store->getCurrentState (VxLib::getApplicationSkinClient());
}

void registerApplicationColours (SkinSteps& store, juce::LookAndFeel& lookAndFeel)
{
    for (auto& colour : getColourDefaults())
        store.registerColour (colour.id, VxLib::SkinColourGroups::plakorisSkinGroup, juce::Colour (colour.argb));

    for (auto& binding : getBindings())
        store.bindJuceColourId (binding.toolkitColourId, binding.skinColourId);

    for (auto& colour : getFixedColours())
        lookAndFeel.setColour (colour.toolkitColourId, juce::Colour (colour.argb));
}
} // namespace ApplicationSkin
