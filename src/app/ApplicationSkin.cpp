/*
 * Supplies the application's colours and pushes them into a skin store and a JUCE look-and-feel.
 * Three constant tables feed registerApplicationColours: skin colours with their defaults, toolkit
 * colour ids that follow a skin colour, and toolkit colours no skin can change. The target is
 * reached through the SkinSteps interface: StoreSkinSteps forwards each call to the skin store,
 * while NoSkinStore keeps the defaults in a local set and writes bound colours straight to JUCE's
 * default look-and-feel. Colours have to be registered before they are bound.
 */
#include "app/ApplicationSkin.h"

#include "foundation/SkinColourIds.h"
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"

namespace ApplicationSkin
{
namespace Ids = VxLib::SkinColourIds;

namespace
{
/** The catalogue's default of one of the application's colours. */
ColourDefault withCatalogueDefault (const juce::Identifier& id)
{
    // An id missing from the catalogue stops a debug build here; a release build carries on with
    // opaque black.
    const auto colour = VxLib::findDefaultSkinColour (id);
    jassert (colour.has_value());
    return { id, colour.has_value() ? colour->getARGB() : 0xff000000 };
}
} // namespace

const std::array<ColourDefault, 15>& getColourDefaults()
{
    // Filled on the first call and kept from then on. The array size is part of the return type,
    // so a new entry needs the 15 raised here, in the signature and in the header.
    static const std::array<ColourDefault, 15> colours { {
        withCatalogueDefault (Ids::Editor_Background_Colour),
        withCatalogueDefault (Ids::Tabulator_Background_Colour),
        withCatalogueDefault (Ids::Tabulator_Text_Colour),
        withCatalogueDefault (Ids::Keyboard_Background_Colour),
        withCatalogueDefault (Ids::Button_Colour),
        withCatalogueDefault (Ids::Unassigned_Key_Inside_Colour),
        withCatalogueDefault (Ids::Disabled_Key_Line_Colour),
        withCatalogueDefault (Ids::Disabled_Key_Inside_Colour),
        withCatalogueDefault (Ids::Editor_Pad_Colour),
        withCatalogueDefault (Ids::Waveform_Background_Colour),
        withCatalogueDefault (Ids::Waveform_Colour_RAM),
        withCatalogueDefault (Ids::Waveform_Colour_Not_In_RAM),
        withCatalogueDefault (Ids::Connection_Wire_Colour),
        withCatalogueDefault (Ids::Audio_Plug_in_Routing_Background_Colour),
        withCatalogueDefault (Ids::Plugin_Selector_Tabulator_Background),
    } };
    return colours;
}

const std::array<Binding, 4>& getBindings()
{
    // Every skin colour named here also stands in getColourDefaults; NoSkinStore would silently
    // skip one that did not.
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
    // Values are ARGB with alpha first: 0x80add8e6 has alpha 128 of 255, so a highlight lets about
    // half of what lies beneath show through.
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
    // Widened to 64 bits so the value stays positive: 0xff333333 is stored as 4281545523, which a
    // signed 32-bit integer cannot hold.
    defaults.set (id, (juce::int64) defaultColour.getARGB());
}

void NoSkinStore::bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId)
{
    // The colour is copied at this moment, so registering the id again later does not reach the
    // toolkit. The casts undo the widening done in registerColour.
    if (const auto* value = defaults.getVarPointer (skinColourId))
        juce::LookAndFeel::getDefaultLookAndFeel().setColour (toolkitColourId, juce::Colour ((juce::uint32) (juce::int64) *value));
}

struct StoreSkinSteps::Holder
{
    VxLib::SkinDb::SharedSkinStore store;
};

StoreSkinSteps::StoreSkinSteps() : holder (std::make_unique<Holder>()) {}
// Defaulted here, where Holder is complete, because the unique_ptr needs the full type to delete
// it.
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

    // Has to follow the loop above, since NoSkinStore looks each bound colour up among those
    // already registered.
    for (auto& binding : getBindings())
        store.bindJuceColourId (binding.toolkitColourId, binding.skinColourId);

    for (auto& colour : getFixedColours())
        lookAndFeel.setColour (colour.toolkitColourId, juce::Colour (colour.argb));
}
} // namespace ApplicationSkin
