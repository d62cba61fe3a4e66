#include "equalizer/EqualizerSkins.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/XmlText.h"
#include "skins/FactorySkinPresets.h"

namespace VxLib::EqualizerSkins
{
void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings,
                        juce::ValueTree& known)
{
    installFactorySkins (store, client);

    juce::ValueTree saved;

    // The settings file can be edited by hand: the text goes through the checked parser.
    if (settings.propertiesFile != nullptr)
        if (const auto xml = XmlText::parseDocument (settings.propertiesFile->getValue (Keys::Appearance)))
            saved = juce::ValueTree::fromXml (*xml);

    restoreStateOncePerProcess (store, client, saved);

    if (settings.propertiesFile != nullptr && saved.isValid())
        known = saved;
}

void storeAppearance (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings,
                      juce::ValueTree& known)
{
    if (settings.propertiesFile == nullptr)
        return;

    // Turning the state into text takes longer than a key may wait: only a changed one is.
    const auto state = store.getCurrentState (client);

    if (known.isValid() && state.isEquivalentTo (known))
        return;

    if (const auto xml = state.createXml())
    {
        settings.propertiesFile->setValue (Keys::Appearance, xml.get());
        known = state.createCopy();
    }
}
} // namespace VxLib::EqualizerSkins
