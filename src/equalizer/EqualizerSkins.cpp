#include "equalizer/EqualizerSkins.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/XmlText.h"
#include "skins/FactorySkinPresets.h"

namespace VxLib::EqualizerSkins
{
void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings)
{
    installFactorySkins (store, client);

    juce::ValueTree saved;

    // The settings file can be edited by hand: the text goes through the checked parser.
    if (settings.propertiesFile != nullptr)
        if (const auto xml = XmlText::parseDocument (settings.propertiesFile->getValue (Keys::Appearance)))
            saved = juce::ValueTree::fromXml (*xml);

    restoreStateOncePerProcess (store, client, saved);
}

void storeAppearance (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings)
{
    if (settings.propertiesFile == nullptr)
        return;

    if (const auto xml = store.getCurrentState (client).createXml())
        settings.propertiesFile->setValue (Keys::Appearance, xml.get());
}
} // namespace VxLib::EqualizerSkins
