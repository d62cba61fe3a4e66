#include "equalizer/EqualizerSkins.h"

namespace VxLib::EqualizerSkins
{
const juce::StringArray& getFactorySkinNames()
{
    static const juce::StringArray names { "Classic", "Jet Black", "Monochrome", "Pure Blue", "Standard" };
    return names;
}

void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties&)
{
    store.findOrCreateClient (client);
}

void storeAppearance (SkinDb::SkinStoreInternal&, const SkinDbClientDescription&, PluginProperties&)
{
}
} // namespace VxLib::EqualizerSkins
