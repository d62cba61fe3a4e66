/*
 * Supplies the built-in skins and feeds them to a skin store. "Standard" passes through the store
 * only to set the default colours, while the other four stay as presets. Restoring saved state is
 * kept apart and limited by a list held in the store.
 */
#include "skins/FactorySkinPresets.h"

#include "foundation/XmlText.h"
#include "resources/FactorySkins.h"

namespace VxLib
{
const juce::String hiddenStandardPresetName { "_Standard_" };

namespace
{
juce::String skinText (const unsigned char* data, std::size_t size)
{
    return XmlText::fromBytes (data, size);
}
} // namespace

const std::array<FactorySkin, 5>& getFactorySkins()
{
    using namespace FactorySkins;
    // Converted once, on the first call; later calls return the same array.
    static const std::array<FactorySkin, 5> skins { {
        { "Classic", skinText (classicSkinXml, classicSkinXmlSize) },
        { "Jet Black", skinText (jetBlackSkinXml, jetBlackSkinXmlSize) },
        { "Monochrome", skinText (monochromeSkinXml, monochromeSkinXmlSize) },
        { "Pure Blue", skinText (pureBlueSkinXml, pureBlueSkinXmlSize) },
        { "Standard", skinText (standardSkinXml, standardSkinXmlSize) },
    } };
    return skins;
}

void installFactorySkins (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& description)
{
    for (auto& skin : getFactorySkins())
        store.addFactoryPreset (description, skin.presetName == "Standard" ? hiddenStandardPresetName : skin.presetName,
                                skin.xmlText);

    // Selecting has to come before removing, since the preset is looked up by its name.
    store.selectPreset (description, hiddenStandardPresetName, SkinDb::SkinStoreInternal::ApplyAs::defaults);
    store.removePreset (description, hiddenStandardPresetName);
}

bool restoreStateOncePerProcess (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& description,
                                 const juce::ValueTree& state)
{
    const auto clientName = description.clientName.toString();

    if (store.restoredClients.contains (clientName))
        return false;

    // Noted before the validity check, so after a first call with an invalid state, a later valid
    // one is ignored.
    store.restoredClients.add (clientName);

    if (state.isValid())
        store.restoreState (description, state);

    return true;
}
} // namespace VxLib
